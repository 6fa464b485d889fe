// What the schemes "Lexmark RBA style", "HUMAX UBI Style" and "Pantech Bad Block Management"
// write, worked out from their formats' definitions independently of the module's code: the
// Lexmark table pages with their check records (CRC-16 and parity word bit by bit), the UBI
// erase-counter header as UBI defines it with its CRC-32 and the BCH-4 spare parity by a
// bit-serial division, the Pantech parameter area field by field and its system block with a
// Reed-Solomon division over GF(2^10). Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "bbm/ecc/EccReference.h"
#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rep2_format {

using Bytes = std::vector<u8>;

inline void PutLE32(u8* at, u32 v)
{
    for (int k = 0; k < 4; ++k) {
        at[k] = static_cast<u8>(v >> (8 * k));
    }
}
inline void PutBE32(u8* at, u32 v)
{
    for (int k = 0; k < 4; ++k) {
        at[k] = static_cast<u8>(v >> (24 - 8 * k));
    }
}
inline u32 GetBE32(const u8* at) { return u32{at[0]} << 24 | u32{at[1]} << 16 | u32{at[2]} << 8 | at[3]; }

// The bytes with the four of every group reversed (byte 4k + m from byte 4k + 3 - m).
inline Bytes GroupsReversed(const u8* from, std::size_t n)
{
    Bytes out(n);
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = from[(k / 4) * 4 + 3 - k % 4];
    }
    return out;
}

inline Bytes PairsSwapped(Bytes b) { return ecc_ref::PairsSwapped(b); }

// ---- "Lexmark RBA style" ----
namespace lexmark {

// CRC-16, one bit at a time: each message byte least significant bit first into a register
// preset to 0xFFFF; when the bit that falls out differs from the message bit, 0x8408 is folded in.
inline u16 Crc16(const Bytes& message)
{
    u16 r = 0xFFFF;
    for (u8 byte : message) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool fold = ((r ^ (byte >> bit)) & 1u) != 0;
            r = static_cast<u16>(r >> 1);
            if (fold) {
                r ^= 0x8408;
            }
        }
    }
    return r;
}

// Over the 4096 message bits with address 8 x byte + bit: the XOR of the addresses of the 1 bits
// (low 12 bits), and the same in bits 16 to 27, complemented when the count of 1 bits is odd.
inline u32 ParityWord(const Bytes& message)
{
    u32 x = 0;
    u32 ones = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        for (u32 b = 0; b < 8; ++b) {
            if ((message[i] >> b) & 1u) {
                x ^= static_cast<u32>(8 * i + b);
                ++ones;
            }
        }
    }
    const u32 high = ones % 2 == 0 ? x : (~x & 0xFFFu);
    return high << 16 | x;
}

// The record over a 512-byte stretch: 00, the CRC's low byte three times, the parity word low
// byte first three times; the message is the stretch read group by group backwards.
inline std::array<u8, 16> Record(const u8* stretch)
{
    const Bytes message = GroupsReversed(stretch, 512);
    const u16 crc = Crc16(message);
    const u32 parity = ParityWord(message);
    std::array<u8, 16> r{};
    r[0] = 0x00;
    r[1] = r[2] = r[3] = static_cast<u8>(crc);
    for (int copy = 0; copy < 3; ++copy) {
        PutLE32(&r[static_cast<std::size_t>(4 + 4 * copy)], parity);
    }
    return r;
}

// A table word v = b3 b2 b1 b0 in swap mode 2 (b0 b1 b2 b3), 1 (b2 b3 b0 b1) or any other (b3 b2 b1 b0).
inline void Word(u8* at, u32 v, u32 mode)
{
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    const int order2[4] = {0, 1, 2, 3};
    const int order1[4] = {2, 3, 0, 1};
    const int orderBig[4] = {3, 2, 1, 0};
    const int* order = mode == 2 ? order2 : mode == 1 ? order1 : orderBig;
    for (int k = 0; k < 4; ++k) {
        at[k] = b[order[k]];
    }
}

struct TableSpec {
    u32 manufId = 0;
    u32 deviceId = 0;
    u32 mode = 2;
    u32 mainBytes = 2048;
    u32 mainWords = 1024;
    u32 pagesPerBlock = 64;
    u32 devBlocks = 8192;
    u32 badMax = 160;
    u32 CopyPage() const { return mainBytes == 512 ? 30 : 63; }
    u32 EntriesAt() const { return mainBytes == 512 ? 0 : 1024; }
    u32 CopyRecordAt() const { return mainBytes == 512 ? 0 : 32; }
    u32 CopyAddr() const { return mainBytes == 512 ? 15360 : 130048; }
};

using Entries = std::vector<std::pair<u32, u32>>;  // (bad block, replacement), ascending

// The j-th listed bad block (ascending) gets next - (j + 1).
inline Entries Replacements(const std::vector<u32>& bad, u32 next)
{
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    Entries e;
    for (std::size_t j = 0; j < sorted.size(); ++j) {
        e.emplace_back(sorted[j], next - static_cast<u32>(j + 1));
    }
    return e;
}

// A block goes to its replacement while it is a listed bad block that is not its own.
inline u32 Translate(u32 logical, const Entries& e)
{
    u32 block = logical;
    for (std::size_t step = 0; step <= e.size(); ++step) {
        const auto it = std::find_if(e.begin(), e.end(), [block](const auto& p) { return p.first == block; });
        if (it == e.end() || it->second == block) {
            break;
        }
        block = it->second;
    }
    return block;
}

// Page 0 of block 0: the image page with the header fields at 68 (IDs), 72 (block words), 76
// (device words), 104 (bad-block maximum), 108 (table-copy address), 132 (main bytes); the record
// over main bytes 0 to 511 at spare bytes 0 to 15.
inline Bytes HeaderPage(const Bytes& imagePage, const TableSpec& s)
{
    Bytes p = imagePage;
    const u32 blockWords = s.mainWords * s.pagesPerBlock;
    Word(&p[68], s.deviceId << 8 | s.manufId, s.mode);
    Word(&p[72], blockWords, s.mode);
    Word(&p[76], s.devBlocks * blockWords, s.mode);
    Word(&p[104], s.badMax, s.mode);
    Word(&p[108], s.CopyAddr(), s.mode);
    Word(&p[132], s.mainBytes, s.mode);
    const auto r = Record(&p[0]);
    std::copy(r.begin(), r.end(), p.begin() + s.mainBytes);
    return p;
}

// The table-copy page: the image page with the 64 slots the target reads back at the entries'
// place, entry j ((bad << 16) | replacement) in slot j and 0xFF in the slots behind, and the
// record over the 512 bytes from there at its spare bytes.
inline Bytes CopyPage(const Bytes& imagePage, const TableSpec& s, const Entries& e)
{
    Bytes p = imagePage;
    std::fill(p.begin() + s.EntriesAt(), p.begin() + s.EntriesAt() + 4 * 64, 0xFF);
    for (std::size_t j = 0; j < e.size(); ++j) {
        Word(&p[s.EntriesAt() + 4 * j], e[j].first << 16 | e[j].second, s.mode);
    }
    const auto r = Record(&p[s.EntriesAt()]);
    std::copy(r.begin(), r.end(), p.begin() + s.mainBytes + s.CopyRecordAt());
    return p;
}

} // namespace lexmark

// ---- UBI erase-counter header and the BCH-4 spare code ----
namespace ubi {

// UBI's CRC-32: reflected 0xEDB88320, preset all ones, no final inversion; bit by bit.
inline u32 Crc32(const u8* bytes, std::size_t n)
{
    u32 r = 0xFFFFFFFFu;
    for (std::size_t k = 0; k < n; ++k) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool fold = ((r ^ (bytes[k] >> bit)) & 1u) != 0;
            r >>= 1;
            if (fold) {
                r ^= 0xEDB88320u;
            }
        }
    }
    return r;
}

constexpr u32 kMagic = 0x55424923;  // "UBI#"
constexpr u32 kVidHeaderOffset = 2048;
constexpr u32 kDataOffset = 4096;

// The published 64-byte header, big-endian fields: magic, version 1 and three zero bytes, erase
// counter 0 (64 bits), VID header offset, data offset, image sequence, 32 zero bytes, CRC.
inline std::array<u8, 64> Header(u32 imageSeq)
{
    std::array<u8, 64> h{};
    PutBE32(&h[0], kMagic);
    h[4] = 1;
    PutBE32(&h[16], kVidHeaderOffset);
    PutBE32(&h[20], kDataOffset);
    PutBE32(&h[24], imageSeq);
    PutBE32(&h[60], Crc32(h.data(), 60));
    return h;
}

// The checks UBI makes of an erase-counter header before it trusts it.
inline ::testing::AssertionResult HeaderValid(const u8* h)
{
    if (std::memcmp(h, "UBI#", 4) != 0) {
        return ::testing::AssertionFailure() << "magic";
    }
    if (h[4] != 1) {
        return ::testing::AssertionFailure() << "version " << int{h[4]};
    }
    if (GetBE32(h + 60) != Crc32(h, 60)) {
        return ::testing::AssertionFailure() << "header CRC";
    }
    return ::testing::AssertionSuccess();
}

// The header as UBI reads it from a page as the scheme hands it out: the bus's byte pairs put
// back, then every 4-byte group reversed.
inline Bytes HeaderOfPage(const Bytes& page, bool wideBus)
{
    const Bytes target = wideBus ? PairsSwapped(page) : page;
    return GroupsReversed(target.data(), 64);
}

// BCH-4 of one 521-byte message: the bits from byte 0, each byte from bit 7, divided by
// g(x) = 0x1B98B3A06375B75 in a bit-serial register; parity byte i holds the remainder's
// coefficients x^(55 - 8i) down to x^(48 - 8i).
inline Bytes Bch4Parity(const Bytes& message)
{
    static const ecc_ref::Poly g = ecc_ref::PolyFromHex("1B98B3A06375B75");
    ecc_ref::Bits bits;
    ecc_ref::AppendMsbFirst(bits, message);
    const ecc_ref::Poly cells = ecc_ref::BitSerialRemainder(bits, g);
    Bytes parity(7, 0);
    for (int i = 0; i < 7; ++i) {
        for (int b = 0; b < 8; ++b) {
            parity[static_cast<std::size_t>(i)] |= static_cast<u8>(cells[static_cast<std::size_t>(55 - 8 * i - b)] << (7 - b));
        }
    }
    return parity;
}

// The erase-counter page: page bytes 0 to 63 the header with every group reversed (the image's
// sequence bytes `seq` land unchanged at page bytes 24 to 27), the rest of the main area 0xFF,
// the spare area 0xFF with each sector's parity (its 512 main bytes and nine 0xFF bytes) at spare
// bytes 16s + 9 to 16s + 15; on a 16-bit bus every byte pair exchanged.
inline Bytes EcPage(const std::array<u8, 4>& seq, u32 mainBytes, u32 spareBytes, bool wideBus)
{
    const u32 seqValue = u32{seq[3]} << 24 | u32{seq[2]} << 16 | u32{seq[1]} << 8 | seq[0];
    const auto h = Header(seqValue);
    Bytes page(mainBytes + spareBytes, 0xFF);
    const Bytes stored = GroupsReversed(h.data(), 64);
    std::copy(stored.begin(), stored.end(), page.begin());
    for (u32 s = 0; s < mainBytes / 512; ++s) {
        Bytes message(page.begin() + 512 * s, page.begin() + 512 * (s + 1));
        message.resize(521, 0xFF);
        const Bytes parity = Bch4Parity(message);
        std::copy(parity.begin(), parity.end(), page.begin() + mainBytes + 16 * s + 9);
    }
    return wideBus ? PairsSwapped(page) : page;
}

} // namespace ubi

// ---- "HUMAX UBI Style" ----
namespace humax_ref {

constexpr u32 kNone = 0xFFFFFFFFu;
// The image sequence the test images carry in page 0 of each partition's first block.
inline constexpr std::array<u8, 4> kSeq = {0x12, 0x34, 0x56, 0x78};

struct Record {
    u32 lStart, lSize, pStart, pSize;
    u8 ubi;
};

// The image's header block: the count at byte 4, the records (four words each, least
// significant byte first; on a 16-bit bus every byte pair of the 240 bytes exchanged) at 512,
// the IsUBIFS flags at 752; page 0 of each partition's first block holds the image sequence at
// byte 24. The image is `blocks` blocks of 0xFF besides.
inline Bytes HeaderImage(u32 blockBytes, u32 blocks, u32 count, const std::vector<Record>& records, bool wideBus)
{
    Bytes image(static_cast<std::size_t>(blockBytes) * blocks, 0xFF);
    PutLE32(&image[4], count);
    Bytes table(240, 0);
    for (std::size_t p = 0; p < records.size(); ++p) {
        const Record& r = records[p];
        PutLE32(&table[16 * p], r.lStart);
        PutLE32(&table[16 * p + 4], r.lSize);
        PutLE32(&table[16 * p + 8], r.pStart);
        PutLE32(&table[16 * p + 12], r.pSize);
        image[752 + p] = r.ubi;
        const std::size_t first = static_cast<std::size_t>(blockBytes) * (r.lStart + 1) + 24;
        if (first + 4 <= image.size()) {
            std::copy(kSeq.begin(), kSeq.end(), image.begin() + static_cast<long>(first));
        }
    }
    if (wideBus) {
        table = PairsSwapped(table);
    }
    std::copy(table.begin(), table.end(), image.begin() + 512);
    for (std::size_t p = records.size(); p < 15; ++p) {
        image[752 + p] = 0;
    }
    return image;
}

// The layout worked out from the records: image block LStart + 1 + i on the i-th good block of
// its partition, the n-th blank block of a UBI partition on its (LSize + n)-th good block, none
// when the partition has no such block.
inline std::vector<u32> ExpectedTable(u32 imgBlocks, const std::vector<Record>& records, const std::set<u32>& bad)
{
    std::vector<u32> table(imgBlocks, kNone);
    auto good = [&](const Record& r, u32 k) {
        for (u32 b = r.pStart; b < r.pStart + r.pSize; ++b) {
            if (!bad.count(b) && k-- == 0) {
                return b;
            }
        }
        return kNone;
    };
    u32 blank = 1;
    for (const Record& r : records) {
        blank += r.lSize;
    }
    for (const Record& r : records) {
        for (u32 i = 0; i < r.lSize; ++i) {
            table[r.lStart + 1 + i] = good(r, i);
        }
        if (r.ubi == 1) {
            for (u32 n = 0; n < r.pSize - r.lSize; ++n) {
                table[blank++] = good(r, r.lSize + n);
            }
        }
    }
    return table;
}

} // namespace humax_ref

// ---- "Pantech Bad Block Management" ----
namespace pantech_ref {

using Lists = std::array<std::vector<u32>, 3>;  // bad blocks of partitions 0, 1, 2
constexpr u32 kNone = 0xFFFFFFFFu;

// The layout from the definition: each partition's logical blocks on its good blocks from its
// physical start, padding between a partition's end and the next start; and the bad blocks the
// placement stepped over, by the partition they lie in.
struct Layout {
    std::vector<u32> table;
    Lists lists;
};
inline Layout Expected(u32 boot, u32 data1, u32 progCount, const std::set<u32>& bad)
{
    Layout l{std::vector<u32>(2048, kNone), {}};
    const struct {
        u32 first, end, physical;
    } parts[] = {{0, std::max(boot, 1u), 0}, {384, 384 + data1, 384}, {1024, std::max(progCount, 1024u), 1024}};
    for (const auto& p : parts) {
        u32 cursor = p.physical;
        for (u32 logical = p.first; logical < p.end; ++logical) {
            while (bad.count(cursor)) {
                l.lists[cursor < 384 ? 0 : cursor < 1024 ? 1 : 2].push_back(cursor);
                ++cursor;
            }
            l.table[logical] = cursor++;
        }
    }
    return l;
}


// The parameter area: 0xFF but for the system version (with its zero) at 0 and 15872, the
// fixed words (3, 13, 11 at 512; then flags, start and span x 16 of each partition), and per
// partition m the list at 2560 + 2048m: "OKNFS1S0", the count, the entries (block x 16), and
// "OKNFS1S0" at 4600 + 2048m.
inline Bytes ParamArea(const Lists& lists)
{
    Bytes a(16384, 0xFF);
    const char version[] = "OKNFS_SYS_FAT_100S";
    std::memcpy(&a[0], version, sizeof version);
    std::memcpy(&a[15872], version, sizeof version);
    const std::pair<u32, u32> words[] = {{512, 3},        {516, 13},          {520, 11},
                                         {528, 0x10001},  {532, 1 * 16},      {536, 383 * 16},
                                         {692, 0x10001},  {696, 384 * 16},    {700, 640 * 16},
                                         {856, 0x10001},  {860, 1024 * 16},   {864, 1024 * 16}};
    for (const auto& [at, value] : words) {
        PutLE32(&a[at], value);
    }
    for (u32 m = 0; m < 3; ++m) {
        const u32 base = 2048 * m;
        std::memcpy(&a[base + 2560], "OKNFS1S0", 8);
        PutLE32(&a[base + 2568], static_cast<u32>(lists[m].size()));
        for (std::size_t k = 0; k < lists[m].size(); ++k) {
            PutLE32(&a[base + 2572 + 4 * k], lists[m][k] * 16);
        }
        std::memcpy(&a[base + 4600], "OKNFS1S0", 8);
    }
    return a;
}

// Reed-Solomon over GF(2^10) (x^10 + x^3 + 1), g(x) = (x - a^0)...(x - a^5) built here; the
// stored bytes as symbols (bits reversed into symbol bits 9 to 2); the remainder's coefficients
// x^5 down to x^0, each from its bit 0, after four zero bits, packed most significant bit first.
inline Bytes RsParity(const Bytes& stored)
{
    const ecc_ref::Field f{10, 0x409};
    std::vector<u32> g = {1};  // coefficients from x^0 up
    for (long i = 0; i < 6; ++i) {
        std::vector<u32> next(g.size() + 1, 0);
        for (std::size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= f.Mul(g[k], f.Alpha(i));
        }
        g = next;
    }
    std::vector<u32> symbols;
    for (u8 byte : stored) {
        u32 s = 0;
        for (int b = 0; b < 8; ++b) {
            s |= static_cast<u32>((byte >> b) & 1u) << (9 - b);
        }
        symbols.push_back(s);
    }
    const std::vector<u32> r = ecc_ref::SymbolSerialRemainder(f, symbols, std::vector<u32>(g.begin(), g.end() - 1));
    std::string bits = "0000";
    for (int j = 5; j >= 0; --j) {
        for (int b = 0; b < 10; ++b) {
            bits += ((r[static_cast<std::size_t>(j)] >> b) & 1u) ? '1' : '0';
        }
    }
    Bytes out;
    for (std::size_t i = 0; i < 8; ++i) {
        out.push_back(static_cast<u8>(std::stoul(bits.substr(8 * i, 8), nullptr, 2)));
    }
    return out;
}

// The generator's coefficients as the format prints them, from x^0 to x^6.
inline const std::vector<u32>& PrintedGenerator()
{
    static const std::vector<u32> g = {0x120, 0x1C7, 0x011, 0x3EE, 0x326, 0x03F, 0x001};
    return g;
}

// System page i (0 to 7): chunk = area bytes 2048i to 2048i + 2047; sector s of 528 bytes =
// the 520 bytes (chunk bytes 512s to 512s + 511, eight 0xFF) stored group by group backwards,
// then their parity; in pages 0 and 1 the chunk's bytes 2000 to 2003 are sector 0's first extra
// bytes and 0xFF inside sector 3.
inline Bytes SystemPage(const Bytes& area, u32 i)
{
    Bytes page;
    const u8* chunk = &area[2048 * i];
    for (u32 s = 0; s < 4; ++s) {
        Bytes input(chunk + 512 * s, chunk + 512 * s + 512);
        input.resize(520, 0xFF);
        if (i < 2 && s == 0) {
            std::copy(chunk + 2000, chunk + 2004, input.begin() + 512);
        }
        if (i < 2 && s == 3) {
            std::fill(input.begin() + (2000 - 1536), input.begin() + (2004 - 1536), 0xFF);
        }
        const Bytes stored = GroupsReversed(input.data(), 520);
        const Bytes parity = RsParity(stored);
        page.insert(page.end(), stored.begin(), stored.end());
        page.insert(page.end(), parity.begin(), parity.end());
    }
    return page;
}

} // namespace pantech_ref

} // namespace rep2_format
