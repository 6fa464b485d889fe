// "Pantech Bad Block Management" (118): each socket's blocks in the three fixed partitions and the
// padding between them, the parameter area and the system block byte for byte (Reed-Solomon
// parity by a division of its own), the options and each refusal.
#include "fs/PantechSystemBlock.h"
#include "support/Rep2Formats.h"
#include "Replacement2Cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace rep2_format;
using pantech_ref::Expected;
using pantech_ref::Layout;
using pantech_ref::Lists;
using replacement2_test::LogHas;

constexpr u32 kPantech = 118;
constexpr u32 kNone = pantech_ref::kNone;
const char* const kOptBoot = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const kOptData1 = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const kOptData2 = "Pantech_Skip: Data 2 Size (in blocks)";

// The pieces of the system block against their definitions, on parameter areas of any content.
TEST(PantechSystemBlock, PagesFromAnyParameterArea)
{
    // The division's generator is the one the format prints: its roots are alpha^0 to alpha^5.
    const ecc_ref::Field f{10, 0x409};
    const std::vector<u32>& printed = pantech_ref::PrintedGenerator();
    const std::vector<u32> highestFirst(printed.rbegin(), printed.rend());
    for (long i = 0; i < 6; ++i) {
        EXPECT_EQ(ecc_ref::EvaluateSymbols(f, highestFirst, i), 0u) << "root alpha^" << i;
    }
    EXPECT_EQ(pantech_ref::RsParity(Bytes(520, 0)), Bytes(8, 0)) << "a zero sector has zero parity";

    std::mt19937 rng(118);
    Bytes area = ecc_ref::RandomBytes(rng, pantech::PARAM_AREA_BYTES);
    Bytes image(pantech::SYSTEM_IMAGE_BYTES, 0);
    pantech::gen_nand_system_block_image(area.data(), image.data());
    for (u32 page = 0; page < 8; ++page) {
        const Bytes expected = pantech_ref::SystemPage(area, page);
        ASSERT_EQ(Bytes(image.begin() + 2112 * page, image.begin() + 2112 * (page + 1)), expected) << "page " << page;
    }
    // Pages 0 and 1: the first four spare bytes are erased whatever the area holds there.
    for (u32 page : {0u, 1u}) {
        EXPECT_EQ(Bytes(image.begin() + 2112 * page + 2048, image.begin() + 2112 * page + 2052), Bytes(4, 0xFF));
    }

    // The parameter area with lists, and a full list.
    Bytes built(pantech::PARAM_AREA_BYTES, 0xFF);
    pantech::fill_h9_system_parameters(built.data());
    u32 counts[3] = {};
    const Lists lists = {{{5, 7}, {384}, {1024, 1500}}};
    for (u32 m = 0; m < 3; ++m) {
        for (u32 b : lists[m]) {
            ASSERT_TRUE(pantech::add_bad_block(built.data(), counts, m, b));
        }
    }
    pantech::ListCountsStore(built.data(), counts);
    EXPECT_EQ(built, pantech_ref::ParamArea(lists));
    for (u32 k = 2; k < pantech::LIST_ENTRIES_MAX; ++k) {
        ASSERT_TRUE(pantech::add_bad_block(built.data(), counts, 0, 8));
    }
    EXPECT_FALSE(pantech::add_bad_block(built.data(), counts, 0, 8));
    EXPECT_EQ(std::memcmp(&built[4600], "OKNFS1S0", 8), 0) << "the end signature stays";
    EXPECT_EQ(pantech::getLogicalPartion(383), 0u);
    EXPECT_EQ(pantech::getLogicalPartion(384), 1u);
    EXPECT_EQ(pantech::getLogicalPartion(1023), 1u);
    EXPECT_EQ(pantech::getLogicalPartion(1024), 2u);
}

class PantechFixture : public SchemeFixture {
protected:
    void Sizes(u32 boot, u32 data1, u32 data2)
    {
        Option(kOptBoot, boot);
        Option(kOptData1, data1);
        Option(kOptData2, data2);
    }
    bool BuildWith(const std::vector<std::set<u32>>& bad)
    {
        for (std::size_t dut = 0; dut < bad.size(); ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(static_cast<int>(dut), {b});
            }
        }
        Build(kPantech);
        return PowerUp();
    }
};

// Per socket: none bad (boot 100: 0-99 on 0-99, 100-383 padding), bad 5 (logical 5 on 6, list
// entry 80), bad 384 (partition 1's list, logical 384 on 385), bad blocks in all three.
TEST_F(PantechFixture, BlocksAndSystemBlockPerSocket)
{
    Sizes(100, 200, 500);
    const std::vector<std::set<u32>> bad = {{}, {5}, {384}, {7, 99, 100, 383, 500, 1024, 1025, 2000}};
    ASSERT_FALSE(BuildWith(bad));
    EXPECT_TRUE(sim.host.MisCompares().empty());
    const u32 progCount = 2048;
    EXPECT_EQ(scheme->NumBlocksProgGet(), progCount);
    EXPECT_EQ(scheme->NumBlocksReadGet(), progCount);
    ImageWindow(0, 2);
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const Layout e = Expected(100, 200, progCount, bad[static_cast<std::size_t>(dut)]);
        for (u32 logical = 0; logical < progCount; ++logical) {
            ASSERT_EQ(Translate(logical)[static_cast<std::size_t>(dut)], e.table[logical]) << "logical " << logical;
        }
        const Bytes area = pantech_ref::ParamArea(e.lists);
        for (u32 page = 0; page < 8; ++page) {
            const PageData got = PageDataGet(0, page);
            ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            EXPECT_EQ(DutPage(got, dut), pantech_ref::SystemPage(area, page)) << "page " << page;
        }
    }
    // The worked cases, written out.
    EXPECT_EQ(Translate(5)[1], 6u);
    EXPECT_EQ(Translate(99)[0], 99u);
    EXPECT_EQ(Translate(100)[0], kNone);
    EXPECT_EQ(Translate(383)[0], kNone);
    EXPECT_EQ(Translate(384)[2], 385u);
    EXPECT_EQ(Expected(100, 200, progCount, {5}).lists[0], std::vector<u32>{5});
    // Partition 0's count (area byte 2568) is page 1's sector 1, input byte 8, stored at 11.
    const Bytes dut1 = DutPage(PageDataGet(0, 1), 1);
    EXPECT_EQ(Bytes(dut1.begin() + 528 + 8, dut1.begin() + 528 + 12), (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(DutPage(PageDataGet(0, 8), 0), ImagePage(0, 8)) << "page 8 on is the image's";
    EXPECT_EQ(PageDataGet(1, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

// Padding blocks: off in the program map (block 0 on, whatever the boot size), and a read of
// one gives erased data; translating one that is selected for programming is refused.
TEST_F(PantechFixture, PaddingAndTheProgramMap)
{
    Sizes(0, 10, 1023);
    ASSERT_FALSE(BuildWith({{}, {3}}));
    const std::set<u32> off = [] {
        std::set<u32> s;
        for (u32 b = 1; b < 384; ++b) s.insert(b);
        for (u32 b = 394; b < 1024; ++b) s.insert(b);
        return s;
    }();
    for (u32 block = 0; block < 2100; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), off.count(block) == 0) << block;
    }
    EXPECT_EQ(sim.host.BlockOpMapRefused(), 0u);
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 0, 0, 0})) << "the system block is always placed";
    EXPECT_EQ(Translate(1), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(393)[1], 393u);
    EXPECT_EQ(Translate(394), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(2047)[0], 2047u) << "the end of partition 2";
    sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, 500, true);
    const HostException e = ExpectRaise([&] { Translate(500); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "A bad block (unused) padding sector is being translated.");

    // On a device smaller than the layout the map is set as far as the device goes.
    Destroy();
    geometry.devBlocks = 16;
    geometry.imgBlocks = 16;
    geometry.blkBadMax = 4;
    Sizes(6, 10, 20);
    ASSERT_FALSE(BuildWith({}));
    EXPECT_EQ(sim.host.BlockOpMapRefused(), 0u);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 12u);
    EXPECT_EQ(Translate(5)[0], 5u);
    EXPECT_EQ(Translate(6)[0], kNone);
}

// A partition whose bad blocks push it into the next one is refused; so is a list past its 507
// entries (that socket alone); too many bad blocks fail a socket, and the answer stays false.
TEST_F(PantechFixture, PartitionsThatDoNotFit)
{
    const struct {
        u32 boot, data1;
        std::set<u32> bad;
    } cases[] = {
        {384, 0, {10}},
        {10, 640, {400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boot);
        Destroy();
        ClearBadBlocks();
        Sizes(c.boot, c.data1, 0);
        Build(kPantech);
        BadBlocks(2, {*c.bad.begin()});
        const HostException e = ExpectRaise([&] { PowerUp(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Device Block in block map exceeds device FS start.");
    }
    // The same partitions full to the last block pass without bad blocks.
    Destroy();
    ClearBadBlocks();
    Sizes(384, 640, 1023);
    ASSERT_FALSE(BuildWith({}));

    Destroy();
    ClearBadBlocks();
    sim.host.EventLogClear();
    geometry.blkBadMax = 600;
    Sizes(10, 10, 1023);
    std::set<u32> many;
    for (u32 b = 1030; b < 1030 + 508; ++b) {
        many.insert(b);
    }
    EXPECT_FALSE(BuildWith({{}, many}));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_TRUE(LogHas(sim.host, "Bad block list of partition 2 is full on DUT3 \n")) << sim.host.EventLogText();

    // The engine's limit: the base check fails the socket; the scheme answers false all the same.
    Destroy();
    ClearBadBlocks();
    sim.host.MisComparesClear();
    sim.host.ActiveDutsSet(0xF);
    geometry.blkBadMax = 2;
    Sizes(10, 10, 10);
    EXPECT_FALSE(BuildWith({{3, 4, 5}, {3, 4, 5}, {3, 4, 5}, {3, 4, 5}}));
    EXPECT_EQ(sim.host.MisCompares().size(), 4u);
    EXPECT_TRUE(LogHas(sim.host, "To many bad blocks on Skt4, need:4 blocks"));
}

TEST_F(PantechFixture, Refusals)
{
    const struct {
        const char* what;
        std::vector<std::pair<const char*, u32>> set;
        const char* clear;
        std::string text;
    } cases[] = {
        {"no boot size", {}, kOptBoot, "Missing parameter: Pantech_Skip: Boot and DMSS Size (in blocks)"},
        {"no data 1 size", {}, kOptData1, "Missing parameter: Pantech_Skip: Data 1 Size (in blocks)"},
        {"no data 2 size", {}, kOptData2, "Missing parameter: Pantech_Skip: Data 2 Size (in blocks)"},
        {"boot over 384", {{kOptBoot, 385}}, nullptr, "Too many bytes in Boot and DMSS Code"},
        {"data 1 over 640", {{kOptData1, 641}}, nullptr, "Data 1 Size too large"},
        {"data 2 over 1023", {{kOptData2, 1024}}, nullptr, "Data 2 Size too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        Sizes(384, 640, 1023);
        for (const auto& [name, value] : c.set) {
            Option(name, value);
        }
        if (c.clear != nullptr) {
            sim.host.OptionClear(c.clear);
        }
        const HostException e = ExpectRaise([&] { Build(kPantech); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
    }

    // An image with more than the layout's 2048 blocks of user data.
    Sizes(10, 10, 10);
    const u64 layoutBytes = u64{2048} * 64 * 2112;
    for (const auto& [size, refused] : std::vector<std::pair<u64, bool>>{{layoutBytes, false}, {layoutBytes + 1, true}}) {
        Destroy();
        sim.host.InfoTextSet(18, std::to_string(size));
        if (refused) {
            const HostException e = ExpectRaise([&] { Build(kPantech); });
            EXPECT_EQ(e.text, "Image Error: image longer than 2048 blocks");
        } else {
            Build(kPantech);
        }
    }
    sim.host.InfoTextSet(18, "");

    // Pages that cannot carry the system block.
    for (const auto& [mainWords, spareWords, width, pages] : std::vector<std::tuple<u32, u32, u8, u32>>{
             {2048, 64, 16, 64}, {2048, 64, 8, 4}, {512, 16, 8, 32}}) {
        Destroy();
        geometry.mainWords = mainWords;
        geometry.spareWords = spareWords;
        geometry.devWidth = width;
        geometry.pagesPerBlk = pages;
        const HostException e = ExpectRaise([&] { Build(kPantech); });
        EXPECT_EQ(e.text, "Pantech system block needs pages of 2048 + 64 bytes, 8 or more a block");
    }
}

// The 8-bit device with pages of 2048 + 64 bytes carries the same system block.
TEST_F(PantechFixture, EightBitDevice)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    Sizes(20, 0, 0);
    ASSERT_FALSE(BuildWith({{2, 4}}));
    ImageWindow(0, 1);
    const Layout e = Expected(20, 0, 2048, {2, 4});
    EXPECT_EQ(DutPage(PageDataGet(0, 2), 0), pantech_ref::SystemPage(pantech_ref::ParamArea(e.lists), 2));
    EXPECT_EQ(Translate(2)[0], 3u);
    EXPECT_EQ(Translate(3)[0], 5u);
}

} // namespace
