// The passes of the partition schemes over the host's program map (map 1): the logical blocks
// that carry no partition data are switched off so that the engine never programs them. Blocks
// outside the device are never handed to the host, and a negative gap (a partition longer than
// its span, partitions out of order) switches nothing off.
#pragma once

#include "ProgAPI.h"
#include "QmpPartitionOptions.h"

namespace PartitionGapPass {

struct GapRules {
    bool commitEach = true;          // BlockOpMapCommit after each partition
    bool tailAfterLastUsed = true;   // a used last partition also switches off the blocks after its data
};

// The gap pass, partitions from the last index down to 0, each gap switched off from its highest
// block downwards:
// - used last partition: (with `tailAfterLastUsed`) the blocks from its data end to the device
//   end; then the gap below its start, as any used partition;
// - used partition j > 0: start[j] - (start[j-1] + length[j-1]) blocks below start[j];
// - used partition 0: the blocks below its start;
// - unused partition after a used one: the blocks from the used one's data end to the device end;
// - unused partition otherwise: none.
// `gaps[j]` gets the number of blocks partition j's gap switched off. The values are
// taken as the signed numbers the options give.
void SwitchOffGaps(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count, u32* gaps,
                   const GapRules& rules);

// The gap pass over the used partitions alone, in index order, so that an unused partition
// between two used ones switches off none of their data. `gaps[j]` gets the blocks used
// partition j's gap switched off, 0 for an unused one. At most QMP_PARTITIONS partitions.
void SwitchOffGapsOfUsed(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count,
                         u32* gaps, const GapRules& rules);

// The gap of index j as the pass takes it (the blocks below `top`), before clipping to the
// device; negative when the partitions overlap or run past the device.
struct Gap {
    s64 top;
    s64 blocks;
};
Gap GapOf(u32 devBlocks, const u32* start, const u32* length, u32 j);

// The range check of a used partition's data: a start past the device or negative raises 553
// "Partition Start Address is invalid value.", data [start, start + length) past the device or
// ending below 0 raises 553 "Partition Length is invalid value." (values signed).
void DataRangeCheck(FlashProgAPI* api_p, u32 devBlocks, u32 start, u32 length, const char* file);

// Switches the program map of blocks [first, first + count) (signed, clipped to the device).
void SwitchRange(FlashProgAPI* api_p, u32 devBlocks, s64 first, s64 count, bool on);

// Every block off, then for each used partition `check(index)` and its data blocks
// [start, start + length) on. No commit.
template <typename Check>
void ProgramOnlyData(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count, Check&& check)
{
    SwitchRange(api_p, devBlocks, 0, devBlocks, false);
    for (u32 index = 0; index < count; ++index) {
        if (start[index] == QmpPartitionOptions::UNUSED) {
            continue;
        }
        check(index);
        SwitchRange(api_p, devBlocks, static_cast<s32>(start[index]), static_cast<s32>(length[index]), true);
    }
}

// One pass over the device, then one commit: block L keeps the host's selection when
// L >= `shift` and some partition (unused ones too, their values taken as numbers) has
// start + shift <= L <= start + length + shift - 1; every other block is switched off.
void KeepShiftedDataOnly(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count, u32 shift);

} // namespace PartitionGapPass
