// The pages the MTK schemes generate, worked out from their formats' definitions independently
// of the module's code: the page codes bit by bit from their parity tables, the spare placements,
// the block-map pages field by field, the placement of the FS area region by region, and the
// table pages of "WSP NAND Training". Pages are handled in the target's byte order; Exchanged()
// turns a 16-bit device's page (each word high byte first) into it and back.
#pragma once

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mtk_format {

inline u32 GetLE(const u8* b, int width)
{
    u32 value = 0;
    for (int k = width - 1; k >= 0; --k) {
        value = value << 8 | b[k];
    }
    return value;
}
inline void PutLE(u8* b, u32 value, int width)
{
    for (int k = 0; k < width; ++k) {
        b[k] = static_cast<u8>(value >> (8 * k));
    }
}

// The bytes of each 16-bit word exchanged: a 16-bit device's page in the target's order and back.
inline std::vector<u8> Exchanged(std::vector<u8> page)
{
    for (std::size_t k = 0; k + 1 < page.size(); k += 2) {
        std::swap(page[k], page[k + 1]);
    }
    return page;
}

// ---- the page codes ----

// P(condition): the parity of every data bit (byte index a, bit c) for which `keep(a, c)` holds.
template <typename Keep>
u32 P(const u8* data, u32 bytes, Keep keep)
{
    u32 parity = 0;
    for (u32 a = 0; a < bytes; ++a) {
        for (u32 c = 0; c < 8; ++c) {
            if (keep(a, c)) {
                parity ^= (data[a] >> c) & 1u;
            }
        }
    }
    return parity;
}
// P(a_k = v) and P(c_k = v).
inline u32 PA(const u8* d, u32 bytes, u32 k, u32 v)
{
    return P(d, bytes, [&](u32 a, u32) { return ((a >> k) & 1u) == v; });
}
inline u32 PC(const u8* d, u32 bytes, u32 k, u32 v)
{
    return P(d, bytes, [&](u32, u32 c) { return ((c >> k) & 1u) == v; });
}

// Layout-1 sector code, from its table: byte 0 = P(a4..a0 = 0), P(c2..c0 = 0); byte 1 =
// P(a8..a5 = 0); bytes 2 and 3 the same with = 1.
inline std::array<u8, 4> SectorEcc(const u8* d)
{
    std::array<u8, 4> ecc{};
    for (u32 v = 0; v < 2; ++v) {
        u32 low = 0;
        for (u32 k = 0; k < 3; ++k) {
            low |= PC(d, 512, k, v) << k;
        }
        for (u32 k = 0; k < 5; ++k) {
            low |= PA(d, 512, k, v) << (3 + k);
        }
        u32 high = 0;
        for (u32 k = 5; k < 9; ++k) {
            high |= PA(d, 512, k, v) << (k - 5);
        }
        ecc[2 * v] = static_cast<u8>(low);
        ecc[2 * v + 1] = static_cast<u8>(high);
    }
    return ecc;
}

// Layout-2 half-sector code, from its table, every parity complemented.
inline std::array<u8, 3> HalfSectorEcc(const u8* d)
{
    auto na = [&](u32 k, u32 v) { return 1u ^ PA(d, 256, k, v); };
    auto nc = [&](u32 k, u32 v) { return 1u ^ PC(d, 256, k, v); };
    const u32 b0 = na(7, 0) << 6 | na(6, 0) << 5 | na(5, 0) << 4 | na(4, 0) << 3 | na(3, 0) << 2 | na(2, 0) << 1 | na(1, 0);
    const u32 b1 = na(0, 0) << 7 | nc(2, 0) << 6 | nc(1, 0) << 5 | nc(0, 0) << 4 | na(7, 1) << 2 | na(6, 1) << 1 | na(5, 1);
    const u32 b2 = na(4, 1) << 7 | na(3, 1) << 6 | na(2, 1) << 5 | na(1, 1) << 4 | na(0, 1) << 3 | nc(2, 1) << 2 |
                   nc(1, 1) << 1 | nc(0, 1);
    return {static_cast<u8>(b0), static_cast<u8>(b1), static_cast<u8>(b2)};
}

// Layout-2 spare code over 8 bytes, from its table.
inline std::array<u8, 2> SpareEcc(const u8* d)
{
    auto na = [&](u32 k, u32 v) { return 1u ^ PA(d, 8, k, v); };
    auto nc = [&](u32 k, u32 v) { return 1u ^ PC(d, 8, k, v); };
    const u32 all = 1u ^ P(d, 8, [](u32, u32) { return true; });
    const u32 b0 = all << 6 | na(2, 0) << 5 | na(1, 0) << 4 | na(0, 0) << 3 | nc(2, 0) << 2 | nc(1, 0) << 1 | nc(0, 0);
    const u32 b1 = 1u << 6 | na(2, 1) << 5 | na(1, 1) << 4 | na(0, 1) << 3 | nc(2, 1) << 2 | nc(1, 1) << 1 | nc(0, 1);
    return {static_cast<u8>(b0), static_cast<u8>(b1)};
}

// ---- the spare placements (page in the target's order: main bytes, then spare bytes) ----

struct SparePlace {
    u32 mainBytes;
    u32 spareBytes;
    bool large;
    u32 fsSectors;  // sectors coded on a large file-system page
    bool valueWord = true;
};

inline void Layout1(std::vector<u8>& page, const SparePlace& s, bool fsPage, u32 value)
{
    u8* spare = page.data() + s.mainBytes;
    const u32 sectors = !s.large ? 1 : fsPage ? s.fsSectors : 4;
    for (u32 i = 0; i < sectors; ++i) {
        const u32 at = !s.large ? (fsPage ? 0 : 8) : fsPage ? 8 + 16 * i : 44 + 4 * i;
        const std::array<u8, 4> ecc = SectorEcc(page.data() + 512 * i);
        std::copy(ecc.begin(), ecc.end(), spare + at);
    }
    if (fsPage) {
        if (s.valueWord) {
            PutLE(spare + (s.large ? 4 : 12), value, 4);
        }
        return;
    }
    u32 sum = 0;
    for (u32 k = 0; k + 1 < s.spareBytes / 2; ++k) {
        sum += GetLE(spare + 2 * k, 2);
    }
    PutLE(spare + s.spareBytes - 2, sum, 2);
}

inline void Layout2(std::vector<u8>& page, const SparePlace& s, bool fsPage)
{
    u8* spare = page.data() + s.mainBytes;
    const u32 sectors = !s.large ? 1 : fsPage ? s.fsSectors : 4;
    for (u32 i = 0; i < sectors; ++i) {
        const u32 base = s.large ? 16 * i + 8 : 8;
        const std::array<u8, 3> first = HalfSectorEcc(page.data() + 512 * i);
        const std::array<u8, 3> second = HalfSectorEcc(page.data() + 512 * i + 256);
        std::copy(first.begin(), first.end(), spare + base);
        std::copy(second.begin(), second.end(), spare + base + 3);
        if (fsPage) {
            const std::array<u8, 2> code = SpareEcc(spare + base - 8);
            std::copy(code.begin(), code.end(), spare + base + 6);
        }
    }
}

// ---- the block-map pages (main area, target order) ----

// Header page: the six 16-bit values at bytes 50 to 61 of each of the 8 records of 64 bytes.
inline void HeaderPage(std::vector<u8>& page, const std::array<u32, 6>& values)
{
    for (u32 r = 0; r < 8; ++r) {
        for (u32 k = 0; k < 6; ++k) {
            PutLE(&page[64 * r + 50 + 2 * k], values[k], 2);
        }
    }
}

struct ListRecord {
    u32 start;
    const char* tag;  // "ENFB", "RESB" or null (the image's bytes)
};
inline void ListPage(std::vector<u8>& page, const std::vector<ListRecord>& records, u32 count, int countBytes)
{
    for (std::size_t k = 0; k < records.size(); ++k) {
        PutLE(&page[16 * k + 8], records[k].start, 4);
        if (records[k].tag != nullptr) {
            std::memcpy(&page[16 * k + 12], records[k].tag, 4);
        }
    }
    PutLE(&page[16 * records.size()], count, countBytes);
}

inline void ListHeaderPage(std::vector<u8>& page)
{
    const std::string text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    std::copy(text.begin(), text.end(), page.begin());
}

// Space page: the count at 4, from 8 the 14 entries (none = 12 zero bytes) with the 16 bytes of
// `gap` (0xFF unless given) before the eleventh, 76 zero bytes, the sum of the 67 words before it
// at 268.
inline void SpacePage(std::vector<u8>& page, u32 count, const std::vector<std::optional<std::array<u32, 3>>>& entries,
                      const std::vector<u8>& gap = std::vector<u8>(16, 0xFF))
{
    PutLE(&page[4], count, 4);
    std::size_t at = 8;
    for (std::size_t k = 0; k < 14; ++k) {
        if (k == 10) {
            std::copy(gap.begin(), gap.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
            at += 16;
        }
        for (u32 w = 0; w < 3; ++w) {
            PutLE(&page[at + 4 * w], entries[k] ? (*entries[k])[w] : 0, 4);
        }
        at += 12;
    }
    std::fill(page.begin() + 192, page.begin() + 268, 0);
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w) {
        sum += GetLE(&page[4 * w], 4);
    }
    PutLE(&page[268], sum, 4);
}

inline void MappingPage(std::vector<u8>& page, const std::vector<u32>& entries)
{
    for (std::size_t k = 0; k < entries.size(); ++k) {
        PutLE(&page[4 * k], entries[k], 4);
    }
}

inline void PatternPage(std::vector<u8>& page, u32 value)
{
    PutLE(&page[64], value, 4);
    PutLE(&page[320], value, 4);
}

// ---- block placement ----

// The good blocks of [first, end), in order.
inline std::vector<u32> GoodIn(u32 first, u32 end, const std::set<u32>& bad)
{
    std::vector<u32> good;
    for (u32 b = first; b < end; ++b) {
        if (!bad.count(b)) {
            good.push_back(b);
        }
    }
    return good;
}

// The k-th good block counted from block 0.
inline u32 GoodFrom0(u32 k, const std::set<u32>& bad)
{
    for (u32 b = 0;; ++b) {
        if (!bad.count(b) && k-- == 0) {
            return b;
        }
    }
}

struct FsArea {
    u32 start;         // logical and physical start
    u32 blocks;        // FS logical blocks
    u32 regions;
    u32 physicalStart;  // = start for the File Trans schemes
};

// The FS area of one device as defined: region r spans 256 blocks from the physical start; its
// capacity is 244 less its bad blocks; value v goes to the region whose cumulative capacity first
// exceeds it; a region's pattern block is its first good block and its FS blocks take its next
// good blocks in turn. Answers logical -> physical, or nothing when a value does not fit.
inline std::optional<std::map<u32, u32>> FsLayout(const FsArea& area, const std::vector<u32>& values, const std::set<u32>& bad)
{
    std::map<u32, u32> map;
    std::vector<std::vector<u32>> good(area.regions);
    std::vector<long long> capacityEnd(area.regions);
    long long sum = 0;
    for (u32 r = 0; r < area.regions; ++r) {
        const u32 first = area.physicalStart + 256 * r;
        good[r] = GoodIn(first, first + 256, bad);
        sum += 244 - static_cast<long long>(256 - good[r].size());
        capacityEnd[r] = sum;
        map[area.start + area.blocks + r] = good[r].front();
    }
    std::vector<u32> used(area.regions, 0);
    for (u32 j = 0; j < values.size(); ++j) {
        if (j > 0 && values[j] < values[j - 1]) {
            return std::nullopt;
        }
        u32 r = 0;
        while (r < area.regions && capacityEnd[r] <= static_cast<long long>(values[j])) {
            ++r;
        }
        if (r == area.regions || ++used[r] > 244 - (256 - good[r].size())) {
            return std::nullopt;
        }
        map[area.start + j] = good[r][used[r]];
    }
    return map;
}

// ---- "WSP NAND Training" ----

// The table code of one 256-byte chunk: A bit k = parity of the bits whose position (byte x 8 +
// bit) has bit k set, B bit k = of those with it clear (k = 0 to 10); A then B, little-endian.
inline std::array<u8, 4> WspChunkEcc(const u8* chunk)
{
    u32 a = 0;
    u32 b = 0;
    for (u32 k = 0; k < 11; ++k) {
        u32 set = 0;
        u32 clear = 0;
        for (u32 p = 0; p < 2048; ++p) {
            const u32 bit = (chunk[p / 8] >> (p % 8)) & 1u;
            ((p >> k) & 1u ? set : clear) ^= bit;
        }
        a |= set << k;
        b |= clear << k;
    }
    return {static_cast<u8>(a), static_cast<u8>(a >> 8), static_cast<u8>(b), static_cast<u8>(b >> 8)};
}

inline void WspTableEcc(std::vector<u8>& page, u32 mainBytes)
{
    const u32 at[8] = {8, 12, 24, 28, 40, 44, 56, 60};
    for (u32 c = 0; c < 8; ++c) {
        const std::array<u8, 4> code = WspChunkEcc(&page[256 * c]);
        std::copy(code.begin(), code.end(), page.begin() + mainBytes + at[c]);
    }
}

} // namespace mtk_format
