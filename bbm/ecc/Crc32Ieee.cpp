#include "Crc32Ieee.h"

#include <array>

namespace {
constexpr u32 kReflectedPolynomial = 0xEDB88320u;
constexpr u32 kPreset = 0xFFFFFFFFu;

constexpr std::array<u32, 256> MakeCrcTable()
{
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1u) ? (r >> 1) ^ kReflectedPolynomial : r >> 1;
        }
        table[i] = r;
    }
    return table;
}
constexpr std::array<u32, 256> kCrcTable = MakeCrcTable();
} // namespace

u32 Crc32Ieee(const u8* data, u32 bytes)
{
    u32 crc = kPreset;
    for (u32 k = 0; k < bytes; ++k) {
        crc = kCrcTable[(crc ^ data[k]) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}
