// The page that prepares an erased block for the target's UBI layer: the 64-byte UBI
// erase-counter header (magic "UBI#", version 1, erase counter 0, VID header at 2048, data at
// 4096, the image sequence, the CRC-32 of bytes 0 to 59 as UBI seals it) with every 4-byte group
// stored last byte first, as the target's controller exchanges them; the rest of the main area
// erased; the spare area erased but for the BCH-4 parity of each sector. In the target's byte
// order: on a 16-bit bus the scheme exchanges the bytes of every word before handing it out.
#pragma once

#include "platform/Types.h"

constexpr u32 UBI_EC_HEADER_BYTES = 64;
constexpr u32 UBI_IMAGE_SEQ_AT = 24;
constexpr u32 UBI_IMAGE_SEQ_BYTES = 4;

// Builds the page (mainBytes + spareBytes) with `imageSeq` as the four page bytes at 24, as the
// image holds them. False, with the page unfinished, when the BCH-4 code does not fit the page.
bool UbiEcPageBuild(u8* page, u32 mainBytes, u32 spareBytes, const u8 imageSeq[UBI_IMAGE_SEQ_BYTES]);
