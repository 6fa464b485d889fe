#include "RbaSectorRs.h"

#include "ecc/ReedSolomon.h"

namespace {
constexpr int kSymbolBits = 10;
constexpr ReedSolomon<kSymbolBits, 0x409, 1, 8> kCode;
using Parity = decltype(kCode)::Parity;
} // namespace

void Calculate_ECC(const u8* sector, u8* parity)
{
    Parity r{};
    for (u32 i = 0; i < RBA_RS_MESSAGE_BYTES; i += 2) {
        kCode.Step(r, sector[i + 1]);
        kCode.Step(r, sector[i]);
    }
    u32 bits = 0;  // pending bits, the earliest highest
    int pending = 0;
    u32 out = 0;
    for (int j = static_cast<int>(r.size()) - 1; j >= 0; --j) {
        bits = (bits << kSymbolBits) | r[static_cast<std::size_t>(j)];
        for (pending += kSymbolBits; pending >= 16; pending -= 16) {
            const u32 word = (bits >> (pending - 16)) & 0xFFFFu;
            parity[out++] = static_cast<u8>(word);
            parity[out++] = static_cast<u8>(word >> 8);
        }
    }
}
