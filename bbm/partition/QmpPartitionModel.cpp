#include "QmpPartitionModel.h"

#include "SpecialBBmark.h"

QmpPartitionModel::~QmpPartitionModel()
{
    m_block_map_p.Release();
    if (m_api_p != nullptr) {
        SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
    }
}

void QmpPartitionModel::OptionsRead(BadBlockMgr& scheme, const QmpPartitionOptions::Names& names, const char* file)
{
    QmpPartitionOptions::Rules rules;
    rules.endLimit = scheme.m_dev_blocks;
    QmpPartitionOptions::Read(scheme, names, rules,
                              {m_part_start, m_part_end, m_part_length, m_part_span, m_part_attribute}, file);
}

void QmpPartitionModel::GapsSwitchOff(const BadBlockMgr& scheme, const PartitionGapPass::GapRules& rules)
{
    PartitionGapPass::SwitchOffGaps(scheme.m_api_p, scheme.m_dev_blocks, m_part_start, m_part_length, kPartitions,
                                    m_part_gap, rules);
}

void QmpPartitionModel::DataOnlySwitchOn(const BadBlockMgr& scheme, const char* file)
{
    PartitionGapPass::ProgramOnlyData(scheme.m_api_p, scheme.m_dev_blocks, m_part_start, m_part_length, kPartitions,
                                      [&](u32 index) {
                                          PartitionGapPass::DataRangeCheck(scheme.m_api_p, scheme.m_dev_blocks,
                                                                           m_part_start[index], m_part_length[index],
                                                                           file);
                                      });
}

void QmpPartitionModel::TablesTake(const BadBlockMgr& scheme, const char* file, const char* failText)
{
    m_block_map_p.Take(scheme.m_api_p, scheme.m_dev_blocks, __LINE__, file, failText);
}

void QmpPartitionModel::QmpMarkTableTake(BadBlockMgr& scheme, u32 entries, const char* file)
{
    MarkTableTake(scheme, [&] { return PartitionMarkTables::QmpTake(scheme, {entries}, file); });
}

void QmpPartitionModel::FixedMarkTableTake(const BadBlockMgr& scheme, const PartitionMarkTables::FixedTable& layout,
                                           const char* file)
{
    MarkTableTake(scheme, [&] {
        return PartitionMarkTables::FixedTake(scheme, layout, SpecialBBmark::kWidthUnsupported, __LINE__, file);
    });
}

void QmpPartitionModel::MapBlocks(const BadBlockMgr& scheme, const PartitionMapWalk::Rules& rules, const char* file)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_block_map_p.Fill(dut, PartitionBlockTables::NO_BLOCK);
        for (u32& count : m_part_bad_count[dut]) {
            count = 0;
        }
        u32* table = m_block_map_p[dut];
        if (table == nullptr) {
            continue;
        }
        for (u32 j = 0; j < kPartitions; ++j) {
            if (IsPartitionUsed(j)) {
                const PartitionMapWalk::Partition part{j, m_part_start[j], m_part_end[j], m_part_length[j],
                                                       m_part_span[j]};
                m_part_bad_count[dut][j] = PartitionMapWalk::MapPartition(scheme, dut, part, table, rules, file);
            }
        }
    }
}
