// The second "Qualcomm Multiple Partition style" registration: the same layout, map, tables and
// mark options, with the mark table sized by the main-area bytes of a page (512: 16 codes,
// 2048: 64, 4096: 224).
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MPF_OMAP.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_SKT};
} // namespace

class BBMgr_Skip_MPF_OMAP : public BBMgr_Qualcomm {
public:
    BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MPF_OMAP>(params); }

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
    ~BBMgr_Skip_MPF_OMAP() override { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

private:
    QmpPartitionModel m_qmp;
};

BB_SCHEME_REGISTER("Qualcomm Multiple Partition style", kFile, 217, BBMgr_Skip_MPF_OMAP::Construct)

void BBMgr_Skip_MPF_OMAP::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, {}, kFile);
    m_qmp.QmpMarkTableTake(*this, PartitionMarkTables::EntriesByMainBytes(*this), kFile);
}
