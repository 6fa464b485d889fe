// The HiFFS schemes: "MTK_MTD_MP" (214, two map blocks) and "ADI With HiFFS System" (163, map
// blocks by option, a boot area and map pages with the driver's spare code). Per socket: the map
// blocks, the replacements and the translation, every map page against the format worked out in
// the test, the program map, and each refusal and socket failure.
#include "support/PageShapes.h"
#include "support/ReplacementFormats.h"
#include "support/SchemeFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace replacement_format;

constexpr u32 kTdHiffs = 214;
constexpr u32 kAdiHiffs = 163;

class HiffsTest : public SchemeFixture {
protected:
    std::vector<std::set<u32>> bad{{}, {}, {}, {}};

    void BadBlocksOf(const std::vector<std::set<u32>>& patterns)
    {
        bad = patterns;
        bad.resize(4);
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[static_cast<std::size_t>(dut)]) {
                BadBlocks(dut, {b});
            }
        }
    }
    bool EventLogHas(const std::string& text) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), text) != log.end();
    }
    u32 PageBytesOf() const { return PageBytes(); }
    u32 MainBytes() const { return geometry.mainWords * geometry.devWidth / 8; }
};

// ---- "MTK_MTD_MP" (214) ----

class TdHiffsTest : public HiffsTest {
protected:
    void SetUp() override
    {
        HiffsTest::SetUp();
        geometry.blkBadMax = 100;
    }
    u32 X() const { return geometry.blkBadMax; }
    u32 ReservedStart() const { return geometry.devBlocks - X() - 2; }
    u32 P() const { return std::min(geometry.devBlocks, geometry.imgBlocks); }
    HiffsLayout Expected(int dut) const
    {
        return HiffsExpected(geometry.devBlocks, ReservedStart(), X() + 2, 2, 0, bad[static_cast<std::size_t>(dut)]);
    }
    // Page 0 of a map block: the sector, then 0xFF.
    Bytes MapPage(int dut, u32 flag) const
    {
        Bytes page(PageBytesOf(), 0xFF);
        const Bytes sector = HiffsSector(flag, 0, Expected(dut).entries);
        std::copy(sector.begin(), sector.end(), page.begin());
        return page;
    }
};

// The worked examples, one a socket: no bad block; 8090 bad (the map blocks move up); 10 and 20
// (replaced from the top); 10 and 8191 (8191 stands for itself).
TEST_F(TdHiffsTest, MapBlocksReplacementsAndEntriesPerSocket)
{
    BadBlocksOf({{}, {8090}, {10, 20}, {10, 8191}});
    Build(kTdHiffs);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_TRUE(EventLogHas("The two sectors(#8091, #8090) of sector table are reserved as 'BBM map blocks' and there "
                            "should be empty in your data file\n"));
    EXPECT_EQ(Translate(8090), (std::array<u32, 4>{8090, 8091, 8090, 8090}));
    EXPECT_EQ(Translate(8091), (std::array<u32, 4>{8091, 8092, 8091, 8091}));
    EXPECT_EQ(Translate(10), (std::array<u32, 4>{10, 10, 8191, 8190}));
    EXPECT_EQ(Translate(20), (std::array<u32, 4>{20, 20, 8190, 20}));
    EXPECT_EQ(Translate(8191), (std::array<u32, 4>{8191, 8191, 8191, 8191}));
    EXPECT_EQ(Translate(11), (std::array<u32, 4>{11, 11, 11, 11}));

    ImageWindow(8090, 2);
    const PageData lower = PageDataGet(8090, 0);
    const PageData upper = PageDataGet(8091, 0);
    ASSERT_EQ(lower.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    ASSERT_EQ(upper.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Entries by bytes, as the format lists them.
    const Bytes socket4 = DutPage(lower, 0);
    EXPECT_EQ(Span(socket4, 12, 8), (Bytes{0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Span(socket4, 12 + 4 * 2, 4), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Span(socket4, 12 + 4 * 101, 4), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Span(socket4, 12 + 4 * 102, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Span(socket4, 12 + 4 * 119, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Span(DutPage(lower, 1), 12, 12), (Bytes{0xF9, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(Span(DutPage(lower, 2), 12 + 4 * 100, 8), (Bytes{0x14, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Span(DutPage(lower, 3), 12 + 4 * 100, 8), (Bytes{0x0A, 0x00, 0x00, 0x00, 0xF9, 0xFF, 0xFF, 0x00}));
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE(dut);
        EXPECT_EQ(DutPage(lower, dut), MapPage(dut, 1));
        EXPECT_EQ(DutPage(upper, dut), MapPage(dut, 0));
        // The copies differ in the flag and in the sum, by one.
        const Bytes a = DutPage(lower, dut);
        const Bytes b = DutPage(upper, dut);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i != 4 && (i < 508 || i > 511)) {
                ASSERT_EQ(a[i], b[i]) << i;
            }
        }
        EXPECT_EQ(GetLE32(a, 508) - GetLE32(b, 508), 1u);
    }
    // The other pages of the map blocks are the image's.
    EXPECT_EQ(DutPage(PageDataGet(8090, 1), 2), ImagePage(8090, 1));
    EXPECT_EQ(PageDataGet(8091, 63).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(TdHiffsTest, ProgramMapHasOnlyTheMapBlocksInTheReservedArea)
{
    const struct {
        u32 imgBlocks;
        u32 map1, map2;
    } cases[] = {
        {8192, 8091, 8090},  // the image spans the device: the maps are the reserved area's first blocks
        {8150, 8049, 8048},  // image blocks 8090 to 8149 would land on reserved blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imgBlocks);
        geometry.imgBlocks = c.imgBlocks;
        SimHost& host = sim.host;
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
        }
        const u32 commits = host.BlockOpMapCommits();
        Build(kTdHiffs);
        EXPECT_EQ(scheme->NumBlocksProgGet(), c.imgBlocks);
        for (u32 block = 8000; block < geometry.devBlocks; ++block) {
            const bool on = block < ReservedStart() || block >= c.imgBlocks || block == c.map1 || block == c.map2;
            EXPECT_EQ(host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), on) << block;
        }
        EXPECT_EQ(host.BlockOpMapCommits(), commits + 1);
        BadBlocksOf({{3}, {}, {}, {}});
        ASSERT_FALSE(PowerUp());
        EXPECT_EQ(Translate(c.map2)[1], ReservedStart());
        EXPECT_EQ(Translate(c.map1)[1], ReservedStart() + 1);
        EXPECT_EQ(Translate(3)[0], geometry.devBlocks - 1);
        Destroy();
    }
}

TEST_F(TdHiffsTest, NextDeviceSetGetsItsOwnTable)
{
    BadBlocksOf({{10, 20, 30}, {}, {}, {}});
    Build(kTdHiffs);
    ASSERT_FALSE(PowerUp());
    BadBlocksOf({{40}, {}, {}, {}});
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(10)[0], 10u);
    EXPECT_EQ(Translate(40)[0], 8191u);
    ImageWindow(8090, 1);
    EXPECT_EQ(DutPage(PageDataGet(8090, 0), 0), MapPage(0, 1));
}

// Refusals: more than 120 bad blocks allowed (the event-log line first); 119 and 120, whose top
// blocks the 120 entries cannot describe; an image too short for the map blocks; host memory.
TEST_F(TdHiffsTest, Refusals)
{
    const struct {
        u32 blkBadMax;
        u32 imgBlocks;
        const char* text;
        const char* logLine;
    } cases[] = {
        {160, 8192, "Too many bad block allowed",
         "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #160\n"},
        {121, 8192, "Too many bad block allowed",
         "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #121\n"},
        {119, 8192, "Too many bad block allowed for the 120 entries of the map sector", nullptr},
        {120, 8192, "Too many bad block allowed for the 120 entries of the map sector", nullptr},
        {100, 101, "Image blks too few for the BBM map blocks", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blkBadMax);
        geometry.blkBadMax = c.blkBadMax;
        geometry.imgBlocks = c.imgBlocks;
        sim.host.EventLogClear();
        const HostException e = ExpectRaise([&] { Build(kTdHiffs); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "..\\BBMgr_TD_HIFFS.cpp");
        if (c.logLine != nullptr) {
            EXPECT_TRUE(EventLogHas(c.logLine));
        }
        Destroy();
    }
    // A main area smaller than the sector.
    ShapeSet(geometry, {8, 256, 8}, 8192);
    geometry.blkBadMax = 100;
    const HostException small = ExpectRaise([&] { Build(kTdHiffs); });
    EXPECT_EQ(small.text, "Main area smaller than the map sector");
    Destroy();
    ShapeSet(geometry, {16, 1024, 32}, 8192);

    // 118 fits: the top block has entry 119.
    geometry.blkBadMax = 118;
    geometry.imgBlocks = 8192;
    BadBlocksOf({{5}, {}, {}, {}});
    Build(kTdHiffs);
    ASSERT_FALSE(PowerUp());
    ImageWindow(8072, 1);
    EXPECT_EQ(Span(DutPage(PageDataGet(8072, 0), 0), 12 + 4 * 119, 4), (Bytes{0x05, 0x00, 0x00, 0x00}));
    Destroy();
    for (u32 refused = 0; refused < 8; ++refused) {
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(kTdHiffs); });
        EXPECT_EQ(e.text, "No enough memory for the HiFFS map pages");
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
}

// The map sector on the other page shapes: the same 512 bytes at the page's start.
TEST_F(TdHiffsTest, MapSectorOnOtherGeometries)
{
    for (const PageShape& shape : kOtherPageShapes) {
        SCOPED_TRACE(shape.Name());
        ShapeSet(geometry, shape, 1024);
        geometry.blkBadMax = 20;
        BadBlocksOf({{7}, {1000, 1001}, {}, {1023}});
        Build(kTdHiffs);
        ASSERT_FALSE(PowerUp());
        ImageWindow(1002, 1);
        const PageData page = PageDataGet(1002, 0);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(page, dut), MapPage(dut, 1)) << dut;
        }
        Destroy();
    }
}

// ---- "ADI With HiFFS System" (163) ----

class AdiHiffsTest : public HiffsTest {
protected:
    u32 mapOption = 0;
    u32 bootCode = 4;

    void SetUp() override
    {
        HiffsTest::SetUp();
        geometry.blkBadMax = 160;
    }
    void BuildAdi()
    {
        Option("HiFFS Version", mapOption);
        Option("BootCode SizeBlock", bootCode);
        Build(kAdiHiffs);
    }
    u32 N() const { return mapOption == 0 ? 2 : mapOption; }
    u32 T() const { return geometry.blkBadMax + N(); }
    u32 R0() const { return geometry.devBlocks - T(); }
    HiffsLayout Expected(int dut) const
    {
        return HiffsExpected(geometry.devBlocks, R0(), T(), N(), 8, bad[static_cast<std::size_t>(dut)]);
    }
    // Map page `page` of the c-th map block: sequence page + c K, page number, 120 entries.
    Bytes MapPage(int dut, u32 copy, u32 page, bool swapped) const
    {
        const u32 k = (T() + 119) / 120;
        const std::vector<u32> all = Expected(dut).entries;
        const std::vector<u32> entries(all.begin() + 120 * page, all.begin() + std::min<u32>(T(), 120 * (page + 1)));
        return AdiMapPage(PageBytesOf(), MainBytes(), HiffsSector(page + copy * k, page, entries), swapped);
    }
};

// X = 160, two map blocks: T = 162, R0 = 8030, two map pages a block. One socket each: no bad
// block; 2 bad (the boot blocks shift past it); R0 bad (the map blocks move up); user-area and
// top bad blocks.
TEST_F(AdiHiffsTest, BootAreaMapBlocksAndReplacementsPerSocket)
{
    BadBlocksOf({{}, {2}, {8030}, {3, 10, 20, 8191, 8100}});
    BuildAdi();
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8032u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8032u);
    const std::vector<std::array<u32, 4>> boot = {
        {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 3, 2, 2}, {3, 4, 3, 4}, {4, 5, 4, 5}, {5, 6, 5, 6}, {6, 7, 6, 7}};
    for (u32 logical = 0; logical < 7; ++logical) {
        EXPECT_EQ(Translate(logical), boot[logical]) << logical;
    }
    EXPECT_EQ(Translate(7), (std::array<u32, 4>{BadBlockMgr::NO_BLOCK, BadBlockMgr::NO_BLOCK, BadBlockMgr::NO_BLOCK,
                                                BadBlockMgr::NO_BLOCK}));
    EXPECT_EQ(Translate(8030), (std::array<u32, 4>{8030, 8030, 8031, 8030}));
    EXPECT_EQ(Translate(8031), (std::array<u32, 4>{8031, 8031, 8032, 8031}));
    EXPECT_EQ(Translate(10), (std::array<u32, 4>{10, 10, 10, 8190}));
    EXPECT_EQ(Translate(20), (std::array<u32, 4>{20, 20, 20, 8189}));
    EXPECT_EQ(Translate(3)[3], 4u) << "a boot block: through the boot map";
    EXPECT_EQ(Translate(8029), (std::array<u32, 4>{8029, 8029, 8029, 8029}));

    ImageWindow(8000, 32);
    for (u32 copy = 0; copy < 2; ++copy) {
        for (u32 page = 0; page < 2; ++page) {
            const PageData data = PageDataGet(8030 + copy, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(DutPage(data, dut), MapPage(dut, copy, page, true))
                    << "DUT " << dut << " copy " << copy << " page " << page;
            }
        }
        const PageData blank = PageDataGet(8030 + copy, 2);
        EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(blank, 0), Bytes(PageBytesOf(), 0xFF));
    }
    // Worked out: sequence numbers 0, 1 in the first block, 2, 3 in the second (the words are
    // byte-swapped on the 16-bit bus); page 1 holds entries 120 to 161, FF FF FF FF after them.
    const Bytes second = WordsSwapped(DutPage(PageDataGet(8031, 1), 0));
    EXPECT_EQ(Span(second, 4, 8), (Bytes{3, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Span(second, 12 + 4 * 41, 8), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Span(WordsSwapped(DutPage(PageDataGet(8030, 0), 2)), 12, 12),
              (Bytes{0xF9, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
    // Image blocks below the map blocks pass through; the map blocks' pages carry the spare area.
    EXPECT_EQ(DutPage(PageDataGet(8029, 5), 1), ImagePage(8029, 5));
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(8030, 0), geometry.mainWords + geometry.spareWords);
}

// Spare bytes 0 to 15 of a map page: FF x 8, the sector code, FF FF FF 00 FF, as the page lies
// when the image keeps 16-bit values low byte first (no exchange), and on the 8-bit device.
TEST_F(AdiHiffsTest, MapPageSpareBytesWithoutTheExchange)
{
    const struct {
        u8 width;
        u32 mainWords, spareWords;
        bool lowByteFirst;
    } cases[] = {{16, 1024, 32, true}, {8, 2048, 64, false}, {8, 512, 16, false}, {16, 256, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainWords);
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        sim.host.HostFlagSet(8, c.lowByteFirst);
        BadBlocksOf({{9}, {}, {}, {}});
        BuildAdi();
        ASSERT_FALSE(PowerUp());
        ImageWindow(R0(), 1);
        const Bytes page = DutPage(PageDataGet(R0(), 0), 0);
        EXPECT_EQ(page, MapPage(0, 0, 0, false));
        const std::array<u8, 3> code = AdiSectorCode(page.data());
        EXPECT_EQ(Span(page, MainBytes(), 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, code[0], code[1],
                                                      code[2], 0xFF, 0xFF, 0xFF, 0x00, 0xFF}));
        EXPECT_EQ(Span(page, MainBytes() + 16, c.spareWords * c.width / 8 - 16),
                  Bytes(c.spareWords * c.width / 8 - 16, 0xFF));
        Destroy();
    }
}

TEST_F(AdiHiffsTest, MapBlocksByOptionAndTheProgramMap)
{
    mapOption = 3;
    bootCode = 6;
    geometry.blkBadMax = 100;
    BadBlocksOf({{8089, 8090}, {}, {}, {}});
    for (u32 block = 0; block < geometry.devBlocks; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, false);
    }
    BuildAdi();
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(R0(), 8089u);
    EXPECT_EQ(Translate(8089), (std::array<u32, 4>{8091, 8089, 8089, 8089}));
    EXPECT_EQ(Translate(8090), (std::array<u32, 4>{8092, 8090, 8090, 8090}));
    EXPECT_EQ(Translate(8091), (std::array<u32, 4>{8093, 8091, 8091, 8091}));
    for (u32 block = 0; block < 8; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 6) << block;
    }
    for (u32 block = 8088; block < 8093; ++block) {
        const bool map = block >= 8089 && block < 8092;
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_ERASE, block), map) << block;
        EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block)) << block;
    }
    // One map page a block (T = 103): sequence numbers 0, 1, 2.
    ImageWindow(8089, 3);
    for (u32 copy = 0; copy < 3; ++copy) {
        EXPECT_EQ(DutPage(PageDataGet(8089 + copy, 0), 0), MapPage(0, copy, 0, true)) << copy;
        EXPECT_EQ(PageDataGet(8089 + copy, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    }
    const HostException e = ExpectRaise([&] { PageDataGet(8092, 0); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
}

TEST_F(AdiHiffsTest, SocketFailures)
{
    // Boot code of 6 blocks leaves room for two bad boot blocks, not three; a bad block 0 is
    // refused by the base checks.
    bootCode = 6;
    BadBlocksOf({{1, 5}, {1, 2, 7}, {0}, {}});
    BuildAdi();
    ASSERT_FALSE(PowerUp());
    const auto& reports = sim.host.MisCompares();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].dutMask, 1u << 2);  // block 0, by the base checks
    EXPECT_EQ(reports[1].dutMask, 1u << 1);
    EXPECT_EQ(reports[1].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_TRUE(EventLogHas("Block 0 is bad on Skt2"));
    EXPECT_TRUE(EventLogHas(
        "There are too many bad blocks in boot partition on the device need:2 blocks of padding on DUT3 \n"));
    EXPECT_EQ(Translate(5)[0], 7u);
}

TEST_F(AdiHiffsTest, Refusals)
{
    const struct {
        const char* what;
        u32 mapOption, bootCode, imgBlocks, blkBadMax, pages;
        const char* text;
    } cases[] = {
        {"boot code fills the boot area", 0, 8, 8192, 160, 64, "'BootCode SizeBlock' has bad value"},
        {"image past the device", 0, 4, 8193, 160, 64, "Image blks exceed device blks"},
        {"image short of the device", 0, 4, 8000, 160, 64, "Image blks differ from device blks"},
        {"reserved area into the boot area", 8025, 4, 8192, 160, 64, "RBA area exceeds device size."},
        {"reserved area past the device", 0xFFFFFFFF, 4, 8192, 160, 64, "RBA area exceeds device size."},
        {"map pages past the block", 7521, 4, 8192, 160, 64, "'HiFFS Version' has bad value"},
        {"map pages past a small block", 0, 4, 8192, 160, 1, "'HiFFS Version' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mapOption = c.mapOption;
        bootCode = c.bootCode;
        geometry.imgBlocks = c.imgBlocks;
        geometry.blkBadMax = c.blkBadMax;
        geometry.pagesPerBlk = c.pages;
        const HostException e = ExpectRaise([&] { BuildAdi(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "..\\BBMgr_HiFFS_ADI.cpp");
        Destroy();
    }
    geometry.pagesPerBlk = 64;
    ShapeSet(geometry, {8, 256, 8}, 8192);
    mapOption = 0;
    const HostException small = ExpectRaise([&] { BuildAdi(); });
    EXPECT_EQ(small.text, "Main area smaller than the map sector");
    Destroy();
    ShapeSet(geometry, {16, 1024, 32}, 8192);
    // 7520 map blocks still fit: 64 map pages of 120 entries.
    geometry.pagesPerBlk = 64;
    geometry.imgBlocks = 8192;
    mapOption = 7520;
    BuildAdi();
    Destroy();
    for (const char* missing : {"HiFFS Version", "BootCode SizeBlock"}) {
        Option("HiFFS Version", 0);
        Option("BootCode SizeBlock", 4);
        sim.host.OptionClear(missing);
        Option(BadBlockMgr::m_spec_func_BB_type, kAdiHiffs);
        BadBlockMgr::BB_SCHEME_PARAMS params = Params();
        const HostException e = ExpectRaise([&] {
            scheme = BadBlockMgr::Construct(&params, nullptr);
            scheme->Initialize();
        });
        EXPECT_EQ(e.text, std::string("Missing parameter: ") + missing);
        Destroy();
    }
    for (u32 refused = 0; refused < 17; ++refused) {
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { BuildAdi(); });
        EXPECT_EQ(e.text, "No enough memory for the HiFFS tables");
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
}

} // namespace
