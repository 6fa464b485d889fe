#include "MotorolaEcc.h"

namespace {
constexpr u8 kWideWordBytes = 2;
constexpr u32 kLowBits = 256;
constexpr u32 kNibble = 15;
} // namespace

void ECC_Hamming_3BYTE(const u8* sector, u8* code, u8 width)
{
    const u32 byteXor = width == kWideWordBytes ? 1 : 0;
    u8 out[MOTOROLA_ECC_BYTES] = {};
    for (u32 q = 0; q < MOTOROLA_ECC_SECTOR_BYTES; ++q) {
        const u8 value = sector[q ^ byteXor];
        for (u32 b = 0; b < 8; ++b) {
            if (((value >> b) & 1u) == 0) {
                continue;
            }
            const u32 n = 8 * q + b;
            const u32 high = n / kLowBits;
            out[0] ^= static_cast<u8>(0xFF - n % kLowBits);
            out[1] ^= static_cast<u8>(n % kLowBits);
            out[2] ^= static_cast<u8>(16 * high + (kNibble - high));
        }
    }
    for (u32 k = 0; k < MOTOROLA_ECC_BYTES; ++k) {
        code[k] = out[k];
    }
}
