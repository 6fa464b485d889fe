// The XSR-family GBBM schemes ("Samsung GBBM2.2 For PIA File", "Samsung GBBM2 XSR", "XSR with ADI
// solution") and "Motorola NAND" worked out from their formats' definitions, apart from the
// module's code: the sector codes bit by bit from the parities they are made of, the partition
// list the options give, each socket's page images and the pages its PCB blocks hand out, the
// Motorola block map, bad-block table and table pages. Builds on GbbmFormats.h.
#pragma once

#include "support/GbbmFormats.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace xsr_format {

using namespace gbbm_format;

// ---- codes ----

// One parity of a line-and-column code as the formats name it, complemented: "LP(k,1)" and
// "LP(k,0)" over the bytes whose index has bit k set / clear, "CP4" (bits 4-7), "CP4'" (0-3),
// "CP2" (2, 3, 6, 7), "CP2'" (0, 1, 4, 5), "CP1" (1, 3, 5, 7), "CP1'" (0, 2, 4, 6) of every
// byte, "1" a constant one. `byteAt(q)` is byte q as the code counts them.
inline u8 NamedParity(const std::string& name, const std::function<u8(u32)>& byteAt, u32 bytes)
{
    if (name == "1") {
        return 1;
    }
    std::set<u32> bitsOfByte = {0, 1, 2, 3, 4, 5, 6, 7};
    std::function<bool(u32)> byteCounts = [](u32) { return true; };
    if (name.rfind("LP(", 0) == 0) {
        const u32 k = static_cast<u32>(name[3] - '0');
        const u32 half = static_cast<u32>(name[5] - '0');
        byteCounts = [k, half](u32 q) { return ((q >> k) & 1u) == half; };
    } else {
        static const std::map<std::string, std::set<u32>> kColumns = {
            {"CP4", {4, 5, 6, 7}}, {"CP4'", {0, 1, 2, 3}}, {"CP2", {2, 3, 6, 7}},
            {"CP2'", {0, 1, 4, 5}}, {"CP1", {1, 3, 5, 7}}, {"CP1'", {0, 2, 4, 6}}};
        bitsOfByte = kColumns.at(name);
    }
    u8 parity = 0;
    for (u32 q = 0; q < bytes; ++q) {
        if (!byteCounts(q)) {
            continue;
        }
        for (u32 b : bitsOfByte) {
            parity ^= static_cast<u8>((byteAt(q) >> b) & 1u);
        }
    }
    return static_cast<u8>(parity ^ 1u);
}

// A code from its layout: per code byte the eight parities from bit 7 down to bit 0.
using CodeLayout = std::vector<std::array<const char*, 8>>;
inline std::vector<u8> LayoutCode(const CodeLayout& layout, const std::function<u8(u32)>& byteAt, u32 bytes)
{
    std::vector<u8> code;
    for (const auto& byte : layout) {
        u8 value = 0;
        for (u32 n = 0; n < 8; ++n) {
            value = static_cast<u8>(value | NamedParity(byte[n], byteAt, bytes) << (7 - n));
        }
        code.push_back(value);
    }
    return code;
}

// The ADI code of 512 bytes in memory order.
inline std::vector<u8> AdiCode(const u8* sector)
{
    static const CodeLayout kLayout = {
        {"LP(6,1)", "LP(6,0)", "LP(5,1)", "LP(5,0)", "LP(4,1)", "LP(4,0)", "LP(3,1)", "LP(3,0)"},
        {"CP2", "CP2'", "CP1", "CP1'", "LP(8,1)", "LP(8,0)", "LP(7,1)", "LP(7,0)"},
        {"LP(2,1)", "LP(2,0)", "LP(1,1)", "LP(1,0)", "LP(0,1)", "LP(0,0)", "CP4", "CP4'"}};
    return LayoutCode(kLayout, [sector](u32 q) { return sector[q]; }, 512);
}

// The GBBM2 XSR main code of 512 bytes whose byte q is `byteAt(q)`, by bus width.
inline std::vector<u8> XsrMainCode(const std::function<u8(u32)>& byteAt, u32 width)
{
    static const CodeLayout kNarrow = {
        {"LP(3,1)", "LP(3,0)", "LP(2,1)", "LP(2,0)", "LP(1,1)", "LP(1,0)", "LP(0,1)", "LP(0,0)"},
        {"LP(7,1)", "LP(7,0)", "LP(6,1)", "LP(6,0)", "LP(5,1)", "LP(5,0)", "LP(4,1)", "LP(4,0)"},
        {"CP4", "CP4'", "CP2", "CP2'", "CP1", "CP1'", "LP(8,1)", "LP(8,0)"}};
    static const CodeLayout kWide = {
        {"LP(4,1)", "LP(4,0)", "LP(3,1)", "LP(3,0)", "LP(2,1)", "LP(2,0)", "LP(1,1)", "LP(1,0)"},
        {"LP(8,1)", "LP(8,0)", "LP(7,1)", "LP(7,0)", "LP(6,1)", "LP(6,0)", "LP(5,1)", "LP(5,0)"},
        {"LP(0,1)", "LP(0,0)", "CP4", "CP4'", "CP2", "CP2'", "CP1", "CP1'"}};
    return LayoutCode(width == 8 ? kNarrow : kWide, byteAt, 512);
}

// The GBBM2 XSR spare code of 3 bytes in memory order.
inline std::vector<u8> XsrSpareCode(const u8* data, u32 width)
{
    static const CodeLayout kNarrow = {{"CP2", "CP2'", "CP1", "CP1'", "LP(1,1)", "LP(1,0)", "LP(0,1)", "LP(0,0)"},
                                       {"1", "1", "1", "1", "1", "1", "CP4", "CP4'"}};
    static const CodeLayout kWide = {{"CP4", "CP4'", "CP2", "CP2'", "CP1", "CP1'", "LP(1,1)", "LP(1,0)"},
                                     {"1", "1", "1", "1", "1", "1", "LP(0,1)", "LP(0,0)"}};
    return LayoutCode(width == 8 ? kNarrow : kWide, [data](u32 q) { return data[q]; }, 3);
}

// The GBBM2.2 PIA code of 512 bytes: the complemented 3-byte Hamming code, then A0 (odd number of
// one bits) or F0 (even).
inline std::vector<u8> PiaCode(const u8* sector)
{
    const std::array<u8, 3> code = Hamming512(sector, true);
    u32 ones = 0;
    for (u32 k = 0; k < 512; ++k) {
        for (u32 b = 0; b < 8; ++b) {
            ones += (sector[k] >> b) & 1u;
        }
    }
    return {code[0], code[1], code[2], static_cast<u8>(ones % 2 ? 0xA0 : 0xF0)};
}

// The Motorola code of 512 bytes, from the bit addresses n = 8q + b of the set bits (byte q is
// buffer byte q, or q XOR 1 on a 16-bit bus): byte 1 bit i is the parity of the set bits whose
// address has bit i, byte 0 that of those whose address has it clear; byte 2 the same for address
// bits 8 to 11, the set half in the high nibble, the clear half in the low nibble.
inline std::vector<u8> MotorolaCode(const u8* sector, u32 wordBytes)
{
    u32 withBit[12] = {};
    u32 withoutBit[12] = {};
    for (u32 q = 0; q < 512; ++q) {
        const u8 value = sector[wordBytes == 2 ? q ^ 1 : q];
        for (u32 b = 0; b < 8; ++b) {
            if (!((value >> b) & 1u)) {
                continue;
            }
            const u32 n = 8 * q + b;
            for (u32 i = 0; i < 12; ++i) {
                ((n >> i) & 1u ? withBit : withoutBit)[i] ^= 1;
            }
        }
    }
    std::vector<u8> code(3, 0);
    for (u32 i = 0; i < 8; ++i) {
        code[1] = static_cast<u8>(code[1] | withBit[i] << i);
        code[0] = static_cast<u8>(code[0] | withoutBit[i] << i);
    }
    for (u32 i = 0; i < 4; ++i) {
        code[2] = static_cast<u8>(code[2] | withBit[8 + i] << (4 + i) | withoutBit[8 + i] << i);
    }
    return code;
}

// ---- the partition list ----

// The partitions the options give, in order (an absent one ends the list), and the option
// "Partition Table Format start size".
struct PartitionOptions {
    std::vector<Partition> given;
    u32 inBytes = 0;
};

// The entries the partition info page lists: `countFilledPlusOne` = 1 + the partitions with a
// nonzero start and length (at most 31), otherwise the partitions given; entries past the given
// ones zero; starts and lengths in bytes divided by the main bytes of a block.
inline std::vector<Partition> ListedPartitions(const PartitionOptions& o, bool countFilledPlusOne, u32 blockMainBytes)
{
    u32 count = static_cast<u32>(o.given.size());
    if (countFilledPlusOne) {
        count = 1;
        for (const Partition& p : o.given) {
            count += p.start != 0 && p.length != 0 ? 1 : 0;
        }
        count = std::min(count, 31u);
    }
    std::vector<Partition> listed(count, Partition{0, 0, 0, 0});
    for (u32 k = 0; k < count && k < o.given.size(); ++k) {
        listed[k] = o.given[k];
        if (o.inBytes != 0) {
            listed[k].start /= blockMainBytes;
            listed[k].length /= blockMainBytes;
        }
    }
    return listed;
}

// ---- the XSR family's page images ----

enum class Scheme { PIA, XSR, ADI };

// What a PCB block (logical order) carries.
enum class Role { GANG_BLANK, BLANK, UNLOCKED, LOCKED };

struct Family {
    u32 down, up;
    u32 unlockedNames, lockedNames;  // index into up / down
    const char* signature;           // 8 bytes
    u32 version;
    u8 padding;
    u8 lockedHeaderByte2;
    bool emptyMap;
    u32 lockedFrom;
    std::vector<Role> roles;
};
inline Family FamilyOf(Scheme s)
{
    using R = Role;
    switch (s) {
    case Scheme::PIA:
        return {2, 4, 3, 0, "XSRPARTI", 0x00011000, 0xFF, 0x01, false, 0,
                {R::GANG_BLANK, R::GANG_BLANK, R::UNLOCKED, R::BLANK, R::LOCKED, R::BLANK}};
    case Scheme::XSR:
        return {1, 2, 1, 0, "PARTI\0\0", 0x00011000, 0x00, 0x00, false, 0, {R::UNLOCKED, R::BLANK, R::LOCKED}};
    default:
        return {2, 4, 3, 1, "XSRPARTI", 0x00010000, 0xFF, 0x01, true, 8,
                {R::GANG_BLANK, R::GANG_BLANK, R::UNLOCKED, R::BLANK, R::LOCKED, R::BLANK}};
    }
}

struct XsrCase {
    Scheme scheme = Scheme::PIA;
    PageGeometry g;
    Layout l;
    bool swapped = false;  // 16-bit bus with the host's flag 8 false
    std::vector<Partition> partitions;  // as the page lists them
};

// One socket's PCB blocks and page images (in the image's byte order), by kind 0-4 and 5 the
// empty map.
struct XsrBuilt {
    Walk w;
    std::vector<u32> pcb;  // logical order: upward blocks, then downward
    std::array<Page, 6> kind;
};

inline Page XsrPartitionPage(const XsrCase& c, const Family& f)
{
    Page p = Erased(c.g);
    std::fill(p.begin(), p.begin() + c.g.MainBytes(), f.padding);
    std::copy_n(f.signature, 8, p.begin());
    PutLE(&p[8], f.version, 4);
    PutLE(&p[12], static_cast<u32>(c.partitions.size()), 4);
    for (std::size_t k = 0; k < c.partitions.size(); ++k) {
        u8* at = &p[16 + 16 * k];
        PutLE(at, c.partitions[k].id, 4);
        PutLE(at + 4, c.partitions[k].attribute, 4);
        PutLE(at + 8, c.partitions[k].start, 4);
        PutLE(at + 12, c.partitions[k].length, 4);
    }
    return p;
}

inline XsrBuilt XsrBuild(const XsrCase& c, const std::vector<u32>& bad)
{
    const Family f = FamilyOf(c.scheme);
    XsrBuilt b;
    // Bad blocks below `lockedFrom` take part in no walk: they lie below every cursor.
    std::vector<u32> walked;
    for (u32 block : bad) {
        if (block >= f.lockedFrom) {
            walked.push_back(block);
        }
    }
    b.w = ReplacementWalk(c.l, walked, f.down, f.up);
    b.pcb = b.w.up;
    b.pcb.insert(b.pcb.end(), b.w.down.begin(), b.w.down.end());
    b.kind[UPCB_PAGE] = PcbPage(c.g, "ULOCKPCH", b.w.up[f.unlockedNames]);
    b.kind[PARTITION] = XsrPartitionPage(c, f);
    b.kind[LPCB_PAGE] = PcbPage(c.g, "LOCKPCHD", b.w.down[f.lockedNames]);
    b.kind[UMAP] = MapPage(c.g, 1, AreaEntries(c.l, b.w, c.l.unlockedStart, c.l.rbaStart));
    b.kind[LMAP] = MapPage(c.g, 1, AreaEntries(c.l, b.w, f.lockedFrom, c.l.unlockedStart));
    b.kind[LMAP][2] = f.lockedHeaderByte2;
    b.kind[5] = MapPage(c.g, 1, {});
    for (u32 k = 0; k < 6; ++k) {
        Page& p = b.kind[k];
        if (c.g.mainWords == 512 && c.g.width == 8) {
            SmallSpare(p, c.g, k == 5 ? LMAP : k, c.l);
        } else if (c.g.mainWords == 512) {
            WideMarks(p, c.g);
        } else {
            LargeSpare(p, c.g);
            u8* spare = &p[c.g.MainBytes()];
            if (c.scheme == Scheme::PIA) {
                const std::vector<u8> code = PiaCode(p.data());
                std::copy(code.begin(), code.end(), spare + 8);
            } else if (c.scheme == Scheme::ADI) {
                const std::vector<u8> code = AdiCode(p.data());
                std::copy(code.begin(), code.end(), spare + 8);
            }
        }
        if (c.swapped) {
            p = Swapped(p);
        }
    }
    return b;
}

// The GBBM2 XSR code in each spare slot of a composed page: the code over each sector as the
// target reads it (byte q = sector byte q XOR 1), bytes 1, 0, 2 at slot bytes 8-10, slot bytes 6
// and 7 exchanged.
inline void XsrSlotCodes(Page& p, const PageGeometry& g)
{
    for (u32 s = 0; s < 4; ++s) {
        const u8* sector = &p[512 * s];
        const std::vector<u8> code = XsrMainCode([sector](u32 q) { return sector[q ^ 1]; }, 16);
        u8* slot = &p[g.MainBytes() + 16 * s];
        slot[8] = code[1];
        slot[9] = code[0];
        slot[10] = code[2];
        std::swap(slot[6], slot[7]);
    }
}

// What PCB block `k` (logical order) hands out at `page`.
inline Page XsrOut(const XsrCase& c, const XsrBuilt& b, u32 k, u32 page)
{
    const Family f = FamilyOf(c.scheme);
    const PageGeometry& g = c.g;
    const Role role = f.roles.at(k);
    if (role == Role::GANG_BLANK || role == Role::BLANK) {
        return Erased(g);
    }
    const bool up = role == Role::UNLOCKED;
    const Page& pcb = b.kind[up ? UPCB_PAGE : LPCB_PAGE];
    const Page& map = b.kind[up ? UMAP : LMAP];
    if (g.mainWords == 512 && g.width == 8) {
        if (page < 2) {
            return pcb;
        }
        if (page < 4) {
            return up ? Erased(g) : b.kind[PARTITION];
        }
        return map;
    }
    if (g.mainWords == 512) {
        const Page* from = nullptr;
        if (page == 0) {
            from = &pcb;
        } else if (page == 1) {
            from = up ? nullptr : &b.kind[PARTITION];
        } else if (page < 4) {
            from = &map;
        }
        if (from == nullptr) {
            return Erased(g);
        }
        Page out = *from;
        std::copy_n(out.begin(), 512, out.begin() + 512);
        return out;
    }
    Page out = Erased(g);
    if (page == 0) {
        const Page* behind = up ? nullptr : &b.kind[PARTITION];
        out = Compose(g, Erased(g), {{{&pcb, 512}, {&pcb, 512}, {behind, 512}, {behind, 512}}},
                      {&pcb, &pcb, behind, behind});
        if (c.scheme == Scheme::XSR && up) {
            for (u32 s : {2u, 3u}) {
                const u8 mark[4] = {0x01, 0xF8, 0x00, 0x00};
                std::copy(mark, mark + 4, out.begin() + 512 * s + 4);
                out[g.MainBytes() + 16 * s + 4] = 0xFE;
            }
        }
    } else if (page == 1) {
        const Page& empty = b.kind[5];
        out = f.emptyMap ? Compose(g, Erased(g), {{{&map, 512}, {&map, 512}, {&empty, 512}, {&empty, 512}}},
                                   {&map, &map, &empty, &empty})
                         : MapCompose(g, map);
    } else {
        return Erased(g);
    }
    if (c.scheme == Scheme::XSR) {
        XsrSlotCodes(out, g);
    }
    return out;
}

// ---- "Motorola NAND" ----

struct MotorolaCase {
    PageGeometry g;
    u32 devBlocks = 0;
    u32 imgBlocks = 0;
    u32 badMax = 0;
    u32 T() const { return imgBlocks - badMax; }
    u32 P() const { return devBlocks - badMax - 5; }
    u32 M() const { return g.MainBytes(); }
    // The Part's page counts: BBM two bytes a block (a page more below 1024 pages on pages of more
    // than 512 words), BBT two bits a block.
    u32 BbmPages() const
    {
        const u32 q = 2 * devBlocks / M();
        return q + (q < 1024 && g.mainWords > 512 ? 1 : 0);
    }
    u32 BbtPages() const { return (devBlocks + 4 * M() - 1) / (4 * M()); }
};

struct MotorolaBuilt {
    std::map<u32, u32> replacement;  // bad block below the pool -> its pool block
    std::vector<u32> tableBlocks;    // the five highest good blocks, highest first
    std::vector<Page> bbm, bbt;      // main areas and erased spares
};

inline MotorolaBuilt MotorolaBuild(const MotorolaCase& c, const std::vector<u32>& bad)
{
    const std::set<u32> badSet(bad.begin(), bad.end());
    MotorolaBuilt b;
    std::vector<u32> goodPool;
    for (u32 block = c.P(); block < c.devBlocks; ++block) {
        if (!badSet.count(block)) {
            goodPool.push_back(block);
        }
    }
    for (u32 block = c.devBlocks; block-- > 0 && b.tableBlocks.size() < 5;) {
        if (!badSet.count(block)) {
            b.tableBlocks.push_back(block);
        }
    }
    const u32 pageBytes = c.g.PageBytes();
    const u32 entriesPerPage = c.M() / 2;
    const u32 bbmPages = std::max(c.BbmPages(), (c.devBlocks + entriesPerPage - 1) / entriesPerPage);
    b.bbm.assign(bbmPages, Page(pageBytes, 0xFF));
    b.bbt.assign(c.BbtPages(), Page(pageBytes, 0xFF));
    u32 index = 0;
    for (u32 block : badSet) {
        // BBT: 00 for the block. 8-bit: bits 2(a mod 4) of byte a / 4; 16-bit: bits 2(a mod 8) of
        // the big-endian word a / 8.
        if (c.g.width == 8) {
            Page& page = b.bbt.at(block / (4 * c.M()));
            page[(block / 4) % c.M()] &= static_cast<u8>(~(3u << (2 * (block % 4))));
        } else {
            Page& page = b.bbt.at(block / (4 * c.M()));
            const u32 at = 2 * ((block / 8) % (c.M() / 2));
            u32 word = u32{page[at]} << 8 | page[at + 1];
            word &= ~(3u << (2 * (block % 8)));
            page[at] = static_cast<u8>(word >> 8);
            page[at + 1] = static_cast<u8>(word);
        }
        if (block < c.P()) {
            const u32 r = goodPool.at(index);
            b.replacement[block] = r;
            Page& page = b.bbm.at(block / entriesPerPage);
            const u32 at = (2 * block) % c.M();
            const u32 value = (r - c.P()) & 0xFFFF;
            page[at] = static_cast<u8>(c.g.width == 8 ? value : value >> 8);
            page[at + 1] = static_cast<u8>(c.g.width == 8 ? value >> 8 : value);
        }
        ++index;
    }
    return b;
}

// The physical block of logical block `a` below T on a socket.
inline u32 MotorolaPhysical(const MotorolaCase& c, const MotorolaBuilt& b, u32 a)
{
    if (a >= c.T() - 5) {
        return b.tableBlocks.at(a - (c.T() - 5));
    }
    const auto it = b.replacement.find(a);
    return it != b.replacement.end() ? it->second : a;
}

// The page table block `a` (T - 5 to T - 1) hands out at `page`: the map or table page with each
// sector's code from spare byte 40 on (8-bit: three bytes a sector; 16-bit: pairs of sectors as
// e1 e0 f0 e2 f2 f1) as far as the spare holds them; on page 0 spare byte 1 = 00 and the marker
// in the last four bytes.
inline Page MotorolaOut(const MotorolaCase& c, const MotorolaBuilt& b, u32 a, u32 page)
{
    const u32 distance = c.T() - a;
    const std::vector<Page>& pages = distance <= 2 ? b.bbm : b.bbt;
    const u32 listedPages = distance <= 2 ? static_cast<u32>(pages.size()) : c.BbtPages();
    if (page >= listedPages) {
        return Page(c.g.PageBytes(), 0xFF);
    }
    Page p = pages.at(page);
    const u32 spare = c.M();
    const u32 spareBytes = c.g.SpareBytes();
    const u32 sectors = c.M() / 512;
    if (c.g.width == 8) {
        for (u32 s = 0; s < sectors && 40 + 3 * (s + 1) <= spareBytes; ++s) {
            const std::vector<u8> code = MotorolaCode(&p[512 * s], 1);
            std::copy(code.begin(), code.end(), p.begin() + spare + 40 + 3 * s);
        }
    } else {
        for (u32 j = 0; 2 * j + 1 < sectors && 40 + 6 * (j + 1) <= spareBytes; ++j) {
            const std::vector<u8> e = MotorolaCode(&p[512 * 2 * j], 2);
            const std::vector<u8> f = MotorolaCode(&p[512 * (2 * j + 1)], 2);
            const u8 order[6] = {e[1], e[0], f[0], e[2], f[2], f[1]};
            std::copy(order, order + 6, p.begin() + spare + 40 + 6 * j);
        }
    }
    if (page == 0) {
        static const char* const kMarkers[] = {"", "m1Bb", "bB0m", "t1Bb", "bB0t", "fN0i"};
        p[spare + 1] = 0x00;
        std::copy_n(kMarkers[distance], 4, p.end() - 4);
    }
    return p;
}

} // namespace xsr_format
