// The layout of the Voicemate2 management block schemes. The device is cut into fixed regions by
// block number; each socket skips its own bad blocks inside a region, the blocks after 65 hold
// runs of consecutive good blocks, and a set of language groups of 398 blocks near the device end
// has two good pairs and two regions of its own. Per socket the layout builds a management page
// (the byte addresses where the regions and runs landed, two ECC words, the bad-block list) and
// rewrites, in that socket's copies of a few image blocks held in the host's work space, the
// address tables those blocks carry so that they point to that socket's blocks.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"

#include <span>
#include <vector>

// What tells the versions apart, as data.
struct Voicemate2Version {
    // Logical blocks [first, last] that translate to the skipped blocks from `first`, clamped at
    // `last`.
    struct Span {
        u32 first;
        u32 last;
    };
    // Logical blocks [first, last] on the runs `run`, `run` + 1, ... of `size` blocks each.
    struct RunRegion {
        u32 first;
        u32 last;
        u32 run;
        u32 size;
    };
    // What a management page slot holds the address of.
    enum SLOT_SOURCE_E : u32 {
        SLOT_FIXED,      // block `value`, written when new devices are announced
        SLOT_FROM_END,   // block dev_blocks - `value`, written then too
        SLOT_GOOD_FROM,  // the first good block at or after `value`
        SLOT_RUN,        // the start of run `value` + `offset`
    };
    struct Slot {
        u32 slot;
        SLOT_SOURCE_E source;
        u32 value;
        u32 offset = 0;
    };
    // Two image blocks carrying an address table (the first) and its ECC words (the second) at
    // work-space slot `firstSlot`; their addresses move to the start of run `targetRun` + 2.
    struct TableBlocks {
        u32 firstSlot;
        u32 block;
        u32 targetRun;
    };

    std::span<const u32> runSizes;  // the runs found from block 65 on, in order
    u32 runAreaEnd;                 // the runs must end at or below it; the logical blocks behind
                                    // the runs up to it all translate to it
    std::span<const RunRegion> runRegions;
    std::span<const Span> lowRegions;   // fixed regions: [1, 64] and the two after the run area
    u32 middleFirst;                    // the region from here up to the first language group
    u32 tailBlocks;                     // a region of this many blocks after the groups (0: none)
    std::span<const Slot> slots;
    std::span<const TableBlocks> tables;
    u32 groupFirstSlot;  // work-space slot of language group 0's first image block
};

extern const Voicemate2Version kVoicemate2V1;    // 3 language groups
extern const Voicemate2Version kVoicemate2V127;  // 4 or 5

class Voicemate2Layout {
public:
    static constexpr u32 GROUP_BLOCKS = 398;
    static constexpr u32 MGMT_BLOCKS[2] = {0, 65};  // logical blocks whose page 0 is the management page

    // Keeps `scheme` for its figures, bad-block lists and host; `file` names the scheme in reports.
    Voicemate2Layout(BadBlockMgr& scheme, const Voicemate2Version& version, const char* file)
        : m_scheme(scheme), m_version(version), m_file(file)
    {
    }
    Voicemate2Layout(const Voicemate2Layout&) = delete;
    Voicemate2Layout& operator=(const Voicemate2Layout&) = delete;

    // The four page buffers still missing (553 "No enough memory for ..." when refused).
    void PagesTake();
    // After the language count is known: the device, the bad-block list and the work space
    // checked against what the layout needs (553), the image blocks of the tables read into the
    // work space, logical block 65 switched on in the program map.
    void Prepare(u32 groups);
    // The fixed part of every DUT's management page; every DUT's copies of the table blocks.
    void DevicesNew();
    // After the bad-block scan (DUTs in `failed` already failed by the base check): the runs,
    // the translation, the pages and the relocated tables of every DUT; an active DUT whose
    // regions hold too few good blocks is failed. True = no socket is left.
    bool ScanDone(u8 failed);

    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;
    // The per-DUT pages of (block, page) when the layout serves them; false = the image's page.
    bool PagesGet(u32 block, u32 page, u8* data[MAX_SOCKET_NUM]) const;

    // The operations the management page is built with.
    void Store_Address_Into_Managment_Block(u32 dut, u32 slot, u32 block);
    void Store_ECC_Into_Managment_Block(u32 dut, u32 half, u32 ecc);
    // The first block at or after `block` that is not on the DUT's bad-block list.
    u32 Search_Valid_Block(u32 dut, u32 block) const;
    // The first block b at or after `block` with b to b + n - 1 all good (dev_blocks when none).
    u32 Assign_Dynamic_Region(u32 dut, u32 block, u32 n) const;

private:
    // Logical blocks [first, last] on min(skip(base + L - first, from base), clamp); a checked
    // region whose last block is clamped has too few good blocks, shown as blocks spanFirst to clamp.
    struct Region {
        u32 first;
        u32 last;
        u32 base;
        u32 clamp;
        bool checked;
        u32 spanFirst;
    };
    // The image blocks of the work space: `count` blocks from `firstSlot` on, the DUTs' copies
    // behind them; a language group's addresses move by the translation, a table's to a run.
    struct WorkTables {
        u32 firstSlot;
        u32 count;
        u32 blocks[6];
        bool group;
        u32 targetRun;
    };

    u32 GroupStart(u32 g) const { return m_first_group + GROUP_BLOCKS * g; }
    u32 BlockBytes() const;   // main and spare bytes of a block: one work-space slot
    u32 AddressUnit() const;  // main-area bytes of a block: the block address step
    u8* WorkSlot(u32 slot) const;
    u8* CopyOf(const WorkTables& t, u32 dut, u32 index) const { return WorkSlot(t.firstSlot + t.count * (dut + 1) + index); }
    u32 SkipFrom(u32 dut, u32 value, u32 start) const;
    void RunsFind(u32 dut);
    void RegionsBuild(u32 dut);
    void PageBuild(u32 dut);
    void Relocate(const WorkTables& t, u32 source, u32 eccAt);
    // The first region of DUT `dut` without enough good blocks; null when all have.
    const Region* ShortRegion(u32 dut) const;

    BadBlockMgr& m_scheme;
    const Voicemate2Version& m_version;
    const char* m_file;
    DutHostBuffers m_mgmt_page_p;
    u8* m_work_p = nullptr;
    u32 m_groups = 0;
    u32 m_first_group = 0;  // S0
    std::vector<WorkTables> m_tables;
    std::vector<u32> m_runs[MAX_SOCKET_NUM];
    std::vector<u32> m_pair_a[MAX_SOCKET_NUM];
    std::vector<u32> m_pair_b[MAX_SOCKET_NUM];
    std::vector<Region> m_regions[MAX_SOCKET_NUM];
};
