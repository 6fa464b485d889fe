// "NComputing L300 0.4": "Qualcomm Multiple Partition v2.1" for a target that reads its first
// partition at fixed blocks. Partition 0 is laid block for block without skipping: a bad block
// there leaves that socket without a block for that image block, and the socket sits it out.
// Block 7 must be good on every socket. The mark position counts bus words on a 16-bit bus.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "QmpV21PartitionModel.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_NC_L300_04.cpp";
constexpr u32 kMarkTableEntries = 64;
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT, true};
constexpr u32 kFixedPartition = 0;
// The block the target's loader needs good on every socket.
constexpr u32 kLoaderBlock = 7;
} // namespace

class BBMgr_NC_L300_04 : public BBMgr_Qualcomm {
public:
    BBMgr_NC_L300_04(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_NC_L300_04>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_NC_L300_04() override { dbgprintf("BBMgr_NC_L300_04: dtor\n"); }

    void MapBlocks();

private:
    // Partition 0 of DUT `dut`: logical L on block L - offset blocks, no block where that is bad.
    void FixedPartitionMap(u32 dut, u32* table) const;

    QmpV21PartitionModel m_qmp;
};

BB_SCHEME_REGISTER("NComputing L300 0.4", kFile, 182, BBMgr_NC_L300_04::Construct)

void BBMgr_NC_L300_04::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, kFile);
    // Partition 0 is the one this target cannot do without.
    if (!m_qmp.IsPartitionUsed(kFixedPartition)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "'QMP Partition 0 Start' has bad value");
    }
    m_qmp.MarkTableTake(*this, {kMarkTableEntries, true}, kFile);
}

bool BBMgr_NC_L300_04::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    return noSocketLeft;
}

// The loader block is checked once for each used partition from 1 on; the host's answers are
// not used and every partition is mapped.
void BBMgr_NC_L300_04::MapBlocks()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_qmp.TableClear(dut);
        u32* table = m_qmp.m_block_map_p[dut];
        if (table == nullptr) {
            continue;
        }
        FixedPartitionMap(dut, table);
        m_qmp.CountsClear(dut);
        const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
        for (u32 index = kFixedPartition + 1; index < m_qmp.m_num_partitions; ++index) {
            if (!m_qmp.IsPartitionUsed(index)) {
                continue;
            }
            const PartitionMapWalk::Partition part = m_qmp.PartitionOf(index);
            m_qmp.m_part_bad_count[dut][index] = PartitionMapWalk::RoomCheck(*this, dut, bad, part, kMapRules);
            if (bad.Contains(kLoaderBlock)) {
                DutFail(dut, TextFormat("Block#7 is bad on DUT%d \n", static_cast<int>(SocketNumChange(dut + 1))).c_str());
            }
            // The whole list: with a data offset the cursor also passes the bad blocks it meets
            // below the partition's start.
            PartitionMapWalk::Place(*this, bad, part, m_qmp.CursorOf(index), table, kFile);
        }
    }
}

void BBMgr_NC_L300_04::FixedPartitionMap(u32 dut, u32* table) const
{
    const PartitionMapWalk::Partition part = m_qmp.PartitionOf(kFixedPartition);
    PartitionMapWalk::PartitionInDeviceAssert(m_api_p, part.start, part.end, m_dev_blocks, kFile);
    const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
    for (u32 logical = part.start; logical <= part.end; ++logical) {
        const u32 physical = logical - m_qmp.m_data_offset_blks;
        table[logical] = bad.Contains(physical) ? PartitionBlockTables::NO_BLOCK : physical;
    }
}
