// The pages of the GBBM replacement schemes worked out from their formats' definitions, apart
// from the module's code: the PCB blocks each socket gets, the PCB, map, partition and EPIA
// pages, their spares (with the Hamming code bit by bit), the byte order, and the pages the PCB
// blocks hand out on each page geometry. Shared by the scheme tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gbbm_format {

using Page = std::vector<u8>;

struct PageGeometry {
    u32 mainWords = 1024;
    u32 spareWords = 32;
    u32 width = 16;
    u32 pagesPerBlock = 64;
    u32 WordBytes() const { return width / 8; }
    u32 MainBytes() const { return mainWords * WordBytes(); }
    u32 SpareBytes() const { return spareWords * WordBytes(); }
    u32 PageBytes() const { return MainBytes() + SpareBytes(); }
};

inline void PutLE(u8* at, u32 value, int bytes)
{
    for (int k = 0; k < bytes; ++k) {
        at[k] = static_cast<u8>(value >> (8 * k));
    }
}

// The 512-byte Hamming code as defined: every set data bit (byte n, bit b) flips LP(k, bit k of
// n) for the nine address bits and CP(j, bit j of b) for the three bit-index bits; layout
// LP(3..0) in byte 0, LP(7..4) in byte 1, CP(2..0) and LP(8) in byte 2, the 1 half first.
inline std::array<u8, 3> Hamming512(const u8* data, bool complement)
{
    u32 lp[9][2] = {};
    u32 cp[3][2] = {};
    for (u32 n = 0; n < 512; ++n) {
        for (u32 b = 0; b < 8; ++b) {
            if (!((data[n] >> b) & 1)) {
                continue;
            }
            for (u32 k = 0; k < 9; ++k) {
                lp[k][(n >> k) & 1] ^= 1;
            }
            for (u32 j = 0; j < 3; ++j) {
                cp[j][(b >> j) & 1] ^= 1;
            }
        }
    }
    std::array<u8, 3> code{};
    for (u32 k = 0; k < 4; ++k) {
        code[0] = static_cast<u8>(code[0] | lp[k][0] << (2 * k) | lp[k][1] << (2 * k + 1));
        code[1] = static_cast<u8>(code[1] | lp[k + 4][0] << (2 * k) | lp[k + 4][1] << (2 * k + 1));
    }
    code[2] = static_cast<u8>(lp[8][0] | lp[8][1] << 1);
    for (u32 j = 0; j < 3; ++j) {
        code[2] = static_cast<u8>(code[2] | cp[j][0] << (2 * j + 2) | cp[j][1] << (2 * j + 3));
    }
    if (complement) {
        for (u8& c : code) {
            c = static_cast<u8>(~c);
        }
    }
    return code;
}

// Where two pages first differ (-1: nowhere, the page length when only the lengths differ).
inline long FirstDifference(const Page& a, const Page& b)
{
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ia == a.end() && ib == b.end() ? -1 : static_cast<long>(ia - a.begin());
}

// ---- the block layout ----

struct Layout {
    u32 devBlocks = 0;
    u32 rbaStart = 0;
    u32 rbaBlocks = 0;
    u32 ubaStart = 0;
    u32 unlockedStart = 0;
    u32 imgBlocks = 0;
    u32 UserBlocks() const { return imgBlocks - ubaStart - rbaBlocks; }
};

// One socket's PCB blocks and replacements. The good blocks counted down from the device's last
// block give the downward PCB blocks and then, in turn, the replacements of the locked-area bad
// blocks; those counted up from the RBA start give the upward PCB blocks and then those of the
// unlocked area; a bad block of the RBA is its own.
struct Walk {
    std::vector<u32> down;
    std::vector<u32> up;
    std::map<u32, u32> replacement;
    bool overflow = false;
};
inline Walk ReplacementWalk(const Layout& l, const std::vector<u32>& bad, u32 downBlocks, u32 upBlocks)
{
    const std::set<u32> badSet(bad.begin(), bad.end());
    std::vector<u32> fromTop;
    for (u32 b = l.devBlocks; b-- > 0;) {
        if (!badSet.count(b)) {
            fromTop.push_back(b);
        }
    }
    std::vector<u32> fromRba;
    for (u32 b = l.rbaStart; b < l.devBlocks; ++b) {
        if (!badSet.count(b)) {
            fromRba.push_back(b);
        }
    }
    Walk w;
    w.down.assign(fromTop.begin(), fromTop.begin() + downBlocks);
    w.up.assign(fromRba.begin(), fromRba.begin() + upBlocks);
    u32 locked = 0;
    u32 unlocked = 0;
    for (u32 b : badSet) {
        if (b < l.unlockedStart) {
            w.replacement[b] = fromTop.at(downBlocks + locked++);
        } else if (b < l.rbaStart) {
            w.replacement[b] = fromRba.at(upBlocks + unlocked++);
        } else {
            w.replacement[b] = b;
        }
    }
    const u32 lastUp = unlocked ? fromRba[upBlocks + unlocked - 1] : w.up.back();
    const u32 lastDown = locked ? fromTop[downBlocks + locked - 1] : w.down.back();
    w.overflow = lastUp >= lastDown;
    return w;
}

// The physical block of user block `logical` on a socket.
inline u32 UserBlock(const Layout& l, const Walk& w, u32 logical)
{
    u32 p = l.ubaStart + logical;
    if (l.ubaStart <= l.rbaStart && p >= l.rbaStart) {
        p += l.rbaBlocks;
    }
    const auto it = w.replacement.find(p);
    return it != w.replacement.end() ? it->second : p;
}

// ---- pages ----

inline Page Erased(const PageGeometry& g) { return Page(g.PageBytes(), 0xFF); }

inline Page PcbPage(const PageGeometry& g, const char* signature, u32 block)
{
    Page p = Erased(g);
    std::memcpy(p.data(), signature, 8);
    PutLE(&p[8], 1, 2);
    PutLE(&p[10], block & 0xFFFF, 2);
    std::fill(p.begin() + 12, p.begin() + 20, 0x00);
    return p;
}

// The map entries of one area: (bad block, replacement - RBA start) in ascending order.
using MapEntries = std::vector<std::pair<u32, u32>>;
inline MapEntries AreaEntries(const Layout& l, const Walk& w, u32 from, u32 below)
{
    MapEntries entries;
    for (const auto& [bad, replacement] : w.replacement) {
        if (bad >= from && bad < below) {
            entries.emplace_back(bad, replacement - l.rbaStart);
        }
    }
    return entries;
}

// A map page: `sectors` sectors of 512 bytes that fit the main area, each with the header
// FE FC 01 00 and room for 127 entries of 4 bytes.
inline Page MapPage(const PageGeometry& g, u32 sectors, const MapEntries& entries)
{
    Page p = Erased(g);
    sectors = std::min(sectors, g.MainBytes() / 512);
    const u8 header[4] = {0xFE, 0xFC, 0x01, 0x00};
    for (u32 s = 0; s < sectors; ++s) {
        std::copy(header, header + 4, p.begin() + 512 * s);
    }
    for (u32 k = 0; k < entries.size() && k < 127 * sectors; ++k) {
        u8* at = &p[512 * (k / 127) + 4 + 4 * (k % 127)];
        PutLE(at, entries[k].first & 0xFFFF, 2);
        PutLE(at + 2, entries[k].second & 0xFFFF, 2);
    }
    return p;
}

struct Partition {
    u32 id, attribute, start, length;
};
inline Page PartitionPage(const PageGeometry& g, const std::vector<Partition>& parts)
{
    Page p = Erased(g);
    std::memcpy(p.data(), "XSRPARTI", 8);
    PutLE(&p[8], 0x00011000, 4);
    PutLE(&p[12], static_cast<u32>(parts.size()), 4);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        u8* at = &p[16 + 16 * k];
        PutLE(at, parts[k].id, 4);
        PutLE(at + 4, parts[k].attribute, 4);
        PutLE(at + 8, parts[k].start, 4);
        PutLE(at + 12, parts[k].length, 4);
    }
    return p;
}

// The EPIA page of two information texts, each up to 252 bytes with 0xFF behind.
inline Page EpiaPage(const PageGeometry& g, u32 id, u32 size, const std::string& info1, const std::string& info2)
{
    Page p = Erased(g);
    PutLE(&p[0], id, 4);
    PutLE(&p[4], size, 4);
    std::copy_n(info1.begin(), std::min<std::size_t>(info1.size(), 252), p.begin() + 8);
    std::copy_n(info2.begin(), std::min<std::size_t>(info2.size(), 252), p.begin() + 8 + 252);
    return p;
}

// Page kinds as the spare rules number them.
enum Kind : u32 { UPCB_PAGE = 0, PARTITION = 1, LPCB_PAGE = 2, UMAP = 3, LMAP = 4, UPCB2_PAGE = 5, EPIA = 6 };

// The 16-byte spare of a 512-byte page: a page number (unlocked PCB: the RBA's first page,
// locked PCB: the device's last block's first page, unlocked map: two pages further than the
// unlocked PCB), FE FF FF, the code of the main area, 00 00; without a number the same from byte
// 0; the partition page keeps an erased spare.
inline void SmallSpare(Page& p, const PageGeometry& g, u32 kind, const Layout& l)
{
    if (kind == PARTITION) {
        return;
    }
    u8* s = &p[g.MainBytes()];
    const std::array<u8, 3> code = Hamming512(p.data(), false);
    std::vector<u8> bytes;
    if (kind == UPCB_PAGE || kind == LPCB_PAGE || kind == UMAP) {
        const u32 number = kind == UPCB_PAGE ? l.rbaStart * g.pagesPerBlock
                           : kind == LPCB_PAGE ? (l.devBlocks - 1) * g.pagesPerBlock
                                               : l.rbaStart * g.pagesPerBlock + 2;
        bytes = {static_cast<u8>(number), static_cast<u8>(number >> 8), static_cast<u8>(number >> 16)};
    }
    bytes.insert(bytes.end(), {0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0x00, 0x00});
    std::copy(bytes.begin(), bytes.end(), s);
}
inline void WideMarks(Page& p, const PageGeometry& g)
{
    p[g.MainBytes() + 5] = 0xFE;
    p[g.MainBytes() + 21] = 0xFE;
}
inline void LargeSpare(Page& p, const PageGeometry& g) { p[g.MainBytes() + 5] = 0xFE; }
inline Page Swapped(Page p)
{
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
        std::swap(p[k], p[k + 1]);
    }
    return p;
}

// ---- "Samsung GBBM2" and "Samsung GBBM2_UPCB" ----

struct Gbbm2Case {
    PageGeometry g;
    Layout l;
    bool swapped = false;  // 16-bit bus with the host's flag 8 false
    bool upcbVariant = false;  // "Samsung GBBM2_UPCB"
};

// One socket's built pages: UPCB page (naming the second UPCB block), LPCB page (naming itself),
// the two maps; spares by geometry, then the byte order.
struct Gbbm2Built {
    Walk w;
    Page upcb, lpcb, umap, lmap;
};
inline Gbbm2Built Gbbm2Build(const Gbbm2Case& c, const std::vector<u32>& bad)
{
    Gbbm2Built b;
    b.w = ReplacementWalk(c.l, bad, 1, 2);
    b.upcb = PcbPage(c.g, "ULOCKPCH", b.w.up[1]);
    b.lpcb = PcbPage(c.g, "LOCKPCHD", b.w.down[0]);
    b.umap = MapPage(c.g, 1, AreaEntries(c.l, b.w, c.l.unlockedStart, c.l.rbaStart));
    b.lmap = MapPage(c.g, 1, AreaEntries(c.l, b.w, 0, c.l.unlockedStart));
    const std::pair<Page*, Kind> pages[] = {
        {&b.upcb, UPCB_PAGE}, {&b.lpcb, LPCB_PAGE}, {&b.umap, UMAP}, {&b.lmap, LMAP}};
    for (auto [page, kind] : pages) {
        if (c.g.mainWords == 512 && (c.g.width == 8 || c.upcbVariant)) {
            SmallSpare(*page, c.g, kind, c.l);
        } else if (c.g.mainWords != 512) {
            LargeSpare(*page, c.g);
        }
        if (c.swapped) {
            *page = Swapped(*page);
        }
    }
    return b;
}

// A large page composed of four 512-byte sectors and four 16-byte spare slots: (page, bytes) per
// sector from the start of that page, a slot's page by its first 16 spare bytes.
struct SectorFrom {
    const Page* page;
    u32 bytes;
};
inline Page Compose(const PageGeometry& g, Page start, const std::array<SectorFrom, 4>& sectors,
                    const std::array<const Page*, 4>& slots)
{
    for (u32 s = 0; s < 4; ++s) {
        if (sectors[s].page) {
            std::copy_n(sectors[s].page->begin(), sectors[s].bytes, start.begin() + 512 * s);
        }
        if (slots[s]) {
            std::copy_n(slots[s]->begin() + g.MainBytes(), 16, start.begin() + g.MainBytes() + 16 * s);
        }
    }
    return start;
}
inline Page PcbCompose(const PageGeometry& g, Page start, const Page& pcb)
{
    return Compose(g, std::move(start), {{{&pcb, 512}, {&pcb, 512}, {nullptr, 0}, {nullptr, 0}}},
                   {&pcb, &pcb, nullptr, nullptr});
}
inline Page MapCompose(const PageGeometry& g, const Page& map)
{
    return Compose(g, Erased(g), {{{&map, 512}, {&map, 512}, {&map, 4}, {&map, 4}}}, {&map, &map, &map, &map});
}

// What PCB block `pcb` (0 UPCB, 1 second UPCB, 2 LPCB) hands out at `page`; `image` is the
// image's page of that logical block and page, `lpcbStart` the page an LPCB page 0 starts from
// (the image's page of the LPCB location). Empty for a page the scheme hands no data for.
inline Page Gbbm2Out(const Gbbm2Case& c, const Gbbm2Built& b, u32 pcb, u32 page, const Page& image,
                     const Page& lpcbStart)
{
    const PageGeometry& g = c.g;
    if (g.mainWords == 512) {
        if (pcb == 1) {
            return Erased(g);
        }
        if (page < 2) {
            return pcb == 0 ? b.upcb : b.lpcb;
        }
        if (page < 4) {
            return pcb == 0 ? Erased(g) : image;
        }
        return pcb == 0 ? b.umap : b.lmap;
    }
    const bool unlocked = pcb != 2;
    if (page > 1 || (!c.upcbVariant && pcb == 1)) {
        return Erased(g);
    }
    if (page == 1) {
        return MapCompose(g, unlocked ? b.umap : b.lmap);
    }
    if (!c.upcbVariant) {
        return unlocked ? PcbCompose(g, Erased(g), b.upcb) : PcbCompose(g, image, b.lpcb);
    }
    Page out = PcbCompose(g, unlocked ? image : lpcbStart, unlocked ? b.upcb : b.lpcb);
    if (pcb == 1) {
        for (u32 at : {10u, 522u}) {
            PutLE(&out[at], b.w.up[0] & 0xFFFF, 2);
            if (c.swapped) {
                std::swap(out[at], out[at + 1]);
            }
        }
    }
    return out;
}

// ---- "GBBM v2.2 for SMD Image Format" and "AMAX GBBM v2.2" ----

struct Gbbm22Case {
    PageGeometry g;
    Layout l;
    bool swapped = false;
    std::vector<Partition> partitions;
    u32 epiaId = 0;
    u32 epiaSize = 0;
    std::string epia1;
    std::string epia2;
};

// One socket's built pages by kind: the PCB blocks chosen two down (first, second LPCB) and four
// up (two RBA heads, first, second UPCB); the PCB pages name the second UPCB / LPCB block and
// the second UPCB page the first UPCB block; four-sector maps.
struct Gbbm22Built {
    Walk w;
    std::array<Page, 7> kind;
};
inline Gbbm22Built Gbbm22Build(const Gbbm22Case& c, const std::vector<u32>& bad)
{
    Gbbm22Built b;
    b.w = ReplacementWalk(c.l, bad, 2, 4);
    b.kind[UPCB_PAGE] = PcbPage(c.g, "ULOCKPCH", b.w.up[3]);
    b.kind[PARTITION] = PartitionPage(c.g, c.partitions);
    b.kind[LPCB_PAGE] = PcbPage(c.g, "LOCKPCHD", b.w.down[1]);
    b.kind[UMAP] = MapPage(c.g, 4, AreaEntries(c.l, b.w, c.l.unlockedStart, c.l.rbaStart));
    b.kind[LMAP] = MapPage(c.g, 4, AreaEntries(c.l, b.w, 0, c.l.unlockedStart));
    b.kind[UPCB2_PAGE] = PcbPage(c.g, "ULOCKPCH", b.w.up[2]);
    b.kind[EPIA] = EpiaPage(c.g, c.epiaId, c.epiaSize, c.epia1, c.epia2);
    for (u32 k = 0; k < 7; ++k) {
        Page& p = b.kind[k];
        if (c.g.mainWords == 512 && c.g.width == 8) {
            SmallSpare(p, c.g, k, c.l);
        } else if (c.g.mainWords == 512) {
            WideMarks(p, c.g);
        } else {
            LargeSpare(p, c.g);
        }
    }
    return b;
}
// The pages as the scheme holds them: in the image's byte order.
inline Page Ordered(const Gbbm22Case& c, const Page& p) { return c.swapped ? Swapped(p) : p; }

// What PCB block `pcb` (0-5) hands out at `page` (empty: none).
inline Page Gbbm22Out(const Gbbm22Case& c, const Gbbm22Built& b, u32 pcb, u32 page)
{
    const PageGeometry& g = c.g;
    auto built = [&](u32 kind) { return Ordered(c, b.kind[kind]); };
    if (pcb < 2 || (pcb != 2 && pcb != 4 && !(g.mainWords == 2048 && pcb == 3))) {
        return Erased(g);
    }
    const bool up = pcb == 2;
    if (g.mainWords == 512 && g.width == 8) {
        if (page < 2) {
            return built(up ? UPCB_PAGE : LPCB_PAGE);
        }
        if (page < 4) {
            return up ? Erased(g) : built(PARTITION);
        }
        return built(up ? UMAP : LMAP);
    }
    if (g.mainWords == 512) {
        u32 kind = up ? UMAP : LMAP;
        if (page == 0) {
            kind = up ? UPCB_PAGE : LPCB_PAGE;
        } else if (page == 1) {
            if (up) {
                return Erased(g);
            }
            kind = PARTITION;
        } else if (page > 3) {
            return Erased(g);
        }
        Page out = built(kind);
        std::copy_n(out.begin(), 512, out.begin() + 512);
        return out;
    }
    // Large pages: sectors (kind, offset) composed unswapped, the complemented code of each built
    // sector in its slot at 8-10, then the whole page in the image's byte order.
    using S = std::pair<int, u32>;  // kind (-1 erased), offset
    std::array<S, 4> s{};
    const u32 mapKind = up || pcb == 3 ? UMAP : LMAP;
    if (page == 0 && pcb == 2) {
        s = g.mainWords == 1024 ? std::array<S, 4>{S{UPCB_PAGE, 0}, S{UPCB_PAGE, 0}, S{-1, 0}, S{-1, 0}}
                                : std::array<S, 4>{S{UPCB_PAGE, 0}, S{UPCB_PAGE, 0}, S{EPIA, 0}, S{EPIA, 0}};
    } else if (page == 0 && pcb == 3) {
        s = {S{UPCB2_PAGE, 0}, S{UPCB2_PAGE, 0}, S{EPIA, 0}, S{EPIA, 0}};
    } else if (page == 0) {
        s = {S{LPCB_PAGE, 0}, S{LPCB_PAGE, 0}, S{PARTITION, 0}, S{PARTITION, 0}};
    } else if (page == 1 || (page == 2 && g.mainWords == 2048)) {
        const u32 base = page == 1 ? 0 : 1024;
        s = {S{mapKind, base}, S{mapKind, base}, S{mapKind, base + 512}, S{mapKind, base + 512}};
    } else {
        return Erased(g);
    }
    Page out = Erased(g);
    for (u32 k = 0; k < 4; ++k) {
        if (s[k].first < 0) {
            continue;
        }
        const Page& from = b.kind[static_cast<u32>(s[k].first)];
        std::copy_n(from.begin() + s[k].second, 512, out.begin() + 512 * k);
        std::copy_n(from.begin() + g.MainBytes(), 16, out.begin() + g.MainBytes() + 16 * k);
        const std::array<u8, 3> code = Hamming512(&out[512 * k], true);
        std::copy(code.begin(), code.end(), out.begin() + g.MainBytes() + 16 * k + 8);
    }
    return Ordered(c, out);
}

} // namespace gbbm_format
