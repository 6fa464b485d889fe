// The flash bad-block table pages that the controller schemes leave on every device, in the
// form of a Linux MTD flash-based table: two bits per device block, four blocks a byte in
// ascending order (block 4k in bits 0-1, 4k + 3 in bits 6-7), 11 good and 00 bad as written; a
// four-byte signature ("Bbt0" on the main copy, "1tbB" on the mirror) and a version byte. Here
// live what the schemes share: the bitmap and its masks, the signatures, the controller's
// 528-byte sector layout and the 4 x (512 + 8) + 32 layout of the BCH table page (each way),
// the read-back copy of a page, and the mixed-style table page with its per-sector code.
#pragma once

#include "BadBlockMgr.h"
#include "ecc/TablePageRs.h"

namespace FlashBbt {

constexpr u32 BLOCKS_PER_BYTE = 4;
constexpr u8 ALL_GOOD = 0xFF;  // a bitmap byte of four good blocks; bytes past the last block stay so
constexpr u32 SIGNATURE_BYTES = 4;
constexpr u8 VERSION = 1;

enum TABLE_COPY_E : u32 {
    TABLE_MAIN = 0,    // "Bbt0"
    TABLE_MIRROR = 1,  // "1tbB"
};

// The masks that clear the entry of position 0 to 3 of a byte: FC F3 CF 3F.
extern const u8 m_saBBMark[BLOCKS_PER_BYTE];
// The signatures by copy: "Bbt0", "1tbB".
extern const u8 m_sTableMagic[2][SIGNATURE_BYTES];

// ---- the bitmap ----

inline u32 EntryByte(u32 block) { return block / BLOCKS_PER_BYTE; }
inline u8 EntryMask(u32 block) { return m_saBBMark[block % BLOCKS_PER_BYTE]; }
// An entry read back counts as bad unless it is 11 (00 factory bad, 01 and 10 worn).
inline bool EntryBad(u8 byte, u32 position) { return ((byte >> (2 * position)) & 3u) != 3u; }
// The refusal of a device whose blocks a scheme's bitmap cannot describe, and of a page that
// cannot take the controller's sector layout.
extern const char* const kBitmapTooSmall;
extern const char* const kSectorLayoutMissing;

// Bitmap bytes a device of `blocks` blocks needs.
inline u32 BitmapBytes(u32 blocks) { return (blocks + BLOCKS_PER_BYTE - 1) / BLOCKS_PER_BYTE; }

// Clears the entry of every listed block; bitmap byte j lies at page byte place(j).
template <typename Place>
void ListedClear(u8* page, const BadBlockMgr::BadBlkTable* list, u32 listed, Place&& place)
{
    for (u32 k = 0; k < listed; ++k) {
        const u32 block = list[k].bad_blk;
        page[place(EntryByte(block))] &= EntryMask(block);
    }
}

// Every block whose entry reads bad: bitmap bytes j below `tableBytes` with 4j below
// `devBlocks`, each read from page byte place(j); bytes of 0xFF are passed over.
template <typename Place, typename Visit>
void BadEntriesVisit(const u8* page, u32 tableBytes, u32 devBlocks, Place&& place, Visit&& visit)
{
    for (u32 j = 0; j < tableBytes && u64{BLOCKS_PER_BYTE} * j < devBlocks; ++j) {
        const u8 byte = page[place(j)];
        if (byte == ALL_GOOD) {
            continue;
        }
        for (u32 position = 0; position < BLOCKS_PER_BYTE; ++position) {
            if (EntryBad(byte, position)) {
                visit(BLOCKS_PER_BYTE * j + position);
            }
        }
    }
}

// The bitmap placed from page byte 0 on.
inline u32 LinearPlace(u32 j) { return j; }

// ---- signatures ----

inline const u8* Signature(TABLE_COPY_E copy) { return m_sTableMagic[copy]; }
void SignatureWrite(u8* at, TABLE_COPY_E copy);
bool IsSignature(const u8* at, TABLE_COPY_E copy);
// Either signature.
bool IsAnySignature(const u8* at);

// ---- the controller's sector layout ----
// A page seen as sectors of 528 bytes: the 512 main bytes 512s to 512s + 511 of the linear page,
// then its 16 spare bytes 16s to 16s + 15. Spare bytes past the sectors' groups stay at the end.

constexpr u32 NFC_SECTOR_DATA = 512;
constexpr u32 NFC_SPARE_GROUP = 16;
constexpr u32 NFC_SECTOR_BYTES = NFC_SECTOR_DATA + NFC_SPARE_GROUP;

inline u32 NfcSectorMainByte(u32 m) { return NFC_SECTOR_BYTES * (m / NFC_SECTOR_DATA) + m % NFC_SECTOR_DATA; }
inline u32 NfcSectorSpareByte(u32 k)
{
    return NFC_SECTOR_BYTES * (k / NFC_SPARE_GROUP) + NFC_SECTOR_DATA + k % NFC_SPARE_GROUP;
}
// True when the main area is whole sectors and the spare area holds a group for each.
bool NfcSectorLayoutFits(u32 mainBytes, u32 spareBytes);
// In place, on a page for which NfcSectorLayoutFits holds.
void NfcLinearToSector(u8* page, u32 mainBytes, u32 spareBytes);
void NfcSectorToLinear(u8* page, u32 mainBytes, u32 spareBytes);

// ---- the BCH table page layout (2048 + 64 bytes) ----
// Four units of 512 main bytes followed by the 8 spare bytes 8s to 8s + 7, then spare bytes 32
// to 63 (physical bytes 2080 to 2111).

constexpr u32 BCH_UNITS = 4;
constexpr u32 BCH_UNIT_PARITY = 8;
constexpr u32 BCH_MAIN_BYTES = BCH_UNITS * NFC_SECTOR_DATA;
constexpr u32 BCH_SPARE_BYTES = 64;
constexpr u32 BCH_PAGE_BYTES = BCH_MAIN_BYTES + BCH_SPARE_BYTES;

void LogicToPhysicalPage(const u8* logic, u8* physical);
void PhysicalToLogicPage(const u8* physical, u8* logic);

// ---- read-back ----

// The words the engine read from a page, as a page buffer holds the page: a 16-bit device's
// words high byte first, an 8-bit device's byte from the low half of each word.
void TableWordsToPage(const u16* words, u32 count, u32 wordSize, u8* page);

// ---- the mixed-style table page ----
// The controller's sector layout, built on a copy of the image page: the 512 data bytes of
// sector s of table page p hold the entries of blocks 4 x main bytes x p + 2048 s on; the
// signature at spare group bytes 2-5 of every sector within the device, the version at spare
// group 1 byte 0, the sector's code (TablePageRs) at spare bytes 6-15; other spare bytes stay.

struct MixedStyleGeometry {
    u32 devBlocks;
    u32 mainBytes;
    u32 pageBytes;

    u32 Sectors() const { return pageBytes / NFC_SECTOR_BYTES; }
    // Table pages a block carries: the blocks over the entries of one page, rounded up.
    u32 PagesPerBlock() const;
    // The first block of sector s of table page p.
    u64 SectorBase(u32 p, u32 s) const { return u64{BLOCKS_PER_BYTE} * mainBytes * p + u64{2048} * s; }
    // Sectors within the device carry the signature and are read back.
    bool SectorInDevice(u32 p, u32 s) const { return devBlocks >= SectorBase(p, s); }
};

constexpr u32 MIXED_SIGNATURE_AT = 2;  // spare group bytes 2-5
constexpr u32 MIXED_VERSION_GROUP = 1;
constexpr u32 MIXED_PARITY_AT = 6;     // spare group bytes 6-15

// Table page p of one DUT over `page` (a copy of the image page, in the buffer's byte order).
void MixedStyleTableBuild(u8* page, const MixedStyleGeometry& geometry, u32 p, TABLE_COPY_E copy,
                          const BadBlockMgr::BadBlkTable* list, u32 listed, const TablePageRs& code);

enum MIXED_STYLE_READ_E {
    MIXED_READ_OK,         // every sector within the device decoded
    MIXED_READ_SIGNATURE,  // a sector without a signature ended the decoding
    MIXED_READ_ECC,        // a sector whose code differs ended the decoding
};
// Decodes table page p read back: for each sector within the device, in order, the signature
// and the code are checked and every bad entry below the device's end sets `dutBit` in
// info[block]; the first sector that fails ends it (the entries of earlier sectors stay).
MIXED_STYLE_READ_E MixedStyleTableDecode(const u8* page, const MixedStyleGeometry& geometry, u32 p,
                                         const TablePageRs& code, u8 dutBit, u8* info);

} // namespace FlashBbt
