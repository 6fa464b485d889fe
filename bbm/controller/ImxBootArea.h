// The boot area of the i.MX skip schemes and the block maps that go with it. The first pages of
// image block N - 4 (N = device blocks) hold a DPS descriptor area in the controller's sector
// layout; it is read once per job into area 0 of the host work space and copied for each DUT
// into areas 1 to 4, where the DUT's copy gets that DUT's block numbers. Per DUT the image below
// N - (bad-block maximum) is skip-translated and the last four logical blocks go onto the DUT's
// four highest good blocks, which carry the patched area in their first pages.
#pragma once

#include "partition/PartitionBlockTables.h"
#include "skip/BBMgr_Skip.h"

// Where the boot area lies on a scheme's target.
struct ImxBootLayout {
    u32 pages;      // pages of the area
    u32 highShift;  // descriptor offsets above 512 lie this many bytes further in the sector layout
};

class ImxBootArea {
public:
    static constexpr u32 kBootBlocks = 4;
    static constexpr u32 kEntries = 16;
    static constexpr u32 kMagic = 0x400DB1B1;
    static constexpr u32 kMagicAt = 0;
    static constexpr u32 kUnusedKind = 255;

    struct Entry {
        u32 kind;
        u32 logical;
    };

    // `file` names the scheme's source file in its error reports.
    ImxBootArea(const ImxBootLayout& layout, const char* file, FlashProgAPI* api_p)
        : m_layout(layout), m_file(file), m_api_p(api_p)
    {
    }

    // The first logical block after the image area (N - max - 4, 0 on a device too small for it)
    // and the first boot block (N - 4).
    static u32 ImageEnd(const BadBlockMgr& scheme);
    static u32 BootStart(const BadBlockMgr& scheme) { return scheme.m_dev_blocks - kBootBlocks; }

    // The four per-DUT maps still missing.
    void MapsTake(const BadBlockMgr& scheme);
    // The work space (545 when it cannot hold area 0 and the four copies), area 0 from the image
    // (what the image does not hold reads as erased bytes), its magic (see
    // CompareWordOutOfWorkspace, with the texts given) and the sixteen descriptor entries (553 for
    // a used entry that names a block past the device).
    void Load(const BadBlockMgr& scheme, const char* logText = nullptr, const char* debugText = nullptr);

    // The u32 at `offset` of the work space, little-endian, and its store.
    u32 GetWordOutOfWorkspace(u32 offset) const;
    void PutWordIntoWorkspace(u32 value, u32 offset);
    // A word that differs from `value` raises 40, after `logText` (event log) and `debugText`
    // (debug output) when they are given.
    void CompareWordOutOfWorkspace(u32 value, u32 offset, const char* logText = nullptr,
                                   const char* debugText = nullptr) const;

    // Area 0 into the four copies, for a new set of devices.
    void CopiesRefresh();
    // Every DUT's map: the image skip-translated from block 0 (40 when a DUT runs past the device
    // end), the last four logical blocks on the DUT's highest good blocks. A block outside the
    // boot area that would land on a boot block has no block.
    void MapBlocks(BBMgr_Skip& scheme);
    // The maps, then every DUT's copy: the first block after the image area, the listed bad-block
    // count and the physical block of every used entry, then `patch(dut, area)` for what the
    // scheme adds.
    template <typename Patch>
    void MapAndPatch(BBMgr_Skip& scheme, Patch&& patch)
    {
        MapBlocks(scheme);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            PatchCommon(scheme, dut);
            patch(dut, DutArea(dut));
        }
    }
    // Pages below `pages` of the boot blocks: true, per DUT mode and each DUT's copy of the page;
    // false for any other page.
    bool BootPageGet(const BadBlockMgr& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                     u8* data[MAX_SOCKET_NUM]) const;

    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const { m_maps.Translate(logical, physical); }
    u32 MapEntry(u32 dut, u32 logical) const;
    const Entry& EntryAt(u32 k) const { return m_entries[k]; }
    // Byte offset of descriptor field `field` (+4 kind, +8 block) of entry k in an area.
    u32 EntryFieldOffset(u32 k, u32 field) const;

    u32 AreaBytes() const { return m_area_bytes; }
    // Area 0 (the image's) or the copy of DUT n (area n + 1).
    u8* ImageArea() const { return m_work_space_p; }
    u8* DutArea(u32 dut) const { return m_work_space_p + (dut + 1) * m_area_bytes; }

    static constexpr u32 kFirstFreeAt = 52;
    static constexpr u32 kBadCountAt = 68;

private:
    void AreaRead(const BadBlockMgr& scheme);
    void EntriesRead(const BadBlockMgr& scheme);
    void PatchCommon(const BadBlockMgr& scheme, u32 dut);

    ImxBootLayout m_layout;
    const char* m_file;
    FlashProgAPI* m_api_p;
    PartitionBlockTables m_maps;
    u8* m_work_space_p = nullptr;
    u32 m_area_bytes = 0;
    Entry m_entries[kEntries] = {};
};
