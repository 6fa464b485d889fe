// The block map of the FlashFX schemes that lay it out from the top block down in one walk:
// the bad blocks at the top first, then the BMP pair, then for each user-area bad block its
// replacement, passing over the reserved area's bad blocks on the way.
#pragma once

#include "BadBlockMgr.h"
#include "platform/Types.h"

namespace FlashFx {

// Which listed blocks get a replacement, and how their map entry reads.
struct ReplacementRule {
    u32 first_replaced = 0;  // listed blocks below it get no replacement and use no candidate
    bool relative = false;   // entry = block - first_replaced with parity in bit 31; else 0x80000000 + block
};

struct TopWalkResult {
    u32 bmp_block = 0;  // BMP copy 0; copy 1 is the next block up
    bool fits = true;   // false: a block had to come from below the reserved area or the map
    u32 stray_block = 0;  // the first such block
};

// Builds the map (`entries` entries) of one DUT from its ascending list and stores each
// replacement in the list (BadBlockMgr::NO_BLOCK where none was found). The top walk takes the
// list from its highest block down: a bad block at the candidate upper BMP block c is marked
// and c moves down one; a bad block at c - 1 is marked with c (given up) and c moves down two;
// any other block ends the walk with the BMP pair at c - 1 and c. The replacements then come
// from top - used - (replacements so far) - (bad blocks passed over), for every listed block up
// to the reserved area's first block; that first block itself takes a candidate but gets no
// map entry. Every block taken must lie in the reserved area and within the map.
TopWalkResult TopWalkMapBuild(BadBlockMgr::BadBlkTable* list, u32 listed, u32 devBlocks, u32 reserved, u32* map,
                              u32 entries, const ReplacementRule& rule);

} // namespace FlashFx
