// How the MTK schemes lay one DUT's blocks out: code blocks behind bad blocks, code partitions
// one behind the other with their reservations, and the FS area region by region (regions of 256
// blocks of which 244 carry data, each led by a pattern block). Free functions over one DUT's
// bad-block list and block map, shared by the MTK family.
#pragma once

#include "BadBlockMgr.h"
#include "MtkBlockMapPages.h"
#include "platform/Types.h"

#include <string>

constexpr u32 MTK_REGION_BLOCKS = 256;
constexpr u32 MTK_REGION_DATA_BLOCKS = 244;

// One DUT's listed bad blocks, ascending.
struct MtkBadBlocks {
    const BadBlockMgr::BadBlkTable* list;
    u32 listed;

    bool IsBad(u32 block) const;
    // Listed blocks from `first` to `last`, both counted.
    u32 CountIn(u32 first, u32 last) const;
    // `value` moved past the bad blocks from `start` on (skip translation).
    u32 SkipFrom(u32 value, u32 start) const { return BadBlockMgr::SkipTranslateList(list, listed, value, start); }
    // The first good block at or after `block`.
    u32 NextGood(u32 block) const { return SkipFrom(block, block); }
};

// One DUT's block map under construction: NO_BLOCK for a block past the device.
struct MtkBlockMap {
    u32* map;
    u32 mapBlocks;
    u32 devBlocks;

    void Set(u32 logical, u32 physical) const
    {
        if (logical < mapBlocks) {
            map[logical] = physical < devBlocks ? physical : BadBlockMgr::NO_BLOCK;
        }
    }
    u32 Get(u32 logical) const { return logical < mapBlocks ? map[logical] : BadBlockMgr::NO_BLOCK; }
};

// Logical blocks [from, to) mapped to (logical - shift) moved past the bad blocks from block 0.
void MtkCodeMapSkip(const MtkBadBlocks& bad, u32 from, u32 to, u32 shift, const MtkBlockMap& map);

// Partitions first to end - 1 (unused ones passed over), each behind the one before it: from that
// partition's physical start + its max blocks when it has a reservation, else from the block after
// its last physical block, on the next good blocks. The partition before `first` must be mapped.
// Answers the first partition whose reservation is too small for its blocks and their bad blocks
// (the next one would start inside it), or `end` when every one fits.
u32 MtkPartitionsPlaceBehind(const MtkPartitionEntry* partitions, u32 first, u32 end, const MtkBadBlocks& bad,
                             const MtkBlockMap& map);

// The FS area: `regions` regions of MTK_REGION_BLOCKS from `physicalStart`, FS block j at logical
// `logicalStart` + j, the pattern block of region r at logical `logicalStart` + `logicalBlocks` + r.
struct MtkFsArea {
    u32 physicalStart;
    u32 logicalStart;
    u32 logicalBlocks;
    u32 regions;

    u32 RegionStart(u32 region) const { return physicalStart + MTK_REGION_BLOCKS * region; }
    u32 PatternLogical(u32 region) const { return logicalStart + logicalBlocks + region; }
    // Bad blocks the area may hold: 244 x regions - FS blocks.
    u32 BadAllowed() const { return MTK_REGION_DATA_BLOCKS * regions - logicalBlocks; }
};

// The bad blocks of each region into `badInRegion` (one entry per region).
void MtkRegionBadCount(const MtkFsArea& area, const MtkBadBlocks& bad, u32* badInRegion);

// When a pattern block is placed: for a region passed over before its first FS block, for the
// region that receives the next FS block, or for a region after the last one that received one.
enum class MtkPatternWhen { Skipped, Received, After };
using MtkPatternTrace = void (*)(MtkPatternWhen when, u32 region, u32 logical, u32 physical);

enum class MtkFsPlaceStatus { Placed, ValueTooLarge, ValueDecreasing, RegionFull };
struct MtkFsPlaceResult {
    MtkFsPlaceStatus status;
    u32 fsBlock;  // the FS block that could not be placed
    u32 value;    // its placement value
};

// Places the FS blocks by their placement values: value v goes to the region R that the
// cumulative capacities K(r) = sum of (244 - bad blocks of region k) for k <= r select (the number
// of regions with K(r) <= v); the blocks of a region follow its pattern block (its first good
// block) in order, past its bad blocks. Every region gets its pattern block, those without FS
// blocks included. Stops at the first value that lies past the last region, is smaller than the
// one before, or would overfill its region; nothing past the region tables is touched.
MtkFsPlaceResult MtkFsAreaPlace(const MtkFsArea& area, const u32* values, const MtkBadBlocks& bad,
                                const u32* badInRegion, const MtkBlockMap& map, MtkPatternTrace trace);

// The line that fails a DUT whose FS block could not be placed (`socket` as the user numbers it).
std::string MtkFsPlaceFault(const MtkFsPlaceResult& result, int socket);

// Lines of the MTK schemes' DUT failures.
namespace MtkTexts {
extern const char* const TOO_MANY_BAD;        // count, socket, limit
extern const char* const TOO_MANY_BAD_FS;     // count, socket, limit
extern const char* const FS_AFTER_CODE;       // FS start, socket, block
extern const char* const CODE_PAST_DEVICE;    // socket
extern const char* const PARTITION_FULL;      // partition, socket
} // namespace MtkTexts
