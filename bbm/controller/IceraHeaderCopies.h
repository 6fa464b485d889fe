// The two pages the ICERA boot code finds in each header copy block, in device byte order (as
// the target reads them, values little-endian): the header page (page 0), the image's page with
// the device size, the copy number and the boot copy locations written over it and a checksum
// over bytes 4-59; and the bitmap page (page 1), one bit per block, 1 = bad.
#pragma once

#include "BadBlockMgr.h"

namespace IceraHeaderCopies {

constexpr u32 BOOT_COPY_LOCATIONS = 4;  // always four entries, whatever the copy count

// The header fields over an image page: bytes 16-19 the device's block count, byte 20 the copy
// number and 21-23 zero, bytes 24-39 the first block of boot copies 0-3, bytes 56-59 the last
// boot block when `lastBootBlock` is given; then the checksum of bytes 4-59 at bytes 0-3.
void HeaderFieldsWrite(u8* page, u32 devBlocks, u32 copy, const u32 locations[BOOT_COPY_LOCATIONS],
                       const u32* lastBootBlock);

// The bitmap page of one DUT: main area 0x00 but bit (b mod 8) of byte b / 8 for every listed
// bad block b, spare area 0xFF.
void BitmapPageBuild(u8* page, u32 mainBytes, u32 pageBytes, const BadBlockMgr::BadBlkTable* list, u32 listed);

// Every block a bitmap page marks bad gets `dutBit` in its byte of `info` (`devBlocks` bytes).
void BitmapDecode(const u8* page, u32 mainBytes, u32 devBlocks, u8 dutBit, u8* info);

} // namespace IceraHeaderCopies
