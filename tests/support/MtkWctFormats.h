// The image contents the MTK WCT/SE2/CS5 schemes read and the pages of the version-3.10 layout,
// generated and worked out from their definitions independently of the module's code:
// - writers that put the target's structures (in its byte order) into an image as the host
//   holds it (16-bit bus: each word high byte first), by raw offset or main-area position;
// - the FMD 4 placement table and FMD 5 block table at "Map Table Offset", and FS region
//   headers with their map entries;
// - a generator of small IM files (header, boot and image tables, control list, FS regions),
//   valid ones and broken ones by changing a single field;
// - the NFC sector layout and the 4-bit BCH code of a sector bit by bit from its generator.
#pragma once

#include "bbm/ecc/EccReference.h"
#include "support/MtkFormats.h"

#include <map>
#include <vector>

namespace mtk_wct {

using Bytes = std::vector<u8>;

// Where an image's bytes lie, and in which order.
struct ImageGeom {
    u32 mainBytes = 2048;
    u32 spareBytes = 64;
    u32 pages = 64;
    bool wide = true;  // 16-bit bus

    u32 PageBytes() const { return mainBytes + spareBytes; }
    u64 BlockBytes() const { return u64{pages} * PageBytes(); }
    u64 MainOffset(u64 position) const { return position + position / mainBytes * spareBytes; }
    // The image byte that holds target byte `offset`.
    u64 Device(u64 offset) const { return wide ? offset ^ 1u : offset; }
};

inline Bytes LE32s(const std::vector<u32>& words)
{
    Bytes b(4 * words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        mtk_format::PutLE(&b[4 * k], words[k], 4);
    }
    return b;
}

// Target bytes at raw image offsets [offset, offset + n); the image grows with 0xFF.
inline void PutRaw(Bytes& image, const ImageGeom& g, u64 offset, const Bytes& target)
{
    for (std::size_t k = 0; k < target.size(); ++k) {
        const u64 at = g.Device(offset + k);
        if (at >= image.size()) {
            image.resize(static_cast<std::size_t>((at / g.BlockBytes() + 1) * g.BlockBytes()), 0xFF);
        }
        image[static_cast<std::size_t>(at)] = target[k];
    }
}

// Target bytes at main-area positions, the spare areas passed over.
inline void PutMain(Bytes& image, const ImageGeom& g, u64 position, const Bytes& target)
{
    for (std::size_t k = 0; k < target.size(); ++k) {
        PutRaw(image, g, g.MainOffset(position + k), {target[k]});
    }
}

inline Bytes GetMain(const Bytes& image, const ImageGeom& g, u64 position, u32 n)
{
    Bytes out(n);
    for (u32 k = 0; k < n; ++k) {
        out[k] = image.at(static_cast<std::size_t>(g.Device(g.MainOffset(position + k))));
    }
    return out;
}

inline u64 BlockPosition(const ImageGeom& g, u32 block) { return u64{block} * g.pages * g.mainBytes; }

// ---- FS regions: a 48-byte header at the region's first block, the map entries behind it ----

struct RegionSpec {
    u32 head;        // word 0
    u32 groups;      // word 1
    u32 dataBlocks;  // word 3
    u32 reserveStart;  // word 5
    u32 mapBytes;      // word 7
    std::vector<u32> entries;  // word 2 of them: block << 8 | group
};

inline u32 Entry(u32 block, u32 group) { return block << 8 | group; }

inline void RegionWrite(Bytes& image, const ImageGeom& g, u32 block, const RegionSpec& r)
{
    const std::vector<u32> header = {r.head, r.groups, static_cast<u32>(r.entries.size()), r.dataBlocks, 0,
                                     r.reserveStart, 0, r.mapBytes, 0, 0, 0, 0};
    PutRaw(image, g, block * g.BlockBytes(), LE32s(header));
    PutRaw(image, g, block * g.BlockBytes() + 48, LE32s(r.entries));
}

// ---- the version-3.10 IM file ----

struct ImRecord {
    u32 start;
    u32 blocks;
    u32 attribute;
    u32 allowance;
};

struct ImFile {
    u32 pageSize = 2048;
    u32 blockSizeKB = 128;
    u32 ioWidth = 16;
    u32 featureSet = 0;
    u32 fdmVer = 0x500;
    u32 eccVer = 3;
    u32 imexVer = 1;
    u32 bootAt = 0x100;  // IM-file offsets (main-area positions)
    u32 imageAt = 0x200;
    u32 ctrlAt = 0x400;
    std::vector<ImRecord> boot;
    std::vector<ImRecord> images;
    std::vector<u32> ctrl;
    std::map<u32, RegionSpec> regions;  // by first block
};

inline void ImFileWrite(Bytes& image, const ImageGeom& g, const ImFile& f)
{
    Bytes h(48, 0);
    mtk_format::PutLE(&h[0], f.pageSize, 2);
    mtk_format::PutLE(&h[2], f.blockSizeKB, 2);
    mtk_format::PutLE(&h[8], f.ioWidth | f.featureSet << 8, 4);
    mtk_format::PutLE(&h[12], f.fdmVer, 2);
    mtk_format::PutLE(&h[14], f.eccVer, 2);
    mtk_format::PutLE(&h[16], f.imexVer, 4);
    mtk_format::PutLE(&h[32], f.bootAt, 4);
    mtk_format::PutLE(&h[36], f.imageAt, 4);
    mtk_format::PutLE(&h[40], f.ctrlAt, 4);
    mtk_format::PutLE(&h[44], static_cast<u32>(f.boot.size()), 2);
    mtk_format::PutLE(&h[46], static_cast<u32>(f.images.size()), 2);
    PutMain(image, g, 0, h);
    auto records = [&](u32 at, const std::vector<ImRecord>& list) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const ImRecord& r = list[k];
            PutMain(image, g, at + 16 * k, LE32s({r.start, r.blocks, r.attribute, r.allowance}));
        }
    };
    records(f.bootAt, f.boot);
    records(f.imageAt, f.images);
    std::vector<u32> ctrl = {static_cast<u32>(f.ctrl.size())};
    ctrl.insert(ctrl.end(), f.ctrl.begin(), f.ctrl.end());
    PutMain(image, g, f.ctrlAt, LE32s(ctrl));
    for (const auto& [block, region] : f.regions) {
        RegionWrite(image, g, block, region);
    }
}

// ---- the NFC sector layout and its code ----

// Sector s: main bytes 512 s .. 512 s + 511, then spare bytes 16 s .. 16 s + 15.
inline Bytes Sectors(const Bytes& page, u32 mainBytes)
{
    Bytes out;
    for (u32 s = 0; s < mainBytes / 512; ++s) {
        out.insert(out.end(), page.begin() + 512 * s, page.begin() + 512 * s + 512);
        out.insert(out.end(), page.begin() + mainBytes + 16 * s, page.begin() + mainBytes + 16 * s + 16);
    }
    return out;
}

// The sector code from its definition: the 4160 message bits (byte 0 bit 0 the highest power)
// divided by g(x); coefficient x^k to codeword bit 4211 - k (bit n = bit n % 8 of byte n / 8).
inline void SectorBch(u8* sector)
{
    static const ecc_ref::Poly g = ecc_ref::PolyFromHex("14523043AB86AB");
    ecc_ref::Bits bits;
    ecc_ref::AppendLsbFirst(bits, Bytes(sector, sector + 520));
    const ecc_ref::Poly rem = ecc_ref::BitSerialRemainder(bits, g);
    for (int k = 0; k < 52; ++k) {
        const int n = 4211 - k;
        u8& byte = sector[n / 8];
        byte = static_cast<u8>((byte & ~(1u << (n % 8))) | (rem[static_cast<std::size_t>(k)] << (n % 8)));
    }
}

// A patched page as the device gets it: the target-order page re-laid, each sector coded, back
// in the device's order.
inline Bytes PatchedPage(const Bytes& targetPage, const ImageGeom& g)
{
    Bytes s = Sectors(targetPage, g.mainBytes);
    for (u32 k = 0; k < g.mainBytes / 512; ++k) {
        SectorBch(&s[528 * k]);
    }
    return g.wide ? mtk_format::Exchanged(s) : s;
}

} // namespace mtk_wct
