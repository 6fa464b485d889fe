// The management pages of the Voicemate2, BTSS, boot-loader and Avaya schemes worked out from
// their formats' definitions, apart from the module's code: the codes bit by bit (the BCH
// remainder by long division, the CRC-16 register bit by bit, the Voicemate2 and SmartMedia
// parities from their bit definitions), the Voicemate2 layout from its region and slot tables,
// and the pages built from them. Shared by the scheme tests and the whole-job tests.
#pragma once

#include "platform/Types.h"
#include "support/PartitionFormats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace mgmt_format {

using Page = std::vector<u8>;
using BadSet = std::set<u32>;

inline void PutBE(u8* at, u32 value, int bytes)
{
    for (int k = 0; k < bytes; ++k) {
        at[k] = static_cast<u8>(value >> (8 * (bytes - 1 - k)));
    }
}
inline void PutLE(u8* at, u32 value, int bytes)
{
    for (int k = 0; k < bytes; ++k) {
        at[k] = static_cast<u8>(value >> (8 * k));
    }
}
inline u32 BitOf(u32 value, u32 bit) { return (value >> bit) & 1u; }
inline u32 BitParity(u32 v)
{
    u32 p = 0;
    for (; v != 0; v >>= 1) {
        p ^= v & 1u;
    }
    return p;
}

// ---- codes ----

// The 13 parity bytes of the t = 8 BCH code over GF(2^13) of a 512-byte sector: the remainder of
// data(z) * z^104 by g(z) = z^104 + (the printed low 104 bits 15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB
// 23), data bit 7 of byte 0 the highest power, by long division one data bit at a time.
inline std::array<u8, 13> Bch13Parity(const u8* sector)
{
    static const u8 kLow[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
    // remainder bit k (coefficient of z^k) in rem[k]
    std::array<u8, 104> g{};
    std::array<u8, 104> rem{};
    for (u32 k = 0; k < 104; ++k) {
        g[k] = static_cast<u8>(BitOf(kLow[12 - k / 8], k % 8));
    }
    for (u32 i = 0; i < 512 * 8; ++i) {
        const u32 bit = BitOf(sector[i / 8], 7 - i % 8);
        const u32 feedback = bit ^ rem[103];
        for (u32 k = 103; k > 0; --k) {
            rem[k] = static_cast<u8>(rem[k - 1] ^ (feedback & g[k]));
        }
        rem[0] = static_cast<u8>(feedback & g[0]);
    }
    std::array<u8, 13> out{};
    for (u32 k = 0; k < 104; ++k) {
        out[12 - k / 8] = static_cast<u8>(out[12 - k / 8] | rem[k] << (k % 8));
    }
    return out;
}

// The BTSS CRC-16: register 0x4F4E, per data bit (most significant first) a shift left with
// 0x8005 added when the register's top bit and the data bit differ.
inline u16 Crc16Btss(const u8* data, std::size_t length)
{
    u32 reg = 0x4F4E;
    for (std::size_t i = 0; i < length; ++i) {
        for (int b = 7; b >= 0; --b) {
            const u32 top = BitOf(reg, 15);
            reg = (reg << 1) & 0xFFFF;
            if (top != BitOf(data[i], static_cast<u32>(b))) {
                reg ^= 0x8005;
            }
        }
    }
    return static_cast<u16>(reg);
}

// The Voicemate2 ECC word of n bytes, from its definition: a line parity is the parity of all the
// bits of the bytes on one side of an index bit, a column parity that of one set of bit positions
// over all bytes.
inline u32 Voicemate2Ecc(const u8* data, u32 n)
{
    const u32 indexBits = n > 4 ? 7 : 2;
    auto lineParity = [&](u32 k, u32 side) {
        u32 p = 0;
        for (u32 i = 0; i < n; ++i) {
            p ^= BitOf(i, k) == side ? BitParity(data[i]) : 0;
        }
        return p;
    };
    auto columnParity = [&](std::initializer_list<u32> bits) {
        u32 p = 0;
        for (u32 i = 0; i < n; ++i) {
            for (u32 b : bits) {
                p ^= BitOf(data[i], b);
            }
        }
        return p;
    };
    u32 rl = 0;
    u32 rh = 0;
    for (u32 k = 0; k < indexBits; ++k) {
        u32& byte = k < 4 ? rl : rh;
        const u32 at = 6 - 2 * (k % 4);
        byte |= lineParity(k, 1) << at | lineParity(k, 0) << (at + 1);
    }
    const u32 c = columnParity({0, 2, 4, 6}) << 7 | columnParity({1, 3, 5, 7}) << 6 | columnParity({0, 1, 4, 5}) << 5 |
                  columnParity({2, 3, 6, 7}) << 4 | columnParity({0, 1, 2, 3}) << 3 | columnParity({4, 5, 6, 7}) << 2;
    auto reversed = [](u32 byte) {
        u32 r = 0;
        for (u32 b = 0; b < 8; ++b) {
            r |= BitOf(byte, b) << (7 - b);
        }
        return r;
    };
    return reversed(c) << 16 | reversed(rh) << 8 | reversed(rl);
}

// The SmartMedia code of a 256-byte run: line-parity low byte, high byte, column byte. Every
// parity complemented; a line parity is that of all bits of the bytes on one side of an index
// bit (bit 2m + 1 of a line byte the side with index bit m (+4) set, bit 2m the side with it
// clear), a column parity that of one set of bit positions over all bytes.
inline std::array<u8, 3> SmartMediaEcc(const u8* run)
{
    auto line = [&](u32 k, u32 side) {
        u32 p = 0;
        for (u32 i = 0; i < 256; ++i) {
            p ^= BitOf(i, k) == side ? BitParity(run[i]) : 0;
        }
        return p;
    };
    auto lineByte = [&](u32 from) {
        u32 b = 0;
        for (u32 m = 0; m < 4; ++m) {
            b |= line(from + m, 1) << (2 * m + 1) | line(from + m, 0) << (2 * m);
        }
        return static_cast<u8>(~b);
    };
    static const u8 kColumns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    u32 columns = 0;
    for (u32 c = 0; c < 6; ++c) {
        u32 p = 0;
        for (u32 i = 0; i < 256; ++i) {
            p ^= BitParity(run[i] & kColumns[c]);
        }
        columns |= p << c;
    }
    return {lineByte(0), lineByte(4), static_cast<u8>(~columns << 2 | 0x03)};
}

// ---- Voicemate2 ----

struct PageShape {
    u32 mainBytes = 2048;
    u32 spareBytes = 64;
    u32 pagesPerBlock = 64;
    u32 PageBytes() const { return mainBytes + spareBytes; }
    u32 AddressUnit() const { return mainBytes * pagesPerBlock; }
};

// One socket's Voicemate2 layout, from the region, run and slot tables: version 1 (`v127`
// false, three groups) or 1.27 (`groups` 4 or 5).
struct Voicemate2Model {
    bool v127 = false;
    u32 devBlocks = 8192;
    u32 groups = 3;
    BadSet bad;

    bool Good(u32 b) const { return bad.count(b) == 0; }
    u32 GoodFrom(u32 b) const
    {
        while (!Good(b)) {
            ++b;
        }
        return b;
    }
    // The (n)-th good block counted from `from` (n = 0: the first): each bad block at or below
    // the answer pushes it one further.
    u32 NthGood(u32 from, u32 n) const
    {
        u32 b = from + n;
        for (auto it = bad.lower_bound(from); it != bad.end() && *it <= b; ++it) {
            ++b;
        }
        return b;
    }
    // First b >= at with b .. b + n - 1 good.
    u32 Run(u32 at, u32 n) const
    {
        for (u32 b = at;; ++b) {
            bool ok = true;
            for (u32 k = 0; k < n; ++k) {
                ok = ok && Good(b + k);
            }
            if (ok) {
                return b;
            }
        }
    }
    u32 FirstGroup() const { return devBlocks - (v127 ? 0 : 330) - 398 * groups; }
    u32 GroupStart(u32 g) const { return FirstGroup() + 398 * g; }
    // Version 1: 7 pairs and a triple; 1.27: a single block, 7 pairs and 2 quads; from block 65.
    std::vector<u32> Runs() const
    {
        std::vector<u32> sizes = v127 ? std::vector<u32>{1, 2, 2, 2, 2, 2, 2, 2, 4, 4}
                                      : std::vector<u32>{2, 2, 2, 2, 2, 2, 2, 3};
        std::vector<u32> runs;
        u32 at = 65;
        for (u32 size : sizes) {
            runs.push_back(Run(at, size));
            at = runs.back() + size;
        }
        return runs;
    }
    u32 PairA(u32 g) const { return Run(GroupStart(g), 2); }
    u32 PairB(u32 g) const { return Run(PairA(g) + 2, 2); }

    // skip from a, clamped at z
    u32 Skip(u32 a, u32 logical, u32 z) const { return std::min(NthGood(a, logical - a), z); }

    u32 Translate(u32 L) const
    {
        const std::vector<u32> r = Runs();
        const u32 s0 = FirstGroup();
        if (L == 0) {
            return NthGood(0, 0);
        }
        if (L <= 64) {
            return Skip(1, L, 64);
        }
        if (!v127) {
            if (L <= 78) {
                return r[(L - 65) / 2] + (L % 2 == 0 ? 1 : 0);
            }
            if (L <= 81) {
                return r[7] + (L - 79);
            }
            if (L <= 192) {
                return 192;
            }
            if (L <= 448) {
                return Skip(193, L, 448);
            }
            if (L <= 512) {
                return Skip(449, L, 512);
            }
            if (L < s0) {
                return Skip(513, L, s0 - 1);
            }
            if (L >= devBlocks - 330) {
                return Skip(devBlocks - 330, L, devBlocks - 1);
            }
        } else {
            if (L == 65) {
                return r[0];
            }
            if (L <= 79) {
                return r[(L - 64) / 2] + (L % 2 == 1 ? 1 : 0);
            }
            if (L <= 83) {
                return r[8] + (L - 80);
            }
            if (L <= 87) {
                return r[9] + (L - 84);
            }
            if (L <= 128) {
                return 128;
            }
            if (L <= 384) {
                return Skip(129, L, 384);
            }
            if (L <= 448) {
                return Skip(385, L, 448);
            }
            if (L < s0) {
                return Skip(449, L, s0 - 1);
            }
        }
        const u32 g = (L - s0) / 398;
        const u32 o = (L - s0) % 398;
        const u32 sg = GroupStart(g);
        if (o < 2) {
            return PairA(g) + o;
        }
        if (o < 4) {
            return PairB(g) + o - 2;
        }
        if (o < 68) {
            return std::min(NthGood(PairB(g) + 2, o - 4), sg + 67);
        }
        return Skip(sg + 68, L, sg + 397);
    }

    // The management page of `shape`, before the bad-block scan when `scanned` is false.
    Page ManagementPage(const PageShape& shape, bool scanned = true) const
    {
        Page page(shape.PageBytes(), 0xFF);
        std::memcpy(page.data(), "Voicemate2", 10);
        auto slot = [&](u32 s, u32 block) {
            const u32 at = s >= 200 ? 256 + 4 * (s - 200) : s >= 100 ? 128 + 4 * (s - 100) : 10 + 4 * s;
            PutBE(page.data() + at, block * shape.AddressUnit(), 4);
        };
        slot(1, 65);
        if (!v127) {
            slot(19, 193);
            slot(21, 449);
            slot(23, 513);
            slot(24, devBlocks - 330);
            slot(25, devBlocks);
        } else {
            slot(22, 129);
            slot(24, 385);
            slot(26, 449);
        }
        if (!scanned) {
            return page;
        }
        const std::vector<u32> r = Runs();
        slot(0, GoodFrom(1));
        if (!v127) {
            for (u32 k = 0; k < 7; ++k) {
                slot(2 + 2 * k, r[k]);
                slot(3 + 2 * k, r[k] + 2);
            }
            slot(16, r[7]);
            slot(17, r[7] + 3);
            slot(18, r[7] + 3);
            slot(20, GoodFrom(193));
            slot(22, GoodFrom(449));
        } else {
            slot(2, r[0]);
            for (u32 k = 1; k <= 7; ++k) {
                slot(1 + 2 * k, r[k]);
                slot(2 + 2 * k, r[k] + 2);
            }
            slot(17, r[8]);
            slot(18, r[8] + 4);
            slot(19, r[9]);
            slot(20, r[9] + 4);
            slot(21, r[9] + 4);
            slot(23, GoodFrom(129));
            slot(25, GoodFrom(385));
        }
        PutBE(page.data() + 124, Voicemate2Ecc(page.data(), 128), 4);
        for (u32 g = 0; g < groups; ++g) {
            const u32 sg = GroupStart(g);
            const u32 good68 = GoodFrom(sg + 68);
            const u32 values[6] = {PairA(g), PairB(g), sg + 68, good68, GoodFrom(good68 + 1), sg + 398};
            for (u32 k = 0; k < 6; ++k) {
                slot(100 + 6 * g + k, values[k]);
            }
        }
        PutBE(page.data() + 252, Voicemate2Ecc(page.data() + 128, 128), 4);
        u32 k = 0;
        for (u32 b : bad) {
            slot(200 + k++, b);
        }
        return page;
    }

    // A socket's copy of an address table block and of its ECC block: every main-area word of
    // `table` that addresses a device block G moves to `target(G)` (same offset in the block) when
    // that differs from G, and the ECC word of the moved word replaces the word at its offset in
    // `ecc`.
    template <typename Target>
    void Relocate(const PageShape& shape, std::vector<u8>& table, std::vector<u8>& ecc, Target target) const
    {
        const u32 unit = shape.AddressUnit();
        for (u32 page = 0; page < shape.pagesPerBlock; ++page) {
            for (u32 o = 0; o < shape.mainBytes; o += 4) {
                u8* at = table.data() + page * shape.PageBytes() + o;
                const u32 w = u32{at[0]} << 24 | u32{at[1]} << 16 | u32{at[2]} << 8 | at[3];
                if (w == 0xFFFFFFFFu || w / unit >= devBlocks || target(w / unit) == w / unit) {
                    continue;
                }
                const u32 moved = w % unit + target(w / unit) * unit;
                PutBE(at, moved, 4);
                PutBE(ecc.data() + page * shape.PageBytes() + o, Voicemate2Ecc(at, 4), 4);
            }
        }
    }
};

// ---- BTSS ----

// The bad-block page (`status` false) or the status page of a socket with `bad` listed.
inline Page BtssPage(const PageShape& shape, const std::vector<u32>& bad, bool status)
{
    Page page(shape.PageBytes(), 0xFF);
    const u32 n = static_cast<u32>(bad.size());
    if (!status) {
        const u8 tag[4] = {0xBA, 0xDD, 0xB1, 0x0C};
        std::memcpy(page.data(), tag, 4);
        PutBE(page.data() + 4, n, 2);
        for (u32 k = 0; k < n; ++k) {
            PutBE(page.data() + 6 + 2 * k, bad[k], 2);
        }
        PutLE(page.data() + 6 + 2 * n, Crc16Btss(page.data(), 6 + 2 * n), 2);
    } else {
        std::memcpy(page.data(), "STAT", 4);
        PutBE(page.data() + 4, n, 2);
        const u8 fields[4] = {0x00, 0x01, 0x00, 0x01};
        std::memcpy(page.data() + 6, fields, 4);
        std::fill_n(page.data() + 10, 6, 0);
        std::fill_n(page.data() + 1266, 4, 0);
        PutLE(page.data() + 2020, Crc16Btss(page.data(), 2020), 2);
    }
    for (u32 i = 0; i < 4; ++i) {
        const std::array<u8, 13> parity = Bch13Parity(page.data() + 512 * i);
        std::copy(parity.begin(), parity.end(), page.begin() + shape.mainBytes + 4 + 14 * i);
    }
    return page;
}

// ---- boot loader page ----

// Page 0 of block 0: the image's main area with the 32 map bytes at 8, the eight SmartMedia codes
// at spare 4j, everything else in the spare 0xFF.
inline Page BootLoaderPage(const PageShape& shape, const Page& image, const std::vector<u8>& map32)
{
    Page page(shape.PageBytes(), 0xFF);
    std::copy_n(image.begin(), shape.mainBytes, page.begin());
    std::copy_n(map32.begin(), 32, page.begin() + 8);
    for (u32 j = 0; j < shape.mainBytes / 256; ++j) {
        const std::array<u8, 3> code = SmartMediaEcc(page.data() + 256 * j);
        std::copy(code.begin(), code.end(), page.begin() + shape.mainBytes + 4 * j);
    }
    return page;
}

// ---- Avaya ----

struct AvayaEntry {
    u32 offset;
    u32 length;
    u32 size;
};

// Block `logical` of the plain skip layout: the logical-th good block from block 0.
inline u32 SkipBlock(const BadSet& bad, u32 logical)
{
    u32 b = 0;
    for (u32 good = 0;; ++b) {
        if (bad.count(b) == 0 && good++ == logical) {
            return b;
        }
    }
}

// The nine entries on a socket with `bad`: entry 0 from partition 1's start to its end, every
// later one from the block after the one before ends to its own end, in bytes of `blockBytes`.
inline std::array<AvayaEntry, 9> AvayaEntries(const partition_format::Partitions& parts, const BadSet& bad,
                                              u32 blockBytes)
{
    std::array<AvayaEntry, 9> entries{};
    u32 first = SkipBlock(bad, parts[0].start);
    for (u32 j = 0; j < 9; ++j) {
        const u32 last = SkipBlock(bad, parts[j].end);
        entries[j] = {first * blockBytes, parts[j].length * blockBytes, (last - first + 1) * blockBytes};
        first = last + 1;
    }
    return entries;
}

// The 428-byte header of nine entries, little-endian.
inline std::vector<u8> AvayaHeader(const std::array<AvayaEntry, 9>& entries)
{
    static const char* const kNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};
    std::vector<u8> head(428, 0);
    PutLE(head.data(), 0xB005F1ADu, 4);
    PutLE(head.data() + 4, 9, 4);
    for (u32 j = 0; j < 9; ++j) {
        u8* e = head.data() + 8 + 28 * j;
        PutLE(e, entries[j].offset, 4);
        PutLE(e + 4, entries[j].length, 4);
        PutLE(e + 8, entries[j].size, 4);
        std::memcpy(e + 12, kNames[j], std::strlen(kNames[j]));
    }
    return head;
}

// The header page: the header, 0xFF, spare 1 and 2 = 85 19, sector s's parity at spare
// s * (spare / 4) + 3.
inline Page AvayaPage(const PageShape& shape, const std::vector<u8>& head)
{
    Page page(shape.PageBytes(), 0xFF);
    std::copy(head.begin(), head.end(), page.begin());
    page[shape.mainBytes + 1] = 0x85;
    page[shape.mainBytes + 2] = 0x19;
    for (u32 s = 0; s < 4; ++s) {
        const std::array<u8, 13> parity = Bch13Parity(page.data() + s * (shape.mainBytes / 4));
        std::copy(parity.begin(), parity.end(), page.begin() + shape.mainBytes + s * (shape.spareBytes / 4) + 3);
    }
    return page;
}

} // namespace mgmt_format
