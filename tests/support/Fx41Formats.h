// The FlashFX Pro 4.1 map pages and the composite schemes' layouts, worked out from their
// formats' definitions independently of the module's code: the 4.1 driver's sector code in its
// stored 3-byte form, the spare patches of the two 4.1 schemes over a FlashFX Pro 3.0 BMP page,
// the composites' map-page stamp, and which inner scheme and number each logical block of a
// composite goes to. Shared by the scheme-level tests and the whole-job tests.
#pragma once

#include "support/FlashFxFormats.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace fx41_format {

using flashfx_format::Bytes;

constexpr u32 kSector = 512;

// The stored code of a 512-byte sector. Line parity (k, v) is the parity of the bytes whose
// index has bit k equal to v, column parity j the parity of data bits {0,2,4,6}, {1,3,5,7},
// {0,1,4,5}, {2,3,6,7}, {0-3}, {4-7} over all bytes; every parity complemented. Byte 0: the line
// parities of index bits 4-7, byte 1 those of 0-3, each bit k as (k, 0) then (k, 1) from bit 0
// up; byte 2: the column parities in bits 2-7, bits 0 and 1 set.
inline std::array<u8, 3> StoredEcc(const u8* sector)
{
    u32 line[8][2] = {};
    u32 column[6] = {};
    const u32 columnBits[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    for (u32 n = 0; n < kSector; ++n) {
        const u32 ones = flashfx_format::Ones(sector[n]) & 1u;
        for (u32 k = 0; k < 8; ++k) {
            line[k][(n >> k) & 1u] ^= ones;
        }
        for (u32 j = 0; j < 6; ++j) {
            for (u32 bit : columnBits[j]) {
                column[j] ^= (sector[n] >> bit) & 1u;
            }
        }
    }
    std::array<u8, 3> stored{};
    for (u32 k = 0; k < 4; ++k) {
        stored[0] = static_cast<u8>(stored[0] | (1u ^ line[k + 4][0]) << (2 * k) | (1u ^ line[k + 4][1]) << (2 * k + 1));
        stored[1] = static_cast<u8>(stored[1] | (1u ^ line[k][0]) << (2 * k) | (1u ^ line[k][1]) << (2 * k + 1));
    }
    stored[2] = 0x03;
    for (u32 j = 0; j < 6; ++j) {
        stored[2] = static_cast<u8>(stored[2] | (1u ^ column[j]) << (j + 2));
    }
    return stored;
}

// What "Datalight FlashFX Pro 4.1" does to a map page, as its settings give it.
struct V41Spare {
    bool headerEcc = true;
    bool hwEcc = false;
    u32 ecc1 = 12;
    u32 ecc2 = 8;
    u32 status = 7;  // in the buffer's order; outside the spare area: none
};

// The map page of "Datalight FlashFX Pro 4.1" from the FlashFX Pro 3.0 page `buffer` (in the
// engine's buffer order): the status byte 0x0F in the buffer's order; unless hardware ECC,
// the stored code of sector s (of the page in the target's order) at ecc1 + 3s and ecc2 + 3s of
// the spare area where the 3 bytes fit, for the sectors whose two copies stay apart.
inline Bytes V41MapPage(Bytes buffer, u32 mainBytes, bool wide, const V41Spare& s)
{
    if (!s.headerEcc) {
        return buffer;
    }
    const u32 spareBytes = static_cast<u32>(buffer.size()) - mainBytes;
    if (s.status < spareBytes) {
        buffer[mainBytes + s.status] = 0x0F;
    }
    if (s.hwEcc) {
        return buffer;
    }
    Bytes target = wide ? flashfx_format::PairsExchanged(buffer) : buffer;
    const u32 distance = static_cast<u32>(std::abs(static_cast<int>(s.ecc1) - static_cast<int>(s.ecc2)));
    for (u32 sector = 0; kSector * (sector + 1) <= mainBytes && 3 * sector + 3 <= distance; ++sector) {
        const std::array<u8, 3> code = StoredEcc(target.data() + kSector * sector);
        for (u32 from : {s.ecc1, s.ecc2}) {
            const u32 at = from + 3 * sector;
            if (at + 3 <= spareBytes) {
                std::copy(code.begin(), code.end(), target.begin() + mainBytes + at);
            }
        }
    }
    return wide ? flashfx_format::PairsExchanged(target) : target;
}

// The map page of "FlashFX Pro 4.1 with OMAP": spare byte 3 of the page in the target's order
// cleared, which on a 16-bit device is the buffer's spare byte 2.
inline Bytes OmapMapPage(Bytes buffer, u32 mainBytes, bool wide)
{
    buffer[mainBytes + (wide ? 2 : 3)] = 0x00;
    return buffer;
}

// The composites' stamp over spare bytes 0-7 of a map page, in the buffer's order.
inline Bytes Stamped(Bytes page, u32 mainBytes)
{
    const u8 stamp[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::copy(stamp, stamp + 8, page.begin() + mainBytes);
    return page;
}

// ---- the FlashFX area of a composite ----

// The FlashFX Pro 4.1 scheme of a composite's FlashFX area: a device of `devBlocks` blocks with
// an image of `imgBlocks`, its reserved area of 24 blocks in 1024 at its top and its map blocks
// after the image's blocks less the reserved area.
struct FlashFxArea {
    u32 devBlocks;
    u32 imgBlocks;

    u32 Reserved() const { return devBlocks * 24 / 1024; }
    u32 BmpLogical() const { return imgBlocks - Reserved(); }
    // The block map of one device, from its bad blocks in the area's own numbering.
    flashfx_format::MapLayout Layout(const flashfx_format::BadSet& bad, u32 mainBytes) const
    {
        return flashfx_format::V3Map(devBlocks, Reserved(), flashfx_format::MapEntries(mainBytes), bad);
    }
    // The area's block of its logical block `logical`: below the map blocks the block itself or
    // its replacement, the two map blocks on the BMP pair; past them the block beyond the
    // reserved area, which lies outside the area: all ones (no block).
    u32 Physical(const flashfx_format::MapLayout& layout, u32 logical) const
    {
        if (logical - BmpLogical() < 2) {
            return layout.bmpBlock + (logical - BmpLogical());
        }
        const u32 block = logical < devBlocks - Reserved() ? logical : logical + Reserved();
        if (block >= devBlocks) {
            return 0xFFFFFFFFu;
        }
        return layout.replacement.count(block) ? layout.replacement.at(block) : block;
    }
    // The map page of copy `copy` as the FlashFX Pro 4.1 scheme hands it out with its defaults,
    // in the buffer's order of a page of `mainBytes` + `spareBytes`, with a block size code.
    Bytes MapPage(const flashfx_format::MapLayout& layout, u32 mainBytes, u32 spareBytes, bool wide, u32 blockSizeCode,
                  u32 copy) const
    {
        const flashfx_format::BmpHeader header{devBlocks - Reserved(), blockSizeCode, Reserved()};
        return V41MapPage(flashfx_format::BmpPage(mainBytes, spareBytes, wide, header, layout.map, copy), mainBytes,
                          wide, V41Spare{});
    }
};

// The bad blocks of [first, end) moved down by `first`: what an inner scheme of that range sees.
inline flashfx_format::BadSet BadIn(const flashfx_format::BadSet& bad, u32 first, u32 end)
{
    flashfx_format::BadSet in;
    for (u32 b : bad) {
        if (b >= first && b < end) {
            in.insert(b - first);
        }
    }
    return in;
}

// Which inner scheme a composite's logical block goes to, and under which number.
enum class Owner { First, FlashFx, None };
struct Route {
    Owner owner;
    u32 number;
};

// "Monahans_FX41_MIX": the front area to the Monahans scheme as it is, the FlashFX area to the
// FlashFX scheme from its block 0, the tail (and beyond) to neither.
inline Route MixRoute(u32 logical, u32 monahansBlocks, u32 reserved, u32 devBlocks)
{
    if (logical < monahansBlocks) {
        return {Owner::First, logical};
    }
    if (logical < devBlocks - reserved) {
        return {Owner::FlashFx, logical - monahansBlocks};
    }
    return {Owner::None, 0};
}

// "Qualcomm V2.1 FlashFXPro 4", with F the last partition's start, O the offset's blocks and B
// the first map block: below F + O the partition scheme as it is; the image blocks from F + O
// to the map blocks on the FlashFX scheme's blocks from 0, the map blocks on its own numbers.
inline Route QfxRoute(u32 logical, u32 start, u32 offsetBlocks, u32 mapBlock, u32 devBlocks)
{
    if (logical < start + offsetBlocks) {
        return {Owner::First, logical};
    }
    if (logical < devBlocks) {
        return {Owner::FlashFx, (logical < mapBlock ? logical - offsetBlocks : logical) - start};
    }
    return {Owner::None, 0};
}

} // namespace fx41_format
