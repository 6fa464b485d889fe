// The header copy pages of the ICERA schemes and their codes, worked out from the formats'
// definitions independently of the module's code. Pages are in device byte order (as the target
// reads them, values little-endian) and 2048 + 64 bytes long.
// Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace icera_format {

constexpr u32 kMain = 2048;
constexpr u32 kPage = 2112;

inline void PutLE(std::vector<u8>& b, std::size_t at, u64 value, int width)
{
    for (int k = 0; k < width; ++k) {
        b[at + k] = static_cast<u8>(value >> (8 * k));
    }
}

// The block that a skip translation from `start` gives `logical`: the (logical - start)-th good
// block (from 0) at or above `start`.
inline u32 SkipFrom(u32 logical, u32 start, const std::set<u32>& bad)
{
    u32 block = start;
    for (u32 good = 0;; ++block) {
        if (!bad.count(block) && good++ == logical - start) {
            return block;
        }
    }
}

// Sum of d1 * 65536 + d0 * 256 + d2 per group of four, folded by OR into 16 bits, complemented.
inline u32 Checksum(const u8* data, std::size_t length)
{
    u32 sum = 0;
    for (std::size_t at = 0; at + 4 <= length; at += 4) {
        sum += (u32{data[at + 1]} << 16) + (u32{data[at]} << 8) + data[at + 2];
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) | (sum >> 16);
    }
    return ~sum;
}

// The 16-bit chunk code: X the XOR of all bytes, L the XOR of the indices of bytes with odd
// parity; bits 0-3 from X, bits 4-13 = L.
inline u16 ChunkCode(const u8* chunk, std::size_t length)
{
    u32 x = 0;
    u32 l = 0;
    for (std::size_t i = 0; i < length; ++i) {
        x ^= chunk[i];
        u32 ones = 0;
        for (u32 b = 0; b < 8; ++b) {
            ones += (chunk[i] >> b) & 1u;
        }
        l ^= (ones & 1u) ? static_cast<u32>(i) : 0u;
    }
    auto X = [x](u32 n) { return (x >> n) & 1u; };
    return static_cast<u16>((X(0) ^ X(1) ^ X(5) ^ X(6) ^ X(7)) | (X(1) ^ X(3) ^ X(4) ^ X(7)) << 1 |
                            (X(0) ^ X(1) ^ X(2) ^ X(4) ^ X(6)) << 2 | (X(0) ^ X(2) ^ X(3) ^ X(5)) << 3 |
                            (l & 0x3FF) << 4);
}

// Chunk j's code at spare byte 16j + 8, coded in order with its own code bytes at zero.
inline void PageCode16(std::vector<u8>& page)
{
    for (u32 j = 0; j < 4; ++j) {
        const std::size_t at = kMain + 16 * j + 8;
        PutLE(page, at, 0, 2);
        PutLE(page, at, ChunkCode(&page[528 * j], 528), 2);
    }
}

// The 52-bit parity by long division: the remainder of m(x) * x^52 mod g(x), the first bit fed
// (byte 0, bit 0) the highest power of m; parity bit i = coefficient of x^(51 - i).
inline u64 Parity52(const u8* data, std::size_t length)
{
    constexpr u64 g = 0x1000061B19E2E9ull;
    constexpr u64 mask = (u64{1} << 52) - 1;
    u64 r = 0;
    for (std::size_t at = 0; at < length; ++at) {
        for (u32 b = 0; b < 8; ++b) {
            const u64 top = ((r >> 51) ^ (data[at] >> b)) & 1u;
            r = (r << 1) & mask;
            r ^= top ? (g & mask) : 0;
        }
    }
    u64 reversed = 0;
    for (u32 i = 0; i < 52; ++i) {
        reversed |= ((r >> (51 - i)) & 1u) << i;
    }
    return reversed;
}

// Chunks 0-2 of 528 bytes and chunk 3 of bytes 1584-2103, each parity stored at once at spare
// byte 16j + 8 (bits 0-31) and 16j + 12 (bits 32-51).
inline void PageCode52(std::vector<u8>& page)
{
    for (u32 j = 0; j < 4; ++j) {
        const u64 parity = Parity52(&page[528 * j], j < 3 ? 528 : 520);
        PutLE(page, kMain + 16 * j + 8, parity & 0xFFFFFFFFu, 4);
        PutLE(page, kMain + 16 * j + 12, parity >> 32, 4);
    }
}

// The header page of copy `copy`: the image's page with the device size, the copy number, the
// four boot copy locations and, for the 4-bit scheme, the last boot block, then the checksum of
// bytes 4-59.
inline std::vector<u8> HeaderFields(std::vector<u8> page, u32 devBlocks, u32 copy, const std::array<u32, 4>& locations,
                                    const u32* lastBoot)
{
    PutLE(page, 16, devBlocks, 4);
    page[20] = static_cast<u8>(copy);
    page[21] = page[22] = page[23] = 0;
    for (u32 k = 0; k < 4; ++k) {
        PutLE(page, 24 + 4 * k, locations[k], 4);
    }
    if (lastBoot != nullptr) {
        PutLE(page, 56, *lastBoot, 4);
    }
    PutLE(page, 0, Checksum(&page[4], 56), 4);
    return page;
}

// The bitmap page: block b marked by bit b mod 8 of main byte b / 8; spare 0xFF.
inline std::vector<u8> Bitmap(const std::set<u32>& bad)
{
    std::vector<u8> page(kPage, 0x00);
    std::fill(page.begin() + kMain, page.end(), 0xFF);
    for (u32 b : bad) {
        page[b / 8] = static_cast<u8>(page[b / 8] | (1u << (b % 8)));
    }
    return page;
}

} // namespace icera_format
