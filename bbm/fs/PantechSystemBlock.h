// The system block of the Pantech target's file system, per socket: a 16 KB parameter area (its
// signatures, the fixed layout of the three partitions and each partition's bad-block list) laid
// into pages 0 to 7 of block 0 as 528-byte sectors, each the 520 bytes of its stretch with every
// 4-byte group stored last byte first, followed by its Reed-Solomon parity.
#pragma once

#include "platform/Types.h"

namespace pantech {

constexpr u32 PARAM_AREA_BYTES = 16384;
constexpr u32 SYSTEM_PAGES = 8;
constexpr u32 SYSTEM_PAGE_BYTES = 2112;  // four sectors of 528 bytes
constexpr u32 SYSTEM_IMAGE_BYTES = SYSTEM_PAGES * SYSTEM_PAGE_BYTES;
constexpr u32 PARTITIONS = 3;
// Entries of one bad-block list between its two signatures.
constexpr u32 LIST_ENTRIES_MAX = 507;

// The partition that physical block `block` belongs to: 0 below 384, 1 below 1024, 2 above.
u32 getLogicalPartion(u32 block);

// The fixed fields of the parameter area, every list empty; the area is erased (0xFF) before.
void fill_h9_system_parameters(u8* area);
// Appends `block` to its list (entry = block x 16); false when the list is full.
bool add_bad_block(u8* area, u32 counts[PARTITIONS], u32 partition, u32 block);
// The three list counts into their fields.
void ListCountsStore(u8* area, const u32 counts[PARTITIONS]);
// The eight system pages from the parameter area.
void gen_nand_system_block_image(const u8* area, u8* systemImage);

} // namespace pantech
