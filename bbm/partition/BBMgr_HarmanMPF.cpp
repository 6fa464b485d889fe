// "Harman Multiple Partition style": the layout of "Qualcomm Multiple Partition style" with its
// option-driven mark table of 64 codes.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_HarmanMPF.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
constexpr u32 kMarkTableEntries = 64;
} // namespace

class BBMgr_HarmanMPF : public BBMgr_Qualcomm {
public:
    BBMgr_HarmanMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HarmanMPF>(params); }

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
    ~BBMgr_HarmanMPF() override { dbgprintf("BBMgr_HarmanMPF: dtor\n"); }

private:
    QmpPartitionModel m_qmp;
};

BB_SCHEME_REGISTER("Harman Multiple Partition style", kFile, 190, BBMgr_HarmanMPF::Construct)

void BBMgr_HarmanMPF::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, {}, kFile);
    m_qmp.QmpMarkTableTake(*this, kMarkTableEntries, kFile);
}
