// The dBBM header that FlashFX 3.3 targets read at start-up: a little-endian record of the
// device's reserved area, one u32 entry per reserved block naming what it holds, sealed with a
// CRC-32. Also the header-page spare fields that the targets with a header-page ECC check.
#pragma once

#include "BadBlockMgr.h"
#include "platform/Types.h"

#include <cstddef>

namespace dbbm {

constexpr u32 kFixedBytes = 48;  // before the reserved entries
constexpr u32 kEntryBytes = 4;
constexpr u32 kUnusedEntry = 0xFFFFFFFFu;

// H: the header's bytes for R reserved blocks.
constexpr u32 HeaderBytes(u32 reserved) { return kFixedBytes + kEntryBytes * reserved; }

// What one DUT's header says besides its entries.
struct HeaderFields {
    u32 serialNumber;
    u32 pagesPerBlock;
    u32 mainBytes;
    u32 devBlocks;     // D
    u32 reserved;      // R
    u32 headerBlock;   // the block that takes the header
    u32 namedBlock;    // the other header block, named at bytes 36-38
};

// Writes the H bytes of the header into `header`, entries and CRC included, in natural byte
// order: entry e describes block D - 1 - e; each listed bad block sits in its replacement's
// entry, then both header blocks in theirs, flagged. Entries that fall outside the reserved
// area are left out.
void HeaderWrite(u8* header, const HeaderFields& fields, const BadBlockMgr::BadBlkTable* list, u32 listed);

// ---- header pages with an ECC (the BCM5892 and Tera targets) ----

// The spare bytes that mark a header page.
constexpr u8 kSpareSignature[] = {0x42, 0x64, 0xD9, 0x12};
constexpr u8 kSpareTag = 0x0F;
constexpr u32 kSignatureBytes = sizeof(kSpareSignature);

// The entry of `table` (records with a `mainBytes` field) for a main area of `mainBytes`; null
// when the table has none.
template <typename Layout, std::size_t N>
const Layout* LayoutOf(const Layout (&table)[N], u32 mainBytes)
{
    for (const Layout& layout : table) {
        if (layout.mainBytes == mainBytes) {
            return &layout;
        }
    }
    return nullptr;
}

// 512-byte sectors of a main area the header-page ECC supports (2048 or 512 bytes); 0 for any
// other size.
u32 HeaderPageSectors(u32 mainBytes);
// The stored code of every main sector s at spare byte eccFrom + 3s of `page`.
void SectorEccStore(u8* page, u32 mainBytes, u32 eccFrom);

} // namespace dbbm
