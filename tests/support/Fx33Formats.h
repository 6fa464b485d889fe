// What the FlashFX 3.3 schemes put on each socket, worked out from the formats' definitions
// independently of the module's code: the reserved-area layout (header blocks, replacements),
// the dBBM header field by field with its CRC-32 bit by bit, the header-page software ECC bit by
// bit, and the header pages of the plain, BCM5892 and Tera targets. Shared by the scheme-level
// tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace fx33_format {

// ---- codes ----

// CRC-32 of IEEE 802.3, one bit at a time: least significant bit first into a register preset
// to all ones, the reflected polynomial 0xEDB88320 folded in when a 1 falls out; complemented.
inline u32 Crc32(const u8* bytes, std::size_t length)
{
    u32 r = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < length; ++k) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool out = ((r ^ (bytes[k] >> bit)) & 1u) != 0;
            r >>= 1;
            if (out) {
                r ^= 0xEDB88320u;
            }
        }
    }
    return ~r;
}

// The header-page code from its table: per byte j with bits d(j,k) and parity p(j), bits 0-2 the
// XOR of d1^d3^d5^d7, d2^d3^d6^d7, d4^d5^d6^d7; bits 3+k p(j) where index bit k is 1; bits 12-14
// d0^d2^d4^d6, d0^d1^d4^d5, d0^d1^d2^d3; bits 15+k p(j) where index bit k is 0.
inline u32 SwEcc(const u8* data, u32 count)
{
    u32 code = 0;
    for (u32 j = 0; j < count; ++j) {
        auto d = [&](int k) { return (data[j] >> k) & 1u; };
        const u32 p = d(0) ^ d(1) ^ d(2) ^ d(3) ^ d(4) ^ d(5) ^ d(6) ^ d(7);
        code ^= (d(1) ^ d(3) ^ d(5) ^ d(7)) << 0;
        code ^= (d(2) ^ d(3) ^ d(6) ^ d(7)) << 1;
        code ^= (d(4) ^ d(5) ^ d(6) ^ d(7)) << 2;
        code ^= (d(0) ^ d(2) ^ d(4) ^ d(6)) << 12;
        code ^= (d(0) ^ d(1) ^ d(4) ^ d(5)) << 13;
        code ^= (d(0) ^ d(1) ^ d(2) ^ d(3)) << 14;
        for (u32 k = 0; k < 9; ++k) {
            code ^= p << ((j >> k) & 1u ? 3 + k : 15 + k);
        }
    }
    return code;
}

// Stored form: the complement, low byte first.
inline void SwEccStore(u8* at, const u8* sector)
{
    const u32 c = ~SwEcc(sector, 512);
    at[0] = static_cast<u8>(c);
    at[1] = static_cast<u8>(c >> 8);
    at[2] = static_cast<u8>(c >> 16);
}

// The two bytes of every 16-bit word exchanged (a 16-bit device), or the bytes as they are.
inline std::vector<u8> Exchanged(std::vector<u8> bytes, bool wide)
{
    if (wide) {
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
            std::swap(bytes[k], bytes[k + 1]);
        }
    }
    return bytes;
}

// ---- the reserved area ----

enum class Failure { None, FirstSearch, SecondSearch, NoRoom };

// One socket's reserved area: the two highest good blocks, a replacement for every bad block.
struct Layout {
    u32 header = 0;  // takes the header
    u32 named = 0;   // named at header bytes 36-38
    std::map<u32, u32> replacement;
    Failure failure = Failure::None;
};

// With D blocks and at most X bad ones: the highest good block must lie above D - X unless it is
// D - 1, the next good one below it at or above D - X unless it lies right below; bad blocks above
// D - X stand for themselves, the others, in ascending order, take the free blocks (neither bad
// nor a header block) from the top down, which must stay inside the top X + 2 blocks.
inline Layout LayOut(u32 devBlocks, u32 badMax, const std::vector<u32>& bad, bool headerOnHighest)
{
    const std::set<u32> badSet(bad.begin(), bad.end());
    const s64 d = devBlocks;
    const s64 floor = d - badMax;
    Layout l;
    s64 highest = d - 1;
    while (highest >= 0 && badSet.count(static_cast<u32>(highest))) {
        --highest;
    }
    if (highest != d - 1 && highest <= floor) {
        l.failure = Failure::FirstSearch;
        return l;
    }
    s64 second = highest - 1;
    while (second >= 0 && badSet.count(static_cast<u32>(second))) {
        --second;
    }
    if (second != highest - 1 && second < floor) {
        l.failure = Failure::SecondSearch;
        return l;
    }
    l.header = static_cast<u32>(headerOnHighest ? highest : second);
    l.named = static_cast<u32>(headerOnHighest ? second : highest);
    s64 free = d - 1;
    for (u32 b : badSet) {
        if (b > floor) {
            l.replacement[b] = b;
            continue;
        }
        while (free == highest || free == second || badSet.count(static_cast<u32>(free))) {
            --free;
        }
        if (free < d - (badMax + 2)) {
            l.failure = Failure::NoRoom;
            return l;
        }
        l.replacement[b] = static_cast<u32>(free--);
    }
    return l;
}

// Where logical block `logical` lies on the socket: the header block for L, the replacement of a
// bad block, else the block itself.
inline u32 PhysicalOf(const Layout& l, u32 logical, u32 headerLogical)
{
    if (logical == headerLogical) {
        return l.header;
    }
    const auto it = l.replacement.find(logical);
    return it != l.replacement.end() ? it->second : logical;
}

// ---- the dBBM header ----

struct HeaderSpec {
    u32 devBlocks;
    u32 badMax;
    u32 pagesPerBlock;
    u32 mainBytes;
    u32 serial = 0;
};

inline void Put(std::vector<u8>& b, std::size_t at, u32 value, int width)
{
    for (int k = 0; k < width; ++k) {
        b[at + static_cast<std::size_t>(k)] = static_cast<u8>(value >> (8 * k));
    }
}

// The header in natural byte order: the fields of its table, the reserved entries (entry e for
// block D - 1 - e: the bad block a replacement stands for, the header blocks flagged 0x10000000),
// the CRC over all bytes with bytes 44-47 zero.
inline std::vector<u8> Header(const HeaderSpec& s, const Layout& l)
{
    const u32 r = s.badMax + 2;
    std::vector<u8> h(48 + 4 * r, 0xFF);
    std::memcpy(h.data(), "dBBM5.00", 8);
    Put(h, 8, s.serial, 4);
    Put(h, 12, 12, 4);
    Put(h, 16, s.pagesPerBlock, 2);
    u32 shift = 1;
    while ((1u << shift) < s.mainBytes) {
        ++shift;
    }
    Put(h, 18, shift, 1);
    Put(h, 19, 0, 1);
    Put(h, 20, r, 2);
    Put(h, 22, 0, 2);
    Put(h, 24, s.devBlocks - r, 4);
    Put(h, 28, r, 4);
    Put(h, 32, 1, 4);
    Put(h, 36, l.named, 3);
    Put(h, 39, 0, 1);
    Put(h, 40, 0, 4);
    auto entry = [&](u32 block, u32 value) { Put(h, 48 + 4 * (s.devBlocks - 1 - block), value, 4); };
    for (const auto& [bad, replacement] : l.replacement) {
        entry(replacement, bad);
    }
    entry(l.header, l.header | 0x10000000u);
    entry(l.named, l.named | 0x10000000u);
    Put(h, 44, 0, 4);
    Put(h, 44, Crc32(h.data(), h.size()), 4);
    return h;
}

// Bytes [from, from + count) of `bytes`, 0xFF past its end.
inline std::vector<u8> Slice(const std::vector<u8>& bytes, std::size_t from, std::size_t count)
{
    std::vector<u8> out(count, 0xFF);
    for (std::size_t k = 0; k < count && from + k < bytes.size(); ++k) {
        out[k] = bytes[from + k];
    }
    return out;
}

// ---- header pages ----

struct PageSpec {
    u32 mainBytes;
    bool wide;  // 16-bit device: the header buffer holds every word byte-exchanged
};

// Plain FlashFX 3.3: the image page with its main area replaced by the stored header at page x
// main bytes; the spare stays the image's.
inline std::vector<u8> Fx33HeaderPage(const PageSpec& p, std::vector<u8> imagePage, const std::vector<u8>& header,
                                      u32 page)
{
    const std::vector<u8> stored = Exchanged(header, p.wide);
    const std::vector<u8> main = Slice(stored, std::size_t{page} * p.mainBytes, p.mainBytes);
    std::copy(main.begin(), main.end(), imagePage.begin());
    return imagePage;
}

// BCM5892, as its target reads the page (every word's bytes exchanged on a 16-bit device): the
// header in natural order, tag 0x0F and the signature, each sector's stored code at F + 3s, and
// the code of a 0xFF block that starts with the spare's first K bytes, low byte and bits 12-19,
// behind the sector codes.
inline std::vector<u8> Bcm5892HeaderPage(const PageSpec& p, const std::vector<u8>& imagePage,
                                         const std::vector<u8>& header, u32 page, u32 eccFrom)
{
    std::vector<u8> target = Exchanged(Fx33HeaderPage(p, imagePage, header, page), p.wide);
    u8* spare = target.data() + p.mainBytes;
    const bool large = p.mainBytes == 2048;
    const u32 signatureAt = large ? 2 : 0;
    spare[large ? 1 : 4] = 0x0F;
    const u8 signature[] = {0x42, 0x64, 0xD9, 0x12};
    std::copy(std::begin(signature), std::end(signature), spare + signatureAt);
    const u32 sectors = p.mainBytes / 512;
    for (u32 s = 0; s < sectors; ++s) {
        SwEccStore(spare + eccFrom + 3 * s, target.data() + 512 * s);
    }
    std::vector<u8> block(512, 0xFF);
    std::copy(spare, spare + (large ? 32 : 8), block.begin());
    const u32 w = ~SwEcc(block.data(), 512) & 0xFFFFFFu;
    spare[eccFrom + 3 * sectors] = static_cast<u8>(w);
    spare[eccFrom + 3 * sectors + 1] = static_cast<u8>(w >> 12);
    return Exchanged(target, p.wide);
}

// Tera: the plain header page with 0xFF, tag 0x0F, the signature and 0xC2 0xC2 in its spare and
// each sector's stored code at F + 3s over the main area as it stands; then every word's bytes
// exchanged on a 16-bit device, the main area with them.
inline std::vector<u8> TeraHeaderPage(const PageSpec& p, const std::vector<u8>& imagePage,
                                      const std::vector<u8>& header, u32 page, u32 eccFrom)
{
    std::vector<u8> b = Fx33HeaderPage(p, imagePage, header, page);
    u8* spare = b.data() + p.mainBytes;
    const bool large = p.mainBytes == 2048;
    const u8 signature[] = {0x42, 0x64, 0xD9, 0x12};
    spare[large ? 0 : 5] = 0xFF;
    spare[large ? 1 : 4] = 0x0F;
    std::copy(std::begin(signature), std::end(signature), spare + (large ? 2 : 0));
    spare[large ? 44 : 11] = 0xC2;
    spare[large ? 45 : 12] = 0xC2;
    for (u32 s = 0; s < p.mainBytes / 512; ++s) {
        SwEccStore(spare + eccFrom + 3 * s, b.data() + 512 * s);
    }
    return Exchanged(b, p.wide);
}

} // namespace fx33_format
