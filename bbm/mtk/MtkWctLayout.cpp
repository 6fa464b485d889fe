#include "MtkWctLayout.h"

#include "ByteFields.h"
#include "LM_Phapi.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
const char* const kOptFmdVersion = "FMD Version";
const char* const kOptEccVersion = "ECC Version";
const char* const kOptFeatureSet = "Feature set";
const char* const kOptMapTableOffset = "Map Table Offset";
const char* const kOptExHeaderBlock = "Ex-Header Block";
const char* const kOptExHeaderAddr = "Ex-Header Addr";
const char* const kOptFsStart = "FielSystem Start Block";
const char* const kOptFsStartPhysical = "FielSystem Start Physical Block";
const char* const kOptFsPhysicalBlocks = "FileSystem Physical number of Blocks";
const char* const kOptMaxPartitions = "Max Partitions";
const char* const kOptStart = "MTK Partition %d Start";
const char* const kOptSize = "MTK Partition %d Size";
const char* const kOptAttribute = "MTK Partition %d Attribute";
const char* const kOptMaxBlks = "MTK Partition %d Max Blks";

const char* const kNoPartitions = "Image Error: Number of Partitions set to 0.";
const char* const kAddressTooLarge = "Partition Address exceeds device size.";
const char* const kUImageNotLast = "U-Image is not the last code image";
const char* const kBImageNotLast = "B-Image is not the last code image";
const char* const kBadValue = "'%s' has bad value";
const char* const kPageTooSmall = "MTK spare layout does not fit the page";
const char* const kNoMapMemory = "No enough memory for the WCT block maps";
const char* const kNoPageMemory = "No enough memory for the WCT page buffers";
const char* const kNoTableMemory = "No enough memory for the WCT image tables";
const char* const kNoFsMemory = "No enough memory for the WCT FS tables";
// Image data read by the initialisation.
const char* const kFsCountPastImage = "Image Error: FS logical block count lies past the image end";
const char* const kFsCountTooLarge = "Image Error: FS logical block count %d does not fit the FS area";
const char* const kPlacementPastImage = "Image Error: FS placement table lies past the image end";
const char* const kPatternPastImage = "Image Error: pattern page before 'Map Table Offset' lies outside the image";
const char* const kExHeaderPastImage = "Image Error: ex-header record lies past the image end";
const char* const kRegionPastImage = "Image Error: FS region header at block %d lies past the image end";
const char* const kRegionField = "Image Error: FS region at block %d: %s %d has bad value";
const char* const kRegionPastDisk = "Image Error: FS region at block %d runs past its disk";
// Image data read for one DUT: the DUT is failed.
const char* const kTableNoEntry = "Image Error: block table holds no entry for block %d on DUT%d \n";
const char* const kTableEnds = "Image Error: block table ends at entry %d on DUT%d \n";
const char* const kTableEntryBad = "Image Error: block table entry %d is %d, past the device, on DUT%d \n";
const char* const kEntriesPastImage = "Image Error: FS map entries of the region at block %d lie past the image end on DUT%d \n";
const char* const kEntryBad = "Image Error: FS map entry %d of the region at block %d is 0x%X on DUT%d \n";
// DUT failures of this layout.
const char* const kFsRemapFull = "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n";
const char* const kFmd4Layout1 = "Format 3 does not use FMD4x \n";

constexpr u32 kLayoutExHeader = 1;  // ex-header, list block in partition 2, FS partitions
constexpr u32 kLayoutListBlock = 2;  // list block in partition 1, FS area from the options
constexpr u32 kLayoutListPage = 3;   // the list page alone, the first partition on block 0
constexpr u32 kLayoutMask = 3;

constexpr u32 kAttrENFB = 0x01;
constexpr u32 kAttrRESB = 0x02;
constexpr u32 kAttrFs = 0x04;
constexpr u32 kAttrListStart = 0x08;
constexpr u32 kAttrUImage = 0x10;
constexpr u32 kAttrTableInPage1 = 0x20;
constexpr u32 kAttrRotating = 0x40;
constexpr u32 kAttrBImage = 0x80;

// The ex-header record: ten block pairs from byte 28, the block numbers at 32 + 8k, the last block at 108.
constexpr u32 kExHeaderBlocks = 10;
constexpr u32 kExHeaderBlockAt = 32;
constexpr u32 kExHeaderBlockStride = 8;
constexpr u32 kExHeaderLastAt = 108;
constexpr u32 kHeaderXorAt = 24;

constexpr u32 kListCountAt = MtkPages::LIST_RECORD_BYTES * MtkPages::LIST_RECORDS;
constexpr u32 kSpaceGapBytes = 16;

// FS regions of FMD 5: the header, then its map entries.
constexpr u32 kRegionHeaderBytes = 48;
constexpr u32 kRegionHeaderWords = 8;
constexpr u32 kMaxGroups = 8;          // one 16-bit slot each in the table's last 16 bytes
constexpr u32 kGroupSlotBytes = 16;
constexpr u32 kEntryTagBits = 8;
constexpr u32 kEntryTagMask = 0xFF;
// The code partition from whose start on the layout of feature set 1 lies 5 blocks further.
constexpr u32 kShiftedPartition = 3;
constexpr u32 kShiftedBlocks = 5;
constexpr u32 kTableChunkEntries = 64;

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }
int I(u32 value) { return static_cast<int>(value); }

void PatternTrace(MtkPatternWhen when, u32 region, u32 logical, u32 physical)
{
    static const char* const kTexts[] = {
        "No DATA Make Pattern blk for region%d : %d ==> %d\n",
        "Make Pattern blk for region%d : %d ==> %d\n",
        "LAST Make Pattern blk for region%d : %d ==> %d\n",
    };
    dbgprintf(kTexts[static_cast<int>(when)], I(region), I(logical), I(physical));
}
} // namespace

// ---- options and checks ----

template <typename... Args>
void MtkWctLayout::Trace(const char* format, Args... args) const
{
    if (m_variant.traces) {
        dbgprintf(format, args...);
    }
}

void MtkWctLayout::Raise(u16 line, const std::string& text) const
{
    m_owner.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, m_file, text.c_str());
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

u32 MtkWctLayout::OptionGet(const char* name, u32 fallback) const
{
    u32 value = fallback;
    return m_owner.m_api_p->SpecialFeatureGet(name, &value) ? value : fallback;
}

u32 MtkWctLayout::OptionMandatory(const char* name) const
{
    u32 value = 0;
    m_owner.SFValueGetPrivate(name, &value, __LINE__, m_file);
    return value;
}

u32 MtkWctLayout::PartitionOption(const char* format, u32 index) const
{
    return OptionMandatory(TextFormat(format, I(index)).c_str());
}

MtkImageLayout MtkWctLayout::ImageLayout() const
{
    return {m_owner.m_mainarea_sz_bytes, m_owner.m_spare_sz_bytes, m_owner.m_pages_per_blk, m_owner.m_dev_width == 16};
}

void MtkWctLayout::Initialize()
{
    OptionsRead();
    m_rules = MtkSpare::WctRules(m_owner.m_mainarea_sz_bytes, m_owner.m_spare_sz_bytes, m_fmd_version);
    if (!MtkSpare::Fits(m_rules)) {
        Raise(__LINE__, kPageTooSmall);
    }
    m_spare = m_ecc_version == 2 ? MtkSpare::Layout::Two : MtkSpare::Layout::One;
    PartitionsRead();
    PartitionOrderCheck();
    if (m_layout == kLayoutExHeader) {
        CodeOrderCheck();
    }
    FsAreaRead();
    BuffersTake();
    ProgramMapSet();
}

void MtkWctLayout::OptionsRead()
{
    const u32 devBlocks = m_owner.m_dev_blocks;
    m_fmd_version = OptionGet(kOptFmdVersion, 0);
    Trace("FMD Version = 0x%4X\n", m_fmd_version);
    m_ecc_version = OptionGet(kOptEccVersion, 0);
    m_Feature = OptionGet(kOptFeatureSet, 0);
    m_layout = m_Feature & kLayoutMask;
    Trace("m_Feature = 0x%4X\n", m_Feature);
    if (m_layout == 0) {
        Raise(__LINE__, TextFormat(kBadValue, kOptFeatureSet));
    }
    m_map_table_offset = OptionGet(kOptMapTableOffset, 0);
    max_partitions = OptionGet(kOptMaxPartitions, 0);
    if (max_partitions == 0) {
        Raise(__LINE__, kNoPartitions);
    }
    if (max_partitions > PARTITIONS) {
        Raise(__LINE__, TextFormat(kBadValue, kOptMaxPartitions));
    }
    if (m_layout == kLayoutExHeader) {
        m_ex_header = OptionMandatory(kOptExHeaderBlock);
        m_ex_header0 = m_ex_header & 0xFFFFu;
        m_ex_header1 = m_ex_header >> 16;
        m_ex_addr = OptionMandatory(kOptExHeaderAddr);
        Trace("m_ex_header0 = 0x%4X\n", m_ex_header0);
        Trace("m_ex_header1 = 0x%4X\n", m_ex_header1);
        Trace("m_ex_addr = 0x%4X\n", m_ex_addr);
        if (m_ex_header0 >= devBlocks || m_ex_header1 >= devBlocks) {
            Raise(__LINE__, TextFormat(kBadValue, kOptExHeaderBlock));
        }
        // The record lies in the main areas of its block.
        if (u64{m_ex_addr} + EX_HEADER_BYTES > u64{m_owner.m_pages_per_blk} * m_owner.m_mainarea_sz_bytes) {
            Raise(__LINE__, TextFormat(kBadValue, kOptExHeaderAddr));
        }
        return;
    }
    m_FS_Start_L = OptionMandatory(kOptFsStart);
    if (m_FS_Start_L == BadBlockMgr::NO_BLOCK) {
        return;
    }
    m_FS_Start_P = OptionMandatory(kOptFsStartPhysical);
    m_fs_physical_blocks = OptionMandatory(kOptFsPhysicalBlocks);
    if (m_FS_Start_L >= m_owner.NumBlocksProgGet()) {
        Raise(__LINE__, TextFormat(kBadValue, kOptFsStart));
    }
    if (m_FS_Start_P >= devBlocks) {
        Raise(__LINE__, TextFormat(kBadValue, kOptFsStartPhysical));
    }
    if (m_fs_physical_blocks > devBlocks - m_FS_Start_P) {
        Raise(__LINE__, TextFormat(kBadValue, kOptFsPhysicalBlocks));
    }
}

void MtkWctLayout::PartitionsRead()
{
    const u32 devBlocks = m_owner.m_dev_blocks;
    for (u32 i = 0; i < max_partitions; ++i) {
        MtkPartitionEntry& p = m_entries[i];
        p.start = PartitionOption(kOptStart, i);
        p.size = PartitionOption(kOptSize, i);
        m_attributes[i] = PartitionOption(kOptAttribute, i);
        p.maxBlocks = PartitionOption(kOptMaxBlks, i);
        Trace("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", I(i), p.maxBlocks, m_attributes[i]);
        p.tag = (m_attributes[i] & kAttrENFB) != 0   ? MtkListTag::ENFB
                : (m_attributes[i] & kAttrRESB) != 0 ? MtkListTag::RESB
                                                     : MtkListTag::FromImage;
        if (!p.Used()) {
            continue;
        }
        if (p.start > devBlocks) {
            Raise(__LINE__, kAddressTooLarge);
        }
        // The pages of a partition read the map up to its end.
        if (u64{p.start} + p.size > devBlocks) {
            Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptSize, I(i)).c_str()));
        }
        if (p.maxBlocks > devBlocks) {
            Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptMaxBlks, I(i)).c_str()));
        }
    }
    m_num_code_partitions = max_partitions;
    if (m_layout == kLayoutExHeader) {
        for (u32 i = 0; i < max_partitions; ++i) {
            if (m_attributes[i] & kAttrFs) {
                m_num_code_partitions = i;
                break;
            }
        }
    }
    m_num_fs_partitions = max_partitions - m_num_code_partitions;
    Trace("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n", I(max_partitions),
          I(m_num_code_partitions), I(m_num_fs_partitions));
    // The first partition's start block holds the header page.
    if (m_num_code_partitions == 0 || !m_entries[0].Used()) {
        Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptStart, 0).c_str()));
    }
    // The ex-header lists the blocks of partition 1.
    if (m_layout == kLayoutExHeader && (m_num_code_partitions < 2 || !m_entries[1].Used() || m_entries[1].size == 0)) {
        Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptSize, 1).c_str()));
    }
}

// The layouts lay the partitions in order and switch off the gaps between them: each used
// partition starts at or behind the end of the one before.
void MtkWctLayout::PartitionOrderCheck()
{
    u64 end = 0;
    for (u32 i = 0; i < max_partitions; ++i) {
        const MtkPartitionEntry& p = m_entries[i];
        if (!p.Used()) {
            continue;
        }
        if (p.start < end) {
            Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptStart, I(i)).c_str()));
        }
        end = u64{p.start} + p.size;
    }
    if (m_layout != kLayoutExHeader && m_FS_Start_L != BadBlockMgr::NO_BLOCK && m_FS_Start_L < end) {
        Raise(__LINE__, TextFormat(kBadValue, kOptFsStart));
    }
}

// Feature set 1: the U-Image is the last code image (or, where a U-Image may precede a final
// B-Image, the B-Image is the last one and a U-Image lies before it).
void MtkWctLayout::CodeOrderCheck()
{
    const u32 last = LastCodePartition();
    const bool lastIsB = (m_attributes[last] & kAttrBImage) != 0;
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        if (i == last || !m_entries[i].Used()) {
            continue;
        }
        if (m_variant.uImageBeforeBImage && (m_attributes[i] & kAttrBImage)) {
            Raise(__LINE__, kBImageNotLast);
        }
        if (m_attributes[i] & kAttrUImage) {
            if (!m_variant.uImageBeforeBImage || !lastIsB) {
                Raise(__LINE__, kUImageNotLast);
            }
            m_uimage = i;
        }
    }
    if (m_variant.uImageBeforeBImage) {
        m_bimage = lastIsB;
    } else if (m_attributes[last] & kAttrUImage) {
        m_uimage = last;
    }
}

u32 MtkWctLayout::LastCodePartition() const
{
    u32 last = 0;
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        last = m_entries[i].Used() ? i : last;
    }
    return last;
}

u32 MtkWctLayout::CodeEnd() const
{
    if (m_layout == kLayoutExHeader) {
        return m_has_fs ? m_disks[0].start : m_owner.m_dev_blocks;
    }
    return m_FS_Start_L != BadBlockMgr::NO_BLOCK ? m_FS_Start_L : m_owner.m_dev_blocks;
}

// ---- the image's tables ----

void MtkWctLayout::FsAreaRead()
{
    if (m_layout == kLayoutExHeader) {
        for (u32 i = m_num_code_partitions; i < max_partitions; ++i) {
            if (m_entries[i].Used()) {
                m_disks[m_disk_count++] = {m_entries[i].start, m_entries[i].size};
            }
        }
        m_has_fs = m_disk_count != 0;
    } else {
        m_has_fs = m_FS_Start_L != BadBlockMgr::NO_BLOCK;
    }
    FlashProgAPI* api = m_owner.m_api_p;
    const MtkImageLayout layout = ImageLayout();
    if (m_has_fs && m_layout != kLayoutExHeader) {
        u8 count[4];
        const bool read = Fmd5() ? MtkImageMainRead(api, layout, m_map_table_offset, 4, count)
                                 : MtkImageRawRead(api, layout, m_map_table_offset, 4, count);
        if (!read) {
            Raise(__LINE__, kFsCountPastImage);
        }
        m_logical_blk_num = ByteFields::GetLE32(count);
        m_disks[0] = {m_FS_Start_L, m_logical_blk_num};
        m_disk_count = 1;
    }
    if (Fmd5()) {
        BlockTableRead();
        if (m_has_fs) {
            MakeFSData();
        }
    } else if (m_has_fs && m_layout != kLayoutExHeader) {
        Fmd4TablesRead();
    }
}

void MtkWctLayout::Fmd4TablesRead()
{
    FlashProgAPI* api = m_owner.m_api_p;
    const MtkImageLayout layout = ImageLayout();
    m_region_num = m_fs_physical_blocks / MTK_REGION_BLOCKS;
    m_fs = {m_FS_Start_P, m_FS_Start_L, m_logical_blk_num, m_region_num};
    // The FS blocks fill the regions' data blocks; they and the pattern blocks lie among the
    // blocks the engine programs.
    if (m_logical_blk_num > MTK_REGION_DATA_BLOCKS * m_region_num ||
        u64{m_FS_Start_L} + m_logical_blk_num + m_region_num > m_owner.NumBlocksProgGet()) {
        Raise(__LINE__, TextFormat(kFsCountTooLarge, I(m_logical_blk_num)));
    }
    const u32 pageBytes = m_owner.m_page_sz_bytes;
    if (m_map_table_offset < pageBytes) {
        Raise(__LINE__, kPatternPastImage);
    }
    Trace("Make m_pattern_data : %4X\n", m_map_table_offset - pageBytes);
    m_pattern_data.Take(api, pageBytes, 0xFF, __LINE__, m_file, kNoTableMemory);
    if (!MtkImageRawRead(api, layout, m_map_table_offset - pageBytes, pageBytes, m_pattern_data.Bytes())) {
        Raise(__LINE__, kPatternPastImage);
    }
    if (m_logical_blk_num == 0) {
        return;
    }
    const u32 bytes = 4 * m_logical_blk_num;
    m_placement.Take(api, bytes, 0xFF, __LINE__, m_file, kNoTableMemory);
    u8* raw = m_placement.Bytes();
    if (!MtkImageRawRead(api, layout, u64{m_map_table_offset} + 4, bytes, raw)) {
        Raise(__LINE__, kPlacementPastImage);
    }
    for (u32 j = 0; j < m_logical_blk_num; ++j) {
        m_placement.Words()[j] = ByteFields::GetLE32(raw + 4 * j);
    }
}

// The block table of FMD 5 as far as the image holds it, at most one entry per device block.
void MtkWctLayout::BlockTableRead()
{
    FlashProgAPI* api = m_owner.m_api_p;
    const MtkImageLayout layout = ImageLayout();
    const u32 capacity = m_owner.m_dev_blocks;
    m_blockTable.Take(api, 4 * capacity, 0xFF, __LINE__, m_file, kNoTableMemory);
    u8 chunk[4 * kTableChunkEntries];
    const u64 first = u64{m_map_table_offset} + 4;
    u32 entries = 0;
    while (entries < capacity) {
        u32 take = capacity - entries < kTableChunkEntries ? capacity - entries : kTableChunkEntries;
        while (take > 0 && !MtkImageMainRead(api, layout, first + 4 * u64{entries}, 4 * take, chunk)) {
            take /= 2;  // the image ends within the chunk: take what it holds
        }
        if (take == 0) {
            break;
        }
        for (u32 k = 0; k < take; ++k) {
            m_blockTable.Words()[entries + k] = ByteFields::GetLE32(chunk + 4 * k);
        }
        entries += take;
    }
    m_blockTableEntries = entries;
}

MtkWctLayout::Region MtkWctLayout::RegionHeaderRead(u32 start) const
{
    u8 raw[kRegionHeaderBytes];
    if (!MtkImageRawRead(m_owner.m_api_p, ImageLayout(), ImageLayout().BlockOffset(start), kRegionHeaderBytes, raw)) {
        Raise(__LINE__, TextFormat(kRegionPastImage, I(start)));
    }
    u32 w[kRegionHeaderWords];
    for (u32 k = 0; k < kRegionHeaderWords; ++k) {
        w[k] = ByteFields::GetLE32(raw + 4 * k);
    }
    const Region r{start, w[0], w[1], w[2], w[3], w[5], w[6], w[7]};
    auto field = [&](const char* name, u32 value) { Raise(__LINE__, TextFormat(kRegionField, I(start), name, I(value))); };
    const u64 entryBytes = u64{kRegionHeaderBytes} + 4 * u64{r.entries};
    const u32 blockMain = m_owner.m_pages_per_blk * m_owner.m_mainarea_sz_bytes;
    if (r.groups == 0 || r.groups > kMaxGroups) {
        field("GroupNum", r.groups);
    }
    if (r.entries < r.dataBlocks || entryBytes > u64{m_owner.m_pages_per_blk} * m_owner.m_page_sz_bytes) {
        field("PhysicalBlkNum", r.entries);
    }
    if (r.reserveStart < r.dataBlocks || r.reserveStart > r.entries) {
        field("RvdBlkStartAddr", r.reserveStart);
    }
    if (r.tableBytes < kGroupSlotBytes || r.tableBytes > blockMain || 2 * u64{r.dataBlocks} > blockMain) {
        field("mapping table size", r.tableBytes);
    }
    return r;
}

// FMD 5: each FS disk region by region: the header block off and the map block on in the program
// map, the regions counted and kept.
void MtkWctLayout::MakeFSData()
{
    Trace("BBMgr_MTK_WCT: MakeFSData\n");
    FlashProgAPI* api = m_owner.m_api_p;
    const u32 progBlocks = m_owner.NumBlocksProgGet();
    // Count first, then keep: the table is taken for the count.
    for (int pass = 0; pass < 2; ++pass) {
        u32 count = 0;
        for (u32 d = 0; d < m_disk_count; ++d) {
            const Disk& disk = m_disks[d];
            const u64 diskEnd = u64{disk.start} + disk.blocks;
            if (pass == 0) {
                Trace("disk_loop = %d\n", I(d));
                Trace("disk_start = %d, disk_num_blks = %d, \n", I(disk.start), I(disk.blocks));
            }
            for (u64 start = disk.start; start < diskEnd;) {
                const Region r = RegionHeaderRead(static_cast<u32>(start));
                const u64 end = start + r.mapOffset + 1 + r.dataBlocks;
                if (end > diskEnd || end > progBlocks) {
                    Raise(__LINE__, TextFormat(kRegionPastDisk, I(r.start)));
                }
                if (pass == 1) {
                    reinterpret_cast<Region*>(m_regions.Bytes())[count] = r;
                    // The header block is not programmed, nor the blocks before the map block
                    // that no map holds.
                    ProgramMapRange(r.start, r.MapBlock(), false);
                    api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, r.MapBlock(), true);
                    api->BlockOpMapCommit();
                }
                ++count;
                start = end;
            }
        }
        if (pass == 0) {
            m_region_num = count;
            Trace("region_num = %d \n", I(m_region_num));
            m_regions.Take(api, sizeof(Region) * (count != 0 ? count : 1), 0, __LINE__, m_file, kNoFsMemory);
        }
    }
    u32 maxEntries = 1;
    for (u32 k = 0; k < m_region_num; ++k) {
        const Region& r = reinterpret_cast<const Region*>(m_regions.Bytes())[k];
        Trace("m_logical_remap_blk[%d].log_blk_num = %d \n", I(k), I(r.MapBlock()));
        Trace("m_logical_remap_blk[%d].mapping_table_size = %d \n", I(k), I(r.tableBytes));
        maxEntries = r.entries > maxEntries ? r.entries : maxEntries;
    }
    m_regionEntries.Take(api, 4 * maxEntries, 0, __LINE__, m_file, kNoFsMemory);
}

void MtkWctLayout::BuffersTake()
{
    FlashProgAPI* api = m_owner.m_api_p;
    const u32 mapBytes = m_owner.m_dev_blocks * sizeof(u32);
    m_maps.Take(api, mapBytes, 0xFF, __LINE__, m_file, kNoMapMemory);
    if (Fmd5()) {
        m_fmd5Maps.Take(api, mapBytes, 0xFF, __LINE__, m_file, kNoMapMemory);
    }
    m_pages.Take(api, m_owner.m_page_sz_bytes, 0xFF, __LINE__, m_file, kNoPageMemory);
    if (m_has_fs) {
        Trace("Make m_dwReMapIndex\n");
        if (Fmd5()) {
            const u32 records = m_owner.m_blk_bad_max != 0 ? m_owner.m_blk_bad_max : 1;
            m_remapRecords.Take(api, records * sizeof(RemapRecord), 0xFF, __LINE__, m_file, kNoFsMemory);
        } else if (m_region_num != 0) {
            m_BadBlksInRegion.Take(api, m_region_num * sizeof(u32), 0, __LINE__, m_file, kNoFsMemory);
        }
    }
    if (m_layout == kLayoutExHeader) {
        m_exHeaders.Take(api, EX_HEADER_BYTES, 0, __LINE__, m_file, kNoPageMemory);
        // The record is read again for each DUT; it must be there.
        if (!MtkImageMainRead(api, ImageLayout(), ExHeaderPosition(), EX_HEADER_BYTES, m_exHeaders[0])) {
            Raise(__LINE__, kExHeaderPastImage);
        }
    }
}

void MtkWctLayout::ProgramMapRange(u32 first, u32 end, bool on) const
{
    for (u32 block = first; block < end && block < m_owner.m_dev_blocks; ++block) {
        m_owner.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, on);
    }
}

void MtkWctLayout::ProgramMapSet()
{
    FlashProgAPI* api = m_owner.m_api_p;
    const u32 devBlocks = m_owner.m_dev_blocks;
    const u32 first = m_entries[0].start;
    for (u32 block = 0; block < first; ++block) {
        Trace("header_blk = %d does not programmed\n", I(block));
    }
    ProgramMapRange(0, first, false);
    api->BlockOpMapCommit();
    if (m_has_fs && !Fmd5() && m_layout != kLayoutExHeader) {
        for (u32 r = 0; r < m_region_num; ++r) {
            Trace("pattern block %d programmed\n", I(m_fs.PatternLogical(r)));
            api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, m_fs.PatternLogical(r), true);
        }
        ProgramMapRange(m_fs.PatternLogical(m_region_num), devBlocks, false);
        api->BlockOpMapCommit();
    } else if (m_has_fs && Fmd5()) {
        // Past the last FS disk no map holds a block.
        const Disk& last = m_disks[m_disk_count - 1];
        ProgramMapRange(last.start + last.blocks, devBlocks, false);
        api->BlockOpMapCommit();
    }
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        const MtkPartitionEntry& p = m_entries[i];
        if (!p.Used()) {
            continue;
        }
        u32 next = CodeEnd();
        for (u32 k = i + 1; k < m_num_code_partitions; ++k) {
            if (m_entries[k].Used()) {
                next = m_entries[k].start;
                break;
            }
        }
        Trace("m_dwPartitionStartBlock %d programmed\n", I(p.start));
        api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, p.start, true);
        Trace("part_end = %d ~ next_st = %d does not programmed\n", I(p.start + p.size), I(next));
        ProgramMapRange(p.start + p.size, next, false);
        api->BlockOpMapCommit();
    }
}

// ---- the maps ----

MtkBadBlocks MtkWctLayout::BadOf(u32 dut) const { return {m_owner.m_bad_blk_list[dut], m_owner.m_bad_blk_listed[dut]}; }

MtkBlockMap MtkWctLayout::MapOf(u32 dut) const { return {BlockMap(dut), m_owner.m_dev_blocks, m_owner.m_dev_blocks}; }

MtkBlockMap MtkWctLayout::Fmd5MapOf(u32 dut) const
{
    // Table indices, not blocks: kept whatever their value.
    return {Fmd5Map(dut), m_owner.m_dev_blocks, BadBlockMgr::NO_BLOCK};
}

MtkBlockMapView MtkWctLayout::HeaderView(u32 dut) const
{
    return {BlockMap(dut), m_owner.m_dev_blocks, m_entries, max_partitions, m_num_code_partitions};
}

MtkBlockMapView MtkWctLayout::ValueView(u32 dut) const
{
    MtkBlockMapView view = HeaderView(dut);
    if (Fmd5()) {
        view.map = Fmd5Map(dut);
    }
    return view;
}

bool MtkWctLayout::DutFail(u32 dut, const std::string& text, bool& noSocketLeft) const
{
    m_owner.m_api_p->EventLogPost(text.c_str());
    if (m_owner.m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1) == 0) {
        noSocketLeft = true;
    }
    return false;
}

bool MtkWctLayout::MapDuts()
{
    Trace("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
    const u32 badMax = m_owner.m_blk_bad_max;
    bool noSocketLeft = false;
    // A DUT that is not mapped for this set of devices keeps no block of an earlier one.
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(BlockMap(dut), 0xFF, m_maps.Bytes());
        if (Fmd5()) {
            std::memset(Fmd5Map(dut), 0xFF, m_fmd5Maps.Bytes());
        }
    }
    RemapRecordsClear();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!((ActiveDUTMaskGet() >> dut) & 1u)) {
            continue;
        }
        const u32 listed = m_owner.m_bad_blk_listed[dut];
        if (listed > badMax) {
            DutFail(dut, TextFormat(MtkTexts::TOO_MANY_BAD, I(listed), Socket(dut), I(badMax)), noSocketLeft);
        } else if (m_has_fs && m_layout != kLayoutExHeader) {
            const s64 allowed = s64{MTK_REGION_DATA_BLOCKS} * m_region_num - s64{m_logical_blk_num};
            const u32 last = m_fs_physical_blocks != 0 ? m_FS_Start_P + m_fs_physical_blocks - 1 : m_FS_Start_P;
            const u32 inArea = m_fs_physical_blocks != 0 ? BadOf(dut).CountIn(m_FS_Start_P, last) : 0;
            if (s64{inArea} > allowed) {
                DutFail(dut, TextFormat(MtkTexts::TOO_MANY_BAD_FS, I(inArea), Socket(dut), static_cast<int>(allowed)),
                        noSocketLeft);
            }
        }
    }
    if (noSocketLeft) {
        return true;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!((ActiveDUTMaskGet() >> dut) & 1u)) {
            continue;
        }
        const bool mapped = Fmd5() ? FMD5MapBlocks(dut, noSocketLeft) : FMD4MapBlocks(dut, noSocketLeft);
        if (mapped && m_layout == kLayoutExHeader) {
            MakeExHeaderPage(dut);
        }
    }
    return noSocketLeft;
}

u32 MtkWctLayout::FirstWithReservation(u32 from) const
{
    for (u32 i = from; i < m_num_code_partitions; ++i) {
        if (m_entries[i].Used() && m_entries[i].maxBlocks != 0) {
            return i;
        }
    }
    return m_num_code_partitions;
}

u32 MtkWctLayout::PreviousUsed(u32 index) const
{
    for (u32 i = index; i > 0; --i) {
        if (m_entries[i - 1].Used()) {
            return i - 1;
        }
    }
    return BadBlockMgr::NO_BLOCK;
}

// The highest block any code partition's blocks take (NO_BLOCK when one lies past the device).
u32 MtkWctLayout::HighestCodeBlock(u32 dut) const
{
    u32 highest = 0;
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        const MtkPartitionEntry& p = m_entries[i];
        for (u32 k = 0; p.Used() && k < p.size; ++k) {
            const u32 physical = BlockMap(dut)[p.start + k];
            if (physical == BadBlockMgr::NO_BLOCK) {
                return BadBlockMgr::NO_BLOCK;
            }
            highest = physical > highest ? physical : highest;
        }
    }
    return highest;
}

bool MtkWctLayout::FMD4CodeMap(u32 dut, bool& noSocketLeft)
{
    const MtkBadBlocks bad = BadOf(dut);
    const MtkBlockMap map = MapOf(dut);
    const u32 firstStart = m_entries[0].start;
    const u32 codeEnd = CodeEnd();
    // Feature sets 1 and 2 lay the partitions from a boundary on behind their reservations.
    u32 behind = m_num_code_partitions;
    if (m_layout == kLayoutExHeader) {
        behind = FirstWithReservation(4);
    } else if (m_layout == kLayoutListBlock) {
        behind = FirstWithReservation(2);
    }
    const u32 skipEnd = behind < m_num_code_partitions ? m_entries[behind].start : codeEnd;
    const MtkPartitionEntry& shifted = m_entries[kShiftedPartition];
    if (m_layout == kLayoutExHeader && kShiftedPartition < m_num_code_partitions && shifted.Used() &&
        shifted.start < skipEnd) {
        MtkCodeMapSkip(bad, firstStart, shifted.start, firstStart, map);
        MtkCodeMapSkip(bad, shifted.start, skipEnd, firstStart - kShiftedBlocks, map);
    } else {
        MtkCodeMapSkip(bad, firstStart, skipEnd, firstStart, map);
    }
    if (behind < m_num_code_partitions) {
        const u32 full = MtkPartitionsPlaceBehind(m_entries, behind, m_num_code_partitions, bad, map);
        if (full != m_num_code_partitions) {
            return DutFail(dut, TextFormat(MtkTexts::PARTITION_FULL, I(full), Socket(dut)), noSocketLeft);
        }
    }
    return true;
}

bool MtkWctLayout::FMD4MapBlocks(u32 dut, bool& noSocketLeft)
{
    Trace("BBMgr_MTK_WCT: FMD4MapBlocks\n");
    if (!FMD4CodeMap(dut, noSocketLeft)) {
        return false;
    }
    const u32 highest = HighestCodeBlock(dut);
    if (highest == BadBlockMgr::NO_BLOCK) {
        return DutFail(dut, TextFormat(MtkTexts::CODE_PAST_DEVICE, Socket(dut)), noSocketLeft);
    }
    if (!m_has_fs) {
        return true;
    }
    if (m_layout == kLayoutExHeader) {
        return DutFail(dut, kFmd4Layout1, noSocketLeft);
    }
    if (highest >= m_FS_Start_P) {
        return DutFail(dut, TextFormat(MtkTexts::FS_AFTER_CODE, I(m_FS_Start_P), Socket(dut), I(highest)), noSocketLeft);
    }
    Trace("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", I(m_FS_Start_L), I(m_logical_blk_num),
          I(m_FS_Start_P));
    u32* badInRegion = reinterpret_cast<u32*>(m_BadBlksInRegion[dut]);
    const MtkBadBlocks bad = BadOf(dut);
    MtkRegionBadCount(m_fs, bad, badInRegion);
    u32 offset = 0;
    for (u32 r = 0; r < m_region_num; ++r) {
        offset += MTK_REGION_DATA_BLOCKS - badInRegion[r];
        Trace("region_start[%d] = %d\n", I(r), I(m_fs.RegionStart(r)));
        Trace("logical_blk_Offset[%d] = %d\n", I(r), I(offset));
    }
    const u32* values = m_placement.Words();
    const MtkFsPlaceResult placed =
        MtkFsAreaPlace(m_fs, values, bad, badInRegion, MapOf(dut), m_variant.traces ? PatternTrace : nullptr);
    if (placed.status != MtkFsPlaceStatus::Placed) {
        return DutFail(dut, MtkFsPlaceFault(placed, Socket(dut)), noSocketLeft);
    }
    return true;
}

bool MtkWctLayout::FMD5CodeMap(u32 dut, bool& noSocketLeft)
{
    const MtkBadBlocks bad = BadOf(dut);
    const MtkBlockMap map = MapOf(dut);
    const MtkBlockMap index = Fmd5MapOf(dut);
    const MtkPartitionEntry& first = m_entries[0];
    for (u32 k = 0; k < first.size; ++k) {
        map.Set(first.start + k, bad.SkipFrom(k, 0));
        Trace("m_dwBlockMap[%d][%d] = %d \n", I(dut), I(first.start + k), I(map.Get(first.start + k)));
    }
    const u32* table = m_blockTable.Words();
    u32 i = 0;
    if (first.size != 0) {
        const u32 lastBlock = map.Get(first.Last());
        while (i < m_blockTableEntries && table[i] != lastBlock) {
            ++i;
        }
        bool further = false;
        for (u32 p = 1; p < m_num_code_partitions; ++p) {
            further = further || m_entries[p].Used();
        }
        if (further && i == m_blockTableEntries) {
            return DutFail(dut, TextFormat(kTableNoEntry, I(lastBlock), Socket(dut)), noSocketLeft);
        }
        ++i;
    }
    const MtkPartitionEntry& shifted = m_entries[kShiftedPartition];
    for (u32 p = 1; p < m_num_code_partitions; ++p) {
        const MtkPartitionEntry& part = m_entries[p];
        if (!part.Used()) {
            continue;
        }
        const u32 prev = PreviousUsed(p);
        const MtkPartitionEntry& before = m_entries[prev];
        if (p > 1 && before.maxBlocks != 0 && before.size != 0) {
            const u32 reserved = index.Get(before.start) + before.maxBlocks;
            // The partition before used more entries than it reserves.
            if (reserved < i) {
                return DutFail(dut, TextFormat(MtkTexts::PARTITION_FULL, I(prev), Socket(dut)), noSocketLeft);
            }
            i = reserved;
        }
        if (kShiftedPartition < m_num_code_partitions && shifted.Used() && part.start == shifted.start) {
            i += kShiftedBlocks;
        }
        Trace("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n", I(i), I(m_entries[1].start),
              I(CodeEnd()));
        for (u32 k = 0; k < part.size; ++k) {
            for (;; ++i) {
                if (i >= m_blockTableEntries) {
                    return DutFail(dut, TextFormat(kTableEnds, I(i), Socket(dut)), noSocketLeft);
                }
                if (table[i] >= m_owner.m_dev_blocks) {
                    return DutFail(dut, TextFormat(kTableEntryBad, I(i), I(table[i]), Socket(dut)), noSocketLeft);
                }
                if (!bad.IsBad(table[i])) {
                    break;
                }
            }
            map.Set(part.start + k, table[i]);
            index.Set(part.start + k, i);
            ++i;
        }
    }
    return true;
}

bool MtkWctLayout::FMD5RegionMap(u32 dut, u32 regionIndex, bool& noSocketLeft)
{
    const Region& r = reinterpret_cast<const Region*>(m_regions.Bytes())[regionIndex];
    const MtkBadBlocks bad = BadOf(dut);
    const MtkBlockMap map = MapOf(dut);
    u8* raw = m_regionEntries.Bytes();
    const MtkImageLayout layout = ImageLayout();
    if (!MtkImageRawRead(m_owner.m_api_p, layout, layout.BlockOffset(r.start) + kRegionHeaderBytes, 4 * r.entries, raw)) {
        return DutFail(dut, TextFormat(kEntriesPastImage, I(r.start), Socket(dut)), noSocketLeft);
    }
    Trace("Region.GroupNum = %d\n", I(r.groups));
    Trace("PhysicalBlkNum = %d, DataBlknum = %d\n", I(r.entries), I(r.dataBlocks));
    Trace("RvdBlkStartLogAddr = %d, RvdBlkStartAddr = %d\n", I(r.reserveStartLogical), I(r.reserveStart));
    Trace("Region.DataBlknum = %d\n", I(r.dataBlocks));
    auto entry = [&](u32 k) { return ByteFields::GetLE32(raw + 4 * k); };
    auto block = [&](u32 k) { return entry(k) >> kEntryTagBits; };
    auto group = [&](u32 k) { return entry(k) & kEntryTagMask; };
    for (u32 k = 0; k < r.entries; ++k) {
        if (block(k) >= m_owner.m_dev_blocks || group(k) >= r.groups) {
            return DutFail(dut, TextFormat(kEntryBad, I(k), I(r.start), entry(k), Socket(dut)), noSocketLeft);
        }
    }
    const u32 capacity = m_remapRecords.Bytes() / sizeof(RemapRecord);
    RemapRecord* records = reinterpret_cast<RemapRecord*>(m_remapRecords[dut]);
    u32 cursor[kMaxGroups];
    for (u32& c : cursor) {
        c = r.reserveStart;
    }
    for (u32 j = 0; j < r.dataBlocks; ++j) {
        u32 physical = block(j);
        if (bad.IsBad(physical)) {
            const u32 g = group(j);
            u32 c = cursor[g];
            while (c < r.entries && (group(c) != g || bad.IsBad(block(c)))) {
                ++c;
            }
            if (c >= r.entries || m_remapCount[dut] >= capacity) {
                return DutFail(dut, TextFormat(kFsRemapFull, Socket(dut)), noSocketLeft);
            }
            physical = block(c);
            cursor[g] = c + 1;
            const u32 value = c / r.groups;
            records[m_remapCount[dut]++] = {regionIndex, j, g, value, value + 1};
            Trace("remap_idx = %d  RvdBlkIdx[0]  = %d \n", I(c), I(cursor[0]));
        }
        map.Set(r.DataBlock(j), physical);
    }
    // The map block: the highest reserve entry still free, above group 0's cursor.
    for (u32 c = r.entries; c > 0 && cursor[0] < c - 1; --c) {
        const u32 k = c - 1;
        if (!bad.IsBad(block(k)) && k >= cursor[group(k)]) {
            Trace("physical_blk = %d  \n", I(block(k)));
            map.Set(r.MapBlock(), block(k));
            Trace("FS map block : m_dwBlockMap[%d][%d] = %d  \n", I(dut), I(r.MapBlock()), I(block(k)));
            return true;
        }
    }
    return DutFail(dut, TextFormat(kFsRemapFull, Socket(dut)), noSocketLeft);
}

bool MtkWctLayout::FMD5MapBlocks(u32 dut, bool& noSocketLeft)
{
    Trace("BBMgr_MTK_WCT: FMD5MapBlocks\n");
    if (!FMD5CodeMap(dut, noSocketLeft)) {
        return false;
    }
    if (HighestCodeBlock(dut) == BadBlockMgr::NO_BLOCK) {
        return DutFail(dut, TextFormat(MtkTexts::CODE_PAST_DEVICE, Socket(dut)), noSocketLeft);
    }
    if (!m_has_fs) {
        return true;
    }
    u32 lowest = BadBlockMgr::NO_BLOCK;
    for (u32 k = 0; k < m_region_num; ++k) {
        if (!FMD5RegionMap(dut, k, noSocketLeft)) {
            return false;
        }
        const Region& r = reinterpret_cast<const Region*>(m_regions.Bytes())[k];
        for (u32 logical = r.MapBlock(); logical < r.End(); ++logical) {
            const u32 physical = BlockMap(dut)[logical];
            lowest = physical < lowest ? physical : lowest;
        }
    }
    if (lowest < m_FS_Start_P) {
        return DutFail(dut, TextFormat(MtkTexts::FS_AFTER_CODE, I(m_FS_Start_P), Socket(dut), I(lowest)), noSocketLeft);
    }
    return true;
}

void MtkWctLayout::RemapRecordsClear()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_remapCount[dut] = 0;
        if (m_remapRecords[dut] != nullptr) {
            std::memset(m_remapRecords[dut], 0xFF, m_remapRecords.Bytes());
        }
    }
}

void MtkWctLayout::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical < m_owner.m_dev_blocks ? BlockMap(dut)[logical] : BadBlockMgr::NO_BLOCK;
        if (physical[dut] == BadBlockMgr::NO_BLOCK) {
            if (dut == 0) {
                Trace("unused %d blk has called\n", I(logical));
            }
            physical[dut] = m_owner.m_dev_blocks - 1;
        }
    }
}

// ---- the ex-header ----

// The DUT's record: the image's, with the blocks of partition 1 (or from block 0) and its last block.
void MtkWctLayout::MakeExHeaderPage(u32 dut)
{
    u8* record = m_exHeaders[dut];
    MtkImageMainRead(m_owner.m_api_p, ImageLayout(), ExHeaderPosition(), EX_HEADER_BYTES, record);  // checked by Initialize
    const bool fromPartition = m_variant.exHeaderFirstByOption ? m_ex_header != 0 : m_ex_header0 != 0;
    const MtkPartitionEntry& p = m_entries[1];
    const u32 first = fromPartition ? p.start : 0;
    const u32 last = p.Last();
    const MtkBlockMapView view = ValueView(dut);
    for (u32 k = 0; k < kExHeaderBlocks && first + k <= last; ++k) {
        ByteFields::PutLE32(record + kExHeaderBlockAt + kExHeaderBlockStride * k, view.Physical(first + k));
    }
    ByteFields::PutLE32(record + kExHeaderLastAt, view.Physical(last));
}

u64 MtkWctLayout::ExHeaderPosition() const
{
    return u64{m_ex_header0} * m_owner.m_pages_per_blk * m_owner.m_mainarea_sz_bytes + m_ex_addr;
}

u32 MtkWctLayout::ExHeaderXor(u32 dut) const
{
    u32 x = 0;
    for (u32 w = 0; w < EX_HEADER_BYTES / 4; ++w) {
        x ^= ByteFields::GetLE32(m_exHeaders[dut] + 4 * w);
    }
    return x;
}

// ---- the pages ----

u32 MtkWctLayout::MappingFirstIndex() const
{
    return m_layout == kLayoutListPage ? 2 : m_layout == kLayoutListBlock ? 3 : 4;
}

bool MtkWctLayout::HasMappingTable(u32 index) const
{
    const u32 bits = kAttrENFB | (m_variant.mappingForRotating ? kAttrRotating : 0);
    return IsUsedCode(index) && (m_attributes[index] & bits) != 0;
}

void MtkWctLayout::ExHeaderPartFind(u32 block, u32 page, PageBuild& build) const
{
    if (m_layout != kLayoutExHeader || !(block == m_ex_header0 || (!m_variant.exHeaderOwnPageOnly && block == m_ex_header1))) {
        return;
    }
    const u32 main = m_owner.m_mainarea_sz_bytes;
    const u32 recordPage = m_ex_addr / main;
    const u32 at = m_ex_addr % main;
    const u32 inFirst = main - at < EX_HEADER_BYTES ? main - at : EX_HEADER_BYTES;
    if (page == recordPage) {
        build.exHeader = true;
        build.exHeaderFrom = 0;
        build.exHeaderCount = inFirst;
        build.exHeaderAt = at;
    } else if (page == recordPage + 1 && inFirst < EX_HEADER_BYTES) {
        build.exHeader = true;
        build.exHeaderFrom = inFirst;
        build.exHeaderCount = EX_HEADER_BYTES - inFirst;
        build.exHeaderAt = 0;
    }
}

MtkWctLayout::PageBuild MtkWctLayout::PageBuildFind(u32 block, u32 page) const
{
    PageBuild build;
    build.header = block == m_entries[0].start && page == 0;
    const u32 listPartition = m_layout == kLayoutExHeader ? 2 : 1;
    if (listPartition < m_num_code_partitions && m_entries[listPartition].Used() &&
        block == m_entries[listPartition].start) {
        if (m_layout == kLayoutListPage) {
            build.listPage = page == m_owner.m_pages_per_blk - 1 ? 3 : -1;
        } else if (page <= 2) {
            build.listPage = static_cast<int>(page);
        }
    }
    ExHeaderPartFind(block, page, build);
    const u32 perPage = m_owner.m_mainarea_sz_bytes / MtkPages::MAPPING_ENTRY_BYTES;
    for (u32 i = MappingFirstIndex(); i < m_num_code_partitions; ++i) {
        if (!HasMappingTable(i) || block != m_entries[i].start) {
            continue;
        }
        const bool fromPage1 = (m_attributes[i] & kAttrTableInPage1) != 0;
        if (fromPage1 && page == 0) {
            break;
        }
        const u32 tablePage = fromPage1 ? page - 1 : page;
        // The page at the table's end is still rebuilt, the pages past it pass on.
        if (u64{tablePage} * perPage <= m_entries[i].size) {
            build.mappingPartition = static_cast<int>(i);
            build.mappingTablePage = tablePage;
        }
        break;
    }
    if (m_has_fs && Fmd5()) {
        const Region* regions = reinterpret_cast<const Region*>(m_regions.Bytes());
        const u32 main = m_owner.m_mainarea_sz_bytes;
        for (u32 r = 0; r < m_region_num; ++r) {
            if (block == regions[r].MapBlock() && page < (regions[r].tableBytes + main - 1) / main) {
                Trace("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n", I(block), I(page), I(r));
                build.fsRegion = static_cast<int>(r);
                break;
            }
        }
    } else if (m_has_fs && m_layout != kLayoutExHeader && page == 0 && block >= m_fs.PatternLogical(0) &&
               block < m_fs.PatternLogical(m_region_num)) {
        build.patternRegion = static_cast<int>(block - m_fs.PatternLogical(0));
    }
    return build;
}

void MtkWctLayout::PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    const PageBuild build = PageBuildFind(block, page);
    if (!build.Any()) {
        return;
    }
    const u32 pageBytes = m_owner.m_page_sz_bytes;
    const u8* imagePage = data[0];
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* buffer = m_pages[dut];
        if (build.patternRegion >= 0) {
            // The pattern page is laid on the page before the placement table, in the target's order.
            std::memcpy(buffer, m_pattern_data.Bytes(), pageBytes);
        } else {
            std::memcpy(buffer, imagePage, pageBytes);
            m_owner.BBMgr_SwapEndian(buffer, pageBytes, nullptr, 0);
        }
        PageLay(dut, build, page, buffer);
        u32 value = 0;
        if (build.patternRegion >= 0) {
            const u32 bad = reinterpret_cast<const u32*>(m_BadBlksInRegion[dut])[build.patternRegion];
            value = bad + MtkPages::PATTERN_VALUE_BASE;
            MtkPages::PatternPageBuild(buffer, value);
        }
        MtkSpare::Finish(m_rules, m_spare, buffer, build.patternRegion >= 0, value);
        m_owner.BBMgr_SwapEndian(buffer, pageBytes, nullptr, 0);
        data[dut] = buffer;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
}

void MtkWctLayout::PageLay(u32 dut, const PageBuild& build, u32 page, u8* main) const
{
    if (build.header) {
        const u32 limit = m_entries[1].Used() && max_partitions > 1 ? m_entries[1].start : BadBlockMgr::NO_BLOCK;
        Trace("blk == 0 &&  page_num == 0\n");
        MtkPages::HeaderPageBuild(main, HeaderView(dut), m_entries[0].start + 1, limit);
        if (m_layout == kLayoutExHeader) {
            const u32 x = ExHeaderXor(dut);
            for (u32 r = 0; r < MtkPages::HEADER_RECORDS; ++r) {
                u8* at = main + MtkPages::HEADER_RECORD_BYTES * r + kHeaderXorAt;
                ByteFields::PutLE32(at, ByteFields::GetLE32(at) ^ x);
            }
        }
    }
    switch (build.listPage) {
    case 0:
        MtkPages::ListHeaderPageBuild(main);
        break;
    case 1:
        SpacePageLay(dut, main);
        break;
    case 2:
    case 3:
        ListPageLay(dut, main);
        break;
    default:
        break;
    }
    if (build.exHeader) {
        std::memcpy(main + build.exHeaderAt, m_exHeaders[dut] + build.exHeaderFrom, build.exHeaderCount);
    }
    if (build.mappingPartition >= 0) {
        const u32 perPage = m_owner.m_mainarea_sz_bytes / MtkPages::MAPPING_ENTRY_BYTES;
        MtkPages::MappingPageBuild(main, ValueView(dut), static_cast<u32>(build.mappingPartition),
                                   build.mappingTablePage, perPage);
    }
    if (build.fsRegion >= 0) {
        Trace("skt = %d, page_num = %d, remap_data_idx = %d, page_data_p = 0x%X%X\n", Socket(dut), I(page),
              build.fsRegion, 0u, static_cast<u32>(reinterpret_cast<std::uintptr_t>(main)));
        FsMappingPageLay(dut, static_cast<u32>(build.fsRegion), page, main);
    }
}

// The U-Image and B-Image counted by the list and space pages of feature set 1.
void MtkWctLayout::ListPageLay(u32 dut, u8* main) const
{
    const MtkBlockMapView view = ValueView(dut);
    const u32 first = m_layout == kLayoutListPage ? 1 : 2;
    for (u32 k = 0; k < MtkPages::LIST_RECORDS; ++k) {
        const u32 index = first + k;
        if (m_variant.uImageBeforeBImage && index == m_uimage) {
            continue;  // the U-Image's record stays as the image has it
        }
        const bool zero = (m_layout == kLayoutExHeader && k == 0) || !IsUsedCode(index);
        const u32 start = zero ? 0 : view.Physical(m_entries[index].start);
        const MtkListTag tag = index < PARTITIONS ? m_entries[index].tag : MtkListTag::FromImage;
        MtkPages::ListRecordPut(main + MtkPages::LIST_RECORD_BYTES * k, start, tag);
        if (index < PARTITIONS && (m_attributes[index] & kAttrListStart)) {
            ByteFields::PutLE32(main, start);
        }
    }
    const bool hasU = m_uimage != BadBlockMgr::NO_BLOCK;
    u32 count = m_num_code_partitions - (m_layout == kLayoutListPage ? 1 : 2);
    if (m_layout == kLayoutExHeader) {
        count -= (hasU ? 1 : 0) + (m_bimage ? 1 : 0);
    }
    ByteFields::PutLE32(main + kListCountAt, count);
}

void MtkWctLayout::SpacePageLay(u32 dut, u8* main) const
{
    MtkBlockMapView view = ValueView(dut);
    const u32 first = m_layout == kLayoutListBlock ? 2 : 3;
    const bool hasU = m_layout == kLayoutExHeader && m_uimage != BadBlockMgr::NO_BLOCK;
    const bool hasB = m_layout == kLayoutExHeader && m_bimage;
    u32 count = m_num_code_partitions - (m_layout == kLayoutListBlock ? 2 : 3);
    if (m_layout == kLayoutExHeader) {
        count -= (hasU ? 1 : 0) + (hasB ? 1 : 0);
    }
    u8 gap[kSpaceGapBytes];
    std::memset(gap, 0xFF, sizeof(gap));
    auto range = [&](u8* at, u32 index) {
        ByteFields::PutLE32(at, view.Physical(m_entries[index].start));
        ByteFields::PutLE32(at + 4, view.Physical(m_entries[index].Last()));
    };
    if (hasU) {
        range(gap, m_uimage);
    }
    if (hasB) {
        range(gap + 8, LastCodePartition());
    }
    // The U-Image has no entry of its own: a final one is no code partition here, an earlier one
    // is left out.
    MtkPartitionEntry entries[PARTITIONS];
    std::copy(std::begin(m_entries), std::end(m_entries), entries);
    if (hasU && !m_variant.uImageBeforeBImage) {
        --view.codePartitions;
    } else if (hasU) {
        entries[m_uimage].start = BadBlockMgr::NO_BLOCK;
    }
    view.partitions = entries;
    MtkPages::SpacePageBuild(main, view, first, count, gap);
}

void MtkWctLayout::FsMappingPageLay(u32 dut, u32 region, u32 page, u8* main) const
{
    const Region& r = reinterpret_cast<const Region*>(m_regions.Bytes())[region];
    const u64 from = u64{page} * m_owner.m_mainarea_sz_bytes;
    const u64 to = from + m_owner.m_mainarea_sz_bytes;
    auto put = [&](u64 at, u32 value) {
        if (at >= from && at + 2 <= to) {
            ByteFields::PutLE16(main + (at - from), value);
        }
    };
    const RemapRecord* records = reinterpret_cast<const RemapRecord*>(m_remapRecords[dut]);
    for (u32 k = 0; k < m_remapCount[dut]; ++k) {
        if (records[k].region == region) {
            put(2 * u64{records[k].entry}, records[k].entryValue);
            put(u64{r.tableBytes} - kGroupSlotBytes + 2 * records[k].group, records[k].groupValue);
        }
    }
}

void MtkWctLayout::Release()
{
    m_maps.Release();
    m_fmd5Maps.Release();
    m_pages.Release();
    m_exHeaders.Release();
    m_BadBlksInRegion.Release();
    m_remapRecords.Release();
    m_pattern_data.Release();
    m_placement.Release();
    m_blockTable.Release();
    m_regions.Release();
    m_regionEntries.Release();
}
