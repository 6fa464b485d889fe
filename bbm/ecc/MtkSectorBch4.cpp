#include "MtkSectorBch4.h"

#include "ecc/BinaryBch.h"

namespace {
constexpr const auto& kCode = kBinaryBch<13, 4, BCH_GF8192_POLY, BchBitOrder::LsbFirst>;
constexpr u8 kLastByteParityBits = 0x0F;  // x^3 to x^0
static_assert(kCode.PARITY_BITS == 8 * MTK_BCH4_PARITY_BYTES - 4);
} // namespace

void make_ecc_512_4bit_v31(const u8* message, u8* parity)
{
    u8 out[MTK_BCH4_PARITY_BYTES];
    kCode.Encode(message, MTK_BCH4_MESSAGE_BYTES, out, MTK_BCH4_PARITY_BYTES);
    for (int i = 0; i + 1 < MTK_BCH4_PARITY_BYTES; ++i) {
        parity[i] = out[i];
    }
    u8& last = parity[MTK_BCH4_PARITY_BYTES - 1];
    last = static_cast<u8>((last & ~kLastByteParityBits) | out[MTK_BCH4_PARITY_BYTES - 1]);
}
