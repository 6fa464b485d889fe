// "Marvell File System": the layout of "Qualcomm Multiple Partition style", but nothing after a
// used partition 16 is switched off and the map changes are not committed (the host applies
// them as they are made); the short fixed mark table of "Generic Multiple Partition".
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "PartitionMarkTables.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Marvell.cpp";
constexpr PartitionGapPass::GapRules kGapRules{false, false};
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
} // namespace

class BBMgr_Marvell : public BBMgr_Qualcomm {
public:
    BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Marvell>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override
    {
        return m_qmp.MapUnlessNoSocketLeft(BBMgr_Qualcomm::BadBlocksReadNotify(), *this, kMapRules, kFile);
    }
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_Marvell() override { dbgprintf("BBMgr_Marvell: dtor\n"); }

private:
    QmpPartitionModel m_qmp;
};

BB_SCHEME_REGISTER("Marvell File System", kFile, 105, BBMgr_Marvell::Construct)

void BBMgr_Marvell::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, kGapRules, kFile);
    m_qmp.FixedMarkTableTake(*this, PartitionMarkTables::kGeneric, kFile);
}
