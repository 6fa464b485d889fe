// "Skip with Partition style" without the boot copies: the partitions of "Skip with Partition
// style" (at most 16) with the image's own blocks. Blocks outside the partitions keep the host's
// program selection.
#include "BBSchemeRegistration.h"
#include "SmpPartitionModel.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp";
constexpr u32 kPartitions = 16;
} // namespace

class BBMgr_SkipMPF_No_OMAP : public BBMgr_Skip {
public:
    BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_No_OMAP>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_smp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
    }
    bool BadBlocksReadNotify() override
    {
        return m_smp.MapUnlessNoSocketLeft(BBMgr_Skip::BadBlocksReadNotify(), *this);
    }
    ~BBMgr_SkipMPF_No_OMAP() override { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

private:
    SmpPartitionModel m_smp;
};

BB_SCHEME_REGISTER("Skip with Partition style", kFile, 149, BBMgr_SkipMPF_No_OMAP::Construct)

// Partition 1's pad is switched off like every other partition's: its logical blocks map past
// the partition when it holds bad blocks, onto blocks the next partition programs.
void BBMgr_SkipMPF_No_OMAP::Initialize()
{
    BBMgr_Skip::Initialize();
    m_smp.OptionsRead(*this, {.maxPartitions = kPartitions}, kFile);
    m_smp.PadsSwitchOff(*this, 0);
    m_api_p->BlockOpMapCommit();
    m_smp.TablesTake(*this, kFile);
}
