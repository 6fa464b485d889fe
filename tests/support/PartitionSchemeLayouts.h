// Where the fixed-layout and option-partition schemes put each logical block, worked out from the
// definitions of their layouts independently of the module's code: the "Skip with Partition"
// family (partitions in page addresses, pairs in the V21 range), the two-partition remapping, the
// MTK MTD partition list, the Palm partitions and the three policies of the multi bad block
// scheme. Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace partition_layouts {

constexpr u32 kNoBlock = 0xFFFFFFFFu;
using BadSet = std::set<u32>;

// The `n`-th (from 0) block at or above `from` that is not bad.
inline u32 NthGoodFrom(u32 from, u32 n, const BadSet& bad)
{
    u32 block = from;
    for (u32 good = 0;; ++block) {
        if (!bad.count(block) && good++ == n) {
            return block;
        }
    }
}

// ---- "Skip with Partition" (IDs 66, 120, 149, 215) ----

// One partition as its options give it, in pages.
struct SmpPartition {
    u32 startPage;
    u32 endPage;
    u32 lengthPages;
};
using SmpPartitions = std::vector<SmpPartition>;

// A partition in blocks: the start and end pages' blocks, the length in whole blocks rounded up.
struct BlockPartition {
    u32 start;
    u32 end;
    u32 length;
    u32 Pad() const { return end - start + 1 - length; }
};
inline BlockPartition InBlocks(const SmpPartition& p, u32 pagesPerBlock)
{
    return {p.startPage / pagesPerBlock, p.endPage / pagesPerBlock,
            (p.lengthPages + pagesPerBlock - 1) / pagesPerBlock};
}
inline std::vector<BlockPartition> InBlocks(const SmpPartitions& parts, u32 pagesPerBlock)
{
    std::vector<BlockPartition> blocks;
    for (const SmpPartition& p : parts) {
        blocks.push_back(InBlocks(p, pagesPerBlock));
    }
    return blocks;
}

// The options of a partition list: "SMP Partition Number" and per partition n (from 1) its
// Start, End and Length.
inline std::map<std::string, u32> SmpOptionValues(const SmpPartitions& parts)
{
    std::map<std::string, u32> values{{"SMP Partition Number", static_cast<u32>(parts.size())}};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string base = "SMP Partition " + std::to_string(k + 1) + " ";
        values[base + "Start"] = parts[k].startPage;
        values[base + "End"] = parts[k].endPage;
        values[base + "Length"] = parts[k].lengthPages;
    }
    return values;
}
inline std::vector<std::string> SmpOptionLines(const SmpPartitions& parts)
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : SmpOptionValues(parts)) {
        lines.push_back(name + "=" + std::to_string(value));
    }
    return lines;
}

// Logical blocks [first, last] laid out in pairs.
struct PairRange {
    u32 first;
    u32 last;
};

// A DUT's table: in each partition its logical blocks, in order, take the next block from the
// partition's start that is not bad; inside a pair range that lies wholly in the partition, a
// logical block at an even distance from the range's start and its successor take the next two
// consecutive blocks of which neither is bad. Every other entry is no block; a later partition's
// entries replace an earlier one's.
inline std::vector<u32> SmpLayout(u32 devBlocks, const std::vector<BlockPartition>& parts, const BadSet& bad,
                                  std::optional<PairRange> pairs = std::nullopt)
{
    std::vector<u32> table(devBlocks, kNoBlock);
    for (const BlockPartition& p : parts) {
        const bool held = pairs && pairs->first >= p.start && pairs->last <= p.end;
        u32 physical = p.start;
        for (u32 logical = p.start; logical <= p.end; ++logical) {
            if (held && logical >= pairs->first && logical <= pairs->last && (logical - pairs->first) % 2 == 0) {
                while (bad.count(physical) || bad.count(physical + 1)) {
                    physical += 2;
                }
                table[logical] = physical;
                table[++logical] = physical + 1;
                physical += 2;
                continue;
            }
            while (bad.count(physical)) {
                ++physical;
            }
            table[logical] = physical++;
        }
    }
    return table;
}

// The partitions (indices from 0) whose data do not fit on a DUT: the last data block of the
// partition lies past its end in the table.
inline std::set<u32> SmpNoRoom(const std::vector<BlockPartition>& parts, const std::vector<u32>& table)
{
    std::set<u32> noRoom;
    for (u32 k = 0; k < parts.size(); ++k) {
        const BlockPartition& p = parts[k];
        if (p.length != 0 && table[p.start + p.length - 1] > p.end) {
            noRoom.insert(k);
        }
    }
    return noRoom;
}

// The blocks a "Skip with Partition style" program map keeps on: the data blocks of each
// partition, nothing else.
inline std::set<u32> SmpDataBlocks(const std::vector<BlockPartition>& parts)
{
    std::set<u32> on;
    for (const BlockPartition& p : parts) {
        for (u32 b = p.start; b < p.start + p.length; ++b) {
            on.insert(b);
        }
    }
    return on;
}

// ---- two-partition remapping (ID 203) ----

// Image blocks 0 to 3 go to the good blocks from 0, image blocks 4 on to the good blocks from 8.
inline std::vector<u32> PhoenixLayout(u32 devBlocks, const BadSet& bad)
{
    std::vector<u32> table(devBlocks, kNoBlock);
    u32 physical = 0;
    for (u32 logical = 0; logical < devBlocks; ++logical) {
        physical = logical == 4 ? 8 : physical;
        while (bad.count(physical)) {
            ++physical;
        }
        table[logical] = physical++;
    }
    return table;
}

// ---- MTK MTD partitions (ID 213) ----

struct MtdPartition {
    std::optional<u32> physicalStartBytes;  // absent: the partition is not used
    u32 dataBytes = 0;
};

// Partition n's data are the image blocks after those of partitions 0 to n - 1 (used or not); a
// used partition's image block k goes to the device's k-th good block from block 0 past its
// physical start, that is the (start + k)-th good block of the device. No block for image blocks
// of no used partition.
inline std::vector<u32> MtdLayout(u32 imageBlocks, u32 blockMainBytes, const std::vector<MtdPartition>& parts,
                                  const BadSet& bad)
{
    std::vector<u32> table(imageBlocks, kNoBlock);
    u32 dataStart = 0;
    for (const MtdPartition& p : parts) {
        const u32 blocks = p.dataBytes / blockMainBytes;
        for (u32 k = 0; p.physicalStartBytes && k < blocks && dataStart + k < imageBlocks; ++k) {
            table[dataStart + k] = NthGoodFrom(0, *p.physicalStartBytes / blockMainBytes + k, bad);
        }
        dataStart += blocks;
    }
    return table;
}

// ---- Palm partitions (ID 93) ----

struct PalmLayoutFigures {
    u32 bootReserve;
    u32 tokensReserve;
    u32 tokensStart;
    u32 osStart;
};

// A reserve block goes to the highest block no DUT has bad; any other block k of a partition to
// the good block of its position counted from the partition's start.
inline u32 PalmTranslate(const PalmLayoutFigures& f, u32 devBlocks, u32 logical, const BadSet& bad,
                         const BadSet& badOnAnyDut)
{
    const bool reserve = (logical >= f.tokensStart - f.bootReserve && logical < f.tokensStart) ||
                         (logical >= f.osStart - f.tokensReserve && logical < f.osStart);
    if (reserve) {
        u32 top = devBlocks - 1;
        while (badOnAnyDut.count(top)) {
            --top;
        }
        return top;
    }
    const u32 start = logical < f.tokensStart ? 0 : logical < f.osStart ? f.tokensStart : f.osStart;
    return NthGoodFrom(start, logical - start, bad);
}

// ---- multi bad block scheme (ID 243) ----

struct MbbsPartition {
    u32 start;
    u32 length;
    u32 size;
};
using MbbsPartitions = std::vector<std::optional<MbbsPartition>>;  // index = partition number, unset = unused

// Group 1 (partitions 0 to bbs0): block k on itself unless bad; group 2 (to bbs1): each pair
// (start + 2i, start + 2i + 1) on itself unless either is bad; group 3 (the rest): the partition's
// blocks in order on the good blocks from its start. No block elsewhere.
inline std::vector<u32> MbbsLayout(u32 devBlocks, const MbbsPartitions& parts, u32 bbs0, u32 bbs1, const BadSet& bad)
{
    std::vector<u32> table(devBlocks, kNoBlock);
    for (u32 j = 0; j < parts.size(); ++j) {
        if (!parts[j]) {
            continue;
        }
        const MbbsPartition& p = *parts[j];
        for (u32 k = 0; k < p.size; ++k) {
            const u32 block = p.start + k;
            if (j <= bbs0) {
                table[block] = bad.count(block) ? kNoBlock : block;
            } else if (j <= bbs1) {
                const u32 pairFirst = p.start + k / 2 * 2;
                table[block] = bad.count(pairFirst) || bad.count(pairFirst + 1) ? kNoBlock : block;
            } else {
                table[block] = NthGoodFrom(p.start, k, bad);
            }
        }
    }
    return table;
}

inline std::map<std::string, u32> MbbsOptionValues(const MbbsPartitions& parts)
{
    std::map<std::string, u32> values;
    for (u32 j = 0; j < parts.size(); ++j) {
        if (parts[j]) {
            const std::string base = "ALG_MBBS: Partition " + std::to_string(j) + " ";
            values[base + "Start"] = parts[j]->start;
            values[base + "Length"] = parts[j]->length;
            values[base + "Size"] = parts[j]->size;
        }
    }
    return values;
}

} // namespace partition_layouts
