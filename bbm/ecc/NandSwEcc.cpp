#include "NandSwEcc.h"

#include <bit>

namespace {
u32 Parity(u32 bits) { return static_cast<u32>(std::popcount(bits)) & 1u; }

constexpr u32 kLineBits = 9;  // byte-index bits of a 512-byte sector
constexpr u32 kLineMask = (1u << kLineBits) - 1;
constexpr u32 kOddLineShift = 3;
constexpr u32 kEvenColumnShift = 12;
constexpr u32 kEvenLineShift = 15;
// Data bits of the three column parities, odd side (bit j of the index set) and even side.
constexpr u8 kOddColumns[3] = {0xAA, 0xCC, 0xF0};
constexpr u8 kEvenColumns[3] = {0x55, 0x33, 0x0F};
constexpr u32 kCodeMask = 0x00FFFFFFu;
} // namespace

u32 NANDCalcSwEcc(const u8* data, u32 count)
{
    // The XOR of the indices of the odd-parity bytes holds every odd-side line parity; the
    // parity of their count, XORed with it, every even-side one.
    u32 oddIndexXor = 0;
    u32 total = 0;
    u32 column = 0;
    for (u32 j = 0; j < count; ++j) {
        const u32 p = Parity(data[j]);
        column ^= data[j];
        total ^= p;
        oddIndexXor ^= j & (0u - p);
    }
    const u32 oddLines = oddIndexXor & kLineMask;
    const u32 evenLines = (oddLines ^ (0u - total)) & kLineMask;
    u32 code = oddLines << kOddLineShift | evenLines << kEvenLineShift;
    for (u32 k = 0; k < 3; ++k) {
        code |= Parity(column & kOddColumns[k]) << k;
        code |= Parity(column & kEvenColumns[k]) << (kEvenColumnShift + k);
    }
    return code & kCodeMask;
}

void NANDSwEccStore(u8* at, const u8* sector)
{
    const u32 stored = ~NANDCalcSwEcc(sector, SW_ECC_SECTOR_BYTES);
    for (u32 k = 0; k < SW_ECC_STORED_BYTES; ++k) {
        at[k] = static_cast<u8>(stored >> (8 * k));
    }
}
