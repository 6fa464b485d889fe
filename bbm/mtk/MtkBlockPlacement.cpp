#include "MtkBlockPlacement.h"

#include "TextFormat.h"

#include <vector>

namespace MtkTexts {
const char* const TOO_MANY_BAD = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";
const char* const TOO_MANY_BAD_FS = "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n";
const char* const FS_AFTER_CODE = "FS Image start after %d, on DUT%d, currently %d \n";
const char* const CODE_PAST_DEVICE = "Code partitions exceed device size on DUT%d \n";
const char* const PARTITION_FULL = "Not enough blocks in partition %d on DUT%d \n";
} // namespace MtkTexts

namespace {
const char* const kValueTooLarge = "Image Error: FS placement value %d of FS block %d lies past the FS area on DUT%d \n";
const char* const kValueDecreasing = "Image Error: FS placement value %d of FS block %d is below the one before, on DUT%d \n";
const char* const kRegionFull = "Image Error: FS placement value %d of FS block %d overfills its region on DUT%d \n";
} // namespace

bool MtkBadBlocks::IsBad(u32 block) const { return CountIn(block, block) != 0; }

u32 MtkBadBlocks::CountIn(u32 first, u32 last) const
{
    u32 count = 0;
    for (u32 k = 0; k < listed; ++k) {
        count += (list[k].bad_blk >= first && list[k].bad_blk <= last) ? 1 : 0;
    }
    return count;
}

void MtkCodeMapSkip(const MtkBadBlocks& bad, u32 from, u32 to, u32 shift, const MtkBlockMap& map)
{
    for (u32 logical = from; logical < to && logical < map.mapBlocks; ++logical) {
        map.Set(logical, bad.SkipFrom(logical - shift, 0));
    }
}

u32 MtkPartitionsPlaceBehind(const MtkPartitionEntry* partitions, u32 first, u32 end, const MtkBadBlocks& bad,
                             const MtkBlockMap& map)
{
    // The physical start and last block of the partition laid last.
    u32 prevStart = 0;
    u32 prevLast = 0;
    u32 prevMax = 0;
    u32 prevIndex = 0;
    bool havePrev = false;
    for (u32 i = first; i > 0; --i) {
        const MtkPartitionEntry& p = partitions[i - 1];
        if (p.Used()) {
            prevStart = map.Get(p.start);
            prevLast = p.size != 0 ? map.Get(p.Last()) : prevStart - 1;
            prevMax = p.maxBlocks;
            prevIndex = i - 1;
            havePrev = true;
            break;
        }
    }
    for (u32 i = first; i < end; ++i) {
        const MtkPartitionEntry& p = partitions[i];
        if (!p.Used()) {
            continue;
        }
        const u32 base = !havePrev ? 0 : prevMax != 0 ? prevStart + prevMax : prevLast + 1;
        if (havePrev && base <= prevLast) {
            return prevIndex;
        }
        u32 cursor = base;
        u32 physStart = base;
        for (u32 k = 0; k < p.size; ++k) {
            cursor = bad.NextGood(cursor);
            if (k == 0) {
                physStart = cursor;
            }
            map.Set(p.start + k, cursor);
            ++cursor;
        }
        prevStart = physStart;
        prevLast = cursor - 1;
        prevMax = p.maxBlocks;
        prevIndex = i;
        havePrev = true;
    }
    return end;
}

void MtkRegionBadCount(const MtkFsArea& area, const MtkBadBlocks& bad, u32* badInRegion)
{
    for (u32 r = 0; r < area.regions; ++r) {
        badInRegion[r] = bad.CountIn(area.RegionStart(r), area.RegionStart(r) + MTK_REGION_BLOCKS - 1);
    }
}

MtkFsPlaceResult MtkFsAreaPlace(const MtkFsArea& area, const u32* values, const MtkBadBlocks& bad,
                                const u32* badInRegion, const MtkBlockMap& map, MtkPatternTrace trace)
{
    // K(r), signed: a region with more bad blocks than data blocks lowers it.
    std::vector<s64> capacityEnd(area.regions);
    s64 sum = 0;
    for (u32 r = 0; r < area.regions; ++r) {
        sum += s64{MTK_REGION_DATA_BLOCKS} - s64{badInRegion[r]};
        capacityEnd[r] = sum;
    }
    auto patternPlace = [&](MtkPatternWhen when, u32 r) {
        const u32 physical = bad.NextGood(area.RegionStart(r));
        map.Set(area.PatternLogical(r), physical);
        if (trace != nullptr) {
            trace(when, r, area.PatternLogical(r), physical);
        }
    };
    s64 prevRegion = -1;  // before the first FS block: so region 0 is passed over too
    u32 prevValue = 0;
    u32 counter = 0;
    for (u32 j = 0; j < area.logicalBlocks; ++j) {
        const u32 value = values[j];
        if (j > 0 && value < prevValue) {
            return {MtkFsPlaceStatus::ValueDecreasing, j, value};
        }
        u32 region = 0;
        for (u32 r = 0; r < area.regions; ++r) {
            region += capacityEnd[r] <= s64{value} ? 1 : 0;
        }
        if (region >= area.regions) {
            return {MtkFsPlaceStatus::ValueTooLarge, j, value};
        }
        if (s64{region} > prevRegion) {
            for (s64 r = prevRegion + 1; r < s64{region}; ++r) {
                patternPlace(MtkPatternWhen::Skipped, static_cast<u32>(r));
            }
            counter = 0;
        }
        if (counter == 0) {
            patternPlace(MtkPatternWhen::Received, region);
        }
        ++counter;
        if (s64{counter} > s64{MTK_REGION_DATA_BLOCKS} - s64{badInRegion[region]}) {
            return {MtkFsPlaceStatus::RegionFull, j, value};
        }
        const u32 start = area.RegionStart(region);
        map.Set(area.logicalStart + j, bad.SkipFrom(start + counter, start));
        prevRegion = region;
        prevValue = value;
    }
    for (s64 r = prevRegion + 1; r < s64{area.regions}; ++r) {
        patternPlace(MtkPatternWhen::After, static_cast<u32>(r));
    }
    return {MtkFsPlaceStatus::Placed, area.logicalBlocks, 0};
}

std::string MtkFsPlaceFault(const MtkFsPlaceResult& result, int socket)
{
    const char* text = nullptr;
    switch (result.status) {
    case MtkFsPlaceStatus::Placed:
        return {};
    case MtkFsPlaceStatus::ValueTooLarge:
        text = kValueTooLarge;
        break;
    case MtkFsPlaceStatus::ValueDecreasing:
        text = kValueDecreasing;
        break;
    case MtkFsPlaceStatus::RegionFull:
        text = kRegionFull;
        break;
    }
    return TextFormat(text, static_cast<int>(result.value), static_cast<int>(result.fsBlock), socket);
}
