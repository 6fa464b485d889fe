// The SG target's two-copy bad-block table, the same for both SG schemes: each copy (BBT0 on a
// DUT's highest good block, BBT1 on the next lower one) is a header page and a bitmap page with
// two bits per device block (11 good, 00 bad), each page carrying one 16-bit Hamming word per
// 256 main bytes at the start of its spare area. The pages of the four DUTs are built in the host
// work space, four pages a DUT: BBT0 header, BBT0 bitmap, BBT1 header, BBT1 bitmap.
#pragma once

#include "BadBlockMgr.h"
#include "partition/PartitionBlockTables.h"

#include <array>

class SgBbtTables {
public:
    static constexpr u32 kMainWords = 2048;  // the only page size the target knows
    static constexpr u32 kMarkOffset = 48;   // spare word of the bad-block mark, behind the codes
    static constexpr u32 kCopies = 2;
    static constexpr u32 kCopyPages = 2;  // header and bitmap
    static constexpr u32 kDutPages = kCopies * kCopyPages;
    static constexpr u32 kCodeBad = 0;

    // The tables of a scheme being built: 553 "Not supported NAND GEOMETRY " unless the main area
    // has 2048 words, the spare area holds the codes and the bitmap every block of the device;
    // the scheme's bad-block mark moves behind the codes. `file` names the scheme's source file
    // in its error reports.
    SgBbtTables(BadBlockMgr& scheme, const char* file);

    // Initialize's last steps: both table blocks on in the program map, the commit, the work
    // space (545 when it cannot hold the 16 table pages).
    void Take(const BadBlockMgr& scheme);
    // Every DUT's pages before the tables of a new set of devices: the first 31 bytes of each
    // copy 0x00, the rest 0xFF.
    void PreFill() const;

    // The two table blocks of every DUT: logical N - 1 and N - 2 on its highest good blocks.
    void TableBlocksPlace(const BadBlockMgr& scheme, const PartitionBlockTables& map) const;
    // No block below the table blocks' logical numbers keeps a block at or above its DUT's BBT1
    // block: such an entry is cleared. Answers per DUT the first cleared block for which
    // `isImage` holds (NO_BLOCK when none): the image that needs the table blocks.
    template <typename IsImage>
    std::array<u32, MAX_SOCKET_NUM> ImageCap(const BadBlockMgr& scheme, const PartitionBlockTables& map,
                                             IsImage&& isImage) const
    {
        std::array<u32, MAX_SOCKET_NUM> lost;
        lost.fill(BadBlockMgr::NO_BLOCK);
        const u32 tableStart = scheme.m_dev_blocks - kCopies;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            u32* table = map[dut];
            const u32 bbt1 = table[tableStart];
            for (u32 logical = 0; logical < tableStart; ++logical) {
                if (table[logical] == BadBlockMgr::NO_BLOCK || table[logical] < bbt1) {
                    continue;
                }
                table[logical] = BadBlockMgr::NO_BLOCK;
                if (lost[dut] == BadBlockMgr::NO_BLOCK && isImage(logical)) {
                    lost[dut] = logical;
                }
            }
        }
        return lost;
    }
    // Every DUT's four pages on top of the pre-fill: headers with the DUT's listed count, its bad
    // blocks marked in both bitmaps, the codes.
    void PagesBuild(const BadBlockMgr& scheme) const;
    // Writes a 2-bit code for `block` into both bitmap pages of DUT `dut`.
    void SetMarkerInBBT0_and_BBT1(u32 dut, u32 code, u32 block) const;

    // Pages 0 and 1 of logical N - 1 (BBT0) and N - 2 (BBT1): true, per DUT mode and the DUTs'
    // pages; false for any other page.
    bool TablePageGet(const BadBlockMgr& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                      u8* data[MAX_SOCKET_NUM]) const;
    // Page `page` (0 header, 1 bitmap) of copy `copy` of DUT `dut`.
    u8* Page(u32 dut, u32 copy, u32 page) const;

    u32 m_main_bytes;
    u32 m_page_bytes;
    u8* m_work_space_p = nullptr;

private:
    void HeaderWrite(u8* header, u32 copy, u32 listed) const;
    void CodesWrite(u8* page) const;

    const char* m_file;
};
