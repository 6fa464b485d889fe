#include "AdiHamming.h"

#include "ecc/HammingEcc.h"

namespace {
// Index of the line-parity pairs (byte-index bits 0 to 8) and column-parity pairs (bit-number
// bits 0 to 2) as EccGen_S leaves them: each pair is two bits, the 1 side high.
struct ParityPairs {
    u32 line[9];
    u32 column[3];
};

ParityPairs PairsOf(const u8 code[ECC_CODE_BYTES])
{
    ParityPairs p{};
    for (u32 k = 0; k < 4; ++k) {
        p.line[k] = (code[0] >> (2 * k)) & 3u;
        p.line[k + 4] = (code[1] >> (2 * k)) & 3u;
    }
    p.line[8] = code[2] & 3u;
    for (u32 j = 0; j < 3; ++j) {
        p.column[j] = (code[2] >> (2 * j + 2)) & 3u;
    }
    return p;
}

// Four pairs into one byte, the first in bits 7 and 6.
u8 Byte(u32 a, u32 b, u32 c, u32 d) { return static_cast<u8>(a << 6 | b << 4 | c << 2 | d); }

// The driver's spare-code tables: H for the even and the odd input bytes, bit k of the byte;
// L per input byte.
constexpr u8 kSpareHighEven[8] = {0x07, 0x13, 0x23, 0x31, 0x25, 0x29, 0x0E, 0x16};
constexpr u8 kSpareHighOdd[8] = {0x26, 0x1A, 0x19, 0x38, 0x32, 0x1C, 0x0D, 0x2C};
constexpr u8 kSpareLow[ADI_SPARE_ECC_INPUT_BYTES] = {0x23, 0x23, 0x13, 0x13};
} // namespace

void MakeECC(const u8* sector, u8 ecc[ADI_ECC_BYTES])
{
    u8 code[ECC_CODE_BYTES];
    EccGen_S(sector, code);  // the complemented parities
    const ParityPairs p = PairsOf(code);
    ecc[0] = Byte(p.line[6], p.line[5], p.line[4], p.line[3]);
    ecc[1] = Byte(p.column[1], p.column[0], p.line[8], p.line[7]);
    ecc[2] = Byte(p.line[2], p.line[1], p.line[0], p.column[2]);
}

u16 ECC_SpareGen(const u8 s[ADI_SPARE_ECC_INPUT_BYTES])
{
    u32 code = 0;
    for (u32 i = 0; i < ADI_SPARE_ECC_INPUT_BYTES; ++i) {
        const u8* high = i % 2 == 0 ? kSpareHighEven : kSpareHighOdd;
        for (u32 k = 0; k < 8; ++k) {
            if ((s[i] >> k) & 1u) {
                code ^= u32{high[k]} << 8 | kSpareLow[i];
            }
        }
    }
    return static_cast<u16>(0xFFFFu ^ code);
}
