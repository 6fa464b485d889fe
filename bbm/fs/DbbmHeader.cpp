/*
 * Serializes the dBBM header into a caller's buffer and fills in the sector ECC of header pages.
 * HeaderWrite lays down the fixed fields, then the entries through EntryPut, and computes the CRC
 * last because it covers all the rest. The two page helpers share no state with it; SectorEccStore
 * reads the main area, so the page data must be final before it runs.
 */
#include "DbbmHeader.h"

#include "ByteFields.h"
#include "ecc/Crc32Ieee.h"
#include "ecc/NandSwEcc.h"

#include <cstring>

namespace dbbm {

namespace {
constexpr char kSignature[] = "dBBM5.00";  // no terminator on the device
constexpr u32 kSignatureAt = 0;
constexpr u32 kSerialAt = 8;
constexpr u32 kVersionAt = 12;
constexpr u32 kVersion = 12;
constexpr u32 kPagesAt = 16;
constexpr u32 kPageShiftAt = 18;
constexpr u32 kZeroByteAt = 19;
constexpr u32 kReservedShortAt = 20;
constexpr u32 kZeroShortAt = 22;
constexpr u32 kUserBlocksAt = 24;
constexpr u32 kReservedAt = 28;
constexpr u32 kOneAt = 32;
constexpr u32 kNamedBlockAt = 36;
constexpr u32 kZeroByte2At = 39;
constexpr u32 kZeroWordAt = 40;
constexpr u32 kCrcAt = 44;
constexpr u32 kCrcBytes = 4;

constexpr u32 kEntryBlockMask = 0x0FFFFFFFu;
constexpr u32 kHeaderBlockFlag = 0x10000000u;

constexpr u32 kSectorsLargePage = 4;
constexpr u32 kSectorsSmallPage = 1;
constexpr u32 kLargePageMainBytes = 2048;
constexpr u32 kSmallPageMainBytes = 512;

// The smallest n >= 1 with 2^n >= bytes.
u32 PageShift(u32 bytes)
{
    u32 n = 1;
    while (n < 32 && (u64{1} << n) < bytes) {
        ++n;
    }
    return n;
}

// Entry of physical block `block`, when the reserved area has one for it.
void EntryPut(u8* header, const HeaderFields& f, u32 block, u32 value)
{
    // Beyond the device the subtraction below would wrap. With D = 1024 and R = 20, block 1023 is
    // entry 0 and block 1004 entry 19, while 1003 would be entry 20 and is dropped.
    if (block >= f.devBlocks) {
        return;
    }
    const u32 entry = f.devBlocks - 1 - block;
    if (entry < f.reserved) {
        ByteFields::PutLE32(header + kFixedBytes + kEntryBytes * entry, value);
    }
}
} // namespace

void HeaderWrite(u8* header, const HeaderFields& f, const BadBlockMgr::BadBlkTable* list, u32 listed)
{
    const u32 bytes = HeaderBytes(f.reserved);
    // Entries that nothing is put into keep this fill and so read as kUnusedEntry.
    std::memset(header, 0xFF, bytes);
    // Eight characters without the terminator, ending right where the serial number starts.
    std::memcpy(header + kSignatureAt, kSignature, sizeof(kSignature) - 1);
    ByteFields::PutLE32(header + kSerialAt, f.serialNumber);
    ByteFields::PutLE32(header + kVersionAt, kVersion);
    ByteFields::PutLE16(header + kPagesAt, f.pagesPerBlock);
    header[kPageShiftAt] = static_cast<u8>(PageShift(f.mainBytes));
    header[kZeroByteAt] = 0;
    ByteFields::PutLE16(header + kReservedShortAt, f.reserved);
    ByteFields::PutLE16(header + kZeroShortAt, 0);
    ByteFields::PutLE32(header + kUserBlocksAt, f.devBlocks - f.reserved);
    ByteFields::PutLE32(header + kReservedAt, f.reserved);
    ByteFields::PutLE32(header + kOneAt, 1);
    ByteFields::PutLE24(header + kNamedBlockAt, f.namedBlock);
    header[kZeroByte2At] = 0;
    ByteFields::PutLE32(header + kZeroWordAt, 0);

    // In this order, so that a later write wins.
    for (u32 k = 0; k < listed; ++k) {
        // With D = 1024, bad block 5 replaced by block 1020 puts 5 into entry 3, at byte 60.
        EntryPut(header, f, list[k].replace_blk, list[k].bad_blk & kEntryBlockMask);
    }
    EntryPut(header, f, f.headerBlock, (f.headerBlock & kEntryBlockMask) | kHeaderBlockFlag);
    EntryPut(header, f, f.namedBlock, (f.namedBlock & kEntryBlockMask) | kHeaderBlockFlag);

    // The CRC is taken over all the header bytes with its own four at zero, so any field changed
    // after this makes it stale.
    std::memset(header + kCrcAt, 0, kCrcBytes);
    ByteFields::PutLE32(header + kCrcAt, Crc32Ieee(header, bytes));
}

u32 HeaderPageSectors(u32 mainBytes)
{
    switch (mainBytes) {
    case kLargePageMainBytes:
        return kSectorsLargePage;
    case kSmallPageMainBytes:
        return kSectorsSmallPage;
    default:
        return 0;
    }
}

void SectorEccStore(u8* page, u32 mainBytes, u32 eccFrom)
{
    // A 2048-byte main area yields four codes, so the spare area needs room for 12 bytes from
    // eccFrom.
    for (u32 s = 0; s < mainBytes / SW_ECC_SECTOR_BYTES; ++s) {
        NANDSwEccStore(page + mainBytes + eccFrom + SW_ECC_STORED_BYTES * s, page + SW_ECC_SECTOR_BYTES * s);
    }
}

} // namespace dbbm
