// The BCH-protected flash bad-block table pages, worked out from their definitions independently
// of the module's code: the codes by bit-serial division by their generators, the pages byte by
// byte.
// - The multi-scheme partitions' table: a logical page of 2048 main bytes (the bitmap) and 64
//   spare bytes (BCH-4 parity of main sector s at spare bytes 8s to 8s + 7, the signature at 56,
//   the version at 60), written as four units of 512 main + 8 parity bytes followed by spare bytes
//   32-63; the bytes of each pair exchanged on a 16-bit device.
// - The i.MX51 2K-page table: a linear 2112-byte page, the bitmap in bytes 0-511, the signature,
//   version 1 and FF FF FF at 512-519, the controller's 8-byte BCH parity of bytes 0-519 at
//   520-527, all else 0xFF.
#pragma once

#include "support/NfcBbtFormats.h"

#include <array>
#include <set>
#include <string>

namespace bch_table_format {

using Bytes = std::vector<u8>;
namespace nfc = nfc_bbt_format;

constexpr u32 kMainBytes = 2048;
constexpr u32 kPageBytes = 2112;

// The remainder of message(x) x^d over GF(2) by generator `g` (bit i = coefficient of x^i, degree
// d < 64), the message fed highest power first.
template <typename Bits>
u64 Remainder(u64 g, u32 d, u32 bits, Bits&& bit)
{
    const u64 mask = (u64{1} << d) - 1;
    u64 r = 0;
    for (u32 i = 0; i < bits; ++i) {
        const u64 feedback = static_cast<u64>(bit(i)) ^ (r >> (d - 1) & 1u);
        r = (r << 1) & mask;
        if (feedback != 0) {
            r ^= g & mask;
        }
    }
    return r;
}

// BCH-4 over GF(2^13) of one 512-byte sector: byte 0 bit 7 first, 52 parity bits from x^51 down
// into bytes 0-6 (the low four bits of byte 6 zero), byte 7 zero.
inline std::array<u8, 8> MbbsBch4(const u8* sector)
{
    constexpr u64 kG = 0x1381A10BDA2D8FULL;
    const u64 r = Remainder(kG, 52, 4096, [&](u32 i) { return (sector[i / 8] >> (7 - i % 8)) & 1u; });
    std::array<u8, 8> out{};
    const u64 v = r << 4;
    for (u32 k = 0; k < 7; ++k) {
        out[k] = static_cast<u8>(v >> (48 - 8 * k));
    }
    return out;
}

// The i.MX51 8-byte code of a 520-byte chunk: the chunk with its pairs exchanged and complemented,
// the complemented remainder by the generator text (character k = coefficient of x^k), twelve 1
// bits after it, cut into bytes and exchanged in pairs.
inline std::array<u8, 8> Imx51Bch8(const u8* chunk)
{
    const std::string text = "11010101011000011101010111000010000011000100101000101";
    u64 g = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        g |= static_cast<u64>(text[k] == '1') << k;
    }
    const u32 d = static_cast<u32>(text.size() - 1);
    const u64 r = Remainder(g, d, 520 * 8, [&](u32 i) {
        const u8 byte = static_cast<u8>(~chunk[(i / 8) ^ 1u]);
        return (byte >> (7 - i % 8)) & 1u;
    });
    const u64 bits = (~r & ((u64{1} << d) - 1)) << 12 | 0xFFFu;
    std::array<u8, 8> out{};
    for (u32 k = 0; k < 8; ++k) {
        out[k ^ 1u] = static_cast<u8>(bits >> (56 - 8 * k));
    }
    return out;
}

// A bitmap of 2048 bytes (or `bytes`) with the entries of `bad` cleared.
inline Bytes Bitmap(const std::set<u32>& bad, std::size_t bytes = kMainBytes)
{
    Bytes bitmap(bytes, 0xFF);
    nfc::BitmapInto(bitmap, bad, nfc::Linear);
    return bitmap;
}

// The multi-scheme partitions' table page as the engine gets it, from its logical main bytes.
inline Bytes MbbsTablePage(const Bytes& bitmap, bool mirror, u8 version, u32 wordSize)
{
    Bytes logical(kPageBytes, 0xFF);
    std::copy(bitmap.begin(), bitmap.end(), logical.begin());
    for (u32 s = 0; s < 4; ++s) {
        const auto parity = MbbsBch4(logical.data() + 512 * s);
        std::copy(parity.begin(), parity.end(), logical.begin() + kMainBytes + 8 * s);
    }
    std::memcpy(logical.data() + kMainBytes + 56, mirror ? nfc::kMirror : nfc::kMain, 4);
    logical[kMainBytes + 60] = version;
    Bytes physical(kPageBytes, 0);
    for (u32 s = 0; s < 4; ++s) {
        std::copy(logical.begin() + 512 * s, logical.begin() + 512 * (s + 1), physical.begin() + 520 * s);
        std::copy(logical.begin() + kMainBytes + 8 * s, logical.begin() + kMainBytes + 8 * (s + 1),
                  physical.begin() + 520 * s + 512);
    }
    std::copy(logical.begin() + kMainBytes + 32, logical.end(), physical.begin() + 2080);
    return wordSize == 2 ? nfc::SwapPairs(physical) : physical;
}

// The i.MX51 2K-page table page of a DUT with bad blocks `bad`.
inline Bytes Imx51TablePage(const std::set<u32>& bad, bool mirror)
{
    Bytes page(kPageBytes, 0xFF);
    nfc::BitmapInto(page, bad, nfc::Linear);
    std::memcpy(page.data() + 512, mirror ? nfc::kMirror : nfc::kMain, 4);
    page[516] = 0x01;
    const auto parity = Imx51Bch8(page.data());
    std::copy(parity.begin(), parity.end(), page.begin() + 520);
    return page;
}

} // namespace bch_table_format
