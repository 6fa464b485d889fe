#include "XsrEcc.h"

#include "HammingEcc.h"

#include <cstring>

namespace {
constexpr u8 kNarrowWidth = 8;
// Bits 7-2 of the spare code's second byte.
constexpr u8 kSpareOnes = 0xFC;

u8 Complemented(u8 value) { return static_cast<u8>(~value); }
} // namespace

void ECC_GenM(u8* ecc, const u8* sector, u8 width)
{
    // The plain code with byte q taken from q XOR 3; complemented it is the 8-bit layout.
    make_ecc_512(sector);
    u8 code[ECC_CODE_BYTES];
    for (u32 k = 0; k < ECC_CODE_BYTES; ++k) {
        code[k] = Complemented(ecc_gen[k]);
    }
    if (width == kNarrowWidth) {
        std::memcpy(ecc, code, XSR_ECC_MAIN_BYTES);
        return;
    }
    auto pair = [&](u32 addressBit) { return HammingPair(code, addressBit); };
    ecc[0] = HammingPairsByte(pair(4), pair(3), pair(2), pair(1));
    ecc[1] = HammingPairsByte(pair(8), pair(7), pair(6), pair(5));
    ecc[2] = HammingPairsByte(pair(0), pair(HAMMING_PAIR_CP4), pair(HAMMING_PAIR_CP2), pair(HAMMING_PAIR_CP1));
}

void ECC_GenS(u8* ecc, const u8* data, u8 width)
{
    // The spare bytes as a sector of zeros: those add nothing to the parities of address bits 0-1
    // and of the bit numbers.
    u8 sector[ECC_SECTOR_BYTES] = {};
    std::memcpy(sector, data, XSR_ECC_SPARE_DATA_BYTES);
    u8 code[ECC_CODE_BYTES];
    EccGen_S(sector, code);
    auto pair = [&](u32 addressBit) { return HammingPair(code, addressBit); };
    if (width == kNarrowWidth) {
        ecc[0] = HammingPairsByte(pair(HAMMING_PAIR_CP2), pair(HAMMING_PAIR_CP1), pair(1), pair(0));
        ecc[1] = static_cast<u8>(kSpareOnes | pair(HAMMING_PAIR_CP4));
        return;
    }
    ecc[0] = HammingPairsByte(pair(HAMMING_PAIR_CP4), pair(HAMMING_PAIR_CP2), pair(HAMMING_PAIR_CP1), pair(1));
    ecc[1] = static_cast<u8>(kSpareOnes | pair(0));
}
