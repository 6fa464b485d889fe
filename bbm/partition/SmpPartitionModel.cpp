#include "SmpPartitionModel.h"

#include "PartitionGapPass.h"
#include "PartitionMapWalk.h"
#include "PartitionMarkTables.h"
#include "QmpPartitionOptions.h"
#include "OptionBadValue.h"
#include "SpecialBBmark.h"

#include <algorithm>
#include <iterator>

namespace {

using PartitionMapWalk::BlockList;
using PartitionMapWalk::Partition;

const QmpPartitionOptions::Names kSmp{"SMP Partition %d Start", "SMP Partition %d End", "SMP Partition %d Length",
                                      nullptr};
const char* const kOptNumber = "SMP Partition Number";
constexpr u32 kMarkCodes = 64;

// One partition's walk; the logical blocks of `pairs` (inside the partition) take, two at a time,
// the next two physical blocks of which neither is bad, so that a bad block costs its partner too.
void PartitionWalk(const BlockList& bad, const Partition& part, const SmpPartitionModel::PairRange* pairs, u32* table,
                   u32 entries)
{
    if (pairs == nullptr) {
        PartitionMapWalk::Walk(bad, part.start, part.end, part.start, table, entries);
        return;
    }
    u32 cursor = part.start;
    if (pairs->first > part.start) {
        PartitionMapWalk::Walk(bad, part.start, pairs->first - 1, part.start, table, entries);
        cursor = table[pairs->first - 1] + 1;
    }
    u32 logical = pairs->first;
    for (; logical < pairs->last; logical += 2) {
        while (bad.CountIn(cursor, cursor + 1) != 0) {
            cursor += 2;
        }
        table[logical] = cursor;
        table[logical + 1] = cursor + 1;
        cursor += 2;
    }
    if (logical <= part.end) {
        PartitionMapWalk::Walk(bad, logical, part.end, cursor, table, entries);
    }
}

} // namespace

SmpPartitionModel::~SmpPartitionModel()
{
    m_block_map_p.Release();
    if (m_api_p != nullptr) {
        SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
    }
}

void SmpPartitionModel::OptionsRead(BadBlockMgr& scheme, const Rules& rules, const char* file)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    u32 number = 0;
    scheme.SFValueGetPrivate(kOptNumber, &number, __LINE__, file);
    if (number > rules.maxPartitions || number > kMaxPartitions || number < rules.minPartitions) {
        OptionBadValueRaise(api_p, __LINE__, file, kOptNumber);
    }
    u32 startPage[kMaxPartitions] = {};
    u32 endPage[kMaxPartitions] = {};
    u32 lengthPages[kMaxPartitions] = {};
    u32 spanPages[kMaxPartitions] = {};
    QmpPartitionOptions::Rules optionRules;
    optionRules.count = number;
    const u32 pages = scheme.m_pages_per_blk;
    const QmpPartitionOptions::Figures figures{startPage, endPage, lengthPages, spanPages};
    QmpPartitionOptions::Read(scheme, kSmp, optionRules, figures, file, [&](u32 j) {
        m_part_start[j] = startPage[j] / pages;
        m_part_end[j] = endPage[j] / pages;
        m_part_length[j] = lengthPages[j] / pages + (lengthPages[j] % pages != 0 ? 1 : 0);
        if (m_part_end[j] >= scheme.m_dev_blocks) {
            api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, QmpPartitionOptions::kEndExceedsDevice);
        }
        if (m_part_start[j] > m_part_end[j]) {
            OptionBadValueRaise(api_p, __LINE__, file, kSmp.start, j + 1);
        }
        m_part_span[j] = m_part_end[j] - m_part_start[j] + 1;
        if (rules.bootPartition && j == 0) {
            m_part_length[j] = m_part_span[j] - 1;
        } else if (m_part_length[j] > m_part_span[j]) {
            OptionBadValueRaise(api_p, __LINE__, file, kSmp.length, j + 1);
        }
        m_part_pad[j] = m_part_span[j] - m_part_length[j];
    });
    m_num_partitions = number;
}

void SmpPartitionModel::PadsSwitchOff(const BadBlockMgr& scheme, u32 firstIndex) const
{
    for (u32 j = m_num_partitions; j-- > firstIndex;) {
        const s64 pad = m_part_pad[j];
        PartitionGapPass::SwitchRange(scheme.m_api_p, scheme.m_dev_blocks, s64{m_part_end[j]} - pad + 1, pad, false);
    }
}

void SmpPartitionModel::OutsideSwitchOff(const BadBlockMgr& scheme) const
{
    u32 cursor = 0;
    for (u32 block = 0; block < scheme.m_dev_blocks; ++block) {
        // Partitions that lie wholly behind the block (out of order) are passed over.
        while (cursor < m_num_partitions && block > m_part_end[cursor]) {
            ++cursor;
        }
        if (cursor < m_num_partitions && block >= m_part_start[cursor]) {
            block = m_part_end[cursor];
            ++cursor;
            continue;
        }
        scheme.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
    }
}

void SmpPartitionModel::TablesTake(const BadBlockMgr& scheme, const char* file)
{
    m_block_map_p.Take(scheme.m_api_p, scheme.m_dev_blocks, __LINE__, file);
}

void SmpPartitionModel::MarkTableTake(BadBlockMgr& scheme, const char* file)
{
    if (m_special_bbmark_p == nullptr) {
        m_api_p = scheme.m_api_p;
        m_special_bbmark_p = PartitionMarkTables::QmpTake(scheme, {kMarkCodes}, file);
    }
}

void SmpPartitionModel::DataOnlyLayoutBuild(BadBlockMgr& scheme, const char* file)
{
    OptionsRead(scheme, {}, file);
    PadsSwitchOff(scheme, 0);
    OutsideSwitchOff(scheme);
    scheme.m_api_p->BlockOpMapCommit();
    TablesTake(scheme, file);
    MarkTableTake(scheme, file);
}

// The room of a partition is its pad. Its data fit when the last data block lies inside the
// partition; without pairs that is the same as the bad blocks inside it not outnumbering the pad,
// and with pairs it also counts the partners that pairs lose.
void SmpPartitionModel::MapBlocks(const BadBlockMgr& scheme, const PairRange* pairs)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::fill(std::begin(m_part_bad_count[dut]), std::end(m_part_bad_count[dut]), 0u);
        m_block_map_p.Fill(dut, PartitionBlockTables::NO_BLOCK);
        u32* table = m_block_map_p[dut];
        if (table == nullptr) {
            continue;
        }
        const BlockList bad = BlockList::Listed(scheme, dut);
        for (u32 j = 0; j < m_num_partitions; ++j) {
            const Partition part{j, m_part_start[j], m_part_end[j], m_part_length[j], m_part_span[j]};
            const bool held = pairs != nullptr && pairs->first >= part.start && pairs->last <= part.end;
            m_part_bad_count[dut][j] = bad.CountIn(part.start, part.end);
            PartitionWalk(bad, part, held ? pairs : nullptr, table, scheme.m_dev_blocks);
            const bool dataPastEnd = part.length != 0 && table[part.start + part.length - 1] > part.end;
            if (m_part_bad_count[dut][j] > m_part_pad[j] || dataPastEnd) {
                PartitionMapWalk::NoRoomReport(scheme.m_api_p, dut, j, PartitionMapWalk::NO_ROOM_DUT);
            }
        }
    }
}
