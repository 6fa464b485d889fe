// "Skip with Partition style": a device-sized image whose partitions are named in page addresses
// by options; inside each partition the image's blocks go, in order, onto the socket's good
// blocks of that partition, whose unfilled tail absorbs the bad blocks. Only each partition's
// data blocks are programmed. The scheme offers its own special bad-block mark table.
#include "BBSchemeRegistration.h"
#include "SmpPartitionModel.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Partition.cpp";
} // namespace

class BBMgr_SkipMPF : public BBMgr_Skip {
public:
    BBMgr_SkipMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF>(params); }

    void Initialize() override
    {
        BBMgr_Skip::Initialize();
        m_smp.DataOnlyLayoutBuild(*this, kFile);
    }
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_smp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override
    {
        return m_smp.MapUnlessNoSocketLeft(BBMgr_Skip::BadBlocksReadNotify(), *this);
    }
    bool HasSpecialBBmark() override { return m_smp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_smp.MarkTable(); }
    ~BBMgr_SkipMPF() override { dbgprintf("BBMgr_SkipMPF: dtor\n"); }

private:
    SmpPartitionModel m_smp;
};

BB_SCHEME_REGISTER("Skip with Partition style", kFile, 66, BBMgr_SkipMPF::Construct)
