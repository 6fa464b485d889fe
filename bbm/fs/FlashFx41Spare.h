// What the FlashFX Pro 4.1 schemes add to the FlashFX Pro 3.0 BMP pages: patches of the map
// pages' spare areas, applied to the page buffers each time the engine is handed them, some in
// the target's byte order (the page's bytes exchanged pair by pair around the patch on a 16-bit
// device), and the 3-byte form of the 32-bit sector code that the 4.1 driver stores there.
#pragma once

#include "BBMgr_Datalight_v3.h"

namespace FlashFx41 {

constexpr u32 SECTOR_BYTES = 512;
constexpr u32 STORED_ECC_BYTES = 3;

// The code v of a sector as the spare area keeps it: (v >> 14), (v >> 6) and ((v << 2) | 3),
// low 8 bits each: the line parities of index bits 4-7, those of 0-3, the column parities over
// two set bits. Index bit 8's parities are not kept.
void StoredEccPut(u8* at, u32 code);

// True when page `page` of logical block `block` is one of the two map pages the scheme hands
// out per DUT (page 0 of a BMP block).
inline bool IsMapPage(const BBMgrDatalight_v3& scheme, u32 block, u32 page)
{
    return page == 0 && block >= scheme.m_bmp_logical_blk && block - scheme.m_bmp_logical_blk < FlashFx::BMP_COPIES;
}

// Runs `patch(page)` with the page's bytes in the target's order, then puts the buffer's order back.
template <typename Patch>
void InTargetOrder(BadBlockMgr& scheme, u8* page, Patch&& patch)
{
    scheme.BBMgr_SwapEndian(page, 0, nullptr, 0);
    patch(page);
    scheme.BBMgr_SwapEndian(page, 0, nullptr, 0);
}

} // namespace FlashFx41
