#include "ECC_Monahans_6BYTE.h"

namespace {
constexpr u32 kSectorWords = MONAHANS_ECC_SECTOR_BYTES / 2;

// Data bits whose position has bit j clear (index 0) and set (index 1), j = 0, 1, 2.
constexpr u8 kColumnMask[3][2] = {{0x55, 0xAA}, {0x33, 0xCC}, {0x0F, 0xF0}};

u32 Parity8(u32 v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// Bits 2m + `odd` of a 16-bit word, packed into bit m.
u32 StreamSymbol(u32 word, u32 odd)
{
    u32 symbol = 0;
    for (u32 m = 0; m < 8; ++m) {
        symbol |= ((word >> (2 * m + odd)) & 1u) << m;
    }
    return symbol;
}

// One stream's 22 parities, P0-P2 (column bits 0-2 clear), P3-P10 (line bits 0-7 clear),
// P11-P13 (column bits set), P14-P21 (line bits set), as bit n of the result.
struct StreamCode {
    u32 column = 0;       // XOR of every symbol
    u32 total = 0;        // parity of every bit
    u32 oddIndexXor = 0;  // XOR of the indices of the symbols of odd parity

    void Add(u32 index, u32 symbol)
    {
        column ^= symbol;
        const u32 p = Parity8(symbol);
        total ^= p;
        oddIndexXor ^= index & (0u - p);
    }

    u32 Parities() const
    {
        u32 bits = 0;
        for (u32 j = 0; j < 3; ++j) {
            bits |= Parity8(column & kColumnMask[j][0]) << j;
            bits |= Parity8(column & kColumnMask[j][1]) << (11 + j);
        }
        for (u32 n = 0; n < 8; ++n) {
            const u32 set = (oddIndexXor >> n) & 1u;
            bits |= (total ^ set) << (3 + n);
            bits |= set << (14 + n);
        }
        return bits;
    }
};
} // namespace

void ECC_Monahans_6BYTE(const u8* sector, u8 ecc[MONAHANS_ECC_BYTES], u8 wordSize)
{
    StreamCode even;
    StreamCode odd;
    for (u32 k = 0; k < kSectorWords; ++k) {
        const u32 first = sector[2 * k];
        const u32 second = sector[2 * k + 1];
        const u32 word = wordSize == 2 ? (first << 8 | second) : (second << 8 | first);
        even.Add(k, StreamSymbol(word, 0));
        odd.Add(k, StreamSymbol(word, 1));
    }
    // Bit 2n of the 48-bit code is the even stream's Pn, bit 2n + 1 the odd stream's.
    const u32 e = even.Parities();
    const u32 o = odd.Parities();
    u64 code = 0;
    for (u32 n = 0; n < 22; ++n) {
        code |= u64{(e >> n) & 1u} << (2 * n);
        code |= u64{(o >> n) & 1u} << (2 * n + 1);
    }
    for (u32 m = 0; m < MONAHANS_ECC_BYTES; ++m) {
        ecc[m] = static_cast<u8>(code >> (8 * m));
    }
}

void MonahansSectorEccStore(u8* page, u32 mainBytes, u32 spareBytes, u32 wordSize)
{
    if (wordSize != 1 && wordSize != 2) {
        return;
    }
    u8* spare = page + mainBytes;
    for (u32 j = 0; j < mainBytes / MONAHANS_ECC_SECTOR_BYTES &&
                    MONAHANS_ECC_SPARE_AT + MONAHANS_ECC_BYTES * (j + 1) <= spareBytes;
         ++j) {
        u8 ecc[MONAHANS_ECC_BYTES];
        ECC_Monahans_6BYTE(page + j * MONAHANS_ECC_SECTOR_BYTES, ecc, static_cast<u8>(wordSize));
        u8* at = spare + MONAHANS_ECC_SPARE_AT + MONAHANS_ECC_BYTES * j;
        for (u32 m = 0; m < MONAHANS_ECC_BYTES; ++m) {
            at[wordSize == 2 ? (m ^ 1u) : m] = ecc[m];
        }
    }
}
