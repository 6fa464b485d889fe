// The partition model of the "Skip with Partition" schemes: up to 28 partitions named in page
// addresses by "SMP Partition Number" and the "SMP Partition n" options and kept in blocks, the
// passes that keep the program map to each partition's data, one block table per DUT that each
// partition fills by skipping that DUT's bad blocks from its own start (the blocks of a pair
// range two at a time), and the option-driven special bad-block mark table. Each scheme of the
// family holds one and chooses the passes it runs.
#pragma once

#include "BadBlockMgr.h"
#include "PartitionBlockTables.h"

class SmpPartitionModel {
public:
    static constexpr u32 kMaxPartitions = 28;

    struct Rules {
        u32 maxPartitions = kMaxPartitions;
        u32 minPartitions = 0;
        // Partition 1 is a boot area: its length is its span less one whatever its Length option
        // holds (the option is still required).
        bool bootPartition = false;
    };

    // Logical blocks first to last (inclusive) laid out in pairs, in the partition that holds them.
    struct PairRange {
        u32 first;
        u32 last;
    };

    SmpPartitionModel() = default;
    ~SmpPartitionModel();
    SmpPartitionModel(const SmpPartitionModel&) = delete;
    SmpPartitionModel& operator=(const SmpPartitionModel&) = delete;

    // "SMP Partition Number", then each partition's Start, End and Length, converted to blocks
    // and checked before the next is read: an end past the device raises 553 "Partition End
    // Address exceeds device size."; a count outside the rules, a start behind its end and a
    // length longer than the span raise 553 "'<option>' has bad value".
    void OptionsRead(BadBlockMgr& scheme, const Rules& rules, const char* file);
    // The pad blocks (span - length at each partition's end) of partitions `firstIndex` and up,
    // switched off in the program map.
    void PadsSwitchOff(const BadBlockMgr& scheme, u32 firstIndex) const;
    // Every block before the next partition's start, and every block after the last partition,
    // switched off; a partition's own blocks are passed over.
    void OutsideSwitchOff(const BadBlockMgr& scheme) const;
    // The per-DUT tables still missing.
    void TablesTake(const BadBlockMgr& scheme, const char* file);
    // The 64-code option-driven mark table, unless one exists.
    void MarkTableTake(BadBlockMgr& scheme, const char* file);

    // What Initialize builds after the base in the schemes that keep the program map to the data
    // and offer the mark table: options, pads, outside blocks, commit, tables, mark table.
    void DataOnlyLayoutBuild(BadBlockMgr& scheme, const char* file);

    // Rebuilds every DUT's table from its bad-block list; a partition whose data do not fit on a
    // DUT fails it with "Not enough blocks in partition %d on DUT%d \n" (the mapping goes on).
    void MapBlocks(const BadBlockMgr& scheme, const PairRange* pairs);
    // After the base check of a scan: the tables are rebuilt while a socket is left; answers the
    // check's answer (true = no socket left).
    bool MapUnlessNoSocketLeft(bool noSocketLeft, const BadBlockMgr& scheme, const PairRange* pairs = nullptr)
    {
        if (!noSocketLeft) {
            MapBlocks(scheme, pairs);
        }
        return noSocketLeft;
    }
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const { m_block_map_p.Translate(logical, physical); }
    const u16* MarkTable() const { return m_special_bbmark_p; }

    u32 m_num_partitions = 0;
    u32 m_part_start[kMaxPartitions] = {};
    u32 m_part_end[kMaxPartitions] = {};
    u32 m_part_length[kMaxPartitions] = {};
    u32 m_part_span[kMaxPartitions] = {};
    u32 m_part_pad[kMaxPartitions] = {};
    u32 m_part_bad_count[MAX_SOCKET_NUM][kMaxPartitions] = {};
    PartitionBlockTables m_block_map_p;
    u16* m_special_bbmark_p = nullptr;

private:
    FlashProgAPI* m_api_p = nullptr;
};
