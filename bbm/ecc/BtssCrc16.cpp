#include "BtssCrc16.h"

#include <array>

namespace {

// Row v: the register change that byte value v makes when it meets a register whose high byte
// is zero, eight bit steps at once.
constexpr std::array<u16, 256> MakeTable()
{
    std::array<u16, 256> table{};
    for (u32 v = 0; v < 256; ++v) {
        u32 reg = v << 8;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x8000u) ? (reg << 1) ^ BTSS_CRC16_POLY : reg << 1;
        }
        table[v] = static_cast<u16>(reg);
    }
    return table;
}

constexpr std::array<u16, 256> kTable = MakeTable();

} // namespace

u16 BtssCrc16(const u8* data, u32 length)
{
    u32 reg = BTSS_CRC16_INIT;
    for (u32 i = 0; i < length; ++i) {
        reg = (reg << 8) ^ kTable[((reg >> 8) ^ data[i]) & 0xFFu];
    }
    return static_cast<u16>(reg);
}
