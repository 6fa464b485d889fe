// The relocation table pages of the Monahans scheme family and the codes that protect them,
// worked out from the formats' definitions independently of the module's code. Pages are built
// in device byte order (as the target reads them) and turned into the engine's buffer order at
// the end: on a 16-bit bus every device word is held most significant byte first.
// Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "platform/Types.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

namespace monahans_format {

// The engine's page buffer of a device page, or the device page of a buffer: the same exchange.
inline std::vector<u8> BufferOrder(std::vector<u8> page, u32 wordSize)
{
    if (wordSize == 2) {
        for (std::size_t k = 0; k + 1 < page.size(); k += 2) {
            std::swap(page[k], page[k + 1]);
        }
    }
    return page;
}
inline std::vector<u8> DeviceOrder(std::vector<u8> page, u32 wordSize) { return BufferOrder(std::move(page), wordSize); }

// The c-th block (c from 1) that is not bad, walking down from `top` - 1, or up from `bottom`.
inline u32 GoodDownFrom(u32 top, u32 c, const std::set<u32>& bad)
{
    u32 block = top;
    while (c != 0) {
        --block;
        c -= bad.count(block) ? 0 : 1;
    }
    return block;
}
inline u32 GoodUpFrom(u32 bottom, u32 c, const std::set<u32>& bad)
{
    u32 block = bottom;
    for (;; ++block) {
        if (!bad.count(block) && --c == 0) {
            return block;
        }
    }
}

// Where a socket's bad blocks are relocated: the j-th bad block (ascending) to the (j + 1)-th good
// block from the reserved area's end (downward) or start (upward).
struct Reserve {
    u32 reserved;    // blocks in the reserved area
    u32 next;        // one past the area's highest block
    bool downward = true;

    u32 Start() const { return next - reserved; }
    std::vector<u32> Replacements(const std::set<u32>& bad) const
    {
        std::vector<u32> out;
        u32 c = 0;
        for (u32 block : bad) {
            (void)block;
            ++c;
            out.push_back(downward ? GoodDownFrom(next, c, bad) : GoodUpFrom(Start(), c, bad));
        }
        return out;
    }
};

// The table page in device order: the image's page with "NR", the count and the pairs written
// over its first 4 + 4 x reserved bytes (0xFF behind the pairs); 0xFFFF for a replacement of a
// block inside the reserved area.
inline std::vector<u8> TablePageDevice(std::vector<u8> imageDevicePage, const Reserve& r, const std::set<u32>& bad)
{
    std::vector<u8>& page = imageDevicePage;
    std::fill(page.begin(), page.begin() + 4 + 4 * r.reserved, 0xFF);
    auto put = [&](std::size_t at, u32 value) {
        page[at] = static_cast<u8>(value);
        page[at + 1] = static_cast<u8>(value >> 8);
    };
    page[0] = 'N';
    page[1] = 'R';
    put(2, static_cast<u32>(bad.size()));
    const std::vector<u32> replacements = r.Replacements(bad);
    std::size_t j = 0;
    for (u32 block : bad) {
        put(4 + 4 * j, block);
        put(6 + 4 * j, block >= r.Start() ? 0xFFFF : replacements[j]);
        ++j;
    }
    return page;
}

// ---- the codes, over device-order bytes ----

inline u32 Bit(u32 value, u32 n) { return (value >> n) & 1u; }

// The controller's 6-byte code of a 512-byte sector: 256 little-endian words; stream E the even
// bits, stream O the odd bits; 22 parities each (P0-P2: symbol bit c with bit 0-2 of c clear;
// P3-P10: word k with bit 0-7 of k clear; P11-P13 and P14-P21 the same with the bit set);
// bit 2n of the code = E's Pn, bit 2n + 1 = O's Pn.
inline std::array<u8, 6> SixByteCode(const u8* device)
{
    u64 code = 0;
    for (u32 k = 0; k < 256; ++k) {
        const u32 word = u32{device[2 * k]} | u32{device[2 * k + 1]} << 8;
        for (u32 stream = 0; stream < 2; ++stream) {
            for (u32 c = 0; c < 8; ++c) {
                if (!Bit(word, 2 * c + stream)) {
                    continue;
                }
                for (u32 n = 0; n < 3; ++n) {
                    code ^= u64{1} << (2 * (Bit(c, n) ? 11 + n : n) + stream);
                }
                for (u32 n = 0; n < 8; ++n) {
                    code ^= u64{1} << (2 * (Bit(k, n) ? 14 + n : 3 + n) + stream);
                }
            }
        }
    }
    std::array<u8, 6> ecc{};
    for (u32 m = 0; m < 6; ++m) {
        ecc[m] = static_cast<u8>(code >> (8 * m));
    }
    return ecc;
}

// The Atmel 2 x 3-byte code of a 512-byte sector as it lies in a buffer: per 256-byte half the
// bytes of each pair exchanged; LP(2i + 1) / LP(2i) the parity of all bits of the bytes whose
// index has bit i set / clear, CP0-CP5 the parity of bits 0,2,4,6 / 1,3,5,7 / 0,1,4,5 / 2,3,6,7 /
// 0-3 / 4-7 of every byte; each code byte complemented.
inline std::array<u8, 6> AtmelCode(const u8* sector)
{
    static constexpr u8 kColumns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    std::array<u8, 6> ecc{};
    for (u32 half = 0; half < 2; ++half) {
        u32 lp[16] = {};
        u32 cp[6] = {};
        for (u32 x = 0; x < 256; ++x) {
            const u8 d = sector[256 * half + (x ^ 1u)];
            for (u32 b = 0; b < 8; ++b) {
                if (!Bit(d, b)) {
                    continue;
                }
                for (u32 i = 0; i < 8; ++i) {
                    lp[2 * i + Bit(x, i)] ^= 1;
                }
                for (u32 k = 0; k < 6; ++k) {
                    cp[k] ^= Bit(kColumns[k], b);
                }
            }
        }
        u32 high = 0;
        u32 low = 0;
        u32 columns = 0;
        for (u32 n = 0; n < 8; ++n) {
            high |= lp[8 + n] << n;
            low |= lp[n] << n;
        }
        for (u32 k = 0; k < 6; ++k) {
            columns |= cp[k] << (2 + k);
        }
        ecc[3 * half] = static_cast<u8>(~high);
        ecc[3 * half + 1] = static_cast<u8>(~low);
        ecc[3 * half + 2] = static_cast<u8>(~columns);
    }
    return ecc;
}

} // namespace monahans_format
