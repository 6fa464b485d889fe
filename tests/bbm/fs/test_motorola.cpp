// "Motorola NAND" (174): per socket the replacements from the pool and the five table blocks on the
// highest good blocks, the block map, bad-block table and NFI pages with their sector codes and
// markers on each page geometry, the special bad-block mark table, the block maps, and the
// refusals.
#include "support/SchemeFixture.h"
#include "support/XsrFormats.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace xsr_format;

constexpr u32 kMotorola = 174;
using BadPerDut = std::array<std::vector<u32>, 4>;

// 256 blocks, 20 bad blocks allowed: the tables at logical 231-235, the pool from block 231.
// Bad blocks: none; the pool's first block and the top; two in a row and the top five; inside
// the tables' blocks and the image's last logical block.
const BadPerDut kBad = {{{}, {3, 100, 231, 255}, {5, 6, 240, 251, 252, 253, 254, 255}, {7, 232, 233, 234, 235, 236}}};

class MotorolaTest : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry.devBlocks = 256;
        geometry.imgBlocks = 256;
        geometry.blkBadMax = 20;
    }
    void BadBlocksOf(const BadPerDut& bad)
    {
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }
    MotorolaCase Case() const
    {
        MotorolaCase c;
        c.g = {geometry.mainWords, geometry.spareWords, geometry.devWidth, geometry.pagesPerBlk};
        c.devBlocks = geometry.devBlocks;
        c.imgBlocks = geometry.imgBlocks;
        c.badMax = geometry.blkBadMax;
        return c;
    }
    void ExpectTablePages(const BadPerDut& bad)
    {
        const MotorolaCase c = Case();
        for (int dut = 0; dut < 4; ++dut) {
            const MotorolaBuilt built = MotorolaBuild(c, bad[dut]);
            for (u32 a = c.T() - 5; a < c.T(); ++a) {
                for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
                    const Page got = DutPage(PageDataGet(a, page), dut);
                    ASSERT_EQ(FirstDifference(got, MotorolaOut(c, built, a, page)), -1)
                        << "DUT " << dut << " logical " << a << " page " << page;
                }
            }
        }
    }
    bool Logged(const std::string& line) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST_F(MotorolaTest, ReplacementsFromThePoolAndTablesOnTheHighestGoodBlocks)
{
    BadBlocksOf(kBad);
    Build(kMotorola);
    const MotorolaCase c = Case();
    EXPECT_EQ(scheme->NumBlocksProgGet(), 236u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 236u);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const MotorolaBuilt built = MotorolaBuild(c, kBad[dut]);
        for (u32 a = 0; a < c.T(); ++a) {
            ASSERT_EQ(Translate(a)[dut], MotorolaPhysical(c, built, a)) << "logical " << a;
        }
    }
    // The first bad block of DUT 1 gets the pool's first good block (231 is bad), BBM entry 1.
    EXPECT_EQ(Translate(3)[1], 232u);
    EXPECT_EQ(Translate(100)[1], 233u);
    // With no bad blocks the tables are the five top blocks, the NFI block the very last.
    EXPECT_EQ(Translate(231)[0], 255u);
    EXPECT_EQ(Translate(235)[0], 251u);
    EXPECT_EQ(Translate(231)[2], 250u);
    // DUT 3's k-th bad block gets the k-th good pool block, whatever the others: block 7 the
    // first good one from 231 on.
    EXPECT_EQ(Translate(7)[3], 231u);
}

TEST_F(MotorolaTest, TablePagesOnEveryPageGeometry)
{
    struct Geo {
        u32 mainWords, spareWords;
        u8 width;
    };
    for (const Geo g : {Geo{1024, 32, 16}, Geo{2048, 64, 8}, Geo{2048, 64, 16}, Geo{4096, 224, 8}}) {
        SCOPED_TRACE(std::to_string(g.mainWords) + " words, " + std::to_string(g.width) + "-bit");
        Destroy();
        ClearBadBlocks();
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        BadBlocksOf(kBad);
        Build(kMotorola);
        ASSERT_FALSE(PowerUp());
        ExpectTablePages(kBad);
    }
}

// The module's device: a map of nine pages (eight of entries and a spare one) and one table page;
// page 9 of the first map copy is blank.
TEST_F(MotorolaTest, TheModuleDevice)
{
    geometry = Geometry{};
    const BadPerDut bad = {{{}, {17, 4000, 8100, 8191}, {8031}, {1, 2, 3, 8190}}};
    BadBlocksOf(bad);
    Build(kMotorola);
    ASSERT_FALSE(PowerUp());
    const MotorolaCase c = Case();
    EXPECT_EQ(c.BbmPages(), 9u);
    EXPECT_EQ(c.BbtPages(), 1u);
    EXPECT_EQ(DutPage(PageDataGet(c.T() - 1, 9), 1), Page(c.g.PageBytes(), 0xFF));
    ExpectTablePages(bad);
    // The bad block at 8100 is in the pool: 00 in the table, no map entry, no replacement.
    const Page bbt = DutPage(PageDataGet(c.T() - 4, 0), 1);
    EXPECT_EQ((u32{bbt[2 * (8100 / 8)]} << 8 | bbt[2 * (8100 / 8) + 1]) >> (2 * (8100 % 8)) & 3u, 0u);
    const Page bbm = DutPage(PageDataGet(c.T() - 2, 8100 / 1024), 1);
    EXPECT_EQ(bbm[(2 * 8100) % 2048], 0xFF);
    EXPECT_EQ(Translate(17)[1], c.P());
    const Page marked = DutPage(PageDataGet(c.T() - 5, 0), 0);
    EXPECT_EQ(std::string(marked.end() - 4, marked.end()), "fN0i");
    EXPECT_EQ(marked[2048 + 1], 0x00);
}

// 512-byte main areas hold 256 map entries a page: a device of 1000 blocks needs four pages, one
// more than the map's page count 2 x 1000 / 512 gives; the map takes them all.
TEST_F(MotorolaTest, AMapPageForEveryDeviceBlock)
{
    geometry.mainWords = 512;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    geometry.devBlocks = 1000;
    geometry.imgBlocks = 1000;
    const BadPerDut bad = {{{900}, {}, {12, 999}, {}}};
    BadBlocksOf(bad);
    Build(kMotorola);
    ASSERT_FALSE(PowerUp());
    const MotorolaCase c = Case();
    EXPECT_EQ(c.BbmPages(), 3u);
    const Page last = DutPage(PageDataGet(c.T() - 1, 3), 0);
    EXPECT_EQ(Page(last.begin() + (2 * 900) % 512, last.begin() + (2 * 900) % 512 + 2), (Page{0x00, 0x00}));
    EXPECT_EQ(DutPage(PageDataGet(c.T() - 1, 4), 0), Page(c.g.PageBytes(), 0xFF));
    ExpectTablePages(bad);
}

TEST_F(MotorolaTest, SpecialBadBlockMarkTable)
{
    struct Case {
        const char* what;
        u32 mainWords, spareWords;
        u8 width;
        std::vector<std::pair<const char*, u32>> options;
        std::vector<u16> codes;  // the table's first eight
    };
    const Case cases[] = {
        {"16-bit", 1024, 32, 16, {}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"16-bit, a mark word not valid", 1024, 32, 16, {{"Bad Block Marker Offset", 6}}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"16-bit, mark word 6", 1024, 32, 16, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 6}},
         {1, 0, 0, 0, 0, 0, 1, 0}},
        {"16-bit, low bytes",
         1024, 32, 16,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 1}},
         {3, 0, 3, 0, 0, 0, 0, 0}},
        {"16-bit, high bytes",
         1024, 32, 16,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}, {"Bad Block Mark Masks", 2}},
         {5, 0, 0, 0, 0, 0, 0, 5}},
        {"16-bit, masks without a valid mark word", 1024, 32, 16, {{"Bad Block Mark Masks", 2}},
         {1, 0, 0, 0, 0, 0, 0, 0}},
        {"8-bit", 2048, 64, 8, {}, {3, 0, 0, 0, 0, 0, 0, 0}},
        {"8-bit, mark byte 5, masks unused",
         2048, 64, 8,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}, {"Bad Block Mark Masks", 2}},
         {3, 0, 0, 0, 0, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        for (const char* name : {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"}) {
            sim.host.OptionClear(name);
        }
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        geometry.devWidth = c.width;
        for (const auto& [name, value] : c.options) {
            Option(name, value);
        }
        Build(kMotorola);
        ASSERT_TRUE(scheme->HasSpecialBBmark());
        const std::vector<u16> table = SpecialMarkTable(64);
        EXPECT_EQ(std::vector<u16>(table.begin(), table.begin() + 8), c.codes);
        EXPECT_EQ(table[63], 15);
        EXPECT_EQ(std::count(table.begin() + 8, table.begin() + 63, 0), 55);
    }
}

TEST_F(MotorolaTest, Refusals)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string text;
        bool atPowerUp = false;
    };
    const Case cases[] = {
        {"an image past the device", [&] { geometry.imgBlocks = 257; }, "Image blks exceed device blks"},
        {"an image too small for the tables", [&] { geometry.imgBlocks = 24; }, "Image blks do not hold the table blocks"},
        {"a 16-byte spare on an 8-bit bus",
         [&] { geometry.mainWords = 512; geometry.spareWords = 16; geometry.devWidth = 8; },
         "Spare area too small for the table pages' codes"},
        {"a 16-byte spare on a 16-bit bus", [&] { geometry.mainWords = 256; geometry.spareWords = 8; },
         "Spare area too small for the table pages' codes"},
        {"mark word 63", [&] { Option("Special BB Mark Valid", 1); Option("Bad Block Marker Offset", 63); },
         "'Bad Block Marker Offset' has bad value"},
        {"a mark word past the spare",
         [&] { Option("Special BB Mark Valid", 1); Option("Bad Block Marker Offset", 32); },
         "'Bad Block Marker Offset' has bad value"},
        {"mark masks 3", [&] { Option("Special BB Mark Valid", 1); Option("Bad Block Mark Masks", 3); },
         "'Bad Block Mark Masks' has bad value"},
        {"more than 8192 blocks", [&] { geometry.devBlocks = 8200; geometry.imgBlocks = 8200; },
         "BBM table is larger than one block", true},
        {"no memory for the blank page", [&] { sim.host.MemAllocFailAfter(0); }, "Unable to allocate Blank Page memory"},
        {"no memory for a map", [&] { sim.host.MemAllocFailAfter(3); }, "Unable to allocate BBM table memory"},
        {"no memory for a table", [&] { sim.host.MemAllocFailAfter(6); }, "Unable to allocate BBT table memory"},
        {"no memory for the mark table", [&] { sim.host.MemAllocFailAfter(9); },
         "No enough memory for the special bad block mark table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        geometry = Geometry{};
        geometry.devBlocks = 256;
        geometry.imgBlocks = 256;
        geometry.blkBadMax = 20;
        for (const char* name : {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"}) {
            sim.host.OptionClear(name);
        }
        c.change();
        const HostException e = ExpectRaise([&] {
            Build(kMotorola);
            if (c.atPowerUp) {
                PowerUp();
            }
        });
        sim.host.MemAllocFailAfter(0, 0);
        EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
        EXPECT_EQ(e.text, c.text);
    }
}

// The tables' blocks go into the program map; the top blocks (the allowance) are erased but not
// programmed; logical blocks past the tables that would land in the pool are not programmed.
TEST_F(MotorolaTest, BlockMaps)
{
    geometry.imgBlocks = 250;  // T = 230: logical 230-235 keep their own numbers, 231-235 are pool blocks
    for (u32 block = 0; block < 256; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, block != 226);
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, false);
    }
    Build(kMotorola);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 236u);
    const u32 commits = sim.host.BlockOpMapCommits();
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.BlockOpMapCommits(), commits + 1);
    for (u32 block = 0; block < 256; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 231) << block;
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_ERASE, block), block >= 236) << block;
    }
    EXPECT_EQ(Translate(232)[0], 232u);
}

} // namespace
