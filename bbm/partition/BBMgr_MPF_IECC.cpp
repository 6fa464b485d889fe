// "MPF IECC": the multiple partition layout where every logical block outside the partitions
// stays on its own device block, the partitions checked for order and room when they are read,
// and the device programmed with its internal (on-chip) ECC on from a chosen block upward.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "QmpPartitionModel.h"
#include "TextFormat.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_MPF_IECC.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
constexpr const char* kNoMemory = "Malloc is not successful.";
const char* const kOptDebugMessages = "Debug Messages in Eventlog";
const char* const kOptIeccStart = "Internal ECC Starting Block #";
constexpr u32 kDefaultDebugMessages = 1;
constexpr PartitionMarkTables::QmpRules kMarkRules{64, "device data width specified nither 16 nor 8!?", true, kNoMemory};
// QueryExpOnChipECCState answers: the device's internal ECC on or off for a block.
constexpr int kOnChipEccOn = 15;
constexpr int kOnChipEccOff = 0;
// The blocks the target's table pages are looked for in: the last four, page 0 of each.
constexpr int kTablePages = 4;

// The host's value counts only when SpecialFeatureGet answers true; otherwise the result is the
// default, whatever the call left in the variable.
u32 OptionOr(FlashProgAPI* api_p, const char* name, u32 absent)
{
    u32 value = absent;
    return api_p->SpecialFeatureGet(name, &value) ? value : absent;
}

} // namespace

// Works in three stages that must keep their order. Initialize reads and checks the partitions,
// trims the program map and takes the per-DUT block tables; BadBlocksReadNotify fills those tables
// from the bad block lists; after that BlockNumTranslate only looks blocks up. All three share the
// arrays and tables in m_qmp.
class BBMgr_MPF_IECC : public BBMgr_Qualcomm {
public:
    BBMgr_MPF_IECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_IECC>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    // The whole device is walked, because logical numbers are device positions here and the gaps
    // between partitions are switched off in the program map instead.
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    // Goes together with BB_TableQueryPage, which names the pages where that table is looked for.
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int QueryExpOnChipECCState(int block) override;

    void MapBlocks();
    void PrintPartitionTable(u32 dut, u32 partition) const;
    void PrintMappedBlocks(u32 dut) const;
    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

private:
    // The checks of partition `index` once its options are read (553 with the first that fails).
    void PartitionCheck(u32 index) const;

    QmpPartitionModel m_qmp;
    u32 m_part_used_count = 0;  // 1 + the highest used partition index
    // With 0, the default, the internal ECC is on for the whole device.
    u32 m_iecc_start_blk = 0;
    u32 m_debug_msgs = kDefaultDebugMessages;
};

BB_SCHEME_REGISTER("MPF IECC", kFile, 257, BBMgr_MPF_IECC::Construct)

void BBMgr_MPF_IECC::Initialize()
{
    m_debug_msgs = OptionOr(m_api_p, kOptDebugMessages, kDefaultDebugMessages);
    m_iecc_start_blk = OptionOr(m_api_p, kOptIeccStart, 0);
    m_api_p->EventLogPost(TextFormat("BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__,
                                     __TIME__, static_cast<int>(m_iecc_start_blk), static_cast<int>(m_debug_msgs))
                              .c_str());
    BBMgr_Qualcomm::Initialize();

    QmpPartitionOptions::Rules rules;
    rules.endLimit = m_dev_blocks;
    // PartitionCheck compares a partition with the one before it, so it relies on being called in
    // ascending index order, with the lower entries already filled in.
    QmpPartitionOptions::Read(*this, QmpPartitionOptions::kQmp, rules,
                              {m_qmp.m_part_start, m_qmp.m_part_end, m_qmp.m_part_length, m_qmp.m_part_span}, kFile,
                              [&](u32 index) { PartitionCheck(index); });
    // The last used index wins: with partitions 0, 1 and 2 used the count is 3, and with none used
    // it stays 0, so the mapping and printing loops do nothing. The gap pass below takes this
    // count, so it has to be settled first.
    m_part_used_count = 0;
    for (u32 index = 0; index < QmpPartitionModel::kPartitions; ++index) {
        m_part_used_count = m_qmp.IsPartitionUsed(index) ? index + 1 : m_part_used_count;
    }
    PartitionGapPass::ProgramOnlyData(m_api_p, m_dev_blocks, m_qmp.m_part_start, m_qmp.m_part_length,
                                      m_part_used_count, [](u32) {});
    m_api_p->BlockOpMapCommit();
    m_qmp.m_block_map_p.Take(m_api_p, m_dev_blocks, __LINE__, kFile, kNoMemory);
    m_qmp.MarkTableTake(*this, [&] { return PartitionMarkTables::QmpTake(*this, kMarkRules, kFile); });
}

// Compared unsigned: after an unused partition (end all ones) no used one can follow.
void BBMgr_MPF_IECC::PartitionCheck(u32 index) const
{
    const u32 start = m_qmp.m_part_start[index];
    const u32 end = m_qmp.m_part_end[index];
    if (end == QmpPartitionOptions::UNUSED) {
        return;
    }
    const char* fault = nullptr;
    // The first failing check decides the message. A partition may be as long as its size, which
    // leaves no spare block for bad ones. For the overlap, a partition ending at block 19 refuses
    // a next start of 19 and accepts 20.
    if (end < start) {
        fault = "Partition Start address exceeds end address.";
    } else if (m_qmp.m_part_span[index] < m_qmp.m_part_length[index]) {
        fault = "Partition length exceeds partition size.";
    } else if (index > 0 && start <= m_qmp.m_part_end[index - 1]) {
        fault = "Partition overlap.";
    }
    if (fault != nullptr) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, fault);
    }
}

void BBMgr_MPF_IECC::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    // The tables hold m_dev_blocks entries, so the number is checked before the lookup: with 1024
    // blocks, 1023 passes and 1024 raises.
    if (logical > m_dev_blocks - 1) {
        m_api_p->ExceptionThrow(EXC_CONFIG_ERROR, __LINE__, kFile, "Wrong Block # Passed In");
    }
    m_qmp.Translate(logical, physical);
}

bool BBMgr_MPF_IECC::BadBlocksReadNotify()
{
    // True from the base class means no socket is left, so there is nothing to map or print.
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) {
        return true;
    }
    MapBlocks();
    // Counting down makes the log run in rising socket order, as the printed number is
    // MAX_SOCKET_NUM - dut. The decrement inside the condition lets the unsigned counter reach 0
    // without wrapping into the body.
    for (u32 dut = MAX_SOCKET_NUM; dut-- > 0;) {
        for (u32 index = 0; IsDutActive(dut) && index < m_part_used_count; ++index) {
            PrintPartitionTable(dut, index);
        }
    }
    for (u32 dut = MAX_SOCKET_NUM; dut-- > 0;) {
        PrintMappedBlocks(dut);
    }
    return false;
}

// Logical blocks outside every partition stay on their own block.
void BBMgr_MPF_IECC::MapBlocks()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_qmp.m_block_map_p.FillIdentity(dut);
        u32* table = m_qmp.m_block_map_p[dut];
        for (u32 index = 0; index < m_part_used_count; ++index) {
            // Cleared even for a DUT without a table, so that counts from an earlier bad block
            // read are not printed again.
            m_qmp.m_part_bad_count[dut][index] = 0;
        }
        for (u32 index = 0; table != nullptr && index < m_part_used_count; ++index) {
            if (m_qmp.IsPartitionUsed(index)) {
                const PartitionMapWalk::Partition part{index, m_qmp.m_part_start[index], m_qmp.m_part_end[index],
                                                       m_qmp.m_part_length[index], m_qmp.m_part_span[index]};
                // Overwrites entries of the identity table filled above, so that fill has to come
                // first. The returned count is what PrintPartitionTable shows in the BB column.
                m_qmp.m_part_bad_count[dut][index] = PartitionMapWalk::MapPartition(*this, dut, part, table, kMapRules,
                                                                                    kFile);
            }
        }
    }
}

void BBMgr_MPF_IECC::PrintPartitionTable(u32 dut, u32 partition) const
{
    // The heading comes before the test for use, so it is printed even if partition 0 is unused.
    // It relies on the caller starting each DUT at partition 0.
    if (partition == 0) {
        m_api_p->EventLogPost("Skt P StartB EndB Size BB");
    }
    if (!m_qmp.IsPartitionUsed(partition)) {
        return;
    }
    m_api_p->EventLogPost(TextFormat("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(MAX_SOCKET_NUM - dut), partition,
                                     static_cast<int>(m_qmp.m_part_start[partition]),
                                     static_cast<int>(m_qmp.m_part_end[partition]),
                                     static_cast<int>(m_qmp.m_part_length[partition]),
                                     static_cast<int>(m_qmp.m_part_bad_count[dut][partition]))
                              .c_str());
}

void BBMgr_MPF_IECC::PrintMappedBlocks(u32 dut) const
{
    const u32* table = m_qmp.m_block_map_p[dut];
    for (u32 k = 0; table != nullptr && k < m_bad_blk_listed[dut]; ++k) {
        const u32 block = m_bad_blk_list[dut][k].bad_blk;
        // Shows where the logical block with the bad block's number went; outside every partition
        // that is the same number. A listed block past the device prints NO_BLOCK instead of
        // reading beyond the table.
        m_api_p->EventLogPost(TextFormat("SKT:%d, Blocks mapped %d --> %d", static_cast<int>(MAX_SOCKET_NUM - dut),
                                         static_cast<int>(block),
                                         static_cast<int>(block < m_dev_blocks ? table[block] : PartitionBlockTables::NO_BLOCK))
                                  .c_str());
    }
}

int BBMgr_MPF_IECC::BB_TableQueryPage(int index, int& block, int& page)
{
    // Any other index answers 0 and leaves block and page untouched, which ends the search after
    // the last block.
    if (index < 0 || index >= kTablePages) {
        return 0;
    }
    // With 1024 blocks, index 0 gives block 1020 and index 3 gives block 1023.
    block = static_cast<int>(m_dev_blocks) - kTablePages + index;
    page = 0;
    return 1;
}

int BBMgr_MPF_IECC::QueryExpOnChipECCState(int block)
{
    // The sign is tested before the cast, since -1 as unsigned would pass any starting block. With
    // a start of 4, block 3 answers off and block 4 answers on.
    return block >= 0 && static_cast<u32>(block) >= m_iecc_start_blk ? kOnChipEccOn : kOnChipEccOff;
}
