#include "PantechSectorRs.h"

#include "ecc/ReedSolomon.h"

namespace {
constexpr int kSymbolBits = 10;
constexpr ReedSolomon<kSymbolBits, 0x409, 0, 6> kCode;
using Parity = decltype(kCode)::Parity;

// The byte's bits reversed into symbol bits 9 to 2.
constexpr u16 ByteSymbol(u8 byte)
{
    u16 symbol = 0;
    for (int b = 0; b < 8; ++b) {
        symbol = static_cast<u16>(symbol | (((byte >> b) & 1u) << (kSymbolBits - 1 - b)));
    }
    return symbol;
}
} // namespace

void shm_gen_ecc520(const u8* stored, u8* parity)
{
    Parity r{};
    for (u32 i = 0; i < PANTECH_RS_DATA_BYTES; ++i) {
        kCode.Step(r, ByteSymbol(stored[i]));
    }
    u64 bits = 0;  // 64 bits: the four leading zero bits and 60 parity bits
    for (int j = static_cast<int>(r.size()) - 1; j >= 0; --j) {
        for (int b = 0; b < kSymbolBits; ++b) {
            bits = (bits << 1) | ((r[static_cast<std::size_t>(j)] >> b) & 1u);
        }
    }
    for (u32 i = 0; i < PANTECH_RS_PARITY_BYTES; ++i) {
        parity[i] = static_cast<u8>(bits >> (56 - 8 * i));
    }
}
