// The layout "MTK File Trans format" and "MTK NAND FDM 4.5" share: up to 16 partitions from the
// options (code partitions first, then one file-system partition), the code area laid behind each
// DUT's bad blocks, the FS area laid region by region by the placement table that the image
// carries behind the pattern blocks, and the pages rebuilt per DUT (header in block 0, mapping
// tables of code partitions, a pattern page per region). Each scheme owns one and adds its list
// pages.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "MtkBlockMapPages.h"
#include "MtkBlockPlacement.h"
#include "MtkSpareArea.h"

#include <string>

class MtkFileTrans {
public:
    static constexpr u32 PARTITIONS = 16;

    // What the two schemes name and count differently.
    struct Names {
        const char* file;
        const char* tagOption;        // "MTK Partition %d MFlag" or "MTK Partition %d MRFlag"
        const char* maxBlocksOption;  // "MTK Partition %d Max blocks", or null
        bool resbTag;                 // tag flag 2 gives "RESB"
        bool fsCountFromMaxBlocks;    // the FS partition's max blocks (else its tag flag) counts its FS blocks
    };

    // One partition as the options give it.
    struct Partition {
        u32 start;
        u32 size;
        u32 codeFlag;
        u32 tagFlag;
        u32 maxBlocks;
        bool Used() const { return start != BadBlockMgr::NO_BLOCK; }
    };

    // How a rebuilt page's spare is finished.
    enum class Spare { Untouched, Control, FileSystem };

    MtkFileTrans(BadBlockMgr& owner, const Names& names) : m_owner(owner), m_names(names) {}
    ~MtkFileTrans() { Release(); }
    MtkFileTrans(const MtkFileTrans&) = delete;
    MtkFileTrans& operator=(const MtkFileTrans&) = delete;

    // Reads and checks the partition options (after the base initialisation).
    void PartitionsRead();
    // The rest of the initialisation: page rules, buffers, the placement table, the program map.
    // `codeBehind`: the code partitions from the first one from index 2 with a reservation on are
    // laid one behind the other.
    void Setup(bool codeBehind, MtkSpare::Layout layout);
    // After the base check: each active DUT's bad-block limits, then its map; true = no socket left.
    bool MapDuts();
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;

    // After the base PageDataGet (`data[0]` holds the image page): the header page in block 0,
    // then the pages `listPages(block, page, mode, data)` claims (the scheme's list block), then
    // the mapping table pages and the pattern pages, each per DUT; other pages pass on as they are.
    template <typename ListPages>
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ListPages&& listPages)
    {
        if (!HeaderPageGet(block, page, mode, data) && !listPages(block, page, mode, data)) {
            TablePageGet(block, page, mode, data);
        }
    }
    // Every DUT's copy of the image page at data[0], in the target's byte order, laid by
    // `build(dut, page)` (which answers the value word of a file-system page), its spare finished,
    // handed out per DUT.
    template <typename Build>
    void PagesPerDut(u8* data[MAX_SOCKET_NUM], BadBlockMgr::DATA_MODE_E& mode, Spare spare, Build&& build)
    {
        const u8* imagePage = data[0];
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            u8* page = PageOpen(dut, imagePage);
            const u32 value = build(dut, page);
            PageClose(page, spare, value);
            data[dut] = page;
        }
        mode = BadBlockMgr::DATA_MODE_PER_DUT;
    }

    MtkBlockMapView View(u32 dut) const;
    const Partition& PartitionGet(u32 index) const { return m_partitions[index]; }
    // The start block of partition `index` when it is a code partition.
    bool IsCodeStart(u32 index, u32 block) const;
    u32 CodePartitions() const { return m_Codepart_num; }
    bool HasFsArea() const { return m_has_fs; }
    const MtkFsArea& FsArea() const { return m_fs; }

private:
    u32* Map(u32 dut) const { return reinterpret_cast<u32*>(m_maps[dut]); }
    u32* BadInRegion(u32 dut) const { return reinterpret_cast<u32*>(m_BadBlksInRegion[dut]); }
    MtkBadBlocks BadOf(u32 dut) const;
    MtkBlockMap MapOf(u32 dut) const;
    u32 OptionRead(const char* format, u32 partition);
    [[noreturn]] void Raise(u16 line, const std::string& text) const;
    bool DutFail(u32 dut, const std::string& text) const;
    void CodeLayoutFind();
    bool CodeBlockMapped(u32 logical) const;
    void PlacementTableRead();
    void ProgramMapSet();
    void ProgramMapOff(u32 first, u32 end, const char* trace, u32 bound);
    // Maps one DUT; false when it was failed.
    bool MapBlocks(u32 dut, bool& noSocketLeft);
    std::string CodeAreaFault(u32 dut) const;
    u8* PageOpen(u32 dut, const u8* imagePage);
    void PageClose(u8* page, Spare spare, u32 value);
    bool HeaderPageGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    // The mapping table pages of code partitions and the pattern pages of the FS regions.
    void TablePageGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    void Release();

    BadBlockMgr& m_owner;
    Names m_names;
    Partition m_partitions[PARTITIONS] = {};
    MtkPartitionEntry m_entries[PARTITIONS];
    u32 m_Codepart_num = 0;
    u32 m_FS_Start = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    bool m_has_fs = false;
    u32 m_fs_index = PARTITIONS;  // the FS partition's index
    MtkFsArea m_fs{};
    // Code partitions from m_behind_first to m_behind_end - 1 are laid one behind the other.
    bool m_code_behind = false;
    u32 m_behind_first = 0;
    u32 m_behind_end = 0;
    MtkSpare::Rules m_rules{};
    MtkSpare::Layout m_layout = MtkSpare::Layout::One;
    DutHostBuffers m_maps;
    DutHostBuffers m_pages;
    DutHostBuffers m_BadBlksInRegion;
    u32* m_placement_p = nullptr;  // the placement value of each FS block
};
