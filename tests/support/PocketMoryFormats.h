// The PocketMory file system's structures worked out from their definitions, apart from the
// module's code: the 7-byte code bit by bit, the VFL context of a bank, the spare area of a
// generated page, and the block map of a socket. Shared by the scheme tests and the whole jobs.
#pragma once

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace pocketmory_format {

using Bytes = std::vector<u8>;
using Code = std::array<u8, 7>;

// The code's table rows T0-T6 for bits 0-7 of the register's input byte.
inline constexpr u8 kRows[8][7] = {
    {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}, {0x28, 0xD7, 0x8A, 0x68, 0x2C, 0xE0, 0x38},
    {0x51, 0xAF, 0x14, 0xD0, 0x59, 0xC0, 0x70}, {0xA3, 0x5E, 0x29, 0xA0, 0xB3, 0x80, 0xE0},
    {0xA1, 0x0E, 0xD5, 0x66, 0x83, 0x5E, 0x28}, {0xA5, 0xAF, 0x2C, 0xEA, 0xE2, 0xE3, 0xB8},
    {0xAC, 0xEC, 0xDF, 0xF2, 0x21, 0x98, 0x98}, {0xBE, 0x6B, 0x39, 0xC3, 0xA7, 0x6E, 0xD8},
};

inline u64 Row56(u32 bit)
{
    u64 v = 0;
    for (u8 b : kRows[bit]) {
        v = v << 8 | b;
    }
    return v;
}

// The register holds 53 bits at the top of its seven bytes (the last byte keeps its top five).
// Bit 0's row is x^53 reduced, so the register is the remainder of the data, most significant
// bit first, times x^53, divided by the degree-53 polynomial whose low part is that row.
constexpr u32 kDegree = 53;
constexpr u64 kMask53 = (u64{1} << kDegree) - 1;
inline u64 Generator() { return Row56(0) >> 3; }

// The code bit by bit: each data bit, most significant first, enters at the register's top.
inline Code BitSerial(const u8* data, std::size_t length)
{
    const u64 g = Generator();
    u64 r = 0;
    for (std::size_t n = 0; n < length; ++n) {
        for (int bit = 7; bit >= 0; --bit) {
            const u64 feedback = ((r >> (kDegree - 1)) ^ (data[n] >> bit)) & 1;
            r = (r << 1) & kMask53;
            if (feedback) {
                r ^= g;
            }
        }
    }
    const u64 v = r << 3;
    Code c{};
    for (int k = 0; k < 7; ++k) {
        c[k] = static_cast<u8>(v >> (8 * (6 - k)));
    }
    return c;
}

// ---- the partitions ----

struct Partition {
    u32 start, end, length, option;
};
struct Layout {
    std::array<Partition, 7> p;  // partitions 1-7
    u32 devBlocks = 0;
    u32 banks = 1;
    u32 step = 1;  // a
    u32 S(u32 n) const { return p[n - 1].start; }
    u32 E(u32 n) const { return p[n - 1].end; }
    u32 L(u32 n) const { return p[n - 1].length; }
    u32 BankBlocks() const { return devBlocks / banks; }
    u32 HalfChip() const { return devBlocks / ((p[0].option >> 28) != 0 ? 2 : 1) / 2; }
    u32 PhysStart(u32 bank) const { return bank * BankBlocks(); }
    u32 LogStart(u32 bank) const { return bank * (E(7) + 1); }
};

inline void PutLE(u8* at, u32 value, int bytes)
{
    for (int k = 0; k < bytes; ++k) {
        at[k] = static_cast<u8>(value >> (8 * k));
    }
}

// Bank-relative block b of a bank is bad on a socket with these (physical) bad blocks.
struct BankView {
    const Layout& s;
    const std::set<u32>& bad;
    u32 bank;
    bool Bad(u32 b) const { return bad.count(s.PhysStart(bank) + b) != 0; }
};

// The bad-block entries of the context's list: partition 4's bad blocks, then those from
// partition 7 to the bank's end.
inline std::vector<u32> ListedBad(const BankView& v)
{
    std::vector<u32> list;
    for (u32 b = v.s.S(4); b < v.s.S(5); ++b) {
        if (v.Bad(b)) {
            list.push_back(b);
        }
    }
    for (u32 b = v.s.S(7); b < v.s.BankBlocks(); ++b) {
        if (v.Bad(b)) {
            list.push_back(b);
        }
    }
    return list;
}

// The four flags: the blocks of partition 5 in steps of a, block b at flag (b - S5) / 2.
inline std::array<u8, 4> Flags(const BankView& v)
{
    std::array<u8, 4> flags{0xFF, 0xFF, 0xFF, 0xFF};
    for (u32 b = v.s.S(5); b < v.s.S(6); b += v.s.step) {
        flags[(b - v.s.S(5)) / 2] = v.Bad(b) ? 1 : 0;
    }
    return flags;
}
// The first good flag (none: 0).
inline u32 FirstGoodFlag(const std::array<u8, 4>& flags)
{
    const auto it = std::find(flags.begin(), flags.end(), 0);
    return it == flags.end() ? 0 : static_cast<u32>(it - flags.begin());
}

inline Bytes Context(const BankView& v)
{
    const Layout& s = v.s;
    Bytes c(2012, 0xFF);
    PutLE(&c[0], v.bank, 4);
    for (u32 k = 0; k < 10; ++k) {
        PutLE(&c[4 + 2 * k], s.S(7) / s.step + k, 2);
    }
    PutLE(&c[134], 0, 2);
    const std::array<u8, 4> flags = Flags(v);
    PutLE(&c[140], (FirstGoodFlag(flags) + 3) & 3, 4);
    u32 count = 0;
    for (u32 b = s.S(6); b < s.S(7); ++b) {
        PutLE(&c[152 + 2 * (b - s.S(6))], v.Bad(b) ? 0xFFFF : 0, 2);
        count += v.Bad(b);
    }
    const std::vector<u32> listed = ListedBad(v);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        PutLE(&c[152 + 2 * k], listed[k], 2);
        c[1752 + listed[k] / 64] &= static_cast<u8>(~(1u << (7 - ((listed[k] >> 3) & 7))));
    }
    count += static_cast<u32>(listed.size());
    for (u32 b = s.S(5); b < s.S(6); b += s.step) {
        count += v.Bad(b);
    }
    PutLE(&c[144], count, 2);
    PutLE(&c[146], 0, 2);
    PutLE(&c[148], 0, 2);
    PutLE(&c[150], s.step == 2 ? count - count / 2 : count, 2);
    std::copy(flags.begin(), flags.end(), c.begin() + 2008);
    return c;
}

// The spare of a generated page of kind 0 (flag page) or 1 (context page): FF 00 FF FF, the
// meta block's first bytes (kind, then the sector codes), its code with 00 and a copy of both.
inline void Spare(Bytes& page, u32 mainBytes, u32 kind)
{
    const u32 sectors = mainBytes / 512;
    const u32 codesAt = sectors == 4 ? 12 : 20;
    const u32 copied = sectors == 4 ? 44 : 84;
    Bytes meta(512, 0xFF);
    meta[4] = kind == 0 ? 0xFF : 0x00;
    for (u32 k = 0; k < sectors; ++k) {
        const Code code = BitSerial(&page[512 * k], 512);
        std::copy(code.begin(), code.end(), meta.begin() + codesAt + 8 * k);
        meta[codesAt + 8 * k + 7] = 0x00;
    }
    u8* spare = &page[mainBytes];
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = spare[3] = 0xFF;
    std::copy_n(meta.begin(), copied, spare + 4);
    const Code metaCode = BitSerial(meta.data(), 512);
    std::copy(metaCode.begin(), metaCode.end(), spare + 4 + copied);
    spare[4 + copied + 7] = 0x00;
    std::copy_n(spare + 4 + copied, 8, spare + 4 + copied + 8);
}

inline Bytes ContextPage(const BankView& v, u32 mainBytes, u32 pageBytes)
{
    Bytes page(pageBytes, 0xFF);
    std::fill_n(page.begin(), mainBytes, 0x00);
    const Bytes c = Context(v);
    std::copy(c.begin(), c.end(), page.begin());
    Spare(page, mainBytes, 1);
    return page;
}

inline Bytes FlagPage(const BankView& v, u32 mainBytes, u32 pageBytes)
{
    Bytes page(pageBytes, 0xFF);
    const std::array<u8, 4> flags = Flags(v);
    std::copy(flags.begin(), flags.end(), page.begin());
    Spare(page, mainBytes, 0);
    return page;
}

// A socket's block map: every bank identity from its starts; partition 2's first block on the
// first good block of the partition; partition 3 packed with pairs of good blocks; a bad block of
// partitions 4 and 7 on the reserved block of its place in the context list; partition 5's
// first block on the block of the first good flag. Every entry with its bank's starts.
inline std::vector<u32> BlockMap(const Layout& s, const std::set<u32>& bad)
{
    std::vector<u32> map(s.devBlocks, 0xFFFFFFFFu);
    for (u32 bank = 0; bank < s.banks; ++bank) {
        for (u32 k = 0; k < s.BankBlocks(); ++k) {
            map[s.LogStart(bank) + k] = s.PhysStart(bank) + k;
        }
    }
    for (u32 bank = 0; bank < s.banks; ++bank) {
        const BankView v{s, bad, bank};
        const u32 log = s.LogStart(bank);
        const u32 phys = s.PhysStart(bank);
        for (u32 b = s.S(2); b <= s.E(2); ++b) {
            if (!v.Bad(b)) {
                map[log + s.S(2)] = phys + b;
                break;
            }
        }
        std::vector<u32> pairs;
        for (u32 m = s.S(3); m + 1 < s.S(3) + s.L(3); m += 2) {
            if (!v.Bad(m) && !v.Bad(m + 1)) {
                pairs.push_back(m);
                pairs.push_back(m + 1);
            }
        }
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            map[log + s.S(3) + k] = phys + pairs[k];
        }
        const std::vector<u32> listed = ListedBad(v);
        for (u32 n : {4u, 7u}) {
            for (u32 m = s.S(n); m < s.S(n) + s.L(n); ++m) {
                const auto it = std::find(listed.begin(), listed.end(), m % s.HalfChip());
                if (v.Bad(m) && it != listed.end()) {
                    map[log + m] = phys + s.S(6) + static_cast<u32>(it - listed.begin());
                }
            }
        }
        map[log + s.S(5)] = phys + s.S(5) + FirstGoodFlag(Flags(v));
    }
    return map;
}

} // namespace pocketmory_format
