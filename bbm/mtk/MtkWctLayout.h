// The layout of the MTK WCT/SE2/CS5 targets, shared by the schemes of its generations that read
// their partitions from the options: up to 16 partitions ("MTK Partition 0 ..." is the first),
// three partition layouts chosen by the low two bits of "Feature set", and two generations of
// the target's flash manager ("FMD Version": 0x500 = FMD 5, any other value FMD 4).
//
// FMD 4 lays the code blocks behind each DUT's bad blocks (the partitions from a boundary on
// behind their reservations) and the FS area region by region by the placement values the image
// carries at "Map Table Offset". FMD 5 takes the blocks from the image's own tables: the code
// partitions after the first from the block table at "Map Table Offset", the FS regions from the
// map entries behind each region's header, a bad entry replaced from its group's reserve.
//
// Per DUT it rebuilds the pages through which the target finds its partitions (header, list
// header, list, space, mapping table, FS map and pattern pages, and the ex-header record), each
// with the spare layout "ECC Version" chooses. Owned by each scheme as a member; the scheme's
// generation shows in its variant, the list of what that generation does differently.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "MtkBlockMapPages.h"
#include "MtkBlockPlacement.h"
#include "MtkImageRead.h"
#include "MtkSpareArea.h"

#include <string>

// What a generation of the scheme does differently from the first one.
struct MtkWctVariant {
    bool traces;                 // developer trace lines
    bool uImageBeforeBImage;     // a U-Image precedes a final B-Image, with the space and list rules for it
    bool mappingForRotating;     // mapping table pages also for code partitions with attribute 0x40
    bool exHeaderOwnPageOnly;    // the ex-header record goes into its own image page only
    bool exHeaderFirstByOption;  // the ex-header's blocks start at partition 1 when "Ex-Header Block" is not 0
};

// "MTK WCT/SE2/CS5 Style".
inline constexpr MtkWctVariant kMtkWctFirst{true, false, false, false, false};
// "MTK WCT/SE2/CS5 Style V306".
inline constexpr MtkWctVariant kMtkWctV306{false, true, true, true, true};

class MtkWctLayout {
public:
    static constexpr u32 PARTITIONS = 16;
    static constexpr u32 EX_HEADER_BYTES = 128;

    MtkWctLayout(BadBlockMgr& owner, const char* file, const MtkWctVariant& variant)
        : m_owner(owner), m_file(file), m_variant(variant)
    {
    }
    ~MtkWctLayout() { Release(); }
    MtkWctLayout(const MtkWctLayout&) = delete;
    MtkWctLayout& operator=(const MtkWctLayout&) = delete;

    // After the base initialisation: the options and their checks, the image's tables, the
    // buffers and the program map.
    void Initialize();
    // After the base check: each active DUT's limits, map and ex-header; true = no socket left.
    bool MapDuts();
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    // After the base PageDataGet (`data[0]` holds the image page): the pages rebuilt per DUT.
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    // Forgets the FS remap records of every DUT (FMD 5), for a new set of devices.
    void RemapRecordsClear();

private:
    // One FS disk: a run of logical blocks walked region by region (FMD 5).
    struct Disk {
        u32 start;
        u32 blocks;
    };
    // One FS region of FMD 5, from its 48-byte header.
    struct Region {
        u32 start;       // its first logical block, which holds the header in the image
        u32 mapOffset;   // word 0: the map block's distance from the start
        u32 groups;      // word 1: reserve groups
        u32 entries;     // word 2: map entries
        u32 dataBlocks;  // word 3
        u32 reserveStart;  // word 5: the first reserve entry
        u32 reserveStartLogical;  // word 6, only shown
        u32 tableBytes;    // word 7: the map block's mapping table
        u32 MapBlock() const { return start + mapOffset; }
        u32 DataBlock(u32 j) const { return start + mapOffset + 1 + j; }
        u32 End() const { return start + mapOffset + 1 + dataBlocks; }
    };
    // A replaced FS data block (FMD 5): what its region's mapping table gets.
    struct RemapRecord {
        u32 region;
        u32 entry;       // the data block's entry; its 16-bit slot at byte 2 x entry
        u32 group;       // the group's 16-bit slot near the table's end
        u32 entryValue;  // the replacement's index in its group
        u32 groupValue;
    };
    // How one DUT's page is rebuilt.
    struct PageBuild {
        bool header = false;
        int listPage = -1;  // 0 list header, 1 space, 2 list, 3 the list page alone
        bool exHeader = false;
        u32 exHeaderFrom = 0;  // record bytes [from, from + count) at page byte `exHeaderAt`
        u32 exHeaderCount = 0;
        u32 exHeaderAt = 0;
        int mappingPartition = -1;
        u32 mappingTablePage = 0;
        int fsRegion = -1;  // FMD 5 mapping table of this region
        int patternRegion = -1;
        bool Any() const
        {
            return header || listPage >= 0 || exHeader || mappingPartition >= 0 || fsRegion >= 0 || patternRegion >= 0;
        }
    };

    bool Fmd5() const { return m_fmd_version == FMD5_VERSION; }
    bool HasFs() const { return m_has_fs; }
    template <typename... Args>
    void Trace(const char* format, Args... args) const;
    [[noreturn]] void Raise(u16 line, const std::string& text) const;
    u32 OptionGet(const char* name, u32 fallback) const;
    u32 OptionMandatory(const char* name) const;
    u32 PartitionOption(const char* format, u32 index) const;
    void OptionsRead();
    void PartitionsRead();
    void PartitionOrderCheck();
    void CodeOrderCheck();
    void FsAreaRead();
    void BuffersTake();
    void ProgramMapSet();
    void ProgramMapRange(u32 first, u32 end, bool on) const;
    void MakeFSData();
    Region RegionHeaderRead(u32 start) const;
    void Fmd4TablesRead();
    void BlockTableRead();
    MtkImageLayout ImageLayout() const;

    u32 CodeEnd() const;  // the logical block that ends the code area
    u32 LastCodePartition() const;
    bool IsUsedCode(u32 index) const { return index < m_num_code_partitions && m_entries[index].Used(); }
    u32 PreviousUsed(u32 index) const;
    u32 FirstWithReservation(u32 from) const;

    u32* BlockMap(u32 dut) const { return reinterpret_cast<u32*>(m_maps[dut]); }
    u32* Fmd5Map(u32 dut) const { return reinterpret_cast<u32*>(m_fmd5Maps[dut]); }
    MtkBadBlocks BadOf(u32 dut) const;
    MtkBlockMap MapOf(u32 dut) const;
    MtkBlockMap Fmd5MapOf(u32 dut) const;
    // The view the list, space, mapping and ex-header values come from (the FMD 5 map under FMD 5).
    MtkBlockMapView ValueView(u32 dut) const;
    MtkBlockMapView HeaderView(u32 dut) const;

    // Each maps one DUT; false when it was failed (`noSocketLeft` set when no socket is left).
    bool DutFail(u32 dut, const std::string& text, bool& noSocketLeft) const;
    bool FMD4MapBlocks(u32 dut, bool& noSocketLeft);
    bool FMD4CodeMap(u32 dut, bool& noSocketLeft);
    bool FMD5MapBlocks(u32 dut, bool& noSocketLeft);
    bool FMD5CodeMap(u32 dut, bool& noSocketLeft);
    bool FMD5RegionMap(u32 dut, u32 regionIndex, bool& noSocketLeft);
    u32 HighestCodeBlock(u32 dut) const;
    void MakeExHeaderPage(u32 dut);
    u64 ExHeaderPosition() const;  // main-area position of the image's record
    u32 ExHeaderXor(u32 dut) const;

    PageBuild PageBuildFind(u32 block, u32 page) const;
    void ExHeaderPartFind(u32 block, u32 page, PageBuild& build) const;
    u32 MappingFirstIndex() const;
    bool HasMappingTable(u32 index) const;
    void PageLay(u32 dut, const PageBuild& build, u32 page, u8* main) const;
    void ListPageLay(u32 dut, u8* main) const;
    void SpacePageLay(u32 dut, u8* main) const;
    void FsMappingPageLay(u32 dut, u32 region, u32 page, u8* main) const;
    void Release();

    BadBlockMgr& m_owner;
    const char* m_file;
    MtkWctVariant m_variant;

    static constexpr u32 FMD5_VERSION = 0x500;

    // Options.
    u32 m_fmd_version = 0;
    u32 m_ecc_version = 0;
    u32 m_Feature = 0;
    u32 m_layout = 0;  // the low two bits of "Feature set": 1, 2 or 3
    u32 m_map_table_offset = 0;
    u32 m_ex_header = 0;
    u32 m_ex_header0 = 0;
    u32 m_ex_header1 = 0;
    u32 m_ex_addr = 0;
    u32 m_FS_Start_L = BadBlockMgr::NO_BLOCK;
    u32 m_FS_Start_P = 0;
    u32 m_fs_physical_blocks = 0;
    u32 max_partitions = 0;

    // Partitions.
    MtkPartitionEntry m_entries[PARTITIONS];
    u32 m_attributes[PARTITIONS] = {};
    u32 m_num_code_partitions = 0;
    u32 m_num_fs_partitions = 0;
    u32 m_uimage = BadBlockMgr::NO_BLOCK;  // the U-Image partition's index
    bool m_bimage = false;                 // the last code partition is a B-Image

    // The FS area.
    bool m_has_fs = false;
    u32 m_logical_blk_num = 0;
    u32 m_region_num = 0;
    MtkFsArea m_fs{};  // FMD 4
    Disk m_disks[PARTITIONS] = {};
    u32 m_disk_count = 0;

    MtkSpare::Rules m_rules{};
    MtkSpare::Layout m_spare = MtkSpare::Layout::One;

    DutHostBuffers m_maps;        // m_dwBlockMap
    DutHostBuffers m_fmd5Maps;    // FMD 5: each block's index in the block table
    DutHostBuffers m_pages;
    DutHostBuffers m_exHeaders;   // feature set 1: each DUT's record, target order
    DutHostBuffers m_BadBlksInRegion;  // FMD 4
    DutHostBuffers m_remapRecords;     // FMD 5: m_blk_bad_max records each
    u32 m_remapCount[MAX_SOCKET_NUM] = {};
    MtkHostBuffer m_pattern_data;  // FMD 4: the page before "Map Table Offset", target order
    MtkHostBuffer m_placement;     // FMD 4: each FS block's placement value
    MtkHostBuffer m_blockTable;    // FMD 5: the block table
    u32 m_blockTableEntries = 0;
    MtkHostBuffer m_regions;       // FMD 5: Region each
    MtkHostBuffer m_regionEntries;  // FMD 5: scratch for the entries of one region
};
