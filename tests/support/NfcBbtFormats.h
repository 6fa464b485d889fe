// The flash bad-block table pages of the NFC and controller table schemes, worked out from the
// formats' definitions independently of the module's code: the bitmap bit by bit, the
// controller's sector layout byte by byte, and the codes (the i.MX NFC Reed-Solomon parity, the
// table-page Reed-Solomon parity, the i.MX NFC Hamming codes, the 4-byte MECC code) by textbook
// polynomial long division and parity sums over bit addresses. Shared by the scheme tests, the
// code vector tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace nfc_bbt_format {

using Bytes = std::vector<u8>;

constexpr u32 kSector = 528;
constexpr u32 kSectorData = 512;
constexpr u32 kSpareGroup = 16;
const u8 kMain[4] = {'B', 'b', 't', '0'};
const u8 kMirror[4] = {'1', 't', 'b', 'B'};

// Equal byte strings, or the first offset where they differ.
inline ::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& expected)
{
    if (got == expected) {
        return ::testing::AssertionSuccess();
    }
    if (got.size() != expected.size()) {
        return ::testing::AssertionFailure() << got.size() << " bytes, expected " << expected.size();
    }
    std::size_t at = 0;
    while (got[at] == expected[at]) {
        ++at;
    }
    std::size_t differ = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        differ += got[k] != expected[k] ? 1 : 0;
    }
    return ::testing::AssertionFailure() << differ << " bytes differ, the first at " << at << ": 0x" << std::hex
                                         << int{got[at]} << " for 0x" << int{expected[at]};
}

// ---- the bitmap: block b in bits 2(b mod 4) and 2(b mod 4) + 1 of byte b / 4, 00 = bad ----

inline void EntryClear(Bytes& page, std::size_t at, u32 block)
{
    const u32 position = block % 4;
    page[at] = static_cast<u8>(page[at] & ~(1u << (2 * position)) & ~(1u << (2 * position + 1)));
}
// The bitmap byte of block b placed at page byte place(b / 4).
template <typename Place>
void BitmapInto(Bytes& page, const std::set<u32>& bad, Place place)
{
    for (u32 b : bad) {
        EntryClear(page, place(b / 4), b);
    }
}
inline std::size_t Linear(std::size_t j) { return j; }

// ---- the controller's sector layout ----

inline std::size_t SectorMainByte(std::size_t m) { return kSector * (m / kSectorData) + m % kSectorData; }
inline std::size_t SectorSpareByte(std::size_t k) { return kSector * (k / kSpareGroup) + kSectorData + k % kSpareGroup; }
// A linear page (main bytes, then spare bytes) moved byte by byte into the sector layout; spare
// bytes past the sectors' groups keep their place.
inline Bytes ToSectorLayout(const Bytes& linear, std::size_t mainBytes)
{
    Bytes out(linear.size(), 0);
    const std::size_t groups = mainBytes / kSectorData * kSpareGroup;
    for (std::size_t m = 0; m < mainBytes; ++m) {
        out[SectorMainByte(m)] = linear[m];
    }
    for (std::size_t k = 0; mainBytes + k < linear.size(); ++k) {
        out[k < groups ? SectorSpareByte(k) : mainBytes + k] = linear[mainBytes + k];
    }
    return out;
}

// The bytes of each 16-bit word exchanged (the x16 schemes' "swap").
inline Bytes SwapPairs(Bytes b)
{
    for (std::size_t k = 0; k + 1 < b.size(); k += 2) {
        std::swap(b[k], b[k + 1]);
    }
    return b;
}
// What the engine reads of a page the buffer handed it: 16-bit words high byte first, or one
// byte a word on an 8-bit bus (its upper lines read high).
inline std::vector<u16> EngineWords(const Bytes& page, u32 wordSize)
{
    std::vector<u16> words;
    for (std::size_t k = 0; k < page.size(); k += wordSize) {
        words.push_back(wordSize == 2 ? static_cast<u16>(page[k] << 8 | page[k + 1]) : static_cast<u16>(0xFF00 | page[k]));
    }
    return words;
}

// ---- GF(2^m) and polynomial long division ----

struct Gf {
    int m;
    u32 poly;  // x^m included

    u32 Mul(u32 a, u32 b) const
    {
        u32 r = 0;
        for (int i = m - 1; i >= 0; --i) {
            r <<= 1;
            if (r >> m) {
                r ^= poly;
            }
            if ((b >> i) & 1u) {
                r ^= a;
            }
        }
        return r;
    }
    u32 Alpha(int e) const
    {
        u32 r = 1;
        for (int i = 0; i < e; ++i) {
            r = Mul(r, 2);
        }
        return r;
    }
};
const Gf kGf512{9, 0x211};
const Gf kGf1024{10, 0x409};

// (x + alpha^first)(x + alpha^(first+1))... n factors; coefficient k at index k.
inline std::vector<u32> RootsProduct(const Gf& f, int first, int n)
{
    std::vector<u32> g{1};
    for (int i = 0; i < n; ++i) {
        const u32 root = f.Alpha(first + i);
        std::vector<u32> next(g.size() + 1, 0);
        for (std::size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= f.Mul(g[k], root);
        }
        g = next;
    }
    return g;
}

// The remainder of m(x) x^deg(g) modulo the monic g(x): m's coefficients highest power first;
// the remainder's too (index 0 = x^(deg g - 1)).
inline std::vector<u32> LongDivisionRemainder(const Gf& f, const std::vector<u32>& highestFirst, const std::vector<u32>& g)
{
    const std::size_t d = g.size() - 1;
    std::vector<u32> work(highestFirst);
    work.resize(highestFirst.size() + d, 0);
    for (std::size_t i = 0; i < highestFirst.size(); ++i) {
        const u32 lead = work[i];
        for (std::size_t j = 0; j <= d && lead != 0; ++j) {
            work[i + j] ^= f.Mul(lead, g[d - j]);
        }
    }
    return std::vector<u32>(work.end() - static_cast<std::ptrdiff_t>(d), work.end());
}

// The i.MX NFC parity of a sector: bytes 0 to 518 complemented, one bit stream from bit 0 of byte
// 0, 9-bit symbols (the earlier bit lower, the last symbol of 3 bits), the remainder b7..b0
// strung from bit 0 up (b7 first) and complemented into 9 bytes.
inline std::array<u8, 9> NfcRsParity(const u8* sector)
{
    std::vector<u8> bits;
    for (int i = 0; i < 519; ++i) {
        for (int b = 0; b < 8; ++b) {
            bits.push_back(static_cast<u8>((~sector[i] >> b) & 1));
        }
    }
    std::vector<u32> symbols((bits.size() + 8) / 9, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        symbols[i / 9] |= static_cast<u32>(bits[i]) << (i % 9);
    }
    const std::vector<u32> r = LongDivisionRemainder(kGf512, symbols, RootsProduct(kGf512, 1, 8));  // b7 first
    std::array<u8, 9> out{};
    for (std::size_t s = 0; s < 8; ++s) {
        for (int b = 0; b < 9; ++b) {
            const std::size_t at = 9 * s + static_cast<std::size_t>(b);
            out[at / 8] = static_cast<u8>(out[at / 8] | (((r[s] >> b) & 1u) << (at % 8)));
        }
    }
    for (u8& x : out) {
        x = static_cast<u8>(~x);
    }
    return out;
}
inline std::array<u8, 9> NfcRsParity(const Bytes& page, std::size_t offset) { return NfcRsParity(page.data() + offset); }

// The table-page code of 512 data bytes: each byte a symbol (byte 0 the highest), the remainder
// p0..p7 packed from bit 0, p_k in bits 10k to 10k + 9.
inline std::array<u8, 10> TablePageRsParity(const u8* data)
{
    const std::vector<u32> r = LongDivisionRemainder(kGf1024, std::vector<u32>(data, data + 512), RootsProduct(kGf1024, 1, 8));
    std::array<u8, 10> out{};
    for (std::size_t k = 0; k < 8; ++k) {
        const u32 p = r[7 - k];
        for (int b = 0; b < 10; ++b) {
            const std::size_t at = 10 * k + static_cast<std::size_t>(b);
            out[at / 8] = static_cast<u8>(out[at / 8] | (((p >> b) & 1u) << (at % 8)));
        }
    }
    return out;
}

// The i.MX NFC Hamming codes: each code bit the complemented XOR of the protected bits whose
// address has one value in one address bit (byte index j, bit index b).
inline u32 HammingByAddress(const u8* data, u32 bytes, const std::vector<std::pair<char, int>>& pairs)
{
    u32 code = 0;
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        for (u32 value = 0; value < 2; ++value) {
            u32 x = 1;  // complemented
            for (u32 j = 0; j < bytes; ++j) {
                for (u32 b = 0; b < 8; ++b) {
                    const u32 address = pairs[n].first == 'j' ? j : b;
                    if (((address >> pairs[n].second) & 1u) == value) {
                        x ^= (data[j] >> b) & 1u;
                    }
                }
            }
            code |= x << (2 * n + value);
        }
    }
    return code;
}
inline u32 NfcHamming24(const u8* data)
{
    return HammingByAddress(data, 512, {{'j', 1}, {'j', 2}, {'j', 3}, {'j', 4}, {'j', 5}, {'j', 6}, {'j', 7}, {'j', 8},
                                        {'b', 0}, {'b', 1}, {'b', 2}, {'j', 0}});
}
inline u32 NfcHamming10(const u8* data)
{
    return HammingByAddress(data, 3, {{'j', 1}, {'b', 0}, {'b', 1}, {'b', 2}, {'j', 0}});
}

// ---- the table pages ----

// "Generic MPF NFC_IMX_ECC & BBT": the image page with the bitmap in bytes 0 to S - 1 (S = main
// words / 4), "Bbt0" 01 FF at S, the pairs exchanged on a x16 device, then the 24-bit code of
// bytes 0-511 at S + 6 and the 10-bit code of S to S + 2 at S + 9, low byte first.
inline Bytes ImxEccTablePage(Bytes image, u32 mainWords, u32 wordSize, const std::set<u32>& bad)
{
    const std::size_t s = mainWords / 4;
    std::fill(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(s), 0xFF);
    const u8 header[] = {'B', 'b', 't', '0', 0x01, 0xFF};
    std::copy(header, header + 6, image.begin() + static_cast<std::ptrdiff_t>(s));
    BitmapInto(image, bad, Linear);
    if (wordSize == 2) {
        image = SwapPairs(image);
    }
    const u32 data = NfcHamming24(image.data());
    const u32 spare = NfcHamming10(image.data() + s);
    image[s + 6] = static_cast<u8>(data);
    image[s + 7] = static_cast<u8>(data >> 8);
    image[s + 8] = static_cast<u8>(data >> 16);
    image[s + 9] = static_cast<u8>(spare);
    image[s + 10] = static_cast<u8>(spare >> 8);
    return image;
}

// The 16-byte-header table page ("Generic MPF NFC BBT ECC", "... IMX25 BBT"): 0xFF with table
// byte j at j + 16 (j / 512), at 512 the signature, 01 FF FF and the parity of the copy's erased
// sector 0, the pairs exchanged on a x16 device, then each sector's NFC parity at 528 s + 519.
inline Bytes HeaderTablePage(u32 pageBytes, u32 mainBytes, u32 wordSize, bool mirror, const std::set<u32>& bad)
{
    const u8 erasedMain[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    const u8 erasedMirror[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
    Bytes page(pageBytes, 0xFF);
    std::memcpy(&page[512], mirror ? kMirror : kMain, 4);
    page[516] = 0x01;
    std::memcpy(&page[519], mirror ? erasedMirror : erasedMain, 9);
    BitmapInto(page, bad, SectorMainByte);
    if (wordSize == 2) {
        page = SwapPairs(page);
    }
    for (std::size_t s = 0; s < mainBytes / kSectorData; ++s) {
        const std::array<u8, 9> parity = NfcRsParity(page, kSector * s);
        std::copy(parity.begin(), parity.end(), page.begin() + static_cast<std::ptrdiff_t>(kSector * s + 519));
    }
    return page;
}

// "Multi-Partition w NFC an BBT": 0xFF, the linear bitmap, "Bbt0" 01 at 512 (x16: "bB0t" FF 01),
// the NFC parity of bytes 0-518 at 519.
inline Bytes LinBbtTablePage(u32 pageBytes, u32 wordSize, const std::set<u32>& bad)
{
    Bytes page(pageBytes, 0xFF);
    const u8 header8[] = {'B', 'b', 't', '0', 0x01, 0xFF};
    const u8 header16[] = {'b', 'B', '0', 't', 0xFF, 0x01};
    std::memcpy(&page[512], wordSize == 2 ? header16 : header8, 6);
    BitmapInto(page, bad, Linear);
    const std::array<u8, 9> parity = NfcRsParity(page, 0);
    std::copy(parity.begin(), parity.end(), page.begin() + 519);
    return page;
}

// "Multiple Partition Uboot": a linear page of 0xFF with the bitmap from main byte 0, at main
// byte count the signature, 01 FF FF; per sector the NFC parity of its 512 main bytes and spare
// bytes 16s to 16s + 6 at spare bytes 16s + 7 on; then the sector layout.
inline Bytes UbootTablePage(u32 mainBytes, u32 spareBytes, bool mirror, const std::set<u32>& bad)
{
    Bytes linear(mainBytes + spareBytes, 0xFF);
    std::memcpy(&linear[mainBytes], mirror ? kMirror : kMain, 4);
    linear[mainBytes + 4] = 0x01;
    BitmapInto(linear, bad, Linear);
    for (std::size_t s = 0; s < mainBytes / kSectorData; ++s) {
        u8 sector[kSector];
        std::memcpy(sector, &linear[kSectorData * s], kSectorData);
        std::memcpy(sector + kSectorData, &linear[mainBytes + kSpareGroup * s], 7);
        const std::array<u8, 9> parity = NfcRsParity(sector);
        std::copy(parity.begin(), parity.end(), linear.begin() + static_cast<std::ptrdiff_t>(mainBytes + kSpareGroup * s + 7));
    }
    return ToSectorLayout(linear, mainBytes);
}

// The mixed-style table page p over an image page (in the buffer's order): per sector the data
// 0xFF with the entries of blocks 4 x main bytes x p + 2048 s on (entry h - base at byte
// (h - base) / 4), the signature at spare bytes 2-5 of each sector within the device, the
// version 1 at spare group 1 byte 0, the table-page code at spare bytes 6-15; on a x16 device
// built on the pair-exchanged page and exchanged back.
inline Bytes MixedStyleTablePage(Bytes image, u32 devBlocks, u32 mainBytes, u32 wordSize, u32 p, bool mirror,
                                 const std::set<u32>& bad)
{
    if (wordSize == 2) {
        image = SwapPairs(image);
    }
    for (u32 s = 0; s < image.size() / kSector; ++s) {
        u8* sector = &image[kSector * s];
        std::memset(sector, 0xFF, kSectorData);
        if (s == 1) {
            sector[kSectorData] = 0x01;
        }
        const u64 base = u64{4} * mainBytes * p + u64{2048} * s;
        if (devBlocks >= base) {
            std::memcpy(sector + kSectorData + 2, mirror ? kMirror : kMain, 4);
            for (u32 h : bad) {
                if (h >= base && h < base + 2048) {
                    const u32 entry = static_cast<u32>(h - base);
                    sector[entry / 4] = static_cast<u8>(sector[entry / 4] & ~(3u << (2 * (entry % 4))));
                }
            }
        }
        const std::array<u8, 10> parity = TablePageRsParity(sector);
        std::memcpy(sector + kSectorData + 6, parity.data(), parity.size());
    }
    return wordSize == 2 ? SwapPairs(image) : image;
}

// ---- the 4-byte MECC code ----

inline std::array<u8, 4> MeccCode(const u8* data)
{
    auto parity = [](u32 x) {
        u32 p = 0;
        for (int b = 0; b < 32; ++b) {
            p ^= (x >> b) & 1u;
        }
        return p;
    };
    u32 c = 0;
    for (int j = 0; j < 512; ++j) {
        c ^= data[j];
    }
    u32 e = parity(c & 0x55) | parity(c & 0x33) << 1 | parity(c & 0x0F) << 2;
    u32 o = parity(c & 0xAA) | parity(c & 0xCC) << 1 | parity(c & 0xF0) << 2;
    for (int r = 0; r < 9; ++r) {
        u32 even = 0;
        u32 odd = 0;
        for (int j = 0; j < 512; ++j) {
            ((j >> r) & 1 ? odd : even) ^= parity(data[j]);
        }
        e |= even << (r + 3);
        o |= odd << (r + 3);
    }
    return {static_cast<u8>(~(o >> 8)), static_cast<u8>(~o), static_cast<u8>(~(e >> 8)), static_cast<u8>(~e)};
}

} // namespace nfc_bbt_format
