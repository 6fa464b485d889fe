// The partition model of the multiple partition v2.1 schemes: as many partitions as an option
// says, numbered from 0 ("QMP Partition 0 Start" ...), an image that may begin with a
// block-aligned prefix (the data offset) that no device holds, the program map built in one
// pass, one block table per DUT, and a special bad-block mark table with one configurable mark
// position. Each scheme maps the partitions itself from the pieces given here.
#pragma once

#include "PartitionBlockTables.h"
#include "PartitionMapWalk.h"
#include "PartitionMarkTables.h"
#include "QmpPartitionOptions.h"

#include <vector>

class QmpV21PartitionModel {
public:
    QmpV21PartitionModel() = default;
    ~QmpV21PartitionModel();
    QmpV21PartitionModel(const QmpV21PartitionModel&) = delete;
    QmpV21PartitionModel& operator=(const QmpV21PartitionModel&) = delete;

    // What Initialize builds after the base: the partition count and the data offset, the blocks
    // below the offset switched off, the partitions' options, the one pass over the program map,
    // the per-DUT tables. Options out of range raise 553 (nothing is taken before).
    void LayoutBuild(BadBlockMgr& scheme, const char* file);
    // The mark table unless one exists.
    void MarkTableTake(BadBlockMgr& scheme, const PartitionMarkTables::PositionRules& rules, const char* file);

    // Before DUT `dut`'s partitions are mapped: every entry no block.
    void TableClear(u32 dut) const { m_block_map_p.Fill(dut, PartitionBlockTables::NO_BLOCK); }
    // Clears DUT `dut`'s bad-block counts of every partition.
    void CountsClear(u32 dut);
    // Partition `index` as the mapping walk takes it.
    PartitionMapWalk::Partition PartitionOf(u32 index) const
    {
        return {index, m_part_start[index], m_part_end[index], m_part_length[index], m_part_span[index]};
    }
    // Where the walk of partition `index` begins: the data offset below its start (signed), so
    // that image block start + offset blocks lands on the partition's first block.
    s64 CursorOf(u32 index) const { return s64{static_cast<s32>(m_part_start[index])} - m_data_offset_blks; }
    bool IsPartitionUsed(u32 index) const
    {
        return index < m_num_partitions && m_part_start[index] != QmpPartitionOptions::UNUSED;
    }
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const { m_block_map_p.Translate(logical, physical); }
    const u16* MarkTable() const { return m_special_bbmark_p; }

    std::vector<u32> m_part_start;
    std::vector<u32> m_part_end;
    std::vector<u32> m_part_length;
    std::vector<u32> m_part_span;
    std::vector<u32> m_part_bad_count[MAX_SOCKET_NUM];
    u16* m_special_bbmark_p = nullptr;
    PartitionBlockTables m_block_map_p;
    u32 m_num_partitions = 0;
    u32 m_data_offset = 0;  // image words before the first device block
    u32 m_data_offset_blks = 0;

private:
    FlashProgAPI* m_api_p = nullptr;
};
