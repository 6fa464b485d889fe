// The pages that the table-writing schemes generate, worked out from their formats' definitions
// independently of the module's code: CRCs and check codes bit by bit, layouts field by field.
// Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <array>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace scheme_format {

inline u32 GetLE32(const u8* b) { return u32{b[0]} | u32{b[1]} << 8 | u32{b[2]} << 16 | u32{b[3]} << 24; }
inline u32 GetLE32(const std::vector<u8>& b, std::size_t at) { return GetLE32(b.data() + at); }

inline void PutLE(u8* b, u32 value, int width)
{
    for (int k = 0; k < width; ++k) {
        b[k] = static_cast<u8>(value >> (8 * k));
    }
}
inline void PutLE32(u8* b, u32 value) { PutLE(b, value, 4); }
inline void PutLE32(std::vector<u8>& b, std::size_t at, u32 value) { PutLE(&b[at], value, 4); }
inline void PutLE(std::vector<u8>& b, std::size_t at, u32 value, int width) { PutLE(&b[at], value, width); }

// Logical block k's physical block under skipping: the (k + 1)-th block not in the bad set.
inline std::vector<u32> GoodBlocks(u32 count, const std::set<u32>& bad)
{
    std::vector<u32> good;
    for (u32 b = 0; good.size() < count; ++b) {
        if (!bad.count(b)) {
            good.push_back(b);
        }
    }
    return good;
}

// ---- "Techsonic Mode4/5 style" ----

// The table page: 13-character signature, 0, FF FF, the count (listed + 1, little-endian,
// countBytes wide), two 0 bytes, then the entries 16-bit little-endian; 0xFF behind.
inline std::vector<u8> TechsonicTablePage(const char* signature, int countBytes, u32 pageBytes,
                                          const std::vector<u32>& bad)
{
    std::vector<u8> page;
    page.reserve(pageBytes);
    page.assign(signature, signature + 13);
    page.insert(page.end(), {0x00, 0xFF, 0xFF});
    const u32 count = static_cast<u32>(bad.size()) + 1;
    for (int k = 0; k < countBytes; ++k) {
        page.push_back(static_cast<u8>(count >> (8 * k)));
    }
    page.insert(page.end(), {0x00, 0x00});
    for (u32 block : bad) {
        page.push_back(static_cast<u8>(block));
        page.push_back(static_cast<u8>(block >> 8));
    }
    page.resize(pageBytes, 0xFF);
    return page;
}

// ---- "Skip PalmOne" ----

// The CRC as defined: the first four bytes, big-endian and inverted, seed a 32-bit register;
// every further bit, most significant first, is shifted in, the polynomial 0x04C11DB7 folded
// in whenever a 1 falls out; the result is inverted.
inline u32 PalmOneCrc(const std::vector<u8>& bytes, std::size_t length)
{
    u32 r = ~(u32{bytes[0]} << 24 | u32{bytes[1]} << 16 | u32{bytes[2]} << 8 | bytes[3]);
    for (std::size_t k = 4; k < length; ++k) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool out = (r & 0x80000000u) != 0;
            r = (r << 1) | ((bytes[k] >> bit) & 1u);
            if (out) {
                r ^= 0x04C11DB7u;
            }
        }
    }
    return ~r;
}

// The table page of one socket: mainBytes = the main-area word count, crcAt its CRC place.
inline std::vector<u8> PalmOneTablePage(u32 pageBytes, u32 mainBytes, u32 crcAt, const std::vector<u32>& blocks)
{
    std::vector<u8> page(pageBytes, 0xFF);
    const std::vector<u8> head = {0xCE, 0xFA, 0xAD, 0xBA};
    std::copy(head.begin(), head.end(), page.begin());
    PutLE32(page, 4, static_cast<u32>(blocks.size()));
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        PutLE32(page, 8 + 4 * k, blocks[k]);
    }
    const std::vector<u8> tail = {0xAF, 0xDE, 0xFE, 0xCA};
    std::copy(tail.begin(), tail.end(), page.begin() + 8 + 4 * static_cast<std::ptrdiff_t>(blocks.size()));
    PutLE32(page, crcAt, PalmOneCrc(page, mainBytes));
    return page;
}

// ---- "Skip HCC EFFS" ----

// The CRC as defined (LSB first, polynomial 0x84088000, seed 1, no final inversion), here in
// its byte-table form.
inline u32 EffsCrc(const std::vector<u8>& bytes, std::size_t from, std::size_t to)
{
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i;
        for (int k = 0; k < 8; ++k) {
            r = (r & 1) ? (r >> 1) ^ 0x84088000u : r >> 1;
        }
        table[i] = r;
    }
    u32 r = 1;
    for (std::size_t k = from; k < to; ++k) {
        r = (r >> 8) ^ table[(r ^ bytes[k]) & 0xFF];
    }
    return r;
}

// The spare check as defined, walked byte by byte: bit j of byte i is bit k = 8i + j of the
// little-endian word stream.
inline u32 EffsSpareCheck(const std::vector<u8>& bytes, std::size_t length)
{
    u32 check = 0;
    for (std::size_t i = 0; i < length; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            if ((bytes[i] >> j) & 1) {
                check ^= static_cast<u32>(0xFFFFull * (8 * i + j + 1));
            }
        }
    }
    return check;
}

inline std::vector<u8> EffsListPage(u32 pageBytes, const std::vector<u32>& blocks)
{
    std::vector<u8> page(pageBytes, 0xFF);
    const std::vector<u8> magic = {0x42, 0x23, 0x1A, 0xBB};
    std::copy(magic.begin(), magic.end(), page.begin());
    PutLE(page, 8, static_cast<u32>(blocks.size()), 2);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        PutLE(page, 10 + 2 * k, blocks[k], 2);
    }
    PutLE(page, 4, EffsCrc(page, 8, 2048), 4);
    PutLE(page, 2052, EffsSpareCheck(page, 2048), 4);
    const std::vector<u8> spareMagic = {0x53, 0x74, 0x98, 0x78};
    std::copy(spareMagic.begin(), spareMagic.end(), page.begin() + 2056);
    return page;
}

// ---- "Skip BBT" ----

// Page p of block 0: entries p*E .. (to the page's end, or to N - 1 - L on page G), big-endian.
inline std::vector<u8> BbtTablePage(u32 pageBytes, u32 mainBytes, u32 entries, u32 page, const std::set<u32>& bad)
{
    const u32 perPage = mainBytes / 2;
    const u32 fullPages = entries / perPage;
    const u32 listed = static_cast<u32>(bad.size());
    const std::vector<u32> good = GoodBlocks(entries, bad);
    std::vector<u8> bytes(pageBytes, 0xFF);
    u32 end = page * perPage;
    if (page < fullPages) {
        end += perPage;
    } else if (page == fullPages && listed < entries % perPage) {
        end = entries - listed;
    }
    for (u32 k = page * perPage; k < end; ++k) {
        bytes[2 * (k - page * perPage)] = static_cast<u8>(good[k] >> 8);
        bytes[2 * (k - page * perPage) + 1] = static_cast<u8>(good[k]);
    }
    return bytes;
}

// ---- "MTK Android Nand Writer 6516" ----

inline constexpr char kMtkMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// A marker page: 0xFF, the 41 bytes of the text with its zero, the bad-block mark (0) at spare
// byte 2 × position; on a 16-bit bus the first 42 bytes exchanged in pairs.
inline std::vector<u8> MtkMarkerPage(u32 pageBytes, u32 mainBytes, u32 position, bool wide)
{
    static_assert(sizeof(kMtkMark) == 41);
    std::vector<u8> page(pageBytes, 0xFF);
    std::memcpy(page.data(), kMtkMark, sizeof(kMtkMark));
    page[mainBytes + 2 * position] = 0x00;
    if (wide) {
        for (u32 k = 0; k < 42; k += 2) {
            std::swap(page[k], page[k + 1]);
        }
    }
    return page;
}

// The list page: the listed bad blocks 32-bit, most significant byte first, zeros behind.
inline std::vector<u8> MtkListPage(u32 pageBytes, const std::vector<u32>& blocks)
{
    std::vector<u8> page(pageBytes, 0x00);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        for (int b = 0; b < 4; ++b) {
            page[4 * k + b] = static_cast<u8>(blocks[k] >> (24 - 8 * b));
        }
    }
    return page;
}

// ---- "Skip with DPS" ----

// A block number moved up: one for each ascending listed block at or below the running value.
inline u32 DpsUp(u32 value, const std::vector<u32>& bad)
{
    for (u32 b : bad) {
        value += b <= value ? 1 : 0;
    }
    return value;
}
// And down: one for each listed block, from the highest, at or above the running value.
inline u32 DpsDown(u32 value, const std::vector<u32>& bad)
{
    for (auto it = bad.rbegin(); it != bad.rend(); ++it) {
        value -= *it >= value ? 1 : 0;
    }
    return value;
}

// The code of 256 little-endian words as defined, built bit by bit: every set bit (word w,
// position p) flips LP(i, bit i of w) for every i and CP(j, bit j of p) for every j; then all
// 24 bits are inverted.
inline u32 DpsEcc(const u8* sector)
{
    u32 code = 0;
    for (u32 w = 0; w < 256; ++w) {
        const u32 word = u32{sector[2 * w]} | u32{sector[2 * w + 1]} << 8;
        for (u32 p = 0; p < 16; ++p) {
            if (!((word >> p) & 1)) {
                continue;
            }
            for (u32 i = 0; i < 8; ++i) {
                code ^= 1u << (2 * i + ((w >> i) & 1));
            }
            for (u32 j = 0; j < 4; ++j) {
                code ^= 1u << (16 + 2 * j + ((p >> j) & 1));
            }
        }
    }
    return ~code & 0xFFFFFF;
}

constexpr u32 DpsEntryAt(u32 j) { return j < 9 ? 104 + 48 * j : 120 + 48 * j; }

// The leading increasing run of the descriptor's entries, at most 14 long.
inline u32 DpsRun(const std::vector<u8>& page)
{
    u32 run = 1;
    while (run < 14 && GetLE32(page, DpsEntryAt(run)) > GetLE32(page, DpsEntryAt(run - 1))) {
        ++run;
    }
    return run;
}

// The descriptor of one socket, from the image's page and the socket's ascending bad blocks.
inline std::vector<u8> DpsDescriptor(std::vector<u8> page, const std::vector<u32>& bad, u32 run)
{
    PutLE32(&page[52], DpsUp(GetLE32(page, 52), bad));
    PutLE32(&page[68], static_cast<u32>(bad.size()));
    for (u32 j = 0; j < run; ++j) {
        PutLE32(&page[DpsEntryAt(j)], DpsUp(GetLE32(page, DpsEntryAt(j)), bad));
    }
    PutLE32(&page[DpsEntryAt(15)], DpsDown(GetLE32(page, DpsEntryAt(15)), bad));
    for (u32 k = 0; k < 4; ++k) {
        const u32 ecc = DpsEcc(&page[528 * k]);
        page[528 * k + 518] = static_cast<u8>(ecc);
        page[528 * k + 519] = static_cast<u8>(ecc >> 8);
        page[528 * k + 520] = static_cast<u8>(ecc >> 16);
    }
    return page;
}

} // namespace scheme_format
