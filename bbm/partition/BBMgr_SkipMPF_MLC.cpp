// "Multiple Parition Skip for MLC": the layout and mark table of "Qualcomm Multiple Partition
// style" (64 codes); in a program job a page whose image bytes are all 0xFF is programmed on no
// socket.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "BlankPageSkip.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_SkipMPF_MLC.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
constexpr u32 kMarkTableEntries = 64;
} // namespace

class BBMgr_SkipMPF_MLC : public BBMgr_Qualcomm {
public:
    BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_blank_page(m_page_sz_bytes) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_MLC>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override
    {
        return m_qmp.MapUnlessNoSocketLeft(BBMgr_Qualcomm::BadBlocksReadNotify(), *this, kMapRules, kFile);
    }
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_SkipMPF_MLC() override { dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

private:
    QmpPartitionModel m_qmp;
    BlankPageSkip m_blank_page;
};

BB_SCHEME_REGISTER("Multiple Parition Skip for MLC", kFile, 153, BBMgr_SkipMPF_MLC::Construct)

void BBMgr_SkipMPF_MLC::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, {}, kFile);
    m_qmp.QmpMarkTableTake(*this, kMarkTableEntries, kFile);
}

// Reads use the base lookup, which this does not reach: blank pages are read back as they are.
void BBMgr_SkipMPF_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& image)
{
    PageDataGetBase(block, page, mode, data, image);
    m_blank_page.Apply(m_api_p, block, page, data);
}
