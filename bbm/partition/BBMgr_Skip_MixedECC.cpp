// "Skip with mixed ECC": the layout of "Qualcomm Multiple Partition style" for devices whose
// first partition is programmed with the on-chip ECC off and everything from partition 2's start
// on with it on. The mark table is built but not offered: the engine's default check applies.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MixedECC.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_SKT};
constexpr u32 kSecondPartition = 1;
// QueryExpOnChipECCState answers: the device's internal ECC on or off for a block.
constexpr int kOnChipEccOn = 15;
constexpr int kOnChipEccOff = 0;
} // namespace

class BBMgr_Skip_MixedECC : public BBMgr_Qualcomm {
public:
    BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MixedECC>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override
    {
        return m_qmp.MapUnlessNoSocketLeft(BBMgr_Qualcomm::BadBlocksReadNotify(), *this, kMapRules, kFile);
    }
    int QueryExpOnChipECCState(int block) override;
    ~BBMgr_Skip_MixedECC() override { dbgprintf("BBMgr_Skip_MixedECC: dtor\n"); }

private:
    QmpPartitionModel m_qmp;
};

BB_SCHEME_REGISTER("Skip with mixed ECC", kFile, 259, BBMgr_Skip_MixedECC::Construct)

void BBMgr_Skip_MixedECC::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, {}, kFile);
    m_qmp.QmpMarkTableTake(*this, PartitionMarkTables::EntriesBySpareBytes(*this), kFile);
}

int BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int block)
{
    const bool on = m_qmp.IsPartitionUsed(kSecondPartition) && block >= 0 &&
                    static_cast<u32>(block) >= m_qmp.m_part_start[kSecondPartition];
    return on ? kOnChipEccOn : kOnChipEccOff;
}
