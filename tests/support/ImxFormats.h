// The pages of the i.MX boot-block skip schemes ("Skip_MX31", "Skip_MX51"), the SG two-copy
// tables ("Skip_SG_BBT", "Skip_SG_BBT_MPF") and the pair-skipping table scheme ("Skip in
// Partitions with Table"), with the block maps they rest on, worked out from the formats'
// definitions apart from the module's code: the spare codes bit by bit, the layouts field by
// field, the maps from each socket's list of good blocks. Shared by the scheme tests and the
// whole-job tests.
#pragma once

#include "bbm/ecc/EccReference.h"
#include "support/SchemeFormats.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace imx_format {

using Bytes = std::vector<u8>;
using scheme_format::GetLE32;
using scheme_format::PutLE32;

constexpr u32 kNone = 0xFFFFFFFFu;

inline std::vector<u32> GoodBlocksOf(u32 devBlocks, const std::set<u32>& bad)
{
    std::vector<u32> good;
    for (u32 b = 0; b < devBlocks; ++b) {
        if (!bad.count(b)) {
            good.push_back(b);
        }
    }
    return good;
}

// ---- the spare codes ----

// i.MX NFC Hamming: code bit 2p + v is the complement of the XOR of the protected bits whose
// address has value v in the address bit of pair p; `pairs` names that bit per pair: 'j' k for
// bit k of the byte index, 'b' k for bit k of the bit index.
struct AddressBit {
    char of;
    int bit;
};
inline u32 NfcHamming(const u8* data, std::size_t bytes, const std::vector<AddressBit>& pairs)
{
    std::vector<std::array<u32, 2>> x(pairs.size(), {0, 0});
    for (std::size_t j = 0; j < bytes; ++j) {
        for (u32 b = 0; b < 8; ++b) {
            if (!((data[j] >> b) & 1u)) {
                continue;
            }
            for (std::size_t p = 0; p < pairs.size(); ++p) {
                const u32 address = pairs[p].of == 'j' ? static_cast<u32>(j) : b;
                x[p][(address >> pairs[p].bit) & 1u] ^= 1;
            }
        }
    }
    u32 code = 0;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        code |= (x[p][0] ^ 1u) << (2 * p) | (x[p][1] ^ 1u) << (2 * p + 1);
    }
    return code;
}
inline u32 NfcDataCode(const u8* data)
{
    return NfcHamming(data, 512, {{'j', 1}, {'j', 2}, {'j', 3}, {'j', 4}, {'j', 5}, {'j', 6}, {'j', 7}, {'j', 8},
                                  {'b', 0}, {'b', 1}, {'b', 2}, {'j', 0}});
}
inline u32 NfcSpareCode(const u8* spare) { return NfcHamming(spare, 3, {{'j', 1}, {'b', 0}, {'b', 1}, {'b', 2}, {'j', 0}}); }

// The bits of x^d * m(x) mod g(x) by long division: the message bits followed by d zero bits.
inline ecc_ref::Poly ShiftedRemainder(ecc_ref::Bits bits, const ecc_ref::Poly& g)
{
    bits.insert(bits.end(), g.size() - 1, 0);
    return ecc_ref::PlainRemainder(bits, g);
}

// i.MX51 BCH-8 over 524-byte chunks: the chunk's byte pairs exchanged and every bit inverted,
// read from bit 7 down; the complemented 104-bit parity from its highest power down, eight 1
// bits and sixteen 0 bits, cut into bytes from bit 7 down, the pairs exchanged again. The
// callers keep the first 14 bytes.
inline Bytes Imx51Chunk14(const u8* chunk)
{
    static const ecc_ref::Poly g = ecc_ref::PolyFromText(
        "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001");
    ecc_ref::Bits bits;
    for (std::size_t i = 0; i < 524; ++i) {
        const u8 byte = static_cast<u8>(~chunk[i ^ 1]);
        for (int b = 7; b >= 0; --b) {
            bits.push_back(static_cast<u8>((byte >> b) & 1));
        }
    }
    const ecc_ref::Poly rem = ShiftedRemainder(bits, g);
    Bytes stream(16, 0);
    for (std::size_t n = 0; n < 128; ++n) {
        const bool one = n < 104 ? rem[103 - n] == 0 : n < 112;
        if (one) {
            stream[n / 8] |= static_cast<u8>(0x80u >> (n % 8));
        }
    }
    Bytes out(14);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = stream[i ^ 1];
    }
    return out;
}

// The pair table's BCH-8: the sector's byte pairs exchanged, then slice bytes 2, 1, 0, each
// from bit 0 up; parity byte j holds x^(8j) in bit 0 up to x^(8j+7) in bit 7.
inline Bytes SectorBch13(const u8* sector, const u8* slice)
{
    static const ecc_ref::Poly g = ecc_ref::PolyFromHex("115F914E07B0C138741C5C4FB23");
    Bytes message;
    for (std::size_t i = 0; i < 512; ++i) {
        message.push_back(sector[i ^ 1]);
    }
    message.insert(message.end(), {slice[2], slice[1], slice[0]});
    ecc_ref::Bits bits;
    ecc_ref::AppendLsbFirst(bits, message);
    const ecc_ref::Poly rem = ShiftedRemainder(bits, g);
    Bytes out(13, 0);
    for (std::size_t k = 0; k < 104; ++k) {
        out[k / 8] |= static_cast<u8>(rem[k] << (k % 8));
    }
    return out;
}

// The SG table word of 256 bytes: A = XOR of the numbers (byte * 8 + bit) of the 1 bits, p the
// parity of their count; bits 0-10 A, 12 p^A0, 13 p^A1, 15 p^parity(A bits 2-10).
inline u16 SgWord(const u8* chunk)
{
    u32 a = 0;
    u32 p = 0;
    for (u32 i = 0; i < 2048; ++i) {
        if ((chunk[i / 8] >> (i % 8)) & 1u) {
            a ^= i;
            p ^= 1;
        }
    }
    u32 high = 0;
    for (u32 k = 2; k <= 10; ++k) {
        high ^= (a >> k) & 1u;
    }
    return static_cast<u16>(a | (p ^ (a & 1u)) << 12 | (p ^ ((a >> 1) & 1u)) << 13 | (p ^ high) << 15);
}

// ---- the i.MX boot areas ----

constexpr u32 kMagic = 0x400DB1B1;
constexpr u32 kUnused = 255;

struct BootTarget {
    u32 areaPages;
    u32 shift;  // offsets above 512 in the sector layout
};
constexpr BootTarget kMx31{8, 16};
constexpr BootTarget kMx51{4, 26};

struct DpsEntry {
    u32 kind;
    u32 logical;
};

inline u32 EntryAt(const BootTarget& t, u32 k)
{
    const u32 e = 96 + 48 * k;
    return e > 512 ? e + t.shift : e;
}

// A DPS area of `bytes` bytes: `fill` with the magic and the sixteen entries, those after
// `entries` unused and naming block 0.
inline Bytes DpsArea(const BootTarget& t, u32 bytes, const std::vector<DpsEntry>& entries, const Bytes& fill)
{
    Bytes area = fill;
    area.resize(bytes, 0xFF);
    PutLE32(area, 0, kMagic);
    for (u32 k = 0; k < 16; ++k) {
        const DpsEntry entry = k < entries.size() ? entries[k] : DpsEntry{kUnused, 0};
        PutLE32(area, EntryAt(t, k) + 4, entry.kind);
        PutLE32(area, EntryAt(t, k) + 8, entry.logical);
    }
    return area;
}

// One socket's blocks under the boot-block schemes: logical L below N - max on its L-th good
// block, logical N - 1 - k on its k-th highest good block, nothing else; a logical block below
// the boot blocks that would land on one has none.
inline std::vector<u32> BootMap(u32 devBlocks, u32 badMax, const std::set<u32>& bad)
{
    const std::vector<u32> good = GoodBlocksOf(devBlocks, bad);
    std::vector<u32> map(devBlocks, kNone);
    for (u32 l = 0; l < devBlocks - badMax; ++l) {
        map[l] = good[l];
    }
    const u32 lowestBoot = good[good.size() - 4];
    for (u32 l = 0; l < devBlocks - 4; ++l) {
        if (map[l] != kNone && map[l] >= lowestBoot) {
            map[l] = kNone;
        }
    }
    for (u32 k = 0; k < 4; ++k) {
        map[devBlocks - 1 - k] = good[good.size() - 1 - k];
    }
    return map;
}

// The fields both schemes patch: the first free block (the good block after the image area),
// the bad-block count, the blocks of the used entries.
inline void BootCommonPatch(const BootTarget& t, Bytes& area, u32 devBlocks, u32 badMax, const std::set<u32>& bad)
{
    const std::vector<u32> good = GoodBlocksOf(devBlocks, bad);
    const std::vector<u32> map = BootMap(devBlocks, badMax, bad);
    PutLE32(area, 52, good[devBlocks - badMax - 4]);
    PutLE32(area, 68, static_cast<u32>(bad.size()));
    for (u32 k = 0; k < 16; ++k) {
        if (GetLE32(area, EntryAt(t, k) + 4) != kUnused) {
            PutLE32(area, EntryAt(t, k) + 8, map[GetLE32(area, EntryAt(t, k) + 8)]);
        }
    }
}

// "Skip_MX31": the common fields, then in each of the 12 sectors of 528 bytes (the first three
// pages) the Hamming code of the data at spare bytes 6-8 and of spare bytes 0-2 at 9-10.
inline Bytes Mx31Area(Bytes area, u32 devBlocks, u32 badMax, const std::set<u32>& bad)
{
    BootCommonPatch(kMx31, area, devBlocks, badMax, bad);
    for (u32 s = 0; s < 12; ++s) {
        u8* spare = &area[528 * s + 512];
        scheme_format::PutLE(spare + 6, NfcDataCode(&area[528 * s]), 3);
        scheme_format::PutLE(spare + 9, NfcSpareCode(spare), 2);
    }
    return area;
}

// "Skip_MX51": 02 00 00 CB at 40, 1 at 56 and 60, the common fields, then the BCH code of the
// chunks at 0 and 538 in their bytes 524-537.
inline Bytes Mx51Area(Bytes area, u32 devBlocks, u32 badMax, const std::set<u32>& bad)
{
    area[40] = 0x02;
    area[41] = 0x00;
    area[42] = 0x00;
    area[43] = 0xCB;
    PutLE32(area, 56, 1);
    PutLE32(area, 60, 1);
    BootCommonPatch(kMx51, area, devBlocks, badMax, bad);
    for (u32 c = 0; c < 2; ++c) {
        const Bytes code = Imx51Chunk14(&area[538 * c]);
        std::copy(code.begin(), code.end(), area.begin() + 538 * c + 524);
    }
    return area;
}

// "Skip_MX51"'s bad-block page of a socket with bad blocks: the image page with the count at 4,
// the bad blocks from 8 (those below byte 524), the chunk code at 524.
inline Bytes Mx51BadBlockPage(Bytes page, const std::set<u32>& bad)
{
    PutLE32(page, 4, static_cast<u32>(bad.size()));
    u32 at = 8;
    for (u32 b : bad) {
        if (at + 4 <= 524) {
            PutLE32(page, at, b);
        }
        at += 4;
    }
    const Bytes code = Imx51Chunk14(page.data());
    std::copy(code.begin(), code.end(), page.begin() + 524);
    return page;
}

// ---- the SG tables ----

// One socket's four table pages: BBT0 header and bitmap, BBT1 header and bitmap. Header: "BBT",
// zeros, the copy number at 8, 2 at 13, the count at 16, zeros up to 30, 0xFF behind; bitmap:
// two bits a block (block b in bits 2(b%4), 2(b%4)+1 of byte b/4), 00 for a bad block, 0xFF
// elsewhere. Spare: word m of the 256 bytes at m * main / 8, little-endian at 2m; 0xFF behind.
inline std::vector<Bytes> SgTablePages(u32 mainBytes, u32 pageBytes, const std::set<u32>& bad)
{
    std::vector<Bytes> pages;
    for (u32 copy = 0; copy < 2; ++copy) {
        Bytes header(pageBytes, 0xFF);
        std::fill(header.begin(), header.begin() + 31, 0x00);
        header[0] = 'B';
        header[1] = 'B';
        header[2] = 'T';
        header[8] = static_cast<u8>(copy);
        header[13] = 2;
        PutLE32(header, 16, static_cast<u32>(bad.size()));
        Bytes bitmap(pageBytes, 0xFF);
        for (u32 b : bad) {
            bitmap[b / 4] = static_cast<u8>(bitmap[b / 4] & ~(3u << (2 * (b % 4))));
        }
        pages.push_back(header);
        pages.push_back(bitmap);
    }
    for (Bytes& page : pages) {
        for (u32 m = 0; m < 8; ++m) {
            scheme_format::PutLE(page, mainBytes + 2 * m, SgWord(&page[m * mainBytes / 8]), 2);
        }
    }
    return pages;
}

// The SG table blocks of a socket: BBT0 on its highest good block, BBT1 on the next lower one.
inline std::array<u32, 2> SgTableBlocks(u32 devBlocks, const std::set<u32>& bad)
{
    const std::vector<u32> good = GoodBlocksOf(devBlocks, bad);
    return {good[good.size() - 1], good[good.size() - 2]};
}

// A partition of the SG scheme with partitions, in blocks: data [start, start + length), mapped
// over [start, end].
struct SgPart {
    u32 start;
    u32 end;
    u32 length;
};

// One socket under either SG scheme: the image blocks on good blocks (skipped from 0, below
// N - max; or per partition over [start, end] from its start), the table copies on the highest
// good blocks, and nothing below them on or above the lower table block. `lost` holds the image
// blocks (or, with partitions, partition data blocks) that would have needed a table block.
struct SgModel {
    std::vector<u32> map;
    std::set<u32> lost;
};
inline SgModel SgModelOf(u32 devBlocks, u32 badMax, const std::set<u32>& bad, const std::vector<SgPart>* parts)
{
    const std::vector<u32> good = GoodBlocksOf(devBlocks, bad);
    SgModel m;
    m.map.assign(devBlocks, kNone);
    auto isData = [&](u32 logical) {
        if (parts == nullptr) {
            return true;
        }
        for (const SgPart& p : *parts) {
            if (logical >= p.start && logical < p.start + p.length) {
                return true;
            }
        }
        return false;
    };
    if (parts == nullptr) {
        for (u32 l = 0; l < devBlocks - badMax; ++l) {
            m.map[l] = good[l];
        }
    } else {
        for (const SgPart& p : *parts) {
            u32 cursor = p.start;
            for (u32 l = p.start; l <= p.end; ++l) {
                while (bad.count(cursor)) {
                    ++cursor;
                }
                m.map[l] = cursor++;
            }
        }
    }
    const auto tables = SgTableBlocks(devBlocks, bad);
    for (u32 l = 0; l < devBlocks - 2; ++l) {
        if (m.map[l] != kNone && m.map[l] >= tables[1]) {
            m.map[l] = kNone;
            if (isData(l)) {
                m.lost.insert(l);
            }
        }
    }
    m.map[devBlocks - 1] = tables[0];
    m.map[devBlocks - 2] = tables[1];
    return m;
}

// ---- "Skip in Partitions with Table" ----

struct PairLayout {
    u32 devBlocks;
    u32 pages;         // pages per block
    u32 mainBytes;
    u32 tableStart;    // T
    u32 tableLength;
    u32 dataStart;     // D
    u32 freeBlocks;
};

// One socket's pair map: logical pairs of [0, T) from block 0 and of [T, N - free) from T take
// the successive pairs (j, j + 1), j stepping by 2 from the partition's start, that hold no bad
// block; the free pairs from N - free go on behind partition 1 while both blocks lie inside the
// device. Entries may lie past the device.
struct PairMap {
    std::vector<u32> map;
    u32 freePairs = 0;
};
inline PairMap PairMapOf(const PairLayout& l, const std::set<u32>& bad)
{
    PairMap out;
    out.map.assign(l.devBlocks, kNone);
    auto pairGood = [&](u32 j) { return !bad.count(j) && !bad.count(j + 1); };
    auto walk = [&](u32 first, u32 end, u32 j) {
        for (u32 k = first; k < end; k += 2) {
            while (!pairGood(j)) {
                j += 2;
            }
            out.map[k] = j;
            if (k + 1 < l.devBlocks) {
                out.map[k + 1] = j + 1;
            }
            j += 2;
        }
        return j;
    };
    walk(0, l.tableStart, 0);
    u32 j = walk(l.tableStart, l.devBlocks - l.freeBlocks, l.tableStart);
    for (u32 k = l.devBlocks - l.freeBlocks; k < l.devBlocks; k += 2) {
        while (j + 1 < l.devBlocks && !pairGood(j)) {
            j += 2;
        }
        if (j + 1 >= l.devBlocks) {
            break;
        }
        out.map[k] = j;
        out.map[k + 1] = j + 1;
        ++out.freePairs;
        j += 2;
    }
    return out;
}

// Bad blocks at or above T, a pair with both blocks bad counted once, times 2.
inline u32 BadPairBlocks(const PairLayout& l, const std::set<u32>& bad)
{
    std::set<u32> pairs;
    for (u32 b : bad) {
        if (b >= l.tableStart) {
            pairs.insert(b % 2 == 1 && bad.count(b - 1) && b - 1 >= l.tableStart ? b - 1 : b);
        }
    }
    return 2 * static_cast<u32>(pairs.size());
}

// The table page of logical `block` (T to T + 7), page `page`, from the image page: 4-byte
// fields (the value's two low bytes, then 0 0), the sector codes of the patched sectors.
inline Bytes PairTablePage(const PairLayout& l, Bytes page, u32 block, u32 pageIndex, const std::set<u32>& bad)
{
    const PairMap pm = PairMapOf(l, bad);
    auto entry = [&](u32 logical) { return logical < l.devBlocks ? pm.map[logical] : kNone; };
    auto field = [&](u32 at, u32 value) { PutLE32(page, at, value & 0xFFFF); };
    const u32 q = (block - l.tableStart) / 2;
    const u32 g = pageIndex / 2;
    const u32 first = l.dataStart + 16 * (q * l.pages / 2 + g);
    std::vector<u32> sectors;
    if (pageIndex % 2 == 1) {
        for (u32 n = 0; n < 8; ++n) {
            field(16 + 4 * n, entry(first + 2 * n));
        }
        sectors = {0};
    } else {
        for (u32 n = 0; n < 24; ++n) {
            field(12 + 4 * n, entry(64 + 2 * n));
        }
        for (u32 n = 0; n < 8; ++n) {
            field(1208 + 4 * n, entry(first + 2 * n));
        }
        field(1804, entry(block - block % 2));
        const u32 badPairs = BadPairBlocks(l, bad);
        field(3284, l.devBlocks - l.tableStart - badPairs);
        field(3288, badPairs);
        sectors = {0, 2, 3, 6};
        if (block - l.tableStart >= 6 && static_cast<long>(g) == 235 - 3 * static_cast<long>(l.pages) / 2) {
            field(2256, pm.freePairs);
            for (u32 jj = 0; jj < pm.freePairs; ++jj) {
                field(2260 + 4 * jj, entry(l.devBlocks - l.freeBlocks + 2 * jj));
            }
            sectors.clear();
            for (u32 s = 0; s < l.mainBytes / 512; ++s) {
                sectors.push_back(s);
            }
        }
    }
    for (u32 s : sectors) {
        if (512 * (s + 1) > l.mainBytes) {
            continue;
        }
        u8* slice = &page[l.mainBytes + 16 * s];
        const Bytes parity = SectorBch13(&page[512 * s], slice);
        std::copy(parity.begin(), parity.end(), slice + 3);
    }
    return page;
}

} // namespace imx_format
