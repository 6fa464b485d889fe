#include "AdiHamming.h"

#include "ecc/HammingEcc.h"

namespace {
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
    auto pair = [&](u32 addressBit) { return HammingPair(code, addressBit); };
    ecc[0] = HammingPairsByte(pair(6), pair(5), pair(4), pair(3));
    ecc[1] = HammingPairsByte(pair(HAMMING_PAIR_CP2), pair(HAMMING_PAIR_CP1), pair(8), pair(7));
    ecc[2] = HammingPairsByte(pair(2), pair(1), pair(0), pair(HAMMING_PAIR_CP4));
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
