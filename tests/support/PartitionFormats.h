// What the partition-table schemes put where, worked out from the definitions of their
// partition options, layouts and mark tables independently of the module's code. Shared by the
// scheme-level tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace partition_format {

constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kUnused = 0xFFFFFFFFu;

// One partition as its options give it, in blocks; start kUnused = not used.
struct Partition {
    u32 start = kUnused;
    u32 end = kUnused;
    u32 length = 0;
    bool Used() const { return start != kUnused; }
};
using Partitions = std::vector<Partition>;  // index 0 = the options numbered `firstNumber`

// The option assignments of a partition list: "<prefix> Partition <n> Start=<v>" and so on,
// n counted from `firstNumber`, for `count` partitions (those past the list unused).
inline std::map<std::string, u32> OptionValues(const Partitions& parts, const std::string& prefix = "QMP",
                                               u32 count = 16, u32 firstNumber = 1)
{
    std::map<std::string, u32> values;
    for (u32 k = 0; k < count; ++k) {
        const Partition p = k < parts.size() ? parts[k] : Partition{};
        const std::string base = prefix + " Partition " + std::to_string(firstNumber + k) + " ";
        values[base + "Start"] = p.start;
        values[base + "End"] = p.end;
        values[base + "Length"] = p.length;
    }
    return values;
}
inline std::vector<std::string> OptionLines(const Partitions& parts, const std::string& prefix = "QMP")
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : OptionValues(parts, prefix)) {
        lines.push_back(name + "=" + std::to_string(value));
    }
    return lines;
}

// A DUT's table: for each used partition in index order, its logical blocks start to end take
// the blocks from start on that are not bad, in order; every other entry no block; a later
// partition's entries replace an earlier one's.
inline std::vector<u32> Layout(u32 devBlocks, const Partitions& parts, const std::set<u32>& bad)
{
    std::vector<u32> table(devBlocks, kNoBlock);
    for (const Partition& p : parts) {
        if (!p.Used()) {
            continue;
        }
        u32 physical = p.start;
        for (u32 logical = p.start; logical <= p.end; ++logical) {
            while (bad.count(physical)) {
                ++physical;
            }
            table[logical] = physical++;
        }
    }
    return table;
}

// The blocks whose program flag stays on after the scheme's pass, for partitions used from the
// first on in ascending order: the data blocks [start, start + length) of each, and all blocks
// when no partition is used. With `tailStaysOn` (a scheme that leaves what follows a used
// partition 16 alone) the blocks from partition 16's data end on stay on too.
inline std::set<u32> ProgramOn(u32 devBlocks, const Partitions& parts, bool tailStaysOn = false)
{
    tailStaysOn = tailStaysOn && parts.size() >= 16 && parts[15].Used();
    std::set<u32> on;
    u32 tail = devBlocks;
    bool any = false;
    for (const Partition& p : parts) {
        if (!p.Used()) {
            continue;
        }
        any = true;
        for (u32 b = p.start; b < p.start + p.length && b < devBlocks; ++b) {
            on.insert(b);
        }
        tail = p.start + p.length;
    }
    for (u32 b = any && tailStaysOn ? tail : devBlocks; b < devBlocks; ++b) {
        on.insert(b);
    }
    if (!any) {
        for (u32 b = 0; b < devBlocks; ++b) {
            on.insert(b);
        }
    }
    return on;
}

// A special bad-block mark table of `entries` codes: all 0 but `codes`, the last entry 15.
inline std::vector<u16> MarkTable(u32 entries, const std::map<u32, u16>& codes)
{
    std::vector<u16> table(entries, 0);
    for (const auto& [entry, code] : codes) {
        table[entry] = code;
    }
    table[entries - 1] = 15;
    return table;
}

// The option-driven table of the Qualcomm multiple partition family: the mark word 0, word 5 of
// pages of 512 main-area bytes, and with "Special BB Mark Valid" the "Bad Block Marker Offset"
// word, each tested whole (code 1) on a 16-bit bus or by its low byte (3) on an 8-bit one; on a
// 16-bit bus with the valid flag "Bad Block Mark Masks" 1 tests only low bytes (3), 2 only high
// bytes (5).
struct MarkOptions {
    u32 valid = 0;
    u32 offset = 0;
    u32 masks = 0;
};
inline std::vector<u16> QmpMarkTable(u32 entries, u32 busWidth, u32 mainBytes, const MarkOptions& o)
{
    u16 code = busWidth == 8 ? 3 : 1;
    if (busWidth == 16 && o.valid != 0 && (o.masks == 1 || o.masks == 2)) {
        code = o.masks == 1 ? 3 : 5;
    }
    std::map<u32, u16> codes{{0, code}};
    if (mainBytes == 512) {
        codes[5] = code;
    }
    if (o.valid != 0) {
        codes[o.offset] = code;
    }
    return MarkTable(entries, codes);
}

} // namespace partition_format
