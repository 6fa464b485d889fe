#include "ImxNfcHamming.h"

namespace {
constexpr int kBitIndexBits = 3;

// The code over `bytes` bytes whose index bits 1 to lineBits give the first 2 * lineBits code
// bits, followed by the pairs of the bit index bits and then the pair of index bit 0. Each flag
// starts at 1, so the result comes out complemented.
u32 NfcHammingCode(const u8* data, u32 bytes, int lineBits)
{
    const int bitPairsAt = 2 * lineBits;
    const int indexBit0At = bitPairsAt + 2 * kBitIndexBits;
    u32 flags = (1u << (indexBit0At + 2)) - 1;
    for (u32 j = 0; j < bytes; ++j) {
        u8 f[9];
        parity_code(data[j], f);
        for (int b = 0; b < 8; ++b) {
            for (int k = 0; k < kBitIndexBits; ++k) {
                flags ^= static_cast<u32>(f[b]) << (bitPairsAt + 2 * k + ((b >> k) & 1));
            }
        }
        if (f[8]) {
            for (int m = 0; m < lineBits; ++m) {
                flags ^= 1u << (2 * m + ((j >> (m + 1)) & 1u));
            }
            flags ^= 1u << (indexBit0At + (j & 1u));
        }
    }
    return flags;
}
} // namespace

void parity_code(u8 byte, u8* flags)
{
    u8 all = 0;
    for (int b = 0; b < 8; ++b) {
        flags[b] = static_cast<u8>((byte >> b) & 1u);
        all ^= flags[b];
    }
    flags[8] = all;
}

u32 make_ecc_512byte(const u8* data)
{
    constexpr int kLineBits = 8;  // byte index bits 1 to 8
    return NfcHammingCode(data, NFC_HAMMING_DATA_BYTES, kLineBits);
}

u32 make_ecc_3byte(const u8* data)
{
    constexpr int kLineBits = 1;  // byte index bit 1
    return NfcHammingCode(data, NFC_HAMMING_SPARE_BYTES, kLineBits);
}
