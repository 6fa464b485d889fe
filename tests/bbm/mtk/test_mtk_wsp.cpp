// "WSP NAND Training" (148): the user area one to one with its bad blocks replaced from the
// reserved area, the table pair on the two highest good blocks with its pages and their code,
// the table overflows, and the option and range checks.
#include "support/MtkFormats.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace mtk_format;
using Bytes = std::vector<u8>;
constexpr u32 kWsp = 148;
constexpr const char* kFile = "..\\BBMgr_MTK_WSP.cpp";

class MtkWspTest : public SchemeFixture {
protected:
    // A list of 40 bytes (20 entries): a reserved area of 42 blocks at the device end.
    void Sizes(u32 list = 40, u32 mask = 1024)
    {
        m_list = list;
        m_mask = mask;
        Option("Bad Block Table Size", list);
        Option("Bit Mask Table Size", mask);
    }
    void BadBlocksOf(const std::vector<std::set<u32>>& bad)
    {
        m_bad = bad;
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }
    u32 RbaStart() const { return geometry.devBlocks - m_list - 2; }

    // One DUT as defined: each bad block below the reserved area, in order, on the next good block
    // of the reserved area; the table blocks the two highest good blocks.
    struct DutPlan {
        std::map<u32, u32> replacement;
        u32 nextFree;
        u32 table[2];
    };
    DutPlan Plan(const std::set<u32>& bad) const
    {
        DutPlan plan{};
        const std::vector<u32> good = GoodIn(RbaStart(), geometry.devBlocks, bad);
        u32 k = 0;
        for (u32 b : bad) {
            if (b < RbaStart()) {
                plan.replacement[b] = good[k++];
            }
        }
        plan.nextFree = k == 0 ? RbaStart() : plan.replacement.rbegin()->second + 1;
        const std::vector<u32> all = GoodIn(0, geometry.devBlocks, bad);
        plan.table[0] = all[all.size() - 1];
        plan.table[1] = all[all.size() - 2];
        return plan;
    }

    // A table page of one DUT: the image page in the target's order, the table laid from byte 0
    // (page 0: the next free block at 12), the code when the main area exceeds 512 words.
    Bytes TablePage(u32 block, u32 page, const std::set<u32>& bad) const
    {
        const bool wide = geometry.devWidth == 16;
        const u32 mainBytes = geometry.mainWords * geometry.devWidth / 8;
        Bytes b = ImagePage(block, page);
        if (wide) {
            b = Exchanged(b);
        }
        Bytes list(m_list, 0xFF);
        Bytes mask(m_mask, 0xFF);
        u32 n = 0;
        for (u32 x : bad) {
            if (x < RbaStart()) {
                PutLE(&list[2 * n++], x, 2);
                mask[x / 8] = static_cast<u8>(mask[x / 8] & ~(1u << (x % 8)));
            }
        }
        if (page == 0) {
            PutLE(&b[12], Plan(bad).nextFree, 2);
        } else if (page == 3) {
            std::copy(mask.begin(), mask.end(), b.begin());
        } else {
            const u32 half = mainBytes / 2;
            const u32 from = (page - 4) * half;
            std::copy(list.begin() + from, list.begin() + std::min(m_list, from + half), b.begin());
        }
        if (geometry.mainWords > 512) {
            WspTableEcc(b, mainBytes);
        }
        return wide ? Exchanged(b) : b;
    }

    u32 m_list = 40;
    u32 m_mask = 1024;
    std::vector<std::set<u32>> m_bad{4};
};

// DUT 0 none; DUT 1 one in the user area, one in the reserved area, the device's last block;
// DUT 2 the reserved area's first block bad before its replacements; DUT 3 three.
const std::vector<std::set<u32>> kPatterns = {{}, {3, 8151, 8191}, {5, 7, 8150}, {100, 200, 8000}};

TEST_F(MtkWspTest, UserAreaOneToOneWithReplacementsAndTheTablePair)
{
    Sizes();
    BadBlocksOf(kPatterns);
    Build(kWsp);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8192u);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE(dut);
        const DutPlan plan = Plan(m_bad[dut]);
        for (u32 logical : {0u, 3u, 5u, 7u, 100u, 200u, 8000u, 8149u}) {
            const auto it = plan.replacement.find(logical);
            EXPECT_EQ(Translate(logical)[dut], it != plan.replacement.end() ? it->second : logical) << logical;
        }
        EXPECT_EQ(Translate(8191)[dut], plan.table[0]);
        EXPECT_EQ(Translate(8190)[dut], plan.table[1]);
        // The reserved area's own blocks are read as themselves.
        EXPECT_EQ(Translate(8160)[dut], 8160u);
    }
    // Hand-worked: DUT 2 replaces 5 and 7 by 8151 and 8152 (8150 is bad); DUT 1's tables sit on
    // 8190 and 8189 below its bad last block.
    EXPECT_EQ(Translate(5)[2], 8151u);
    EXPECT_EQ(Translate(7)[2], 8152u);
    EXPECT_EQ(Translate(8191)[1], 8190u);
    EXPECT_EQ(Translate(8190)[1], 8189u);
    // Past the program count.
    const HostException e = ExpectRaise([&] { Translate(8192); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, kFile);
}

TEST_F(MtkWspTest, ProgramMapKeepsTheReservedAreaOffAndTheTableBlocksOn)
{
    for (u32 b = 0; b < 8192; ++b) {
        sim.host.BlockOpMapSet(1, b, b < 8000);
    }
    Sizes();
    Build(kWsp);
    for (u32 b = 7990; b < 8192; ++b) {
        EXPECT_EQ(sim.host.BlockOpMapGet(1, b), b < 8000 || b >= 8190) << b;
    }
    EXPECT_GE(sim.host.BlockOpMapCommits(), 1u);
}

struct GeometryCase {
    const char* name;
    u32 devBlocks;
    u32 mainWords;
    u32 spareWords;
    u8 width;
    u32 mask;
};

class MtkWspPages : public MtkWspTest, public ::testing::WithParamInterface<GeometryCase> {
protected:
    void SetUp() override
    {
        MtkWspTest::SetUp();
        geometry.devBlocks = geometry.imgBlocks = GetParam().devBlocks;
        geometry.mainWords = GetParam().mainWords;
        geometry.spareWords = GetParam().spareWords;
        geometry.devWidth = GetParam().width;
    }
};

TEST_P(MtkWspPages, TablePagesPerDut)
{
    const u32 dev = GetParam().devBlocks;
    // A list over three pages on the small page (half a main area = 256 bytes).
    Sizes(GetParam().mainWords == 512 ? 600 : 40, GetParam().mask);
    const u32 rba = RbaStart();
    BadBlocksOf({{}, {3, rba + 1, dev - 1}, {5, 7, rba}, {100, 200, 1000}});
    Build(kWsp);
    ASSERT_FALSE(PowerUp());
    ImageWindow(dev - 2, 2);
    const u32 listPages = (m_list + GetParam().mainWords / 2 - 1) / (GetParam().mainWords / 2);
    for (u32 block : {dev - 2, dev - 1}) {
        for (u32 page = 0; page < 64; ++page) {
            SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(page));
            const PageData data = PageDataGet(block, page);
            const bool table = page == 0 || page == 3 || (page >= 4 && page < 4 + listPages);
            ASSERT_EQ(data.mode, table ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_GANG);
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(DutPage(data, dut), table ? TablePage(block, page, m_bad[dut]) : ImagePage(block, page))
                    << "DUT " << dut;
            }
        }
    }
    // The user area passes in gang mode; a DUT without bad blocks has an all-0xFF list and mask
    // and the reserved area's start as its next free block.
    ImageWindow(0, 2);
    EXPECT_EQ(PageDataGet(1, 0).mode, BadBlockMgr::DATA_MODE_GANG);
    ImageWindow(dev - 2, 2);
    const Bytes first = DutPage(PageDataGet(dev - 1, 0), 0);
    const Bytes target = GetParam().width == 16 ? Exchanged(first) : first;
    EXPECT_EQ(GetLE(&target[12], 2), rba);
    const Bytes mask = DutPage(PageDataGet(dev - 1, 3), 0);
    EXPECT_TRUE(std::all_of(mask.begin(), mask.begin() + m_mask, [](u8 v) { return v == 0xFF; }));
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(dev, 0); }).code, 40u);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(0, 64); }).code, 40u);
}

INSTANTIATE_TEST_SUITE_P(Geometries, MtkWspPages,
                         ::testing::Values(GeometryCase{"x16_1024words", 8192, 1024, 32, 16, 1024},
                                           GeometryCase{"x8_2048", 8192, 2048, 64, 8, 1024},
                                           GeometryCase{"x8_512_no_code", 2048, 512, 16, 8, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WspTableCode, WorkedVectors)
{
    const struct {
        const char* name;
        std::function<void(Bytes&)> set;
        Bytes chunk0;  // spare 8 to 11
    } cases[] = {
        {"bit 0 of byte 0", [](Bytes& m) { m[0] = 1; }, {0x00, 0x00, 0xFF, 0x07}},
        {"bit 7 of byte 255", [](Bytes& m) { m[255] = 0x80; }, {0xFF, 0x07, 0x00, 0x00}},
        {"two bits", [](Bytes& m) { m[0] = 1, m[1] = 1; }, {0x08, 0x00, 0x08, 0x00}},
        {"zeros", [](Bytes&) {}, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes page(2048 + 64, 0x5A);
        std::fill(page.begin(), page.begin() + 2048, 0);
        c.set(page);
        WspTableEcc(page, 2048);
        EXPECT_EQ(Bytes(page.begin() + 2048 + 8, page.begin() + 2048 + 12), c.chunk0);
        // The seven other places are zero; every other spare byte keeps its value.
        for (u32 at = 0; at < 64; ++at) {
            const bool code = (at >= 8 && at < 16) || (at >= 24 && at < 32) || (at >= 40 && at < 48) || (at >= 56 && at < 64);
            if (code && !(at >= 8 && at < 12)) {
                EXPECT_EQ(page[2048 + at], 0) << at;
            } else if (!code) {
                EXPECT_EQ(page[2048 + at], 0x5A) << at;
            }
        }
    }
}

TEST_F(MtkWspTest, TablesThatCannotHoldADutFailIt)
{
    const struct {
        const char* name;
        u32 list;
        u32 mask;
        std::set<u32> bad;
        std::string line;
    } cases[] = {
        // A list of 4 bytes holds two entries.
        {"list full", 4, 1024, {10, 20, 30}, "Bad block Table overflow : 3 bad blocks on DUT3 \n"},
        // A mask of one byte covers blocks 0 to 7.
        {"block past the mask", 40, 1, {3, 8}, "Bad block Table overflow : 2 bad blocks on DUT3 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.host.ActiveDutsSet(0xF);
        sim.host.EventLogClear();
        ClearBadBlocks();
        Sizes(c.list, c.mask);
        BadBlocksOf({{}, c.bad, {}, {}});
        Build(kWsp);
        EXPECT_FALSE(PowerUp());
        EXPECT_EQ(sim.host.ActiveDuts(), 0xDu);
        const auto log = sim.host.EventLog();
        EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << sim.host.EventLogText();
        // The other DUTs keep their tables.
        EXPECT_EQ(Translate(8191)[0], 8191u);
        Destroy();
    }
    // A bad block inside the reserved area is neither replaced nor listed.
    ClearBadBlocks();
    sim.host.ActiveDutsSet(0xF);
    Sizes();
    BadBlocksOf({{8170}, {}, {}, {}});
    Build(kWsp);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(8170)[0], 8170u);
}

TEST_F(MtkWspTest, OptionsAndAreasChecked)
{
    const struct {
        const char* name;
        std::function<void()> set;
        std::string text;
    } cases[] = {
        {"no list size", [&] { sim.host.OptionClear("Bad Block Table Size"); }, "Missing parameter: Bad Block Table Size"},
        {"no mask size", [&] { sim.host.OptionClear("Bit Mask Table Size"); }, "Missing parameter: Bit Mask Table Size"},
        {"a list size past 16 bits", [&] { Option("Bad Block Table Size", 0x10000); }, "'Bad Block Table Size' has bad value"},
        // Small pages of a large device: 61 list pages of 256 bytes behind page 4.
        {"a list past the block's pages",
         [&] {
             geometry = Geometry{16384, 16384, 64, 160, 512, 16, 8};
             Sizes(15361, 256);
         },
         "'Bad Block Table Size' has bad value"},
        {"a mask past the page", [&] { Option("Bit Mask Table Size", 2049); }, "'Bit Mask Table Size' has bad value"},
        {"a reserved area over the whole device", [&] { Option("Bad Block Table Size", 8190); }, "UBA start block is in RBA area."},
        {"an image past the device", [&] { geometry.imgBlocks = 8193; }, "Image blks exceed device blks"},
        {"an image short of the device", [&] { geometry.imgBlocks = 8000; }, "Image blks do not cover device blks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geometry = Geometry{};
        Sizes();
        c.set();
        const HostException e = ExpectRaise([&] { Build(kWsp); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, kFile);
        Destroy();
    }
}

TEST_F(MtkWspTest, WordsPerPage)
{
    Sizes();
    Build(kWsp);
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(5, 0), 1056u);
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(5, 0), 1024u);
    Destroy();
    Option("Spare area", 1);
    Build(kWsp);
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(5, 0), 1056u);
}

TEST_F(MtkWspTest, ConstructorAndDestructorLines)
{
    Sizes();
    ose::DebugOutputClear();
    Build(kWsp);
    const std::string out = ose::DebugOutput();
    EXPECT_NE(out.find("BBMgr_MTK_WSP::ctor\n"), std::string::npos);
    EXPECT_NE(out.find("m_usBBTSize = 40\nm_usBitMaskSize = 1024\n"), std::string::npos);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(ose::DebugOutput(), "BBMgr_MTK_WSP: dtor\nBadBlockMgr: dtor\n");
}

} // namespace
