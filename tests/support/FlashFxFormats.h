// The pages and tables of the file-system table schemes, worked out from their formats'
// definitions independently of the module's code: the FlashFX BMP page and its block maps (laid
// out block by block, where the module walks its lists), the Monahans sector code bit by bit,
// the File System style map page and the Windows CE BBFI table with its sector code.
// Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace flashfx_format {

using Bytes = std::vector<u8>;
using BadSet = std::set<u32>;

inline u32 Ones(u32 v)
{
    u32 n = 0;
    for (; v != 0; v >>= 1) {
        n += v & 1u;
    }
    return n;
}

// `value` (below `width` bits) with bit `bit` chosen so that the field holds an odd number of ones.
inline u32 OddParity(u32 value, u32 bit, u32 width)
{
    const u32 field = width == 32 ? value : value & ((1u << width) - 1);
    const u32 rest = field & ~(1u << bit);
    return Ones(rest) % 2 == 0 ? rest | (1u << bit) : rest;
}

inline void Le(Bytes& b, std::size_t at, u32 value, int width)
{
    for (int k = 0; k < width; ++k) {
        b[at + static_cast<std::size_t>(k)] = static_cast<u8>(value >> (8 * k));
    }
}

inline u32 GetLe32(const Bytes& b, std::size_t at)
{
    return u32{b[at]} | u32{b[at + 1]} << 8 | u32{b[at + 2]} << 16 | u32{b[at + 3]} << 24;
}

// A 16-bit device's page buffer holds each pair of device bytes exchanged.
inline Bytes PairsExchanged(Bytes b)
{
    for (std::size_t k = 0; k + 1 < b.size(); k += 2) {
        std::swap(b[k], b[k + 1]);
    }
    return b;
}

// ---- FlashFX BMP page ----

constexpr u32 kFree = 0xFFFFFFFFu;
constexpr u32 kBad = 0x7FFFFFFEu;
constexpr u32 kBmp = 0x7FFFFFFFu;
constexpr u32 kReplaces = 0x80000000u;

inline u32 MapEntries(u32 mainBytes) { return (mainBytes - 32) / 4; }

struct BmpHeader {
    u32 blocksBelow;  // before parity
    u32 blockSize;    // before parity, low 16 bits kept
    u32 reserved;     // before parity
};

// One BMP page in device byte order: the signature, the header of the format table, the map
// from byte 32, 0xFF elsewhere (spare included).
inline Bytes BmpPageDevice(u32 mainBytes, u32 spareBytes, const BmpHeader& h, const std::vector<u32>& map, u32 copy)
{
    Bytes page(mainBytes + spareBytes, 0xFF);
    const u8 signature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(signature, signature + 8, page.begin());
    for (std::size_t at : {8u, 16u}) {
        Le(page, at, OddParity(h.blocksBelow, 31, 32), 4);
    }
    for (std::size_t at : {12u, 20u}) {
        Le(page, at, OddParity(h.blockSize, 15, 16), 2);
    }
    Le(page, 14, copy == 0 ? 0x0000 : 0xFFFF, 2);
    Le(page, 22, mainBytes <= 512 ? 512 : 2048, 2);
    for (std::size_t at : {26u, 28u}) {
        Le(page, at, OddParity(h.reserved, 15, 16), 2);
    }
    for (std::size_t k = 0; k < MapEntries(mainBytes); ++k) {
        Le(page, 32 + 4 * k, map.at(k), 4);
    }
    return page;
}

// The page as the engine's buffer holds it.
inline Bytes BmpPage(u32 mainBytes, u32 spareBytes, bool wide, const BmpHeader& h, const std::vector<u32>& map,
                     u32 copy)
{
    const Bytes device = BmpPageDevice(mainBytes, spareBytes, h, map, copy);
    return wide ? PairsExchanged(device) : device;
}

// A scheme's block map and where it puts things on one device.
struct MapLayout {
    std::vector<u32> map;
    u32 bmpBlock = 0;                // copy 0; copy 1 is the next block
    std::map<u32, u32> replacement;  // user-area bad block -> its reserved block
};

// "Datalight FlashFX Pro 3.0": entry k is block top - k; the reserved area's bad blocks are
// marked; the BMP pair takes the first two free entries side by side (k up to R - 3); each
// user-area bad block, ascending, takes the next free reserved block from the top down.
inline MapLayout V3Map(u32 devBlocks, u32 reserved, u32 entries, const BadSet& bad)
{
    const u32 top = devBlocks - 1;
    const u32 rbaStart = devBlocks - reserved;
    MapLayout out;
    out.map.assign(entries, kFree);
    auto entry = [&](u32 block) -> u32* { return top - block < entries ? &out.map[top - block] : nullptr; };
    for (u32 b : bad) {
        if (b >= rbaStart && entry(b)) {
            *entry(b) = kBad;
        }
    }
    u32 upper = top;
    for (u32 k = 0; k + 3 <= reserved && k + 1 < entries; ++k) {
        if (out.map[k] == kFree && out.map[k + 1] == kFree) {
            out.map[k] = out.map[k + 1] = kBmp;
            upper = top - k;
            break;
        }
    }
    out.bmpBlock = upper - 1;
    u32 next = top;
    for (u32 b : bad) {
        if (b >= rbaStart) {
            continue;
        }
        while (*entry(next) != kFree) {
            --next;
        }
        *entry(next) = kReplaces + b;
        out.replacement[b] = next--;
    }
    return out;
}

// "FlashFX Pro 3.0 with MarvelECC" and the file-system region of "TI X-Loader and FFX3.0": from
// the top block down, a bad block is marked, a good block above a bad one is given up with it,
// and the first two good blocks side by side hold the BMP; below them each listed block up to
// the reserved area's first one (from `firstReplaced`, ascending) takes the next good block,
// the bad ones passed being marked; the reserved area's first block takes one but has no entry.
inline MapLayout TopWalkMap(u32 devBlocks, u32 reserved, u32 entries, const BadSet& bad, u32 firstReplaced,
                            bool relative)
{
    const u32 top = devBlocks - 1;
    const u32 rbaStart = devBlocks - reserved;
    MapLayout out;
    out.map.assign(entries, kFree);
    u32 k = 0;
    u32 c = top;
    while (true) {
        if (bad.count(c)) {
            out.map[k++] = kBad;
            c -= 1;
        } else if (bad.count(c - 1)) {
            out.map[k++] = kBad;
            out.map[k++] = kBad;
            c -= 2;
        } else {
            break;
        }
    }
    out.map[k] = out.map[k + 1] = kBmp;
    k += 2;
    out.bmpBlock = c - 1;
    u32 next = c - 2;
    for (u32 b : bad) {
        if (b > rbaStart) {
            break;
        }
        if (b < firstReplaced) {
            continue;
        }
        while (bad.count(next)) {
            out.map[k++] = kBad;
            --next;
        }
        out.replacement[b] = next--;
        if (b < rbaStart) {
            out.map[k++] = relative ? OddParity(b - firstReplaced, 31, 32) : kReplaces + b;
        }
    }
    return out;
}

// ---- Monahans 6-byte sector code ----

// The code from its definition: word k = device byte 2k + 256 × device byte 2k + 1; stream E bit
// c = word bit 2c, stream O bit c = word bit 2c + 1; Pn is the XOR of the stream bits (k, c) with
// c bit n clear (n < 3), k bit n - 3 clear (n < 11), c bit n - 11 set (n < 14), k bit n - 14 set;
// code bit 2n = E's Pn, 2n + 1 = O's Pn, least significant byte first.
inline std::array<u8, 6> MonahansEcc(const u8* device)
{
    u64 v = 0;
    for (u32 stream = 0; stream < 2; ++stream) {
        for (u32 n = 0; n < 22; ++n) {
            u32 p = 0;
            for (u32 k = 0; k < 256; ++k) {
                const u32 word = device[2 * k] | u32{device[2 * k + 1]} << 8;
                for (u32 c = 0; c < 8; ++c) {
                    bool in = false;
                    if (n < 3) {
                        in = ((c >> n) & 1u) == 0;
                    } else if (n < 11) {
                        in = ((k >> (n - 3)) & 1u) == 0;
                    } else if (n < 14) {
                        in = ((c >> (n - 11)) & 1u) == 1;
                    } else {
                        in = ((k >> (n - 14)) & 1u) == 1;
                    }
                    if (in) {
                        p ^= (word >> (2 * c + stream)) & 1u;
                    }
                }
            }
            v |= u64{p} << (2 * n + stream);
        }
    }
    std::array<u8, 6> code{};
    for (u32 m = 0; m < 6; ++m) {
        code[m] = static_cast<u8>(v >> (8 * m));
    }
    return code;
}

// A BMP page of "FlashFX Pro 3.0 with MarvelECC": each 512-byte sector's code at spare 40 + 6j,
// in device order, before the buffer's pair exchange.
inline Bytes MvEccBmpPage(u32 mainBytes, u32 spareBytes, bool wide, const BmpHeader& h, const std::vector<u32>& map,
                          u32 copy)
{
    Bytes page = BmpPageDevice(mainBytes, spareBytes, h, map, copy);
    for (u32 j = 0; j < mainBytes / 512; ++j) {
        const std::array<u8, 6> code = MonahansEcc(page.data() + 512 * j);
        std::copy(code.begin(), code.end(), page.begin() + mainBytes + 40 + 6 * j);
    }
    return wide ? PairsExchanged(page) : page;
}

// ---- "File System style" ----

// Page 0 of block 0: the image page's first 8 bytes, then the (bad block, replacement) pairs in
// 16 bits (high byte first when `highFirst`), 0xFF to the end of the page.
inline Bytes FsMapPage(const Bytes& imagePage, const std::vector<std::pair<u32, u32>>& pairs, bool highFirst)
{
    Bytes page(imagePage.size(), 0xFF);
    std::copy(imagePage.begin(), imagePage.begin() + 8, page.begin());
    std::size_t at = 8;
    for (const auto& [bad, replacement] : pairs) {
        for (u32 value : {bad, replacement}) {
            page[at] = static_cast<u8>(highFirst ? value >> 8 : value);
            page[at + 1] = static_cast<u8>(highFirst ? value : value >> 8);
            at += 2;
        }
    }
    return page;
}

// ---- "Samsung Windows CE style" ----

// The 3-byte Hamming code of 512 bytes read as little-endian 32-bit words (byte n taken from n
// XOR 3): line parities of each address bit in pairs (clear, set), the ninth in the low bits of
// byte 2, the column parities of bit-index bits 0-2 in its bits 2-7; nothing complemented.
inline std::array<u8, 3> Ecc512Words(const u8* data)
{
    u32 lp[9][2] = {};
    u32 cp[3][2] = {};
    for (u32 n = 0; n < 512; ++n) {
        const u8 byte = data[n ^ 3u];
        for (u32 bit = 0; bit < 8; ++bit) {
            const u32 one = (byte >> bit) & 1u;
            for (u32 a = 0; a < 9; ++a) {
                lp[a][(n >> a) & 1u] ^= one;
            }
            for (u32 j = 0; j < 3; ++j) {
                cp[j][(bit >> j) & 1u] ^= one;
            }
        }
    }
    std::array<u8, 3> code{};
    for (u32 a = 0; a < 4; ++a) {
        code[0] = static_cast<u8>(code[0] | lp[a][0] << (2 * a) | lp[a][1] << (2 * a + 1));
        code[1] = static_cast<u8>(code[1] | lp[a + 4][0] << (2 * a) | lp[a + 4][1] << (2 * a + 1));
    }
    code[2] = static_cast<u8>(lp[8][0] | lp[8][1] << 1);
    for (u32 j = 0; j < 3; ++j) {
        code[2] = static_cast<u8>(code[2] | cp[j][0] << (2 * j + 2) | cp[j][1] << (2 * j + 3));
    }
    return code;
}

struct BbfiGeometry {
    u32 devBlocks;
    u32 reserved;  // the engine's most bad blocks per device
    u32 pages;
    u32 mainBytes;
    u32 spareBytes;
};

struct Bbfi {
    u32 block = 0;               // the BBFI block
    u32 count = 0;               // halfword 0
    std::map<u32, u32> entries;  // bad block -> replacement (all others 0xFFFF)
    bool fails = false;          // the count reached the reserved figure
    Bytes table;                 // pages 1 to P - 1 of the BBFI block
};

// The BBFI of one device: the highest good block from the top (no lower than D - 1 - R) holds it;
// the bad blocks, ascending, take the good blocks below it from the top down; the count is
// every bad block once, plus those passed on the way down (the top ones, and those skipped
// between replacements). The table: halfword 0 the count, halfword 1 + b block b's entry,
// little-endian, laid over the pages' main areas in order; each page whose main area it fills
// gets the header page's spare with the code of its first 512 bytes at spare 8-10.
inline Bbfi BbfiOf(const BbfiGeometry& g, const BadSet& bad, const Bytes& headerSpare)
{
    Bbfi out;
    const u32 pageBytes = g.mainBytes + g.spareBytes;
    u32 block = g.devBlocks - 1;
    u32 passed = 0;
    while (block > g.devBlocks - 1 - g.reserved && bad.count(block)) {
        --block;
        ++passed;
    }
    out.block = block;
    out.table.assign(static_cast<std::size_t>(pageBytes) * (g.pages - 1), 0xFF);
    if (passed >= g.reserved) {
        out.fails = true;
        return out;
    }
    u32 next = block - 1;
    u32 lowest = block;
    for (u32 b : bad) {
        while (bad.count(next)) {
            --next;
        }
        out.entries[b] = next;
        lowest = next--;
    }
    u32 skipped = 0;
    for (u32 c = lowest; c < block; ++c) {
        skipped += bad.count(c) != 0 ? 1 : 0;
    }
    out.count = passed + static_cast<u32>(bad.size()) + skipped;
    out.fails = out.count >= g.reserved;
    const u32 halfwordsPerPage = g.mainBytes / 2;
    auto put = [&](u32 halfword, u32 value) {
        const std::size_t at = static_cast<std::size_t>(halfword / halfwordsPerPage) * pageBytes + 2 * (halfword % halfwordsPerPage);
        out.table[at] = static_cast<u8>(value);
        out.table[at + 1] = static_cast<u8>(value >> 8);
    };
    put(0, out.count);
    for (u32 b = 0; b < g.devBlocks; ++b) {
        put(1 + b, out.entries.count(b) ? out.entries[b] : 0xFFFF);
    }
    const u32 fullPages = (g.devBlocks + 1) / halfwordsPerPage;
    for (u32 k = 0; k < fullPages; ++k) {
        u8* page = out.table.data() + static_cast<std::size_t>(k) * pageBytes;
        std::copy(headerSpare.begin(), headerSpare.end(), page + g.mainBytes);
        const std::array<u8, 3> code = Ecc512Words(page);
        std::copy(code.begin(), code.end(), page + g.mainBytes + 8);
    }
    return out;
}

} // namespace flashfx_format
