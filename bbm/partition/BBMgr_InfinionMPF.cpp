// "Infinion Multiple Partitions style": the layout of "Qualcomm Multiple Partition style" from
// the "IMP Partition n" options, with a fixed mark table of 55 codes offered for large pages.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "PartitionMarkTables.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_InfinionMPF.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
// The mark table is offered for pages of more than this many main-area words.
constexpr u32 kMarkTableMainWords = 512;
} // namespace

class BBMgr_InfinionMPF : public BBMgr_Qualcomm {
public:
    BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_InfinionMPF>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override
    {
        return m_qmp.MapUnlessNoSocketLeft(BBMgr_Qualcomm::BadBlocksReadNotify(), *this, kMapRules, kFile);
    }
    bool HasSpecialBBmark() override
    {
        return m_mainarea_sz_words > kMarkTableMainWords && m_qmp.MarkTable() != nullptr;
    }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_InfinionMPF() override { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }

private:
    QmpPartitionModel m_qmp;
};

BB_SCHEME_REGISTER("Infinion Multiple Partitions style", kFile, 136, BBMgr_InfinionMPF::Construct)

void BBMgr_InfinionMPF::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kImp, {}, kFile);
    m_qmp.FixedMarkTableTake(*this, PartitionMarkTables::kInfinion, kFile);
}
