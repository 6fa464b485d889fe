// The IM file that images of the version-3.10 WCT/SE2/CS5 layout carry at their start: the
// header, the boot and image tables (boot, code and FS images with their blocks and bad-block
// allowances), the control list of physical blocks, and the header, map entries and map data of
// every region of each FS image. The file lies in the main areas of the image's pages; the FS
// region headers lie in the raw image. Everything is read once and checked before any use: a
// figure that does not fit the device or the file itself raises 553 "IM File Error.\n".
#pragma once

#include "BadBlockMgr.h"
#include "MtkImageRead.h"
#include "platform/Types.h"

// One record of the boot or the image table.
struct MtkImImage {
    static constexpr u32 ATTR_MAPPING = 0x01;
    static constexpr u32 ATTR_FS = 0x04;
    static constexpr u32 ATTR_U_IMAGE = 0x10;
    static constexpr u32 ATTR_TABLE_IN_PAGE1 = 0x20;
    static constexpr u32 ATTR_ROTATING = 0x40;  // also carries a mapping table
    static constexpr u32 ATTR_B_IMAGE = 0x80;

    u32 start;
    u32 blocks;
    u32 attribute;
    u32 allowance;  // bad blocks allowed; 0 = no limit

    bool Is(u32 bit) const { return (attribute & bit) != 0; }
    bool HasMapping() const { return Is(ATTR_MAPPING) || Is(ATTR_ROTATING); }
};

// One region of an FS image, from its header.
struct MtkImRegion {
    u32 start;       // the region's first block (its header)
    u32 headBlocks;  // word 0: blocks before the map data
    u32 groups;      // word 1
    u32 entries;     // word 2: map entries (block in bits 31..8, group in bits 7..0)
    u32 dataBlocks;  // word 3
    u32 reserveStart;  // word 5: where every group's replacement search starts
    u32 mapBytes;      // word 7: bytes of map data
    u32 mapBlocks;     // blocks the map data takes
    u32 firstEntry;    // of this region in the file's list of all map entries
    u32 mapDataAt;     // of this region's map data in a DUT's buffer (whole pages)

    u32 MapDataBlock(u32 m) const { return start + headBlocks + m; }
    u32 DataBlock(u32 k) const { return start + headBlocks + mapBlocks + k; }
    u32 End() const { return start + headBlocks + mapBlocks + dataBlocks; }
};

class MtkImFile {
public:
    MtkImFile(BadBlockMgr& owner, const char* file) : m_owner(owner), m_file(file) {}
    MtkImFile(const MtkImFile&) = delete;
    MtkImFile& operator=(const MtkImFile&) = delete;

    // Reads and checks the header, the tables, the control list and the FS regions; switches on
    // the FS regions' map-data and data blocks in the program map.
    void Read();
    void Release();

    // `size` bytes of the image in the target's order, from the IM-file offset (main areas
    // only) or the raw image offset; raises 553 when the image does not hold them.
    void GetImageData(u64 offset, u8* buffer, u32 size, bool mainOnly) const;
    [[noreturn]] void Raise(u16 line, const char* text) const;
    // The IM file's figures do not fit: "IM File Error.\n".
    [[noreturn]] void FileError(u16 line) const;

    u32 BootCount() const { return m_bootCount; }
    u32 CodeCount() const { return m_codeImageCnt; }
    u32 FsCount() const { return m_fsImageCnt; }
    const MtkImImage& Boot(u32 j) const { return Images()[j]; }
    const MtkImImage& Code(u32 j) const { return Images()[m_bootCount + j]; }
    const MtkImImage& Fs(u32 j) const { return Images()[m_bootCount + m_codeImageCnt + j]; }
    u32 ControlSize() const { return m_ctrlSize; }
    u32 PhyBlkIdx(u32 k) const { return m_ctrl.Words()[k]; }
    u32 RegionCount() const { return m_regionCount; }
    const MtkImRegion& Region(u32 r) const { return reinterpret_cast<const MtkImRegion*>(m_regions.Bytes())[r]; }
    u32 Entry(const MtkImRegion& region, u32 k) const { return m_entries.Words()[region.firstEntry + k]; }
    // The map data of all regions as the image holds it (target order, whole pages each).
    u32 MapDataBytes() const { return m_mapDataBytes; }
    const u8* MapData() const { return m_mapData.Bytes(); }
    // The U-Image among the code images, or NO_BLOCK.
    u32 UImage() const { return m_uimage; }
    bool LastIsBImage() const { return m_codeImageCnt != 0 && Code(m_codeImageCnt - 1).Is(MtkImImage::ATTR_B_IMAGE); }

private:
    const MtkImImage* Images() const { return reinterpret_cast<const MtkImImage*>(m_images.Bytes()); }
    MtkImageLayout Layout() const;
    void HeaderRead(u32& bootAt, u32& imageAt, u32& ctrlAt, u32& bootCount, u32& imageCount);
    void TablesRead(u32 bootAt, u32 imageAt, u32 bootCount, u32 imageCount);
    void ControlInfoRead(u32 ctrlAt);
    void InitCodeData();
    void InitFSData();
    // Walks the regions of every FS image; with `keep` stores them and their entries.
    void RegionsWalk(bool keep);
    MtkImRegion RegionHeaderRead(u32 start) const;

    BadBlockMgr& m_owner;
    const char* m_file;
    u32 m_bootCount = 0;
    u32 m_codeImageCnt = 0;
    u32 m_fsImageCnt = 0;
    u32 m_ctrlSize = 0;
    u32 m_regionCount = 0;
    u32 m_entryCount = 0;
    u32 m_mapDataBytes = 0;
    u32 m_uimage = BadBlockMgr::NO_BLOCK;
    MtkHostBuffer m_images;   // the boot records, then the image table's
    MtkHostBuffer m_ctrl;     // phyBlkIdx
    MtkHostBuffer m_regions;  // MtkImRegion each
    MtkHostBuffer m_entries;  // the map entries of all regions
    MtkHostBuffer m_mapData;  // the map data of all regions
};
