// The pages of the replacement-table schemes (the HiFFS map sectors and the ADI map pages, the
// RBA4LGE table pages of RBALGE25, RBALGE14 and HYUNDAI with their spare codes), worked out from
// the formats' definitions independently of the module's code: fields placed byte by byte, the
// codes bit by bit. Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "bbm/ecc/EccReference.h"
#include "support/Rep2Formats.h"
#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace replacement_format {

using Bytes = std::vector<u8>;

inline void PutLE(Bytes& b, std::size_t at, u32 value, int width)
{
    for (int k = 0; k < width; ++k) {
        b[at + static_cast<std::size_t>(k)] = static_cast<u8>(value >> (8 * k));
    }
}

inline void PutBE32(Bytes& b, std::size_t at, u32 value)
{
    for (int k = 0; k < 4; ++k) {
        b[at + static_cast<std::size_t>(k)] = static_cast<u8>(value >> (24 - 8 * k));
    }
}

inline u32 GetLE32(const Bytes& b, std::size_t at)
{
    return u32{b[at]} | u32{b[at + 1]} << 8 | u32{b[at + 2]} << 16 | u32{b[at + 3]} << 24;
}

// Bytes [from, from + n) of `b`.
inline Bytes Span(const Bytes& b, std::size_t from, std::size_t n)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The two bytes of every 16-bit word exchanged.
inline Bytes WordsSwapped(Bytes b)
{
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        std::swap(b[i], b[i + 1]);
    }
    return b;
}

// ---- HiFFS ----

constexpr u32 kHiffsFree = 0x00FFFFFF;
constexpr u32 kHiffsMap = 0x00FFFFFC;
constexpr u32 kHiffsBad = 0x00FFFFF9;

// The map sector: 0E C7 B3 5D, the two header words, 120 little-endian entries (FF FF FF FF past
// the given ones), 16 zero bytes, the sum of the 127 words before it.
inline Bytes HiffsSector(u32 word1, u32 word2, const std::vector<u32>& entries)
{
    Bytes s(512, 0);
    s[0] = 0x0E;
    s[1] = 0xC7;
    s[2] = 0xB3;
    s[3] = 0x5D;
    PutLE(s, 4, word1, 4);
    PutLE(s, 8, word2, 4);
    for (std::size_t e = 0; e < 120; ++e) {
        PutLE(s, 12 + 4 * e, e < entries.size() ? entries[e] : 0xFFFFFFFFu, 4);
    }
    u32 sum = 0;
    for (std::size_t at = 0; at < 508; at += 4) {
        sum += GetLE32(s, at);
    }
    PutLE(s, 508, sum, 4);
    return s;
}

// One socket's reserved area as the HiFFS rules lay it out, worked out block by block.
struct HiffsLayout {
    std::vector<u32> entries;    // entry e for block start + e
    std::vector<u32> mapBlocks;  // the lowest first
    std::map<u32, u32> replacement;  // bad block -> its block (a bad block of the area: itself)
};

// The reserved area [start, start + blocks) of a device of `d` blocks: the first `maps` good
// blocks of the area are the map blocks; the listed bad blocks of the area are marked bad; each
// other bad block at or above `boot`, in ascending order, is replaced by the highest block below
// the last replacement (below d for the first) that is neither bad nor a map block, whose entry
// names it.
inline HiffsLayout HiffsExpected(u32 d, u32 start, u32 blocks, u32 maps, u32 boot, const std::set<u32>& bad)
{
    HiffsLayout l;
    l.entries.assign(blocks, kHiffsFree);
    for (u32 b = start; l.mapBlocks.size() < maps; ++b) {
        if (!bad.count(b)) {
            l.mapBlocks.push_back(b);
            l.entries[b - start] = kHiffsMap;
        }
    }
    u32 last = d;
    for (u32 b : bad) {
        if (b >= start) {
            l.replacement[b] = b;
            l.entries[b - start] = kHiffsBad;
        } else if (b >= boot) {
            u32 r = last - 1;
            while (bad.count(r) || std::count(l.mapBlocks.begin(), l.mapBlocks.end(), r)) {
                --r;
            }
            l.replacement[b] = r;
            l.entries[r - start] = b;
            last = r;
        }
    }
    return l;
}

inline u32 HiffsPhysical(const HiffsLayout& l, u32 logical)
{
    const auto it = l.replacement.find(logical);
    return it != l.replacement.end() ? it->second : logical;
}

// ---- the ADI driver's codes ----

// The sector code by address bits: for j6, j5, j4, j3, k1, k0, j8, j7, j2, j1, j0, k2 (j the byte
// index, k the bit number) the parity of the bits whose address bit is 1, then 0; from bit 7 of
// byte 0 down, complemented.
inline std::array<u8, 3> AdiSectorCode(const u8* data)
{
    const std::pair<bool, u32> order[12] = {{true, 6},  {true, 5}, {true, 4}, {true, 3}, {false, 1}, {false, 0},
                                            {true, 8},  {true, 7}, {true, 2}, {true, 1}, {true, 0},  {false, 2}};
    u32 bits = 0;
    for (u32 p = 0; p < 12; ++p) {
        u32 parity[2] = {};
        for (u32 j = 0; j < 512; ++j) {
            for (u32 k = 0; k < 8; ++k) {
                const u32 address = order[p].first ? j : k;
                parity[(address >> order[p].second) & 1u] ^= (data[j] >> k) & 1u;
            }
        }
        bits |= parity[1] << (23 - 2 * p) | parity[0] << (22 - 2 * p);
    }
    bits = ~bits;
    return {static_cast<u8>(bits >> 16), static_cast<u8>(bits >> 8), static_cast<u8>(bits)};
}

// The spare code of four bytes from the driver's tables.
inline u16 AdiSpareCode(const u8* s)
{
    const u8 even[8] = {0x07, 0x13, 0x23, 0x31, 0x25, 0x29, 0x0E, 0x16};
    const u8 odd[8] = {0x26, 0x1A, 0x19, 0x38, 0x32, 0x1C, 0x0D, 0x2C};
    const u8 low[4] = {0x23, 0x23, 0x13, 0x13};
    u32 v = 0xFFFF;
    for (u32 i = 0; i < 4; ++i) {
        for (u32 k = 0; k < 8; ++k) {
            if ((s[i] >> k) & 1u) {
                v ^= u32{(i % 2 ? odd : even)[k]} << 8 | low[i];
            }
        }
    }
    return static_cast<u16>(v);
}

// An ADI map page: the sector, 0xFF to the end of the page; spare bytes 0-7 FF, 8-10 the sector
// code, 11-12 the spare code of spare bytes 2-5 (high byte first), 13 FF, 14 the zero bits of
// spare bytes 2-7, 15 FF; the page's words byte-swapped when `swapped`.
inline Bytes AdiMapPage(u32 pageBytes, u32 mainBytes, const Bytes& sector, bool swapped)
{
    Bytes page(pageBytes, 0xFF);
    std::copy(sector.begin(), sector.end(), page.begin());
    const std::array<u8, 3> code = AdiSectorCode(page.data());
    u8* spare = page.data() + mainBytes;
    std::copy(code.begin(), code.end(), spare + 8);
    const u16 spareCode = AdiSpareCode(spare + 2);
    spare[11] = static_cast<u8>(spareCode >> 8);
    spare[12] = static_cast<u8>(spareCode);
    u32 zeros = 0;
    for (u32 k = 2; k < 8; ++k) {
        for (u32 b = 0; b < 8; ++b) {
            zeros += ((spare[k] >> b) & 1u) ? 0 : 1;
        }
    }
    spare[14] = static_cast<u8>(zeros);
    return swapped ? WordsSwapped(page) : page;
}

// ---- BCH-4 over GF(2^14) ----

// Spare slice s of a page (16 bytes at 16s): bytes 9-15 the BCH-4 parity (bit-serial, from
// the printed generator) of the sector's 512 main bytes and slice bytes 0-8.
inline void Bch4Spare(Bytes& page, u32 mainBytes)
{
    for (u32 s = 0; s < mainBytes / 512; ++s) {
        Bytes message = Span(page, 512 * s, 512);
        const Bytes free = Span(page, mainBytes + 16 * s, 9);
        message.insert(message.end(), free.begin(), free.end());
        const Bytes parity = rep2_format::ubi::Bch4Parity(message);
        std::copy(parity.begin(), parity.end(), page.begin() + mainBytes + 16 * s + 9);
    }
}

// ---- RBALGE25 ----

// The table page: 8192A5A7, the count, the next candidate, the (bad, replacement) pairs, words
// most significant byte first, zeros to the end of the main area; spare 0xFF with the BCH-4
// parity of each sector.
inline Bytes Rba25TablePage(u32 mainBytes, u32 spareBytes, u32 count, u32 next,
                            const std::vector<std::pair<u32, u32>>& pairs)
{
    Bytes page(mainBytes + spareBytes, 0x00);
    std::fill(page.begin() + mainBytes, page.end(), 0xFF);
    PutBE32(page, 0, 0x8192A5A7);
    PutBE32(page, 4, count);
    PutBE32(page, 8, next);
    for (std::size_t e = 0; e < pairs.size(); ++e) {
        PutBE32(page, 12 + 8 * e, pairs[e].first);
        PutBE32(page, 16 + 8 * e, pairs[e].second);
    }
    Bch4Spare(page, mainBytes);
    return page;
}

inline Bytes Rba25FillerPage(u32 mainBytes, u32 spareBytes)
{
    Bytes page(mainBytes + spareBytes, 0x00);
    std::fill(page.begin() + mainBytes, page.end(), 0xFF);
    Bch4Spare(page, mainBytes);
    return page;
}

// ---- RBALGE14: Reed-Solomon over GF(2^10) ----

// The ten parity bytes of a 528-byte sector: symbols data[1], data[0], data[3], ... up to spare
// byte 4, divided by the printed generator; r7..r0 strung msb first, five words low byte first.
inline Bytes Rs10Parity(const u8* sector)
{
    static const ecc_ref::Field field{10, 0x409};
    static const std::vector<u32> g = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE};
    std::vector<u32> symbols;
    for (u32 i = 0; i < 518; i += 2) {
        symbols.push_back(sector[i + 1]);
        symbols.push_back(sector[i]);
    }
    const std::vector<u32> r = ecc_ref::SymbolSerialRemainder(field, symbols, g);
    std::vector<u8> bits;  // 80 bits, the first highest
    for (int j = 7; j >= 0; --j) {
        for (int b = 9; b >= 0; --b) {
            bits.push_back(static_cast<u8>((r[static_cast<std::size_t>(j)] >> b) & 1u));
        }
    }
    Bytes parity;
    for (u32 w = 0; w < 5; ++w) {
        u32 word = 0;
        for (u32 b = 0; b < 16; ++b) {
            word = word << 1 | bits[16 * w + b];
        }
        parity.push_back(static_cast<u8>(word));
        parity.push_back(static_cast<u8>(word >> 8));
    }
    return parity;
}

// Four 528-byte sectors: the table bytes (8192A5A6, the count, the next candidate, the pairs,
// least significant byte first) cut into 512-byte pieces, zeros after them; spare bytes 0-5 FF,
// 6-15 the parity. The page past the four sectors stays 0xFF.
inline Bytes Rba14Page(u32 pageBytes, const Bytes& table)
{
    Bytes page(pageBytes, 0xFF);
    for (u32 s = 0; s < 4; ++s) {
        u8* sector = page.data() + 528 * s;
        for (u32 i = 0; i < 512; ++i) {
            sector[i] = 512 * s + i < table.size() ? table[512 * s + i] : 0x00;
        }
        const Bytes parity = Rs10Parity(sector);
        std::copy(parity.begin(), parity.end(), sector + 518);
    }
    return page;
}

inline Bytes Rba14Table(u32 count, u32 next, const std::vector<std::pair<u32, u32>>& pairs)
{
    Bytes table(12 + 8 * pairs.size());
    PutLE(table, 0, 0x8192A5A6, 4);
    PutLE(table, 4, count, 4);
    PutLE(table, 8, next, 4);
    for (std::size_t e = 0; e < pairs.size(); ++e) {
        PutLE(table, 12 + 8 * e, pairs[e].first, 4);
        PutLE(table, 16 + 8 * e, pairs[e].second, 4);
    }
    return table;
}

// ---- HYUNDAI ----

// The 3-byte code of 512 bytes: LP(2k)/LP(2k+1) the parity of the bytes whose index has bit k
// clear/set, CP0-CP5 that of bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0-3}, {4-7};
// byte 0 = LP7..LP0, byte 1 = LP15..LP8, byte 2 = CP5..CP0 LP17 LP16, all complemented.
inline std::array<u8, 3> HyundaiCode(const u8* d)
{
    const u8 groups[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    u32 lp[18] = {};
    u32 cp[6] = {};
    for (u32 i = 0; i < 512; ++i) {
        for (u32 b = 0; b < 8; ++b) {
            const u32 bit = (d[i] >> b) & 1u;
            for (u32 k = 0; k < 9; ++k) {
                lp[2 * k + ((i >> k) & 1u)] ^= bit;
            }
            for (u32 c = 0; c < 6; ++c) {
                cp[c] ^= ((groups[c] >> b) & 1u) ? bit : 0;
            }
        }
    }
    std::array<u8, 3> code{};
    for (u32 k = 0; k < 8; ++k) {
        code[0] |= static_cast<u8>(lp[k] << k);
        code[1] |= static_cast<u8>(lp[8 + k] << k);
    }
    code[2] = static_cast<u8>(lp[16] | lp[17] << 1);
    for (u32 c = 0; c < 6; ++c) {
        code[2] |= static_cast<u8>(cp[c] << (2 + c));
    }
    for (auto& b : code) {
        b = static_cast<u8>(~b);
    }
    return code;
}

// The table page: 81 7E, the count, the (bad, replacement) pairs, 16 bits least significant byte
// first, 0xFF after them; spare 0xFF but bytes 6-8, the code of main bytes 0-511.
inline Bytes HyundaiTablePage(u32 mainBytes, u32 spareBytes, u32 count, const std::vector<std::pair<u32, u32>>& pairs)
{
    Bytes page(mainBytes + spareBytes, 0xFF);
    page[0] = 0x81;
    page[1] = 0x7E;
    PutLE(page, 2, count, 2);
    for (std::size_t e = 0; e < pairs.size(); ++e) {
        PutLE(page, 4 + 4 * e, pairs[e].first, 2);
        PutLE(page, 6 + 4 * e, pairs[e].second, 2);
    }
    const std::array<u8, 3> code = HyundaiCode(page.data());
    std::copy(code.begin(), code.end(), page.begin() + mainBytes + 6);
    return page;
}

} // namespace replacement_format
