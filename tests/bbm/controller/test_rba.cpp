// The RBA4LGE replacement-table schemes: "RBALGE25" (275), "RBALGE14" (277) and "HYUNDAI" (218).
// Per socket: the replacements from the top of the RBA, the table header, the block map and the
// table blocks; every table and filler page against the format worked out in the test, with its
// spare code; the program map; each refusal and socket failure.
#include "ecc/HammingEcc.h"
#include "support/PageShapes.h"
#include "support/ReplacementFormats.h"
#include "support/SchemeFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace replacement_format;
using Pairs = std::vector<std::pair<u32, u32>>;
using Physical = std::array<u32, 4>;

constexpr u32 kRba25 = 275;
constexpr u32 kRba14 = 277;
constexpr u32 kHyundai = 218;
constexpr u32 kNone = BadBlockMgr::NO_BLOCK;

class RbaTest : public SchemeFixture {
protected:
    void BadBlocksOf(const std::vector<std::set<u32>>& patterns)
    {
        ClearBadBlocks();
        for (std::size_t dut = 0; dut < patterns.size(); ++dut) {
            for (u32 b : patterns[dut]) {
                BadBlocks(static_cast<int>(dut), {b});
            }
        }
    }
    bool EventLogHas(const std::string& text) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), text) != log.end();
    }
    u32 MainBytes() const { return geometry.mainWords * geometry.devWidth / 8; }
    u32 SpareBytes() const { return geometry.spareWords * geometry.devWidth / 8; }
    void AllBlocksOn()
    {
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
        }
    }
    void ExpectRefused(u32 id, const char* text, const char* file)
    {
        const HostException e = ExpectRaise([&] { Build(id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, text);
        EXPECT_EQ(e.file, file);
        Destroy();
    }
    // Every allocation of Initialize refused in turn: 553 with the scheme's text, nothing kept.
    void ExpectMemoryRefusals(u32 id, u32 allocations, const std::function<std::string(u32)>& text)
    {
        for (u32 refused = 0; refused < allocations; ++refused) {
            SCOPED_TRACE(refused);
            sim.host.MemAllocFailAfter(refused);
            const HostException e = ExpectRaise([&] { Build(id); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, text(refused));
            Destroy();
            EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
        }
        sim.host.MemAllocFailAfter(allocations);
        Build(id);
        Destroy();
        sim.host.MemAllocFailAfter(0, 0);
    }
};

// ---- "RBALGE25" ----

class Rba25Test : public RbaTest {};

// The worked examples, one a socket: no bad block; 5 and 2000 with the top two blocks bad; 1976
// bad (the primary table block moves up; 1976 itself is replaced); 300 and 1983 bad (the
// duplicate moves down).
TEST_F(Rba25Test, ReplacementsHeaderAndTableBlocksPerSocket)
{
    BadBlocksOf({{}, {5, 2000, 8190, 8191}, {1976}, {300, 1983}});
    AllBlocksOn();
    Build(kRba25);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_TRUE(EventLogHas("Device Total Blocks=8192, Reserved Area Blocks = 6208"));
    EXPECT_TRUE(EventLogHas("User Block Start=0"));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1978u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 1978u);
    EXPECT_EQ(Translate(5), (Physical{5, 8189, 5, 5}));
    EXPECT_EQ(Translate(300), (Physical{300, 300, 300, 8191}));
    EXPECT_EQ(Translate(1975), (Physical{1975, 1975, 1975, 1975}));
    EXPECT_EQ(Translate(1976), (Physical{1976, 1976, 1977, 1976}));
    EXPECT_EQ(Translate(1977), (Physical{1983, 1983, 1983, 1982}));

    const std::vector<Bytes> tables = {
        Rba25TablePage(2048, 64, 0, 8191, {}),
        Rba25TablePage(2048, 64, 3, 8188, {{5, 8189}}),
        Rba25TablePage(2048, 64, 0, 8190, {{1976, 8191}}),
        Rba25TablePage(2048, 64, 1, 8189, {{300, 8191}, {1983, 8190}}),
    };
    ImageWindow(1976, 2);
    for (u32 block : {1976u, 1977u}) {
        const PageData table = PageDataGet(block, 0);
        ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(table, dut), tables[static_cast<std::size_t>(dut)]) << "block " << block << " DUT " << dut;
        }
        for (u32 page : {1u, 63u}) {
            const PageData filler = PageDataGet(block, page);
            EXPECT_EQ(filler.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(filler, 0), Rba25FillerPage(2048, 64)) << page;
        }
    }
    // The header words as bytes, most significant first.
    EXPECT_EQ(Span(DutPage(PageDataGet(1976, 0), 1), 0, 20),
              (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 3, 0, 0, 0x1F, 0xFC, 0, 0, 0, 5, 0, 0, 0x1F, 0xFD}));
    ImageWindow(0, 1);
    EXPECT_EQ(DutPage(PageDataGet(0, 3), 2), ImagePage(0, 3));

    // Off from the table block to the device end, but the two table blocks.
    for (u32 block = 1970; block < geometry.devBlocks; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 1978) << block;
    }
}

TEST_F(Rba25Test, NextDeviceSetLeavesNoEntryOfTheLastOne)
{
    BadBlocksOf({{5, 6, 7}});
    Build(kRba25);
    ASSERT_FALSE(PowerUp());
    BadBlocksOf({{9}});
    ASSERT_FALSE(PowerUp());
    ImageWindow(1976, 1);
    EXPECT_EQ(DutPage(PageDataGet(1976, 0), 0), Rba25TablePage(2048, 64, 1, 8190, {{9, 8191}}));
    EXPECT_EQ(Translate(5)[0], 5u);
}

TEST_F(Rba25Test, TableAreaWithoutAPair)
{
    for (const std::set<u32>& bad : {std::set<u32>{1976, 1977, 1978, 1979, 1980, 1981, 1982},
                                     std::set<u32>{1977, 1978, 1979, 1980, 1981, 1982, 1983}}) {
        BadBlocksOf({{}, bad});
        Build(kRba25);
        const HostException e = ExpectRaise([&] { PowerUp(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, ".");
        EXPECT_EQ(e.file, "..\\BBMgr_RBA_LGE25.cpp");
        Destroy();
    }
    // A socket out of the job does not stop the others.
    sim.host.ActiveDutsSet(0xD);
    Build(kRba25);
    EXPECT_FALSE(PowerUp());
}

TEST_F(Rba25Test, SocketFailures)
{
    // Block 0 bad: the base checks fail the socket, which the scheme's own check then passes
    // over (a socket out of the job gets no second report). A table page of 2048 main bytes holds
    // 254 entries: 255 fail the socket, the page keeps the first 254.
    geometry.blkBadMax = 300;
    std::set<u32> many;
    for (u32 b = 10; b < 265; ++b) {
        many.insert(b);
    }
    BadBlocksOf({{0, 7}, many});
    Build(kRba25);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(EventLogHas("Block 0 is bad on Skt4"));
    EXPECT_FALSE(EventLogHas("0 block is bad block on DUT4 \n"));
    EXPECT_TRUE(EventLogHas("Too many bad blocks for the bad block table: 255 on DUT3 \n"));
    const auto& reports = sim.host.MisCompares();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].dutMask, 1u);
    EXPECT_EQ(reports[1].dutMask, 2u);
    EXPECT_EQ(reports[1].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(reports[1].address, 0u);
    EXPECT_EQ(reports[1].data, 1u);
    EXPECT_EQ(Translate(7)[0], 8190u) << "a failed socket is mapped all the same";
    ImageWindow(1976, 1);
    Pairs pairs;
    for (u32 b = 10; b < 264; ++b) {
        pairs.emplace_back(b, 8191 - (b - 10));
    }
    EXPECT_EQ(DutPage(PageDataGet(1976, 0), 1), Rba25TablePage(2048, 64, 255, 8191 - 255, pairs));
}

TEST_F(Rba25Test, Refusals)
{
    const char* const file = "..\\BBMgr_RBA_LGE25.cpp";
    geometry.devBlocks = 1983;
    geometry.imgBlocks = 1983;
    ExpectRefused(kRba25, "RBA area exceeds device size.", file);
    geometry.devBlocks = 8192;
    geometry.imgBlocks = 8193;
    ExpectRefused(kRba25, "Image blks exceed device blks", file);
    geometry.imgBlocks = 8192;
    geometry.mainWords = 1000;
    ExpectRefused(kRba25, "Main area not a whole number of 512-byte sectors for the spare ECC", file);
    geometry.mainWords = 1024;
    ExpectMemoryRefusals(kRba25, 9, [](u32) { return "No enough memory for the RBA tables"; });

    // An image shorter than the program count: its table blocks lie outside it.
    geometry.imgBlocks = 1976;
    Build(kRba25);
    ASSERT_FALSE(PowerUp());
    ImageWindow(1970, 7);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(1976, 0); }).code, 40u);
}

// The table page on other page shapes: one BCH-4 slice a 512-byte sector.
TEST_F(Rba25Test, TablePageOnOtherGeometries)
{
    for (const PageShape& shape : kOtherPageShapes) {
        SCOPED_TRACE(shape.Name());
        ShapeSet(geometry, shape, 2048);
        BadBlocksOf({{33, 2047}});
        Build(kRba25);
        ASSERT_FALSE(PowerUp());
        ImageWindow(1976, 2);
        EXPECT_EQ(DutPage(PageDataGet(1977, 0), 0), Rba25TablePage(MainBytes(), SpareBytes(), 2, 2045, {{33, 2046}}));
        EXPECT_EQ(DutPage(PageDataGet(1977, 9), 0), Rba25FillerPage(MainBytes(), SpareBytes()));
        Destroy();
    }
}

// ---- "RBALGE14" ----

class Rba14Test : public RbaTest {
protected:
    Bytes Page(u32 count, u32 next, const Pairs& pairs) const
    {
        return Rba14Page(PageBytes(), Rba14Table(count, next, pairs));
    }
};

// One socket each: no bad block; 959 bad (replaced, though logical 959 is the table block); 1
// bad with the top two bad; 500 and 960 bad (960 in the RBA).
TEST_F(Rba14Test, TableInBlockZeroAndImageFromBlockOne)
{
    BadBlocksOf({{}, {959}, {1, 8190, 8191}, {500, 960}});
    AllBlocksOn();
    Build(kRba14);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_EQ(scheme->NumBlocksProgGet(), 960u);
    EXPECT_EQ(Translate(0), (Physical{1, 1, 8189, 1}));
    EXPECT_EQ(Translate(1), (Physical{2, 2, 2, 2}));
    EXPECT_EQ(Translate(499), (Physical{500, 500, 500, 8191}));
    EXPECT_EQ(Translate(958), (Physical{959, 8191, 959, 959}));
    EXPECT_EQ(Translate(959), (Physical{0, 0, 0, 0}));

    const std::vector<Bytes> tables = {Page(0, 8191, {}), Page(1, 8190, {{959, 8191}}), Page(3, 8188, {{1, 8189}}),
                                       Page(1, 8190, {{500, 8191}})};
    ImageWindow(958, 2);
    const PageData table = PageDataGet(959, 0);
    ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(DutPage(table, dut), tables[static_cast<std::size_t>(dut)]) << dut;
    }
    // No bad blocks: twelve table bytes, byte-reversed words.
    EXPECT_EQ(Span(DutPage(table, 0), 0, 16), (Bytes{0xA6, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x1F, 0, 0, 0, 0, 0, 0}));
    const PageData filler = PageDataGet(959, 30);
    EXPECT_EQ(filler.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(filler, 0), Rba14Page(PageBytes(), {}));
    EXPECT_EQ(DutPage(PageDataGet(958, 30), 3), ImagePage(958, 30));

    for (u32 block = 950; block < geometry.devBlocks; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 960) << block;
    }
}

// Its own list checks: block 0 is left to the mapping, which fails the socket once.
TEST_F(Rba14Test, SocketFailures)
{
    geometry.blkBadMax = 300;
    Option("Required good block area: Start block", 0);
    Option("Required good block area: Number of blocks", 10);
    std::set<u32> many;
    for (u32 b = 10; b < 265; ++b) {
        many.insert(b);
    }
    BadBlocksOf({{0}, {5}, many, {}});
    Build(kRba14);
    ASSERT_FALSE(PowerUp());
    EXPECT_FALSE(EventLogHas("Block 0 is bad on Skt4"));
    EXPECT_TRUE(EventLogHas("0 block is bad block on DUT4 \n"));
    EXPECT_TRUE(EventLogHas("Bad block in Required good block area on Skt3"));
    EXPECT_TRUE(EventLogHas("Too many bad blocks for the bad block table: 255 on DUT2 \n"));
    const auto& reports = sim.host.MisCompares();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].dutMask, 2u);
    EXPECT_EQ(reports[1].dutMask, 1u);
    EXPECT_EQ(reports[2].dutMask, 4u);
    // The four sectors hold 254 entries.
    ImageWindow(959, 1);
    Pairs pairs;
    for (u32 b = 10; b < 264; ++b) {
        pairs.emplace_back(b, 8191 - (b - 10));
    }
    EXPECT_EQ(DutPage(PageDataGet(959, 0), 2), Page(255, 8191 - 255, pairs));

    Destroy();
    geometry.blkBadMax = 4;
    BadBlocksOf({{20, 21, 22, 23, 24}});
    sim.host.MisComparesClear();
    Build(kRba14);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(EventLogHas("To many bad blocks on Skt4, need:6 blocks"));
    EXPECT_EQ(sim.host.MisCompares().size(), 1u);
}

TEST_F(Rba14Test, Refusals)
{
    const char* const file = "..\\BBMgr_RBA_LGE14.cpp";
    geometry.devBlocks = 959;
    geometry.imgBlocks = 959;
    ExpectRefused(kRba14, "RBA area exceeds device size.", file);
    geometry.devBlocks = 1024;
    geometry.imgBlocks = 1024;
    geometry.devWidth = 8;
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    ExpectRefused(kRba14, "Page smaller than the four 528-byte table sectors", file);
    geometry.devWidth = 16;
    geometry.mainWords = 1024;
    geometry.spareWords = 32;
    ExpectMemoryRefusals(kRba14, 9, [](u32 refused) {
        return refused == 8 ? "No enough space for malloc m_PBankpage." : "No enough memory for the RBA tables";
    });
}

// A page larger than the four sectors keeps 0xFF after them.
TEST_F(Rba14Test, FourSectorsOnALargerPage)
{
    ShapeSet(geometry, {8, 4096, 224}, 1024);
    BadBlocksOf({{77}});
    Build(kRba14);
    ASSERT_FALSE(PowerUp());
    ImageWindow(959, 1);
    EXPECT_EQ(DutPage(PageDataGet(959, 0), 0), Page(1, 1022, {{77, 1023}}));
    EXPECT_EQ(Translate(76)[0], 1023u);
}

// ---- "HYUNDAI" ----

class HyundaiTest : public RbaTest {
protected:
    Bytes Page(u32 count, const Pairs& pairs) const { return HyundaiTablePage(MainBytes(), SpareBytes(), count, pairs); }
};

TEST_F(HyundaiTest, LayoutOfEachDeviceSize)
{
    const struct {
        u32 d, rbaStart, rbaBlocks;
    } cases[] = {{1024, 1002, 20}, {2048, 2006, 40}, {8192, 8030, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        geometry.devBlocks = c.d;
        geometry.imgBlocks = c.d;
        AllBlocksOn();
        sim.host.EventLogClear();
        BadBlocksOf({{7, 300}});
        Build(kHyundai);
        ASSERT_FALSE(PowerUp());
        EXPECT_TRUE(EventLogHas("Device Total Blocks=" + std::to_string(c.d) +
                                ", Reserved Area Blocks = " + std::to_string(c.rbaBlocks)));
        EXPECT_EQ(scheme->m_blk_bad_max, std::min(160u, c.rbaBlocks));
        EXPECT_EQ(scheme->NumBlocksProgGet(), c.d);
        EXPECT_EQ(Translate(7)[0], c.d - 3);
        EXPECT_EQ(Translate(300)[0], c.d - 4);
        EXPECT_EQ(Translate(c.d - 2)[0], c.d - 2);
        EXPECT_EQ(Translate(c.d - 1)[0], c.d - 1);
        for (u32 block = c.rbaStart - 2; block < c.d; ++block) {
            const bool on = block < c.rbaStart || block >= c.d - 2;
            EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), on) << block;
        }
        ImageWindow(c.d - 2, 2);
        for (u32 block : {c.d - 2, c.d - 1}) {
            const PageData table = PageDataGet(block, 0);
            ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            EXPECT_EQ(DutPage(table, 0), Page(2, {{7, c.d - 3}, {300, c.d - 4}}));
            EXPECT_EQ(DutPage(table, 1), Page(0, {}));
            EXPECT_EQ(DutPage(PageDataGet(block, 1), 0), ImagePage(block, 1)) << "the other pages: the image's";
        }
        Destroy();
    }
}

// D = 1024: candidates 1021 down to 1003. One socket each: the worked example; the RBA's first
// block bad (replaced all the same) and the candidate 1021 bad; a table block bad; 20 bad blocks
// for 19 candidates.
TEST_F(HyundaiTest, ReplacementsAndSocketFailures)
{
    geometry.devBlocks = 1024;
    geometry.imgBlocks = 1024;
    std::set<u32> twenty;
    for (u32 b = 100; b < 120; ++b) {
        twenty.insert(b);
    }
    BadBlocksOf({{7, 300}, {1002, 1021}, {1022}, twenty});
    Build(kHyundai);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(1002), (Physical{1002, 1020, 1002, 1002}));
    EXPECT_EQ(Translate(1021), (Physical{1021, 1021, 1021, 1021}));
    EXPECT_EQ(Translate(1022), (Physical{1022, 1022, 1022, 1022}));
    EXPECT_EQ(Translate(118)[0], 118u);
    EXPECT_EQ(Translate(118)[3], 1003u);
    EXPECT_EQ(Translate(119)[3], kNone) << "no replacement left: off the device";
    EXPECT_TRUE(EventLogHas("Not enough blocks for bad block table area 1022 on DUT2 \n"));
    EXPECT_TRUE(EventLogHas("Not enough blocks for reserved 20 on DUT1 \n"));
    const auto& reports = sim.host.MisCompares();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].dutMask, 1u << 2);
    EXPECT_EQ(reports[1].dutMask, 1u << 3);

    ImageWindow(1022, 1);
    const PageData table = PageDataGet(1022, 0);
    EXPECT_EQ(DutPage(table, 0), Page(2, {{7, 1021}, {300, 1020}}));
    EXPECT_EQ(DutPage(table, 1), Page(2, {{1002, 1020}, {1021, 1021}}));
    EXPECT_EQ(DutPage(table, 2), Page(0, {}));
    Pairs pairs;
    for (u32 b = 100; b < 120; ++b) {
        pairs.emplace_back(b, b < 119 ? 1021 - (b - 100) : 0xFFFF);
    }
    EXPECT_EQ(DutPage(table, 3), Page(19, pairs));
}

// The code of the table page's first 512 bytes, with the examples given for it.
TEST_F(HyundaiTest, TablePageCode)
{
    const struct {
        u32 byte, bit;
        std::array<u8, 3> code;
    } cases[] = {
        {0, 0, {0xAA, 0xAA, 0xAA}},
        {1, 0, {0xA9, 0xAA, 0xAA}},
        {0, 7, {0xAA, 0xAA, 0x56}},
        {511, 7, {0x55, 0x55, 0x55}},
    };
    Bytes zero(512, 0);
    std::array<u8, 3> out{};
    EccGen_S(zero.data(), out.data());
    EXPECT_EQ(out, (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(HyundaiCode(zero.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    for (const auto& c : cases) {
        Bytes data(512, 0);
        data[c.byte] = static_cast<u8>(1u << c.bit);
        EccGen_S(data.data(), out.data());
        EXPECT_EQ(out, c.code) << c.byte << "." << c.bit;
        EXPECT_EQ(HyundaiCode(data.data()), c.code) << "reference " << c.byte << "." << c.bit;
    }
}

TEST_F(HyundaiTest, TablePageOnOtherGeometries)
{
    for (const PageShape& shape : kOtherPageShapes) {
        SCOPED_TRACE(shape.Name());
        ShapeSet(geometry, shape, 2048);
        BadBlocksOf({{12, 2045}});
        Build(kHyundai);
        ASSERT_FALSE(PowerUp());
        ImageWindow(2047, 1);
        EXPECT_EQ(DutPage(PageDataGet(2047, 0), 0), Page(2, {{12, 2044}, {2045, 2045}}));
        Destroy();
    }
}

TEST_F(HyundaiTest, Refusals)
{
    geometry.imgBlocks = 8193;
    ExpectRefused(kHyundai, "Image blks exceed device blks", "..\\BBMgr_HyundaiTelecom.cpp");
    geometry.imgBlocks = 8192;
    ShapeSet(geometry, {8, 256, 8}, 8192);
    ExpectRefused(kHyundai, "Page too small for the bad block table page", "..\\BBMgr_HyundaiTelecom.cpp");
    ShapeSet(geometry, {16, 1024, 32}, 8192);
    ExpectMemoryRefusals(kHyundai, 8, [](u32) { return "No enough memory for the RBA tables"; });
}

} // namespace
