// The HiFFS replacement table: the reserved area at the device top (the map blocks at its
// bottom, one replacement for every bad block of the user area taken from the top down), one
// 32-bit entry per reserved block, and the 512-byte map sector that carries 120 entries.
//
// Map sector (little-endian): magic 0E C7 B3 5D, two header words (bytes 4 to 11, the scheme's
// own), 120 entries at byte 12, zeros at 492 to 507, and at 508 the sum modulo 2^32 of the 127
// words before it.
#pragma once

#include "BadBlockMgr.h"
#include "platform/Types.h"

namespace hiffs {

constexpr u32 MAP_SECTOR_BYTES = 512;
constexpr u32 MAP_SECTOR_ENTRIES = 120;

// Reserved-block entries; any other value is the bad block that the entry's block replaces.
constexpr u32 ENTRY_FREE = 0x00FFFFFFu;
constexpr u32 ENTRY_MAP = 0x00FFFFFCu;
constexpr u32 ENTRY_BAD = 0x00FFFFF9u;
constexpr u32 ENTRY_NONE = 0xFFFFFFFFu;  // a sector position past the reserved area

struct ReservedArea {
    u32 devBlocks;   // D
    u32 start;       // first reserved block
    u32 blocks;      // reserved blocks: one entry each
    u32 mapBlocks;   // map blocks at the bottom of the area
    u32 bootBlocks;  // bad blocks below this belong to a boot area and get no replacement
};

// One DUT's reserved area from its ascending bad-block list: entry e (of area.blocks) describes
// block area.start + e. The map blocks are the first good blocks from the area's start; a listed
// bad block inside the area stands for itself (its own entry ENTRY_BAD); any other listed bad
// block at or above area.bootBlocks gets the highest block below the previous replacement (the
// first below the device end) that is neither listed bad nor a map block, kept in its list
// entry's second word, and that block's entry names it. A map block or replacement that the area
// cannot hold is BadBlockMgr::NO_BLOCK; false = a replacement found no room.
bool ReservedTableBuild(const ReservedArea& area, BadBlockMgr::BadBlkTable* list, u32 listed, u32* entries,
                        u32* mapBlocks);

// `logical`, or the replacement of the first listed bad block equal to it.
u32 ReplacementOf(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 logical);

// A map sector at `sector` with header words `word1` (bytes 4-7) and `word2` (bytes 8-11) and
// `count` (at most 120) entries, ENTRY_NONE after them.
void MapSectorWrite(u8* sector, u32 word1, u32 word2, const u32* entries, u32 count);

} // namespace hiffs
