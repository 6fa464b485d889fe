// The partition model of the Qualcomm multiple partition schemes and their clones: sixteen
// partitions from options, the gaps between their data switched off in the program map, one
// block table per DUT that each partition fills by skipping that DUT's bad blocks from its own
// start, and the special bad-block mark table the scheme offers. Each scheme holds one and
// chooses its option family, gap rules, mark table and no-room text.
#pragma once

#include "PartitionBlockTables.h"
#include "PartitionGapPass.h"
#include "PartitionMarkTables.h"
#include "PartitionMapWalk.h"
#include "QmpPartitionOptions.h"

class QmpPartitionModel {
public:
    static constexpr u32 kPartitions = QmpPartitionOptions::QMP_PARTITIONS;

    QmpPartitionModel() = default;
    ~QmpPartitionModel();
    QmpPartitionModel(const QmpPartitionModel&) = delete;
    QmpPartitionModel& operator=(const QmpPartitionModel&) = delete;

    // What Initialize builds after the base: options, gap pass, tables.
    void LayoutBuild(BadBlockMgr& scheme, const QmpPartitionOptions::Names& names,
                     const PartitionGapPass::GapRules& gapRules, const char* file)
    {
        OptionsRead(scheme, names, file);
        GapsSwitchOff(scheme, gapRules);
        TablesTake(scheme, file);
    }
    // The 48 mandatory options of `names` (partitions 1 to 16; 64 with a family that has an
    // attribute), span, and the end check against the device.
    void OptionsRead(BadBlockMgr& scheme, const QmpPartitionOptions::Names& names, const char* file);
    // The gap pass of the program map (m_part_gap).
    void GapsSwitchOff(const BadBlockMgr& scheme, const PartitionGapPass::GapRules& rules);
    // The other program map: every block off, then each used partition's data on after its
    // range check (PartitionGapPass::DataRangeCheck). No commit.
    void DataOnlySwitchOn(const BadBlockMgr& scheme, const char* file);
    // The per-DUT tables still missing; a refusal raises 553 `failText`.
    void TablesTake(const BadBlockMgr& scheme, const char* file,
                    const char* failText = PartitionBlockTables::kNoMemory);
    // Builds the mark table with `build` (a host table, or null for none) unless one exists; the
    // model gives it back to the host when it goes.
    template <typename Build>
    void MarkTableTake(const BadBlockMgr& scheme, Build&& build)
    {
        if (m_special_bbmark_p == nullptr) {
            m_api_p = scheme.m_api_p;
            m_special_bbmark_p = build();
        }
    }

    // The option-driven table of `entries` codes, or the fixed table `layout`.
    void QmpMarkTableTake(BadBlockMgr& scheme, u32 entries, const char* file);
    void FixedMarkTableTake(const BadBlockMgr& scheme, const PartitionMarkTables::FixedTable& layout, const char* file);

    // Rebuilds every DUT's table from its bad-block list.
    void MapBlocks(const BadBlockMgr& scheme, const PartitionMapWalk::Rules& rules, const char* file);
    // After the base check of a scan: the tables are rebuilt while a socket is left; answers the
    // check's answer (true = no socket left).
    bool MapUnlessNoSocketLeft(bool noSocketLeft, const BadBlockMgr& scheme, const PartitionMapWalk::Rules& rules,
                               const char* file)
    {
        if (!noSocketLeft) {
            MapBlocks(scheme, rules, file);
        }
        return noSocketLeft;
    }
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const { m_block_map_p.Translate(logical, physical); }

    bool IsPartitionUsed(u32 index) const
    {
        return index < kPartitions && m_part_start[index] != QmpPartitionOptions::UNUSED;
    }
    const u16* MarkTable() const { return m_special_bbmark_p; }

    u32 m_part_start[kPartitions] = {};
    u32 m_part_end[kPartitions] = {};
    u32 m_part_length[kPartitions] = {};
    u32 m_part_span[kPartitions] = {};
    u32 m_part_attribute[kPartitions] = {};  // read with a family that has one
    u32 m_part_bad_count[MAX_SOCKET_NUM][kPartitions] = {};
    u16* m_special_bbmark_p = nullptr;
    u32 m_part_gap[kPartitions] = {};
    PartitionBlockTables m_block_map_p;

private:
    FlashProgAPI* m_api_p = nullptr;
};
