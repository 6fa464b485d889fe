// What the EFS, v2.1, XOR-remapping and internal-ECC partition schemes put where, worked out
// from the definitions of their layouts independently of the module's code: for each logical
// block the list of device blocks it may take, and the first of them not yet taken. Shared by the
// scheme-level tests and the whole-job tests.
#pragma once

#include "support/PartitionFormats.h"

#include <map>
#include <set>
#include <vector>

namespace partition_layout {

using partition_format::kNoBlock;
using partition_format::Partition;
using partition_format::Partitions;

// The blocks first, first + 1, ... (as signed numbers, first may lie below 0) that `usable`
// accepts, `count` of them, each as the 32-bit number the target stores (below 0: the all-ones
// side, no block).
template <typename Usable>
std::vector<u32> UsableBlocks(s64 first, u32 count, Usable&& usable)
{
    std::vector<u32> blocks;
    for (s64 block = first; blocks.size() < count; ++block) {
        if (usable(block)) {
            blocks.push_back(static_cast<u32>(block));
        }
    }
    return blocks;
}
inline std::vector<u32> GoodBlocksFrom(s64 first, u32 count, const std::set<u32>& bad)
{
    return UsableBlocks(first, count, [&](s64 b) { return b < 0 || !bad.count(static_cast<u32>(b)); });
}

// ---- EFS layouts ----

struct Efs {
    u32 boot = 900;   // blocks of the boot/code partition
    u32 imgFs = 1023; // logical block of the image's file system
    u32 devFs = 1023; // device block of the file system
};

// Boot/code logical blocks [0, boot) on the good blocks from block 0; file system logical
// blocks [imgFs, progBlocks) on the good blocks from devFs; the gap [boot, imgFs) without a
// block, or (`skippedGap`) on the good blocks that follow the boot/code partition's, as long as
// they lie below devFs. Blocks from progBlocks on are never mapped.
inline std::vector<u32> EfsTable(u32 devBlocks, u32 progBlocks, const Efs& efs, const std::set<u32>& bad,
                                 bool skippedGap)
{
    std::vector<u32> table(devBlocks, kNoBlock);
    const std::vector<u32> low = GoodBlocksFrom(0, efs.imgFs, bad);
    for (u32 logical = 0; logical < efs.imgFs; ++logical) {
        const bool gap = logical >= efs.boot;
        if (!gap || (skippedGap && low[logical] < efs.devFs)) {
            table[logical] = low[logical];
        }
    }
    const u32 fsBlocks = progBlocks > efs.imgFs ? progBlocks - efs.imgFs : 0;
    const std::vector<u32> fs = GoodBlocksFrom(efs.devFs, fsBlocks, bad);
    for (u32 k = 0; k < fsBlocks; ++k) {
        table[efs.imgFs + k] = fs[k];
    }
    return table;
}

// ---- multiple partition v2.1 ----

// Each used partition in index order: logical start + k takes the k-th block from start -
// offsetBlocks that is not a bad block at or above the partition's start (`passAllBad`: not any
// bad block); a later partition's entries replace an earlier one's.
inline std::vector<u32> V21Table(u32 devBlocks, const Partitions& parts, u32 offsetBlocks, const std::set<u32>& bad,
                                 bool passAllBad = false)
{
    std::vector<u32> table(devBlocks, kNoBlock);
    for (const Partition& p : parts) {
        if (!p.Used()) {
            continue;
        }
        const std::vector<u32> blocks =
            UsableBlocks(s64{p.start} - offsetBlocks, p.end - p.start + 1, [&](s64 b) {
                return b < 0 || !bad.count(static_cast<u32>(b)) || (!passAllBad && b < p.start);
            });
        for (u32 k = 0; k < blocks.size(); ++k) {
            table[p.start + k] = blocks[k];
        }
    }
    return table;
}

// "NComputing L300 0.4": partition 0 block for block (logical L on block L - offsetBlocks, no
// block where that is bad), the others as V21Table passing every bad block.
inline std::vector<u32> L300Table(u32 devBlocks, const Partitions& parts, u32 offsetBlocks, const std::set<u32>& bad)
{
    Partitions rest = parts;
    rest[0] = {};
    std::vector<u32> table = V21Table(devBlocks, rest, offsetBlocks, bad, true);
    for (u32 logical = parts[0].start; logical <= parts[0].end; ++logical) {
        const u32 block = logical - offsetBlocks;
        table[logical] = bad.count(block) ? kNoBlock : block;
    }
    return table;
}

// The blocks whose program flag stays on after the v2.1 pass: those of each partition's data
// moved up by the offset, unused partitions included with their numbers (start all ones counts
// as -1), never below the offset.
inline std::set<u32> V21ProgramOn(u32 devBlocks, const Partitions& parts, u32 offsetBlocks)
{
    std::set<u32> on;
    for (const Partition& p : parts) {
        const s64 first = s64{static_cast<s32>(p.start)} + offsetBlocks;
        for (s64 b = first; b < first + static_cast<s32>(p.length); ++b) {
            if (b >= offsetBlocks && b < devBlocks) {
                on.insert(static_cast<u32>(b));
            }
        }
    }
    return on;
}

// ---- XOR remapping ----

// The target's address window: main-area byte address a of the device is seen at
// (a XOR 0x1FC00000) - windowStart, where the window starts at 0x18000000 for devices of up to
// 128 MiB of main area, at 0x10000000 up to 256 MiB, else at 0.
struct XorWindow {
    u64 blockBytes;  // main-area bytes of a block
    u64 start;

    XorWindow(u32 mainBytesPerPage, u32 pagesPerBlock, u32 devBlocks)
        : blockBytes(u64{mainBytesPerPage} * pagesPerBlock)
    {
        const u64 size = blockBytes * devBlocks;
        start = size <= 0x8000000u ? 0x18000000u : size <= 0x10000000u ? 0x10000000u : 0;
    }
    u32 Remapped(u32 physical) const
    {
        return static_cast<u32>(((((blockBytes * physical) & 0xFFFFFFFFu) ^ 0x1FC00000u) - start) & 0xFFFFFFFFu) /
               static_cast<u32>(blockBytes);
    }
    u32 Physical(u32 remapped) const
    {
        return static_cast<u32>(((blockBytes * remapped + start) & 0xFFFFFFFFu) ^ 0x1FC00000u) /
               static_cast<u32>(blockBytes);
    }
};

// Partitions in the remapped domain: logical start + k takes the k-th remapped block from start
// that is not the remapped number of a bad block, and lands on its device block.
inline std::vector<u32> XorTable(u32 devBlocks, const Partitions& parts, const XorWindow& window,
                                 const std::set<u32>& bad)
{
    std::set<u32> remappedBad;
    for (u32 b : bad) {
        remappedBad.insert(window.Remapped(b));
    }
    std::vector<u32> table = partition_format::Layout(devBlocks, parts, remappedBad);
    for (const Partition& p : parts) {
        for (u32 logical = p.start; p.Used() && logical <= p.end; ++logical) {
            table[logical] = window.Physical(table[logical]);
        }
    }
    return table;
}

// ---- "MPF IECC" ----

// The QMP layout of the partitions, every logical block outside them on its own block.
inline std::vector<u32> IdentityOutsideTable(u32 devBlocks, const Partitions& parts, const std::set<u32>& bad)
{
    std::vector<u32> table = partition_format::Layout(devBlocks, parts, bad);
    for (u32 logical = 0; logical < devBlocks; ++logical) {
        table[logical] = table[logical] == kNoBlock ? logical : table[logical];
    }
    return table;
}

} // namespace partition_layout
