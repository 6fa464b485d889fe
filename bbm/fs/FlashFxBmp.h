// What the FlashFX Pro 3.0 schemes share: the reserved area at the device top with the two BMP
// blocks that follow the image, the FlashFX BMP page (header, block map, byte order), the
// parity bits of its fields, the per-socket page buffers, and the socket checks of a map build.
#pragma once

#include "BadBlockMgr.h"
#include "platform/Types.h"

#include <string>
#include <vector>

namespace FlashFx {

constexpr u32 BMP_COPIES = 2;

// Block map entry values; entry k describes physical block top - k.
constexpr u32 MAP_FREE = 0xFFFFFFFFu;         // good reserved block, free (also beyond the area)
constexpr u32 MAP_BAD = 0x7FFFFFFEu;          // bad (or given-up) reserved block
constexpr u32 MAP_BMP = 0x7FFFFFFFu;          // one of the two BMP blocks
constexpr u32 MAP_REPLACEMENT = 0x80000000u;  // + b: replaces bad user-area block b

// InsertParityBit's mode for odd parity, the only one the schemes use.
constexpr u32 PARITY_ODD = 1;

// Entries of a BMP page's block map: the main area behind the 32-byte header, 4 bytes each.
u32 MapEntries(u32 mainBytes);

// `value` with bit `bit` set or cleared so that the bits of `value` (below `width`) hold an odd
// (mode PARITY_ODD) or, for any other mode, even number of ones. False when the bit lies
// outside the width.
bool InsertParityBit(u32& value, u32 mode, u32 bit, u32 width);
// The schemes' InsertParityBit: as above, a bit outside the width raising 553 "parity bit
// location invalid" (reported for `file`).
u32 InsertParityBitChecked(FlashProgAPI* api, const char* file, u32 value, u32 mode, u32 bit, u32 width);

// The BMP page's block-size field: the bytes of one block's main areas, or its base-2 logarithm
// when it is a power of two from 0x8000 to 0x200000.
u32 BlockSizeCode(u32 blockBytes);

// The numbers of a BMP page's header, before their parity bits.
struct BmpFields {
    u32 blocks_below;  // offsets 8 and 16: blocks below the reserved area (parity bit 31)
    u32 block_size;    // offsets 12 and 20: low 16 bits, parity bit 15
    u32 reserved;      // offsets 26 and 28: low 16 bits, parity bit 15
};

// Writes one BMP page (main and spare bytes): signature, header fields, copy flag (0x0000 in
// copy 0, 0xFFFF in copy 1), page size, the map's MapEntries(mainBytes) entries little-endian,
// spare bytes 0xFF; on a device of two bytes per word every pair of bytes exchanged, the order in
// which the engine's 16-bit words reach the device.
void BmpPageWrite(u8* page, u32 mainBytes, u32 spareBytes, u32 wordSize, const BmpFields& fields, const u32* map,
                  u32 copy);

// The reserved area and the BMP blocks of a scheme: set up by AreaSet.
struct Area {
    u32 rba_start_blk = 0;    // first block of the reserved area
    u32 rba_num_blks = 0;     // blocks in the reserved area
    u32 uba_start_blk = 0;    // first block of the user area: 0
    u32 bmp_logical_blk = 0;  // logical block of BMP copy 0; copy 1 is the next one
};

// The reserved area of `reserved` blocks at the device top and the user area from block 0, with
// their checks (553, reported for `file`); the BMP copies become the two logical blocks after
// the image's remaining blocks and are switched on in the program map, which is committed.
Area AreaSet(FlashProgAPI* api, const char* file, u32 devBlocks, u32 imgBlocks, u32 reserved);

// Per DUT the two BMP page buffers, filled with the placeholder 0x50 + 2 × DUT + copy, and the
// page of 0xFF that the BMP blocks' other pages are programmed with: ordinary heap, taken when
// absent.
void PageBuffersTake(u8* (&bmp)[MAX_SOCKET_NUM][BMP_COPIES], u8*& blank, u32 pageBytes);
void PageBuffersRelease(u8* (&bmp)[MAX_SOCKET_NUM][BMP_COPIES], u8*& blank);

// The special bad-block mark table of a 16-bit device (low bytes of spare words 0 and 2, both
// marked), nine codes from the host; null when the host has no memory. Other word sizes raise
// 553 (reported for `file`).
u16* MarkTableTake(FlashProgAPI* api, u32 wordSize, const char* file);

// Posts "Max user data size = %d bytes" for `logicalBlocks` image blocks.
void MaxUserDataPost(const BadBlockMgr& scheme, u32 logicalBlocks);

// The lines of the capacity checks a DUT fails (DUT position d + 1 in the text): more listed
// blocks than the reserved area holds beside the BMP pair, or than the map holds.
std::vector<std::string> CapacityFailures(u32 listed, u32 dut, u32 reserved, u32 mainBytes);

// The line of a block the map build had to take from below the reserved area.
std::string BelowReservedAreaText(u32 block, u32 dut);

// Words programmed in a page: main and spare words when the spare area is programmed or the
// block is a BMP block; read back: main and spare words when the spare area is programmed.
u32 WordsProgPerPage(const BadBlockMgr& scheme, u32 block, u32 bmpLogical);
u32 WordsReadPerPage(const BadBlockMgr& scheme);

// Physical block of logical block `block` on `dut`: the BMP logical blocks go to the DUT's BMP
// block of that copy; the others to the block past the reserved area when they reach it, or to
// the replacement of a listed bad block.
u32 BlockTranslate(const BadBlockMgr& scheme, const Area& area, const u32 (&bmpPhys)[MAX_SOCKET_NUM], u32 dut,
                   u32 block);

// Page data: below the BMP logical block the image page; page 0 of a BMP block per DUT from its
// buffers of that copy, every other page the 0xFF page in gang mode. A copy past the second
// raises 32 "assert failed: bmp_copy<2 && bmp_copy>=0" (reported for `file`).
void PageDataGet(BadBlockMgr& scheme, const Area& area, u8* const (&bmp)[MAX_SOCKET_NUM][BMP_COPIES], u8* blank,
                 u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image,
                 const char* file);

// The unused spare layout of the schemes: bytes 0-12 0xFF, 13-15 the plain 3-byte code of the
// 512 bytes at `main`.
void SpareAreaValuesSet(const u8* main, u8* spare);

} // namespace FlashFx
