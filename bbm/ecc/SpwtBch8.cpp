/*
 * Feeds a sector and its free bytes through a BCH shift register in the target's word order, then
 * stores the remainder lowest power first.
 */
#include "SpwtBch8.h"

#include "ecc/BinaryBch.h"

namespace {
constexpr const auto& kCode = kBinaryBch<13, 8, BCH_GF8192_POLY, BchBitOrder::LsbFirst>;
static_assert(kCode.PARITY_BITS == 8 * SPWT_BCH_PARITY_BYTES);

constexpr u8 ReverseBits(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<u8>((r << 1) | ((b >> i) & 1u));
    }
    return r;
}
} // namespace

void Ecc_13B_BCH(const u8* sector, const u8* freeBytes, u8* parity)
{
    BchRegister<decltype(kCode)> r{};
    // Byte order changes the remainder: i = 0 feeds byte 1, then byte 0; the even sector size
    // keeps i + 1 in range.
    for (int i = 0; i < SPWT_BCH_SECTOR_BYTES; i += 2) {
        kCode.Step(r, sector[i + 1]);
        kCode.Step(r, sector[i]);
    }
    for (int i = SPWT_BCH_FREE_BYTES - 1; i >= 0; --i) {
        kCode.Step(r, freeBytes[i]);
    }
    // The register's last byte holds x^0 to x^7 with x^7 in bit 0.
    for (int j = 0; j < SPWT_BCH_PARITY_BYTES; ++j) {
        parity[j] = ReverseBits(kCode.RegisterByte(r, SPWT_BCH_PARITY_BYTES - 1 - j));
    }
}
