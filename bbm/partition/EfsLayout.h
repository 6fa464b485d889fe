// The layout of the EFS schemes: a boot/code partition laid from block 0 and a file system laid
// from a fixed device block (the device FS start), each skipping every socket's own bad blocks,
// so that the file system always begins at the same device block. The image holds the file
// system from its own logical block (the image FS start); the logical blocks between the end of
// the boot/code partition and it carry no data. The schemes differ in the check of each socket's
// bad blocks after a scan and in what the logical blocks of that gap map to.
#pragma once

#include "BadBlockMgr.h"
#include "PartitionBlockTables.h"

#include <string>
#include <vector>

class EfsLayout {
public:
    // The check of each DUT's bad blocks after a scan.
    enum DUT_CHECK_E : u32 {
        // The device FS start block good, and the bad blocks up to it within the padding.
        CHECK_FS_START_AND_PADDING = 0,
        // The bad blocks up to the device FS start within the padding.
        CHECK_PADDING = 1,
        // Every listed bad block within the padding, wherever it lies.
        CHECK_ALL_IN_PADDING = 2,
    };
    // What the logical blocks of the gap map to.
    enum GAP_E : u32 {
        GAP_NO_BLOCK = 0,  // nothing
        GAP_SKIPPED = 1,   // the boot/code partition's blocks go on up to the device FS start
    };

    static constexpr u32 kDefaultFsStart = 1023;
    static constexpr u32 kDefaultBootSize = 900;

    // What Initialize builds after the base: options, their checks, the padding, the tables and
    // the gap switched off in the program map.
    void LayoutBuild(BadBlockMgr& scheme, const char* file);

    // After the base check of a scan (`noSocketLeft` its answer): while a socket is left, each
    // DUT checked (a DUT that fails gets its line and is failed through the host), then, while a
    // socket is still left, the tables rebuilt. Answers true when no socket is left.
    bool ScanDone(BadBlockMgr& scheme, bool noSocketLeft, DUT_CHECK_E check, GAP_E gap);
    void MapBlocks(BadBlockMgr& scheme, GAP_E gap);

    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const { m_block_map_p.Translate(logical, physical); }

    u32 m_efs_img_fs_start = kDefaultFsStart;
    u32 m_efs_dev_fs_start = kDefaultFsStart;
    u32 m_efs_padding = 0;
    u32 m_efs_boot_size = kDefaultBootSize;
    PartitionBlockTables m_block_map_p;

private:
    // The failure line of DUT `dut` under `check`; empty when the DUT passes.
    std::string CheckFailText(const BadBlockMgr& scheme, u32 dut, DUT_CHECK_E check) const;
    // Skipped gap: blocks that carry no data of any DUT leave the erase map; every other block
    // stays erasable, and what the previous device set switched off is switched back on first.
    void EraseMapRestore(FlashProgAPI* api_p);
    void UnusedGapBlocksOffErase(const BadBlockMgr& scheme, const std::vector<u32>& candidates, u32 logicalBlocks);

    std::vector<u32> m_erase_off;  // blocks this layout took out of the erase map
};
