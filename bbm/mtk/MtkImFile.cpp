#include "MtkImFile.h"

#include "ByteFields.h"
#include "platform/Ose.h"

#include <cstdlib>

namespace {
const char* const kNotSupported = "IM File is not supported";
const char* const kUnmatched = "IM File is unmatch with device";
const char* const kFileError = "IM File Error.\n";
const char* const kBImageNotLast = "B-Image is not the last code image";
const char* const kUImageNotLast = "U-Image is not the last code image";
const char* const kNoFs = "There is no need to make FS.\n";
const char* const kInvalidParameter = "Invalid parameter for GetImageData.\n";
const char* const kSizeUnmatch = "Size unmatch.\n";
const char* const kNoMemory = "No enough memory for the IM file tables";

// The header's fields.
constexpr u32 kHeaderBytes = 48;
constexpr u32 kPageSizeAt = 0;
constexpr u32 kBlockSizeAt = 2;
constexpr u32 kIoWidthAt = 8;
constexpr u32 kFdmVerAt = 12;
constexpr u32 kEccVerAt = 14;
constexpr u32 kImexVerAt = 16;
constexpr u32 kBootTableAt = 32;
constexpr u32 kImageTableAt = 36;
constexpr u32 kControlInfoAt = 40;
constexpr u32 kBootCountAt = 44;
constexpr u32 kImageCountAt = 46;
constexpr u32 kFdmVer = 0x500;
constexpr u32 kEccVer = 3;
constexpr u32 kImexVer = 1;
constexpr u32 kBlockSizeUnit = 1024;

constexpr u32 kRecordBytes = 16;
// The pages the per-DUT figures are written into: BRLYT fields up to 20 j + 16, list fields up
// to 16 i + 44.
constexpr u32 kBrlytStride = 20;
constexpr u32 kBrlytLast = 16;
constexpr u32 kListStride = 16;
constexpr u32 kListLast = 44;
// The NFC sector the target's controller reads: 512 main and 16 spare bytes.
constexpr u32 kSectorMain = 512;
constexpr u32 kSectorSpare = 16;

// FS regions.
constexpr u32 kRegionHeaderBytes = 48;
constexpr u32 kRegionWords = 8;
constexpr u32 kMaxGroups = 8;  // the 16 bytes at the map data's end hold one slot per group
constexpr u32 kGroupSlotBytes = 16;
constexpr u32 kEntryBlockShift = 8;
constexpr u32 kEntryGroupMask = 0xFF;
} // namespace

void MtkImFile::Raise(u16 line, const char* text) const
{
    m_owner.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, m_file, text);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

void MtkImFile::FileError(u16 line) const { Raise(line, kFileError); }

MtkImageLayout MtkImFile::Layout() const
{
    return {m_owner.m_mainarea_sz_bytes, m_owner.m_spare_sz_bytes, m_owner.m_pages_per_blk, m_owner.m_dev_width == 16};
}

void MtkImFile::GetImageData(u64 offset, u8* buffer, u32 size, bool mainOnly) const
{
    const MtkImageLayout layout = Layout();
    const u64 raw = mainOnly ? layout.MainOffset(offset) : offset;
    if (raw >= layout.BlockOffset(m_owner.m_dev_blocks) || buffer == nullptr || size == 0) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset), 0u, static_cast<int>(size));
        Raise(__LINE__, kInvalidParameter);
    }
    const bool read = mainOnly ? MtkImageMainRead(m_owner.m_api_p, layout, offset, size, buffer)
                               : MtkImageRawRead(m_owner.m_api_p, layout, offset, size, buffer);
    if (!read) {
        Raise(__LINE__, kSizeUnmatch);
    }
}

void MtkImFile::Read()
{
    u32 bootAt = 0;
    u32 imageAt = 0;
    u32 ctrlAt = 0;
    u32 bootCount = 0;
    u32 imageCount = 0;
    HeaderRead(bootAt, imageAt, ctrlAt, bootCount, imageCount);
    TablesRead(bootAt, imageAt, bootCount, imageCount);
    ControlInfoRead(ctrlAt);
    if (m_codeImageCnt != 0) {
        InitCodeData();
    }
    if (m_fsImageCnt != 0) {
        InitFSData();
    }
}

void MtkImFile::HeaderRead(u32& bootAt, u32& imageAt, u32& ctrlAt, u32& bootCount, u32& imageCount)
{
    u8 h[kHeaderBytes];
    GetImageData(0, h, kHeaderBytes, true);
    const u32 pageSize = ByteFields::GetLE16(h + kPageSizeAt);
    const u32 blockSize = ByteFields::GetLE16(h + kBlockSizeAt);
    const u32 ioWidth = h[kIoWidthAt];
    const u32 featureSet = ByteFields::GetLE32(h + kIoWidthAt) >> 8;
    const u32 fdmVer = ByteFields::GetLE16(h + kFdmVerAt);
    const u32 eccVer = ByteFields::GetLE16(h + kEccVerAt);
    const u32 imexVer = ByteFields::GetLE32(h + kImexVerAt);
    if (featureSet != 0 || fdmVer != kFdmVer || eccVer != kEccVer || imexVer != kImexVer) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", featureSet, fdmVer,
                  eccVer, imexVer);
        Raise(__LINE__, kNotSupported);
    }
    const u32 main = m_owner.m_mainarea_sz_bytes;
    // The pages are re-laid into sectors of 512 main and 16 spare bytes.
    const bool sectors = main % kSectorMain == 0 && m_owner.m_spare_sz_bytes == main / kSectorMain * kSectorSpare;
    if (blockSize != m_owner.m_pages_per_blk * main / kBlockSizeUnit || pageSize != main ||
        ioWidth != m_owner.m_dev_width || !sectors) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", blockSize, pageSize,
                  ioWidth);
        Raise(__LINE__, kUnmatched);
    }
    bootAt = ByteFields::GetLE32(h + kBootTableAt);
    imageAt = ByteFields::GetLE32(h + kImageTableAt);
    ctrlAt = ByteFields::GetLE32(h + kControlInfoAt);
    bootCount = ByteFields::GetLE16(h + kBootCountAt);
    imageCount = ByteFields::GetLE16(h + kImageCountAt);
}

void MtkImFile::TablesRead(u32 bootAt, u32 imageAt, u32 bootCount, u32 imageCount)
{
    const u32 records = bootCount + imageCount;
    m_images.Take(m_owner.m_api_p, records * sizeof(MtkImImage), 0, __LINE__, m_file, kNoMemory);
    m_bootCount = bootCount;
    MtkImImage* images = reinterpret_cast<MtkImImage*>(m_images.Bytes());
    u8 raw[kRecordBytes];
    for (u32 k = 0; k < records; ++k) {
        const u64 at = k < bootCount ? u64{bootAt} + kRecordBytes * k : u64{imageAt} + kRecordBytes * (k - bootCount);
        GetImageData(at, raw, kRecordBytes, true);
        images[k] = {ByteFields::GetLE32(raw), ByteFields::GetLE32(raw + 4), ByteFields::GetLE32(raw + 8),
                     ByteFields::GetLE32(raw + 12)};
        // Every image lies among the blocks the engine programs.
        const MtkImImage& image = images[k];
        if (image.start > m_owner.NumBlocksProgGet() || image.blocks > m_owner.NumBlocksProgGet() - image.start ||
            image.allowance > m_owner.m_dev_blocks) {
            FileError(__LINE__);
        }
    }
    m_codeImageCnt = imageCount;
    for (u32 k = 0; k < imageCount; ++k) {
        if (images[bootCount + k].Is(MtkImImage::ATTR_FS)) {
            m_codeImageCnt = k;
            break;
        }
    }
    m_fsImageCnt = imageCount - m_codeImageCnt;
    // Boot image 0 leads the plan, and every image's figures fit the pages they are written into.
    const u32 main = m_owner.m_mainarea_sz_bytes;
    if (bootCount == 0 || (bootCount > 1 && kBrlytStride * (bootCount - 1) + kBrlytLast > main) ||
        (m_codeImageCnt > 1 && kListStride * (m_codeImageCnt - 1) + kListLast > main)) {
        FileError(__LINE__);
    }
}

void MtkImFile::ControlInfoRead(u32 ctrlAt)
{
    u8 raw[4];
    GetImageData(ctrlAt, raw, 4, true);
    m_ctrlSize = ByteFields::GetLE32(raw);
    if (m_ctrlSize > m_owner.m_dev_blocks) {
        FileError(__LINE__);
    }
    m_ctrl.Take(m_owner.m_api_p, 4 * m_ctrlSize, 0, __LINE__, m_file, kNoMemory);
    if (m_ctrlSize == 0) {
        return;
    }
    u8* bytes = m_ctrl.Bytes();
    GetImageData(u64{ctrlAt} + 4, bytes, 4 * m_ctrlSize, true);
    for (u32 k = 0; k < m_ctrlSize; ++k) {
        m_ctrl.Words()[k] = ByteFields::GetLE32(bytes + 4 * k);
        if (m_ctrl.Words()[k] >= m_owner.m_dev_blocks) {
            FileError(__LINE__);
        }
    }
}

void MtkImFile::InitCodeData()
{
    const bool lastIsB = LastIsBImage();
    for (u32 j = 0; j < m_codeImageCnt; ++j) {
        const MtkImImage& image = Code(j);
        const bool last = j + 1 == m_codeImageCnt;
        if (!last && image.Is(MtkImImage::ATTR_B_IMAGE)) {
            Raise(__LINE__, kBImageNotLast);
        }
        if (image.Is(MtkImImage::ATTR_U_IMAGE)) {
            if (!last && !lastIsB) {
                Raise(__LINE__, kUImageNotLast);
            }
            m_uimage = j;
        }
    }
}

MtkImRegion MtkImFile::RegionHeaderRead(u32 start) const
{
    u8 raw[kRegionHeaderBytes];
    GetImageData(Layout().BlockOffset(start), raw, kRegionHeaderBytes, false);
    u32 w[kRegionWords];
    for (u32 k = 0; k < kRegionWords; ++k) {
        w[k] = ByteFields::GetLE32(raw + 4 * k);
    }
    const u32 blockMain = m_owner.m_pages_per_blk * m_owner.m_mainarea_sz_bytes;
    // Every figure the plan and the map data rely on: the groups' slots and the data blocks'
    // slots lie in the map data, the reserve search starts behind the data entries, the map
    // data lies on the device.
    const u64 mapBlocks = (u64{w[7]} + blockMain - 1) / blockMain;
    if (w[1] == 0 || w[1] > kMaxGroups || w[7] < kGroupSlotBytes || mapBlocks > m_owner.m_dev_blocks ||
        2 * u64{w[3]} > w[7] || w[2] > m_owner.m_dev_blocks || w[3] > w[2] || w[5] < w[3] || w[5] > w[2] ||
        w[0] > m_owner.m_dev_blocks) {
        FileError(__LINE__);
    }
    return {start, w[0], w[1], w[2], w[3], w[5], w[7], static_cast<u32>(mapBlocks), 0, 0};
}

void MtkImFile::RegionsWalk(bool keep)
{
    const u32 main = m_owner.m_mainarea_sz_bytes;
    const u32 progBlocks = m_owner.NumBlocksProgGet();
    u32 count = 0;
    u64 entries = 0;
    u64 mapBytes = 0;
    for (u32 f = 0; f < m_fsImageCnt; ++f) {
        const MtkImImage& image = Fs(f);
        const u64 end = u64{image.start} + image.blocks;
        for (u64 start = image.start; start < end;) {
            MtkImRegion r = RegionHeaderRead(static_cast<u32>(start));
            const u64 regionEnd = start + r.headBlocks + r.mapBlocks + r.dataBlocks;
            if (regionEnd > end || regionEnd > progBlocks) {
                FileError(__LINE__);
            }
            r.firstEntry = static_cast<u32>(entries);
            r.mapDataAt = static_cast<u32>(mapBytes);
            if (keep) {
                reinterpret_cast<MtkImRegion*>(m_regions.Bytes())[count] = r;
                dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%X\n", static_cast<int>(count),
                          r.mapDataAt);
                if (r.entries != 0) {
                    u8* raw = m_entries.Bytes() + 4 * u64{r.firstEntry};
                    GetImageData(Layout().BlockOffset(r.start) + kRegionHeaderBytes, raw, 4 * r.entries, false);
                    for (u32 k = 0; k < r.entries; ++k) {
                        const u32 entry = ByteFields::GetLE32(raw + 4 * k);
                        if ((entry >> kEntryBlockShift) >= m_owner.m_dev_blocks || (entry & kEntryGroupMask) >= r.groups) {
                            FileError(__LINE__);
                        }
                        m_entries.Words()[r.firstEntry + k] = entry;
                    }
                }
                const u32 pages = (r.mapBytes + main - 1) / main;
                const u64 position = (u64{r.MapDataBlock(0)} * m_owner.m_pages_per_blk) * main;
                GetImageData(position, m_mapData.Bytes() + r.mapDataAt, pages * main, true);
                for (u32 block = r.MapDataBlock(0); block < r.End(); ++block) {
                    m_owner.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
                }
            }
            ++count;
            entries += r.entries;
            mapBytes += u64{(r.mapBytes + main - 1) / main} * main;
            start = regionEnd;
        }
    }
    // The entries name device blocks, each once at the most; every DUT keeps its own copy of the
    // map data.
    if (entries > m_owner.m_dev_blocks || mapBytes > 0xFFFFFFFFu) {
        FileError(__LINE__);
    }
    m_regionCount = count;
    m_entryCount = static_cast<u32>(entries);
    m_mapDataBytes = static_cast<u32>(mapBytes);
}

void MtkImFile::InitFSData()
{
    dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
    if (m_fsImageCnt == 0) {
        Raise(__LINE__, kNoFs);
    }
    RegionsWalk(false);
    FlashProgAPI* api = m_owner.m_api_p;
    m_regions.Take(api, sizeof(MtkImRegion) * (m_regionCount != 0 ? m_regionCount : 1), 0, __LINE__, m_file, kNoMemory);
    m_entries.Take(api, 4 * (m_entryCount != 0 ? m_entryCount : 1), 0, __LINE__, m_file, kNoMemory);
    m_mapData.Take(api, m_mapDataBytes, 0xFF, __LINE__, m_file, kNoMemory);
    RegionsWalk(true);
}

void MtkImFile::Release()
{
    m_images.Release();
    m_ctrl.Release();
    m_regions.Release();
    m_entries.Release();
    m_mapData.Release();
}
