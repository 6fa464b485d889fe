// "Skip_SG_BBT_MPF": the SG target's two-copy bad-block table, as "Skip_SG_BBT" writes it, with
// the image in up to 16 partitions from the QMP partition options (start, end, length and an
// attribute that is read but not used); bad blocks are skipped inside each partition. A socket
// whose partition data would reach its table blocks fails.
#include "BBSchemeRegistration.h"
#include "SgBbtTables.h"
#include "partition/QmpPartitionModel.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_SG_BBT_MPF.cpp";
} // namespace

class BBMgr_SG_BBT_MPF : public BBMgr_Skip {
public:
    BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_bbt(*this, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SG_BBT_MPF>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SG_BBT_MPF() override { dbgprintf("BBMgr_SG_BBT_MPF: dtor\n"); }

    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

private:
    // The used partition whose data holds logical block `logical` (kPartitions when none).
    u32 DataPartitionOf(u32 logical) const;

    SgBbtTables m_bbt;
    QmpPartitionModel m_qmp;
};

BB_SCHEME_REGISTER("Skip_SG_BBT_MPF", kFile, 244, BBMgr_SG_BBT_MPF::Construct)

void BBMgr_SG_BBT_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_qmp.OptionsRead(*this, QmpPartitionOptions::kQmpAttribute, kFile);
    m_qmp.TablesTake(*this, kFile);
    m_qmp.DataOnlySwitchOn(*this, kFile);
    m_bbt.Take(*this);
}

void BBMgr_SG_BBT_MPF::NewDevicesNotify()
{
    BBMgr_Skip::NewDevicesNotify();
    m_bbt.PreFill();
}

u32 BBMgr_SG_BBT_MPF::DataPartitionOf(u32 logical) const
{
    for (u32 j = 0; j < QmpPartitionModel::kPartitions; ++j) {
        if (IsPartitionUsed(j) && logical >= m_qmp.m_part_start[j] &&
            logical - m_qmp.m_part_start[j] < m_qmp.m_part_length[j]) {
            return j;
        }
    }
    return QmpPartitionModel::kPartitions;
}

bool BBMgr_SG_BBT_MPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    m_qmp.MapBlocks(*this, {PartitionMapWalk::NO_ROOM_DUT}, kFile);
    m_bbt.TableBlocksPlace(*this, m_qmp.m_block_map_p);
    const auto lost = m_bbt.ImageCap(*this, m_qmp.m_block_map_p, [&](u32 logical) {
        return DataPartitionOf(logical) < QmpPartitionModel::kPartitions;
    });
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (lost[dut] != NO_BLOCK && IsDutActive(dut)) {
            PartitionMapWalk::NoRoomReport(m_api_p, dut, DataPartitionOf(lost[dut]), PartitionMapWalk::NO_ROOM_DUT);
        }
    }
    m_bbt.PagesBuild(*this);
    return false;
}

void BBMgr_SG_BBT_MPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& image)
{
    if (!m_bbt.TablePageGet(*this, block, page, mode, data)) {
        BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    }
}
