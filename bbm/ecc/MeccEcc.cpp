#include "MeccEcc.h"

namespace {
constexpr int kRowBits = 9;     // byte index bits 0 to 8
constexpr int kColumnPairs = 3; // E0..E2 and O0..O2
constexpr u8 kEvenColumns[kColumnPairs] = {0x55, 0x33, 0x0F};
constexpr u8 kOddColumns[kColumnPairs] = {0xAA, 0xCC, 0xF0};

u32 Parity(u32 x)
{
    u32 p = 0;
    for (; x != 0; x >>= 1) {
        p ^= x & 1u;
    }
    return p;
}
} // namespace

void MeccSectorCode(const u8* data, u8* code)
{
    u32 even = 0;
    u32 odd = 0;
    u32 all = 0;
    for (u32 j = 0; j < MECC_SECTOR_BYTES; ++j) {
        all ^= data[j];
        if (Parity(data[j]) == 0) {
            continue;
        }
        for (int r = 0; r < kRowBits; ++r) {
            const u32 bit = 1u << (r + kColumnPairs);
            if ((j >> r) & 1u) {
                odd ^= bit;
            } else {
                even ^= bit;
            }
        }
    }
    for (int k = 0; k < kColumnPairs; ++k) {
        even |= Parity(all & kEvenColumns[k]) << k;
        odd |= Parity(all & kOddColumns[k]) << k;
    }
    code[0] = static_cast<u8>(~(odd >> 8));
    code[1] = static_cast<u8>(~odd);
    code[2] = static_cast<u8>(~(even >> 8));
    code[3] = static_cast<u8>(~even);
}
