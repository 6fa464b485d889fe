#include "MtkSpareArea.h"

#include "ByteFields.h"

namespace MtkSpare {

namespace {

// Bits of a byte whose position has bit k clear (kBitsClear[k]) or set (kBitsSet[k]).
constexpr u8 kBitsClear[3] = {0x55, 0x33, 0x0F};
constexpr u8 kBitsSet[3] = {0xAA, 0xCC, 0xF0};

// The parities of one block of bytes: per byte-index bit, those of the bytes whose index has it
// clear and set; per bit-position bit, the same over every byte.
struct Parities {
    u32 indexClear = 0;  // bit k: P(a_k = 0)
    u32 indexSet = 0;    // bit k: P(a_k = 1)
    u32 positionClear = 0;  // bit k: P(c_k = 0)
    u32 positionSet = 0;    // bit k: P(c_k = 1)
    u32 all = 0;

    Parities(const u8* data, u32 bytes, u32 indexBits)
    {
        u8 columns = 0;
        for (u32 a = 0; a < bytes; ++a) {
            columns ^= data[a];
            if (Parity(data[a]) == 0) {
                continue;
            }
            all ^= 1;
            indexSet ^= a;
            indexClear ^= ~a;
        }
        const u32 indexMask = (1u << indexBits) - 1;
        indexSet &= indexMask;
        indexClear &= indexMask;
        for (u32 k = 0; k < 3; ++k) {
            positionClear |= Parity(static_cast<u8>(columns & kBitsClear[k])) << k;
            positionSet |= Parity(static_cast<u8>(columns & kBitsSet[k])) << k;
        }
    }
};

constexpr u32 kSectorIndexBits = 9;
constexpr u32 kHalfIndexBits = 8;
constexpr u32 kSpareIndexBits = 3;

// Layout-1 places: small pages code one sector, large control pages four.
constexpr u32 kSmallControlEccAt = 8;
constexpr u32 kSmallFsEccAt = 0;
constexpr u32 kLargeControlEccAt = 44;
constexpr u32 kLargeFsEccAt = 8;
constexpr u32 kLargeControlSectors = 4;
constexpr u32 kLargeFsSectorStride = 16;
constexpr u32 kSmallValueAt = 12;
constexpr u32 kLargeValueAt = 4;
// Layout-2 groups: one per sector, 16 spare bytes apart, from spare byte 8.
constexpr u32 kGroupAt = 8;
constexpr u32 kGroupStride = 16;
constexpr u32 kGroupSpareCodeAt = 6;
// Smallest spare area each placement writes into.
constexpr u32 kSmallSpareBytes = 16;
constexpr u32 kLargeSpareBytes = 64;

constexpr u32 kMtkLargeFsSectors1 = 2;
constexpr u32 kMtkLargeFsSectors2 = 2;
constexpr u32 kWctLargeSectors = 4;
constexpr u32 kFmd5 = 0x500;

// The last spare halfword: the sum of all the others as they stand, little-endian.
void SpareSumPut(u8* spare, u32 spareBytes)
{
    u32 sum = 0;
    for (u32 at = 0; at + 2 < spareBytes; at += 2) {
        sum += ByteFields::GetLE16(spare + at);
    }
    ByteFields::PutLE16(spare + spareBytes - 2, sum & 0xFFFFu);
}

} // namespace

void GetECCVal(const u8* data, u8* ecc)
{
    const Parities p(data, SECTOR_BYTES, kSectorIndexBits);
    ByteFields::PutLE16(ecc, p.positionClear | p.indexClear << 3);
    ByteFields::PutLE16(ecc + 2, p.positionSet | p.indexSet << 3);
}

void make_ecc_256_ECC2(u8* ecc, const u8* data)
{
    const Parities p(data, HALF_SECTOR_BYTES, kHalfIndexBits);
    // Each 12-bit half, most significant first: a 0 bit, the eight index parities (bit 7 first),
    // the three position parities (bit 2 first).
    const u32 clearHalf = p.indexClear << 3 | p.positionClear;
    const u32 setHalf = p.indexSet << 3 | p.positionSet;
    const u32 code = ~(clearHalf << 12 | setHalf) & 0x7FF7FFu;
    ecc[0] = static_cast<u8>(code >> 16);
    ecc[1] = static_cast<u8>(code >> 8);
    ecc[2] = static_cast<u8>(code);
}

void make_ecc_8_ECC2(u8* ecc, const u8* data)
{
    const Parities p(data, SPARE_CODE_DATA_BYTES, kSpareIndexBits);
    ecc[0] = static_cast<u8>(~(p.all << 6 | p.indexClear << 3 | p.positionClear) & 0x7Fu);
    ecc[1] = static_cast<u8>(~(p.indexSet << 3 | p.positionSet) & 0x7Fu);
}

Rules MtkRules(u32 mainWords, u32 mainBytes, u32 spareBytes)
{
    return {mainWords == LARGE_PAGE_MAIN, mainBytes, spareBytes, kMtkLargeFsSectors1, kMtkLargeFsSectors2, true};
}

Rules WctRules(u32 mainBytes, u32 spareBytes, u32 fmdVersion)
{
    return {mainBytes == LARGE_PAGE_MAIN, mainBytes, spareBytes, kWctLargeSectors, kWctLargeSectors, fmdVersion != kFmd5};
}

bool Fits(const Rules& rules)
{
    if (rules.largePage) {
        return rules.mainBytes >= kWctLargeSectors * SECTOR_BYTES && rules.spareBytes >= kLargeSpareBytes;
    }
    return rules.mainBytes >= SECTOR_BYTES && rules.spareBytes >= kSmallSpareBytes;
}

void SetSpareAreaValues(const Rules& rules, const u8* main, u8* spare, bool fsPage, u32 value)
{
    u32 sectors = 1;
    u32 eccAt = fsPage ? kSmallFsEccAt : kSmallControlEccAt;
    u32 stride = SECTOR_ECC_BYTES;
    if (rules.largePage && fsPage) {
        sectors = rules.fsSectorsLayout1;
        eccAt = kLargeFsEccAt;
        stride = kLargeFsSectorStride;
    } else if (rules.largePage) {
        sectors = kLargeControlSectors;
        eccAt = kLargeControlEccAt;
    }
    for (u32 s = 0; s < sectors; ++s) {
        GetECCVal(main + SECTOR_BYTES * s, spare + eccAt + stride * s);
    }
    if (!fsPage) {
        SpareSumPut(spare, rules.spareBytes);
    } else if (rules.fsValueWord) {
        ByteFields::PutLE32(spare + (rules.largePage ? kLargeValueAt : kSmallValueAt), value);
    }
}

void SetSpareAreaValues_Ver2(const Rules& rules, const u8* main, u8* spare, bool fsPage)
{
    u32 sectors = 1;
    if (rules.largePage) {
        sectors = fsPage ? rules.fsSectorsLayout2 : kWctLargeSectors;
    }
    for (u32 s = 0; s < sectors; ++s) {
        u8* group = spare + kGroupAt + kGroupStride * s;
        const u8* sector = main + SECTOR_BYTES * s;
        make_ecc_256_ECC2(group, sector);
        make_ecc_256_ECC2(group + HALF_SECTOR_ECC_BYTES, sector + HALF_SECTOR_BYTES);
        if (fsPage) {
            make_ecc_8_ECC2(group + kGroupSpareCodeAt, group - SPARE_CODE_DATA_BYTES);
        }
    }
}

void Finish(const Rules& rules, Layout layout, u8* page, bool fsPage, u32 value)
{
    u8* spare = page + rules.mainBytes;
    if (layout == Layout::Two) {
        SetSpareAreaValues_Ver2(rules, page, spare, fsPage);
    } else {
        SetSpareAreaValues(rules, page, spare, fsPage, value);
    }
}

} // namespace MtkSpare
