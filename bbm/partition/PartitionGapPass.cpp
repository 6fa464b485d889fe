#include "PartitionGapPass.h"

#include "BadBlockMgr.h"

#include <algorithm>

namespace PartitionGapPass {

namespace {

s64 Signed(u32 value) { return static_cast<s32>(value); }
bool Used(const u32* start, u32 index) { return start[index] != QmpPartitionOptions::UNUSED; }
s64 DataEnd(const u32* start, const u32* length, u32 index) { return Signed(start[index]) + Signed(length[index]); }

// Switches off the `count` blocks below `top`, highest first; answers how many lay in the device.
u32 SwitchOffBelow(FlashProgAPI* api_p, u32 devBlocks, s64 top, s64 count)
{
    u32 switched = 0;
    for (s64 block = std::min<s64>(top, devBlocks) - 1; block >= top - count && block >= 0; --block) {
        api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, static_cast<u32>(block), false);
        ++switched;
    }
    return switched;
}

} // namespace

void SwitchRange(FlashProgAPI* api_p, u32 devBlocks, s64 first, s64 count, bool on)
{
    for (s64 block = first < 0 ? 0 : first; block < first + count && block < devBlocks; ++block) {
        api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, static_cast<u32>(block), on);
    }
}

void SwitchOffGaps(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count, u32* gaps,
                   const GapRules& rules)
{
    for (u32 j = count; j-- > 0;) {
        if (Used(start, j) && j + 1 == count && rules.tailAfterLastUsed) {
            const s64 dataEnd = DataEnd(start, length, j);
            SwitchOffBelow(api_p, devBlocks, devBlocks, devBlocks - dataEnd);
        }
        const Gap gap = GapOf(devBlocks, start, length, j);
        gaps[j] = SwitchOffBelow(api_p, devBlocks, gap.top, gap.blocks);
        if (rules.commitEach) {
            api_p->BlockOpMapCommit();
        }
    }
}

void SwitchOffGapsOfUsed(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count,
                         u32* gaps, const GapRules& rules)
{
    constexpr u32 kMax = QmpPartitionOptions::QMP_PARTITIONS;
    u32 usedStart[kMax] = {};
    u32 usedLength[kMax] = {};
    u32 index[kMax] = {};
    u32 used = 0;
    for (u32 j = 0; j < count && j < kMax; ++j) {
        gaps[j] = 0;
        if (Used(start, j)) {
            usedStart[used] = start[j];
            usedLength[used] = length[j];
            index[used++] = j;
        }
    }
    u32 usedGaps[kMax] = {};
    SwitchOffGaps(api_p, devBlocks, usedStart, usedLength, used, usedGaps, rules);
    for (u32 k = 0; k < used; ++k) {
        gaps[index[k]] = usedGaps[k];
    }
}

Gap GapOf(u32 devBlocks, const u32* start, const u32* length, u32 j)
{
    if (Used(start, j)) {
        const s64 top = Signed(start[j]);
        return {top, j == 0 ? top : top - DataEnd(start, length, j - 1)};
    }
    if (j > 0 && Used(start, j - 1)) {
        return {devBlocks, devBlocks - DataEnd(start, length, j - 1)};
    }
    return {0, 0};
}

void DataRangeCheck(FlashProgAPI* api_p, u32 devBlocks, u32 start, u32 length, const char* file)
{
    const s64 first = Signed(start);
    const s64 dataEnd = Signed(start + length);
    if (first < 0 || first > devBlocks) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Partition Start Address is invalid value.");
    }
    if (dataEnd < 0 || dataEnd > devBlocks) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Partition Length is invalid value.");
    }
}

void KeepShiftedDataOnly(FlashProgAPI* api_p, u32 devBlocks, const u32* start, const u32* length, u32 count, u32 shift)
{
    for (u32 block = 0; block < devBlocks; ++block) {
        bool data = false;
        for (u32 j = 0; j < count && !data && block >= shift; ++j) {
            const s64 first = Signed(start[j]) + shift;
            data = block >= first && block <= first + Signed(length[j]) - 1;
        }
        if (!data) {
            api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
        }
    }
    api_p->BlockOpMapCommit();
}

} // namespace PartitionGapPass
