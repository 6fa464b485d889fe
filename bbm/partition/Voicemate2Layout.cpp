#include "Voicemate2Layout.h"

#include "ByteFields.h"
#include "LM_Phapi.h"
#include "TextFormat.h"
#include "ecc/Voicemate2Ecc.h"

#include <algorithm>
#include <cstring>

namespace {

using V = Voicemate2Version;

const char* const kNoMemory = "No enough memory for the Voicemate2 management pages";
const char* const kDeviceRefused = "Device size does not fit the Voicemate2 layout";
const char* const kBadMaxRefused = "'BB: max allowed' has bad value";
const char* const kWorkSpaceSmall = "Work Space too small for the Voicemate2 tables: %llu bytes needed";
const char* const kRegionShort = "Not enough good blocks in blocks %d to %d on Skt%d";

// The management page: the tag, then three areas of 4-byte slots (big-endian block addresses).
const char kTag[] = "Voicemate2";
constexpr u32 kTagBytes = sizeof(kTag) - 1;
constexpr u32 kLowSlotsAt = 10;     // slots 0-99
constexpr u32 kGroupSlotsAt = 128;  // slots 100-199
constexpr u32 kListSlotsAt = 256;   // slots 200 on: the bad-block list
constexpr u32 kGroupSlots = 100;
constexpr u32 kListSlots = 200;
constexpr u32 kSlotBytes = 4;
// ECC word h covers bytes 128h to 128h + 127 and sits in their last four.
constexpr u32 kEccSpan = 128;
constexpr u32 kEccAt[2] = {124, 252};

// Per language group, slots 100 + 6g to 105 + 6g.
constexpr u32 kGroupSlotStride = 6;
// Language group block offsets: the pairs (0-3), the region behind them to 67, the region from 68.
constexpr u32 kGroupPairBlocks = 2;
constexpr u32 kGroupSecondRegion = 68;
constexpr u32 kGroupTableBlocks = 6;
constexpr u32 kGroupTableOffsets[kGroupTableBlocks] = {0, 1, 2, 3, 68, 69};
// A group's table blocks at offsets 0, 1 and 68 keep their ECC words 2, 2 and 1 blocks further on
// (work-space indices 0, 1, 4 and 2, 3, 5).
constexpr u32 kGroupRelocations[3][2] = {{0, 2}, {1, 3}, {4, 5}};
constexpr u32 kGroupSlotSpan = 30;  // 6 image blocks and 4 copies of each
constexpr u32 kTableBlocks = 2;     // an address table block and its ECC block
// Relocated table addresses move to the third block of their run.
constexpr u32 kTableTargetOffset = 2;

constexpr u32 kRunsFirst = 65;
constexpr u32 kAllOnes = 0xFFFFFFFFu;

constexpr u32 kRunsV1[] = {2, 2, 2, 2, 2, 2, 2, 3};
constexpr V::RunRegion kRunRegionsV1[] = {{65, 78, 0, 2}, {79, 81, 7, 3}};
constexpr V::Span kLowRegionsV1[] = {{1, 64}, {193, 448}, {449, 512}};
constexpr V::Slot kSlotsV1[] = {
    {0, V::SLOT_GOOD_FROM, 1},  {1, V::SLOT_FIXED, 65},     {2, V::SLOT_RUN, 0},        {3, V::SLOT_RUN, 0, 2},
    {4, V::SLOT_RUN, 1},        {5, V::SLOT_RUN, 1, 2},     {6, V::SLOT_RUN, 2},        {7, V::SLOT_RUN, 2, 2},
    {8, V::SLOT_RUN, 3},        {9, V::SLOT_RUN, 3, 2},     {10, V::SLOT_RUN, 4},       {11, V::SLOT_RUN, 4, 2},
    {12, V::SLOT_RUN, 5},       {13, V::SLOT_RUN, 5, 2},    {14, V::SLOT_RUN, 6},       {15, V::SLOT_RUN, 6, 2},
    {16, V::SLOT_RUN, 7},       {17, V::SLOT_RUN, 7, 3},    {18, V::SLOT_RUN, 7, 3},    {19, V::SLOT_FIXED, 193},
    {20, V::SLOT_GOOD_FROM, 193}, {21, V::SLOT_FIXED, 449}, {22, V::SLOT_GOOD_FROM, 449}, {23, V::SLOT_FIXED, 513},
    {24, V::SLOT_FROM_END, 330}, {25, V::SLOT_FROM_END, 0},
};
constexpr V::TableBlocks kTablesV1[] = {{90, 79, 7}};

constexpr u32 kRunsV127[] = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4};
constexpr V::RunRegion kRunRegionsV127[] = {{65, 65, 0, 1}, {66, 79, 1, 2}, {80, 87, 8, 4}};
constexpr V::Span kLowRegionsV127[] = {{1, 64}, {129, 384}, {385, 448}};
constexpr V::Slot kSlotsV127[] = {
    {0, V::SLOT_GOOD_FROM, 1},    {1, V::SLOT_FIXED, 65},       {2, V::SLOT_RUN, 0},       {3, V::SLOT_RUN, 1},
    {4, V::SLOT_RUN, 1, 2},       {5, V::SLOT_RUN, 2},          {6, V::SLOT_RUN, 2, 2},    {7, V::SLOT_RUN, 3},
    {8, V::SLOT_RUN, 3, 2},       {9, V::SLOT_RUN, 4},          {10, V::SLOT_RUN, 4, 2},   {11, V::SLOT_RUN, 5},
    {12, V::SLOT_RUN, 5, 2},      {13, V::SLOT_RUN, 6},         {14, V::SLOT_RUN, 6, 2},   {15, V::SLOT_RUN, 7},
    {16, V::SLOT_RUN, 7, 2},      {17, V::SLOT_RUN, 8},         {18, V::SLOT_RUN, 8, 4},   {19, V::SLOT_RUN, 9},
    {20, V::SLOT_RUN, 9, 4},      {21, V::SLOT_RUN, 9, 4},      {22, V::SLOT_FIXED, 129},  {23, V::SLOT_GOOD_FROM, 129},
    {24, V::SLOT_FIXED, 385},     {25, V::SLOT_GOOD_FROM, 385}, {26, V::SLOT_FIXED, 449},
};
constexpr V::TableBlocks kTablesV127[] = {{0, 80, 8}, {10, 84, 9}};

bool WrittenAtAnnounce(V::SLOT_SOURCE_E source) { return source == V::SLOT_FIXED || source == V::SLOT_FROM_END; }

} // namespace

const Voicemate2Version kVoicemate2V1{kRunsV1, 192, kRunRegionsV1, kLowRegionsV1, 513, 330, kSlotsV1, kTablesV1, 0};
const Voicemate2Version kVoicemate2V127{kRunsV127, 128, kRunRegionsV127, kLowRegionsV127, 449, 0,
                                        kSlotsV127, kTablesV127, 20};

u32 Voicemate2Layout::BlockBytes() const { return m_scheme.m_page_sz_bytes * m_scheme.m_pages_per_blk; }

u32 Voicemate2Layout::AddressUnit() const { return m_scheme.m_mainarea_sz_bytes * m_scheme.m_pages_per_blk; }

u8* Voicemate2Layout::WorkSlot(u32 slot) const { return m_work_p + std::size_t{slot} * BlockBytes(); }

void Voicemate2Layout::PagesTake()
{
    m_mgmt_page_p.Take(m_scheme.m_api_p, m_scheme.m_page_sz_bytes, 0xFF, __LINE__, m_file, kNoMemory);
}

void Voicemate2Layout::Prepare(u32 groups)
{
    FlashProgAPI* api = m_scheme.m_api_p;
    const u32 devBlocks = m_scheme.m_dev_blocks;
    const u32 pageBytes = m_scheme.m_page_sz_bytes;
    // Every region below the groups must lie in the device, and the address of the device end
    // (a slot of version 1) must fit 32 bits.
    const u64 layoutBlocks = u64{m_version.tailBlocks} + u64{GROUP_BLOCKS} * groups + m_version.middleFirst;
    if (pageBytes < kListSlotsAt || devBlocks < layoutBlocks || u64{devBlocks} * AddressUnit() > kAllOnes) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kDeviceRefused);
    }
    // The page holds the whole bad-block list the base keeps after its check.
    if (m_scheme.m_blk_bad_max > (pageBytes - kListSlotsAt) / kSlotBytes) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kBadMaxRefused);
    }
    m_groups = groups;
    m_first_group = devBlocks - m_version.tailBlocks - GROUP_BLOCKS * groups;

    m_tables.clear();
    for (const V::TableBlocks& t : m_version.tables) {
        m_tables.push_back({t.firstSlot, kTableBlocks, {t.block, t.block + 1}, false, t.targetRun});
    }
    for (u32 g = 0; g < groups; ++g) {
        WorkTables t{m_version.groupFirstSlot + kGroupSlotSpan * g, kGroupTableBlocks, {}, true, 0};
        for (u32 i = 0; i < t.count; ++i) {
            t.blocks[i] = GroupStart(g) + kGroupTableOffsets[i];
        }
        m_tables.push_back(t);
    }
    u64 slots = 0;
    for (const WorkTables& t : m_tables) {
        slots = std::max<u64>(slots, t.firstSlot + u64{t.count} * (MAX_SOCKET_NUM + 1));
    }
    void* space = nullptr;
    const u32 spaceBytes = api->WorkSpaceGet(&space);
    const u64 needed = slots * BlockBytes();
    if (space == nullptr || spaceBytes < needed) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file,
                            TextFormat(kWorkSpaceSmall, static_cast<unsigned long long>(needed)).c_str());
    }
    m_work_p = static_cast<u8*>(space);

    // Image bytes past the image's end read as erased.
    for (const WorkTables& t : m_tables) {
        for (u32 i = 0; i < t.count; ++i) {
            void* at = WorkSlot(t.firstSlot + i);
            std::memset(at, 0xFF, BlockBytes());
            api->ImageDataRead(u64{t.blocks[i]} * BlockBytes(), &at, BlockBytes());
        }
    }
    api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, MGMT_BLOCKS[1], true);
    api->BlockOpMapCommit();
}

void Voicemate2Layout::Store_Address_Into_Managment_Block(u32 dut, u32 slot, u32 block)
{
    u32 at = kLowSlotsAt + kSlotBytes * slot;
    if (slot >= kListSlots) {
        at = kListSlotsAt + kSlotBytes * (slot - kListSlots);
    } else if (slot >= kGroupSlots) {
        at = kGroupSlotsAt + kSlotBytes * (slot - kGroupSlots);
    }
    u8* page = m_mgmt_page_p[dut];
    if (page != nullptr && at + kSlotBytes <= m_scheme.m_page_sz_bytes) {
        ByteFields::PutBE32(page + at, block * AddressUnit());
    }
}

void Voicemate2Layout::Store_ECC_Into_Managment_Block(u32 dut, u32 half, u32 ecc)
{
    if (m_mgmt_page_p[dut] != nullptr) {
        ByteFields::PutBE32(m_mgmt_page_p[dut] + kEccAt[half], ecc);
    }
}

u32 Voicemate2Layout::SkipFrom(u32 dut, u32 value, u32 start) const
{
    return BadBlockMgr::SkipTranslateList(m_scheme.m_bad_blk_list[dut], m_scheme.m_bad_blk_listed[dut], value, start);
}

u32 Voicemate2Layout::Search_Valid_Block(u32 dut, u32 block) const { return SkipFrom(dut, block, block); }

u32 Voicemate2Layout::Assign_Dynamic_Region(u32 dut, u32 block, u32 n) const
{
    const BadBlockMgr::BadBlkTable* list = m_scheme.m_bad_blk_list[dut];
    for (u32 b = block; b < m_scheme.m_dev_blocks;) {
        u32 past = b;  // one past the highest bad block of b to b + n - 1
        for (u32 k = 0; k < m_scheme.m_bad_blk_listed[dut]; ++k) {
            const u32 bad = list[k].bad_blk;
            past = bad >= b && bad - b < n ? bad + 1 : past;
        }
        if (past == b) {
            return b;
        }
        b = past;
    }
    return m_scheme.m_dev_blocks;
}

void Voicemate2Layout::DevicesNew()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* page = m_mgmt_page_p[dut];
        if (page == nullptr) {
            continue;
        }
        std::memset(page, 0xFF, m_scheme.m_page_sz_bytes);
        std::memcpy(page, kTag, kTagBytes);
        for (const V::Slot& s : m_version.slots) {
            if (WrittenAtAnnounce(s.source)) {
                const u32 block = s.source == V::SLOT_FIXED ? s.value : m_scheme.m_dev_blocks - s.value;
                Store_Address_Into_Managment_Block(dut, s.slot, block);
            }
        }
    }
    for (const WorkTables& t : m_tables) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            for (u32 i = 0; i < t.count; ++i) {
                std::memcpy(CopyOf(t, dut, i), WorkSlot(t.firstSlot + i), BlockBytes());
            }
        }
    }
}

void Voicemate2Layout::RunsFind(u32 dut)
{
    std::vector<u32>& runs = m_runs[dut];
    runs.assign(m_version.runSizes.size(), m_scheme.m_dev_blocks);
    u32 at = kRunsFirst;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        runs[k] = Assign_Dynamic_Region(dut, at, m_version.runSizes[k]);
        at = std::min(runs[k], m_scheme.m_dev_blocks) + m_version.runSizes[k];
    }
    m_pair_a[dut].assign(m_groups, 0);
    m_pair_b[dut].assign(m_groups, 0);
    for (u32 g = 0; g < m_groups; ++g) {
        m_pair_a[dut][g] = Assign_Dynamic_Region(dut, GroupStart(g), kGroupPairBlocks);
        m_pair_b[dut][g] = Assign_Dynamic_Region(dut, m_pair_a[dut][g] + kGroupPairBlocks, kGroupPairBlocks);
    }
}

void Voicemate2Layout::RegionsBuild(u32 dut)
{
    const u32 devBlocks = m_scheme.m_dev_blocks;
    std::vector<Region>& r = m_regions[dut];
    r.clear();
    auto skipRegion = [&r](u32 first, u32 last) { r.push_back({first, last, first, last, true, first}); };
    r.push_back({0, 0, 0, devBlocks - 1, false, 0});
    skipRegion(m_version.lowRegions[0].first, m_version.lowRegions[0].last);
    for (const V::RunRegion& rr : m_version.runRegions) {
        for (u32 logical = rr.first, run = rr.run; logical <= rr.last; logical += rr.size, ++run) {
            const u32 start = m_runs[dut][run];
            r.push_back({logical, logical + rr.size - 1, start, start + rr.size - 1, false, start});
        }
    }
    const u32 sink = m_version.runAreaEnd;
    r.push_back({m_version.runRegions.back().last + 1, sink, sink, sink, false, sink});
    for (std::size_t k = 1; k < m_version.lowRegions.size(); ++k) {
        skipRegion(m_version.lowRegions[k].first, m_version.lowRegions[k].last);
    }
    if (m_first_group > m_version.middleFirst) {
        skipRegion(m_version.middleFirst, m_first_group - 1);
    }
    for (u32 g = 0; g < m_groups; ++g) {
        const u32 start = GroupStart(g);
        const u32 a = m_pair_a[dut][g];
        const u32 b = m_pair_b[dut][g];
        r.push_back({start, start + 1, a, a + 1, false, a});
        r.push_back({start + 2, start + 3, b, b + 1, false, b});
        r.push_back({start + 4, start + kGroupSecondRegion - 1, b + 2, start + kGroupSecondRegion - 1, true, start});
        skipRegion(start + kGroupSecondRegion, start + GROUP_BLOCKS - 1);
    }
    if (m_version.tailBlocks != 0) {
        skipRegion(devBlocks - m_version.tailBlocks, devBlocks - 1);
    }
}

void Voicemate2Layout::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const std::vector<Region>& r = m_regions[dut];
        const auto after = std::upper_bound(r.begin(), r.end(), logical,
                                            [](u32 value, const Region& region) { return value < region.first; });
        physical[dut] = BadBlockMgr::NO_BLOCK;
        if (after == r.begin() || logical >= m_scheme.m_dev_blocks) {
            continue;
        }
        const Region& region = *(after - 1);
        const u32 block = std::min(SkipFrom(dut, region.base + (logical - region.first), region.base), region.clamp);
        physical[dut] = block < m_scheme.m_dev_blocks ? block : BadBlockMgr::NO_BLOCK;
    }
}

void Voicemate2Layout::PageBuild(u32 dut)
{
    u8* page = m_mgmt_page_p[dut];
    if (page == nullptr) {
        return;
    }
    for (const V::Slot& s : m_version.slots) {
        if (s.source == V::SLOT_GOOD_FROM) {
            Store_Address_Into_Managment_Block(dut, s.slot, Search_Valid_Block(dut, s.value));
        } else if (s.source == V::SLOT_RUN) {
            Store_Address_Into_Managment_Block(dut, s.slot, m_runs[dut][s.value] + s.offset);
        }
    }
    Store_ECC_Into_Managment_Block(dut, 0, tools_calculate_ecc(page, kEccSpan));
    for (u32 g = 0; g < m_groups; ++g) {
        const u32 slot = kGroupSlots + kGroupSlotStride * g;
        const u32 second = GroupStart(g) + kGroupSecondRegion;
        const u32 secondGood = Search_Valid_Block(dut, second);
        const u32 blocks[kGroupSlotStride] = {m_pair_a[dut][g],  m_pair_b[dut][g], second, secondGood,
                                              Search_Valid_Block(dut, secondGood + 1), GroupStart(g) + GROUP_BLOCKS};
        for (u32 k = 0; k < kGroupSlotStride; ++k) {
            Store_Address_Into_Managment_Block(dut, slot + k, blocks[k]);
        }
    }
    Store_ECC_Into_Managment_Block(dut, 1, tools_calculate_ecc(page + kEccSpan, kEccSpan));
    for (u32 k = 0; k < m_scheme.m_bad_blk_listed[dut]; ++k) {
        Store_Address_Into_Managment_Block(dut, kListSlots + k, m_scheme.m_bad_blk_list[dut][k].bad_blk);
    }
}

void Voicemate2Layout::Relocate(const WorkTables& t, u32 source, u32 eccAt)
{
    const u32 devBlocks = m_scheme.m_dev_blocks;
    const u32 unit = AddressUnit();
    const u8* from = WorkSlot(t.firstSlot + source);
    for (u32 page = 0; page < m_scheme.m_pages_per_blk; ++page) {
        for (u32 offset = 0; offset + kSlotBytes <= m_scheme.m_mainarea_sz_bytes; offset += kSlotBytes) {
            const std::size_t at = std::size_t{page} * m_scheme.m_page_sz_bytes + offset;
            const u32 word = ByteFields::GetBE32(from + at);
            const u32 block = word / unit;
            // Words that address no block of the device are not addresses.
            if (word == kAllOnes || block >= devBlocks) {
                continue;
            }
            u32 physical[MAX_SOCKET_NUM];
            if (t.group) {
                m_scheme.BlockNumTranslate(block, physical);
            } else {
                for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                    physical[dut] = m_runs[dut][t.targetRun] + kTableTargetOffset;
                }
            }
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                if (physical[dut] == block || physical[dut] >= devBlocks) {
                    continue;
                }
                // Same offset in the block, the DUT's block in place of the image's.
                const u32 moved = word - block * unit + physical[dut] * unit;
                u8 bytes[kSlotBytes];
                ByteFields::PutBE32(bytes, moved);
                ByteFields::PutBE32(CopyOf(t, dut, source) + at, moved);
                ByteFields::PutBE32(CopyOf(t, dut, eccAt) + at, tools_calculate_ecc(bytes, kSlotBytes));
            }
        }
    }
}

const Voicemate2Layout::Region* Voicemate2Layout::ShortRegion(u32 dut) const
{
    for (const Region& r : m_regions[dut]) {
        if (r.checked && SkipFrom(dut, r.base + (r.last - r.first), r.base) > r.clamp) {
            return &r;
        }
    }
    return nullptr;
}

bool Voicemate2Layout::ScanDone(u8 failed)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        RunsFind(dut);
        RegionsBuild(dut);
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        PageBuild(dut);
    }
    for (const WorkTables& t : m_tables) {
        if (!t.group) {
            Relocate(t, 0, 1);
            continue;
        }
        for (const auto& [source, eccAt] : kGroupRelocations) {
            Relocate(t, source, eccAt);
        }
    }

    bool noSocketLeft = false;
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!((active >> dut) & 1u) || ((failed >> dut) & 1u)) {
            continue;
        }
        u32 first = 0;
        u32 last = 0;
        const u32 runsEnd = m_runs[dut].back() + m_version.runSizes.back() - 1;
        if (runsEnd > m_version.runAreaEnd) {
            first = kRunsFirst;
            last = m_version.runAreaEnd;
        } else if (const Region* r = ShortRegion(dut)) {
            first = r->spanFirst;
            last = r->clamp;
        } else {
            continue;
        }
        m_scheme.m_api_p->EventLogPost(TextFormat(kRegionShort, static_cast<int>(first), static_cast<int>(last),
                                                  static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)))
                                           .c_str());
        if (m_scheme.m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1) == 0) {
            noSocketLeft = true;
        }
    }
    return noSocketLeft;
}

bool Voicemate2Layout::PagesGet(u32 block, u32 page, u8* data[MAX_SOCKET_NUM]) const
{
    if (page >= m_scheme.m_pages_per_blk) {
        return false;
    }
    if (page == 0 && (block == MGMT_BLOCKS[0] || block == MGMT_BLOCKS[1])) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = m_mgmt_page_p[dut];
        }
        return true;
    }
    for (const WorkTables& t : m_tables) {
        for (u32 i = 0; i < t.count; ++i) {
            if (t.blocks[i] != block) {
                continue;
            }
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                data[dut] = CopyOf(t, dut, i) + std::size_t{page} * m_scheme.m_page_sz_bytes;
            }
            return true;
        }
    }
    return false;
}
