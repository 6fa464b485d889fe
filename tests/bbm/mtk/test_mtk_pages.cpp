// The MTK block-map page builders over one DUT's map and a partition table, each page against
// its format worked out field by field; and the block placement rules of the family (code
// partitions behind their reservations, the FS area region by region).
#include "mtk/MtkBlockMapPages.h"
#include "mtk/MtkBlockPlacement.h"
#include "support/MtkFormats.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using namespace mtk_format;
using Bytes = std::vector<u8>;
constexpr u32 NONE = BadBlockMgr::NO_BLOCK;

// A map of logical block L to 1000 + 3L, a few partitions, and a page of noise to build on.
struct MapAndTable {
    std::vector<u32> map;
    std::vector<MtkPartitionEntry> partitions;
    u32 codePartitions = 0;

    MapAndTable() : map(700)
    {
        for (u32 l = 0; l < map.size(); ++l) {
            map[l] = 1000 + 3 * l;
        }
        // Partition indices 0 to 5; 4 and 5 are no code partitions unless counted.
        partitions = {
            {0, 5, 0, MtkListTag::FromImage},   {5, 10, 0, MtkListTag::ENFB},       {15, 20, 6, MtkListTag::RESB},
            {35, 300, 0, MtkListTag::ENFB},     {335, 256, 0, MtkListTag::ENFB},    {NONE, 0, 0, MtkListTag::RESB},
        };
        codePartitions = 4;
    }
    MtkBlockMapView View() const
    {
        return {map.data(), static_cast<u32>(map.size()), partitions.data(), static_cast<u32>(partitions.size()),
                codePartitions};
    }
    u32 Phys(u32 l) const { return l < map.size() ? map[l] : NONE; }
};

Bytes Noise(u32 seed)
{
    std::mt19937 rng(seed);
    Bytes b(2048);
    for (u8& v : b) {
        v = static_cast<u8>(rng());
    }
    return b;
}

TEST(MtkPages, HeaderRecordsCarryTheFirstBlocksBelowTheLimit)
{
    MapAndTable t;
    t.map[1] = 0x12345;  // keeps its low 16 bits
    for (const auto& [first, limit] : {std::pair{1u, 4u}, {1u, 100u}, {36u, 40u}, {1u, 0u}}) {
        SCOPED_TRACE(first);
        Bytes page = Noise(first + limit);
        Bytes expected = page;
        std::array<u32, 6> values{};
        for (u32 k = 0; k < 6; ++k) {
            values[k] = first + k < limit ? t.Phys(first + k) : 0;
        }
        HeaderPage(expected, values);
        MtkPages::HeaderPageBuild(page.data(), t.View(), first, limit);
        EXPECT_EQ(page, expected);
    }
    // A first partition of size 4: logical blocks 4 to 6 give 0.
    Bytes page = Noise(9);
    MtkPages::HeaderPageBuild(page.data(), t.View(), 1, 4);
    for (u32 r = 0; r < 8; ++r) {
        EXPECT_EQ(GetLE(&page[64 * r + 50], 2), 0x2345u);
        EXPECT_EQ(GetLE(&page[64 * r + 56], 2), 0u);
        EXPECT_EQ(GetLE(&page[64 * r + 60], 2), 0u);
    }
}

TEST(MtkPages, ListRecordsStartsTagsAndCount)
{
    MapAndTable t;
    const struct {
        u32 first;
        u32 count;
        int countBytes;
    } cases[] = {{1, 3, 2}, {2, 2, 4}, {2, 0xFFFFFFFF, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Bytes page = Noise(c.first);
        Bytes expected = page;
        std::vector<ListRecord> records;
        for (u32 i = c.first; i < c.first + 10; ++i) {
            const MtkPartitionEntry p = i < t.partitions.size() ? t.partitions[i] : MtkPartitionEntry{};
            const char* tag = p.tag == MtkListTag::ENFB ? "ENFB" : p.tag == MtkListTag::RESB ? "RESB" : nullptr;
            // A tag goes on whether or not the partition is a code partition; a start only for code partitions.
            records.push_back({i < t.codePartitions ? t.Phys(p.start) : 0, tag});
        }
        ListPage(expected, records, c.count, c.countBytes);
        MtkPages::ListPageBuild(page.data(), t.View(), c.first, 10, c.count, static_cast<u32>(c.countBytes));
        EXPECT_EQ(page, expected);
    }
    Bytes page = Noise(1);
    MtkPages::ListPageBuild(page.data(), t.View(), 1, 10, 3, 2);
    EXPECT_EQ(GetLE(&page[8], 4), 1015u);   // partition 1 starts at logical 5
    EXPECT_EQ(std::string(&page[28], &page[32]), "RESB");
    EXPECT_EQ(std::string(&page[60], &page[64]), "ENFB");  // partition 4: tag, no start
    EXPECT_EQ(GetLE(&page[56], 4), 0u);
}

TEST(MtkPages, ListHeaderIsTheTextWithoutItsZero)
{
    Bytes page(2048, 0xA5);
    MtkPages::ListHeaderPageBuild(page.data());
    EXPECT_EQ(std::string(page.begin(), page.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    EXPECT_EQ(page[31], 0xA5);
}

TEST(MtkPages, SpaceEntriesGapZerosAndSum)
{
    MapAndTable t;
    // Large physical numbers make the sum wrap.
    for (u32 l = 0; l < t.map.size(); ++l) {
        t.map[l] = 0xF0000000u + l;
    }
    Bytes page = Noise(3);
    Bytes expected = page;
    std::vector<std::optional<std::array<u32, 3>>> entries;
    for (u32 i = 2; i < 16; ++i) {
        if (i >= t.codePartitions) {
            entries.push_back(std::nullopt);
            continue;
        }
        const MtkPartitionEntry p = t.partitions[i];
        const u32 first = t.Phys(p.start);
        const u32 last = t.Phys(p.start + p.size - 1);
        entries.push_back(std::array<u32, 3>{first, last, p.maxBlocks != 0 ? first + p.maxBlocks - 1 : last});
    }
    SpacePage(expected, t.codePartitions - 2, entries);
    MtkPages::SpacePageBuild(page.data(), t.View(), 2, t.codePartitions - 2, nullptr);
    EXPECT_EQ(page, expected);
    // Partition 2 (logical 15 to 34, 6 reserved): limit = its physical start + 5.
    EXPECT_EQ(GetLE(&page[16], 4), 0xF0000000u + 15 + 5);
    EXPECT_EQ(GetLE(&page[8 + 10 * 12], 4), 0xFFFFFFFFu);

    // A gap given by the caller goes in place of the 0xFF bytes.
    Bytes gap(16);
    for (u32 k = 0; k < 16; ++k) {
        gap[k] = static_cast<u8>(k);
    }
    MtkPages::SpacePageBuild(page.data(), t.View(), 2, 0, gap.data());
    EXPECT_EQ(Bytes(page.begin() + 128, page.begin() + 144), gap);
}

TEST(MtkPages, MappingPagesHoldTheEntriesBelowThePartitionSize)
{
    MapAndTable t;
    // Partition 3: logical 35, 300 blocks, 256 entries a page; partition 4: exactly 256 blocks.
    const struct {
        u32 index;
        u32 tablePage;
        u32 entries;
    } cases[] = {{3, 0, 256}, {3, 1, 44}, {3, 2, 0}, {4, 0, 256}, {4, 1, 0}, {1, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.tablePage));
        Bytes page = Noise(c.tablePage);
        Bytes expected = page;
        std::vector<u32> entries;
        const MtkPartitionEntry p = t.partitions[c.index];
        for (u32 e = c.tablePage * 256; e < p.size && e < (c.tablePage + 1) * 256; ++e) {
            entries.push_back(t.Phys(p.start + 1 + e));
        }
        MappingPage(expected, entries);
        EXPECT_EQ(MtkPages::MappingPageBuild(page.data(), t.View(), c.index, c.tablePage, 256), c.entries);
        EXPECT_EQ(page, expected);
    }
    // The last entry of a partition points at the block after it: here past the map.
    MapAndTable end;
    end.partitions[3] = {690, 10, 0, MtkListTag::ENFB};
    Bytes page = Noise(5);
    MtkPages::MappingPageBuild(page.data(), end.View(), 3, 0, 256);
    EXPECT_EQ(GetLE(&page[4 * 8], 4), 1000u + 3 * 699);
    EXPECT_EQ(GetLE(&page[4 * 9], 4), NONE);
}

TEST(MtkPages, PatternValueTwice)
{
    Bytes page = Noise(4);
    Bytes expected = page;
    PatternPage(expected, 17);
    MtkPages::PatternPageBuild(page.data(), 17);
    EXPECT_EQ(page, expected);
}

// ---- placement ----

std::vector<BadBlockMgr::BadBlkTable> ListOf(const std::set<u32>& bad)
{
    std::vector<BadBlockMgr::BadBlkTable> list;
    for (u32 b : bad) {
        list.push_back({b, 0});
    }
    return list;
}

struct Device {
    std::set<u32> bad;
    std::vector<BadBlockMgr::BadBlkTable> list;
    std::vector<u32> map;
    explicit Device(std::set<u32> b, u32 blocks = 1200) : bad(std::move(b)), list(ListOf(bad)), map(blocks, NONE) {}
    MtkBadBlocks Bad() const { return {list.data(), static_cast<u32>(list.size())}; }
    MtkBlockMap Map() { return {map.data(), static_cast<u32>(map.size()), static_cast<u32>(map.size())}; }
};

TEST(MtkPlacement, FsAreaRegionByRegionAgainstItsDefinition)
{
    // Two regions from block 20; 12 FS blocks at logical 20 to 31, pattern blocks 32 and 33.
    const FsArea area{20, 12, 2, 20};
    std::vector<u32> ideal = {0, 1, 2, 3, 238, 239, 240, 241, 243, 244, 245, 300};
    const struct {
        const char* name;
        std::set<u32> bad;
        std::vector<u32> values;
        MtkFsPlaceStatus status;
    } cases[] = {
        {"no bad blocks", {}, ideal, MtkFsPlaceStatus::Placed},
        // The region's first block bad: the pattern block moves on, every FS block with it.
        {"first block of region 0 bad", {20}, ideal, MtkFsPlaceStatus::Placed},
        {"first blocks of region 1 bad", {276, 277, 280}, ideal, MtkFsPlaceStatus::Placed},
        // Four bad blocks in region 0: capacity 240, so values 240 on go to region 1.
        {"region 0 smaller", {21, 22, 100, 275}, ideal, MtkFsPlaceStatus::Placed},
        // Every FS block in region 1: region 0 still gets its pattern block.
        {"region 0 passed over", {}, {244, 250, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269}, MtkFsPlaceStatus::Placed},
        {"equal values", {30}, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, MtkFsPlaceStatus::Placed},
        {"value past the last region", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 488}, MtkFsPlaceStatus::ValueTooLarge},
        // With one bad block the area holds 487 values.
        {"past the last region for this device", {300}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 487}, MtkFsPlaceStatus::ValueTooLarge},
        {"a value below the one before", {}, {0, 1, 2, 3, 4, 5, 6, 5, 8, 9, 10, 11}, MtkFsPlaceStatus::ValueDecreasing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device d(c.bad);
        u32 badIn[2];
        const MtkFsArea fs{area.physicalStart, area.start, area.blocks, area.regions};
        MtkRegionBadCount(fs, d.Bad(), badIn);
        EXPECT_EQ(badIn[0] + badIn[1], static_cast<u32>(std::count_if(c.bad.begin(), c.bad.end(), [](u32 b) {
                      return b >= 20 && b < 532;
                  })));
        const MtkFsPlaceResult result = MtkFsAreaPlace(fs, c.values.data(), d.Bad(), badIn, d.Map(), nullptr);
        EXPECT_EQ(result.status, c.status);
        const auto reference = FsLayout(area, c.values, c.bad);
        ASSERT_EQ(reference.has_value(), c.status == MtkFsPlaceStatus::Placed);
        if (!reference) {
            EXPECT_EQ(result.value, c.values[result.fsBlock]);
            continue;
        }
        for (u32 l = 0; l < d.map.size(); ++l) {
            const auto it = reference->find(l);
            EXPECT_EQ(d.map[l], it != reference->end() ? it->second : NONE) << "logical " << l;
        }
    }
    // Hand-worked: region 0 with bad 21, 22, 100 has capacity 241; values 0 to 240 take its blocks
    // 23 to 29 in turn behind the pattern block 20; value 241 is the first of region 1, behind its
    // pattern block 276.
    Device d({21, 22, 100});
    u32 badIn[2];
    const MtkFsArea fs{20, 20, 12, 2};
    MtkRegionBadCount(fs, d.Bad(), badIn);
    ASSERT_EQ(MtkFsAreaPlace(fs, ideal.data(), d.Bad(), badIn, d.Map(), nullptr).status, MtkFsPlaceStatus::Placed);
    EXPECT_EQ(std::vector<u32>(d.map.begin() + 20, d.map.begin() + 34),
              (std::vector<u32>{23, 24, 25, 26, 27, 28, 29, 277, 278, 279, 280, 281, 20, 276}));
}

TEST(MtkPlacement, AFullRegionStopsThePlacement)
{
    // 246 FS blocks of value 0: region 0 holds 244 (243 with a bad block).
    for (const std::set<u32>& bad : {std::set<u32>{}, std::set<u32>{5}}) {
        Device d(bad);
        const std::vector<u32> values(246, 0);
        const MtkFsArea fs{0, 0, 246, 2};
        u32 badIn[2];
        MtkRegionBadCount(fs, d.Bad(), badIn);
        const MtkFsPlaceResult result = MtkFsAreaPlace(fs, values.data(), d.Bad(), badIn, d.Map(), nullptr);
        EXPECT_EQ(result.status, MtkFsPlaceStatus::RegionFull);
        EXPECT_EQ(result.fsBlock, 244u - badIn[0]);
    }
}

TEST(MtkPlacement, PartitionsBehindTheirReservations)
{
    // Partition 2 reserves 10 blocks from physical 100; partition 3 starts at 110 whatever the
    // bad blocks inside the window, or at the next good block; partition 4 follows partition 3's
    // last block.
    std::vector<MtkPartitionEntry> parts = {{0, 50, 0},  {50, 50, 0}, {100, 4, 10},
                                            {104, 3, 0}, {107, 2, 0}, {NONE, 0, 0}};
    const struct {
        std::set<u32> bad;
        std::vector<u32> expected;  // logical 100 to 108
    } cases[] = {
        {{}, {100, 101, 102, 103, 110, 111, 112, 113, 114}},
        {{102, 105}, {100, 101, 103, 104, 110, 111, 112, 113, 114}},
        {{110, 113}, {100, 101, 102, 103, 111, 112, 114, 115, 116}},
    };
    for (const auto& c : cases) {
        Device d(c.bad);
        // The blocks before partition 2 are laid by the skip rule: 0 to 99 on 0 to 99 here.
        for (u32 l = 0; l < 100; ++l) {
            d.map[l] = l;
        }
        EXPECT_EQ(MtkPartitionsPlaceBehind(parts.data(), 2, 6, d.Bad(), d.Map()), 6u);
        EXPECT_EQ(std::vector<u32>(d.map.begin() + 100, d.map.begin() + 109), c.expected);
    }
    // Partition 2's blocks and bad blocks run past its reservation: partition 3 would start inside it.
    Device d({101, 102, 103, 104, 105, 106, 107});
    for (u32 l = 0; l < 100; ++l) {
        d.map[l] = l;
    }
    EXPECT_EQ(MtkPartitionsPlaceBehind(parts.data(), 2, 6, d.Bad(), d.Map()), 2u);
}

TEST(MtkPlacement, CodeBlocksBehindBadBlocks)
{
    Device d({0, 3, 4}, 20);
    MtkCodeMapSkip(d.Bad(), 0, 20, 0, d.Map());
    EXPECT_EQ(std::vector<u32>(d.map.begin(), d.map.begin() + 5), (std::vector<u32>{1, 2, 5, 6, 7}));
    // Blocks that would lie past the device have none.
    EXPECT_EQ(d.map[16], 19u);
    EXPECT_EQ(d.map[17], NONE);
    // With a shift: logical 10 on is the device from block 0.
    Device s({1}, 20);
    MtkCodeMapSkip(s.Bad(), 10, 14, 10, s.Map());
    EXPECT_EQ(std::vector<u32>(s.map.begin() + 10, s.map.begin() + 14), (std::vector<u32>{0, 2, 3, 4}));
}

} // namespace
