// What the composite schemes share. A composite builds two registered schemes (its inner
// schemes) by unique ID, in the arena behind itself, from a copy of its own figures, gives each
// a block range of the device and routes the block-level operations to the owner of the block.
// The second inner scheme is always "Datalight FlashFX Pro 4.1", whose area ends in its two map
// blocks; the composite stamps its own mark into the spare area of their map pages.
#pragma once

#include "BadBlockMgr.h"

namespace Composite {

constexpr u32 STAMP_BYTES = 8;
// Spare bytes 0-7 of page 0 of both FlashFX map blocks.
extern const u8 kMapPageStamp[STAMP_BYTES];

// The unique IDs of the inner schemes.
constexpr int MONAHANS_ID = 108;
constexpr int QMP_V21_ID = 115;
constexpr int FLASHFX41_ID = 210;

// The composites' two-argument Construct: the registered scheme `id` built from `params`, its
// display name posted ("Bad blocking scheme = ..."). An unknown ID raises 553 "Unsupported  ID=0x.."
// and a registration without a name or constructor 553 "Error, BBM not contructed", through the
// host of `params` and reported for `file`. A scheme whose construction raises takes nothing.
BadBlockMgr* InnerConstruct(BadBlockMgr::BB_SCHEME_PARAMS* params, int id, const char* file);

// The start of a composite's Initialize: the debug line naming `className`, the base Initialize
// (the composite's own lists), and 553 for pages other than 2048 bytes (reported for `file`).
void InitializeBase(BadBlockMgr& outer, const char* className, const char* file);

// The composite's own figures with another device and image size.
BadBlockMgr::BB_SCHEME_PARAMS InnerFigures(const BadBlockMgr& outer, u32 devBlocks, u32 imgBlocks);

// An inner scheme that is there: 553 `missingText` (reported for `file`) when it is not.
BadBlockMgr& InnerOf(BadBlockMgr* inner, const BadBlockMgr& outer, const char* missingText, const char* file);

// Initialize and NewImageDataNotify of an inner scheme, or 553 `missingText` when it is not there.
void InnerStart(BadBlockMgr* inner, const BadBlockMgr& outer, const char* missingText, const char* file);

// Destroys an inner scheme (its destructor, then one arena block back) and forgets it.
void InnerDestroy(BadBlockMgr*& inner);

// The composite's number of the first FlashFX map block, whose area begins at `areaStart`: the
// FlashFX scheme programs its two map blocks as its last two logical blocks.
u32 MapBlockBoundary(BadBlockMgr& flashFx, u32 areaStart);

// The composite's program count: the FlashFX area's end, never past the device or the image.
u32 ProgCount(BadBlockMgr& flashFx, u32 areaStart, u32 devBlocks, u32 imgBlocks);

// The FlashFX scheme's blocks of its logical block `innerLogical`, moved up by `areaStart` into
// the composite's numbering. An answer outside the FlashFX area's `innerDevBlocks` (no block, or
// past its end) stays no block: moved up it would land on a block another owner uses.
void FlashFxTranslate(BadBlockMgr& flashFx, u32 innerLogical, u32 areaStart, u32 innerDevBlocks,
                      u32 physical[MAX_SOCKET_NUM]);

// The trace of a map block's translation.
void MapBlockTrace(u32 logical, const u32 physical[MAX_SOCKET_NUM]);

// A composite's page data: 40 past its program count or the block's pages; page 0 of a map
// block (from `boundary`, below `areaEnd`) from the FlashFX scheme at block - `areaStart` and
// stamped; every other page from the first inner scheme with the composite's number, after the
// base's image page for all DUTs. A map page at or past `areaEnd` raises 553 (reported for `file`).
struct PageRoute {
    BadBlockMgr& outer;
    BadBlockMgr& first;
    BadBlockMgr& flashFx;
    u32 areaStart;
    u32 areaEnd;
    const char* file;

    void Get(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) const;
};

// The stamp over spare bytes 0-7 of every page the FlashFX scheme handed out (as much of it as
// the spare area holds).
void MapPagesStamp(u8* const data[MAX_SOCKET_NUM], u32 mainBytes, u32 spareBytes);

} // namespace Composite
