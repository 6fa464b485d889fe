#include "MbbsBch4.h"

#include "ecc/BinaryBch.h"

namespace {
constexpr u32 kFieldPoly = 0x2E91;  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
constexpr const auto& kCode = kBinaryBch<13, 4, kFieldPoly, BchBitOrder::MsbFirst>;
static_assert(kCode.REGISTER_BYTES == MBBS_BCH4_OUT_BYTES);
} // namespace

bool BCH_4bits_m13(const u8* data, u8* out, u32 dataBytes, u32 outBytes)
{
    if (outBytes < MBBS_BCH4_OUT_BYTES) {
        return false;
    }
    for (u32 i = 0; i < outBytes; ++i) {
        out[i] = 0;
    }
    kCode.Encode(data, dataBytes, out, MBBS_BCH4_OUT_BYTES);
    return true;
}
