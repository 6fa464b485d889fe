// "GBBM v2.2 for SMD Image Format" (95) and "AMAX GBBM v2.2" (112): six PCB blocks per socket,
// their pages (PCB, four-sector maps, partition info, EPIA) on every page geometry the schemes
// take, the map limits, the option checks, and AMAX's rebuild at the start of a pass.
#include "GbbmFixture.h"

#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using namespace gbbm_format;
using namespace gbbm_test;

constexpr u32 kSmd = 95;
constexpr u32 kAmax = 112;

const std::vector<Partition> kPartitions = {{1, 0x10, 0, 20}, {2, 0x20, 20, 100}, {0x12345678, 0xFFFF0000, 120, 78}};

class Gbbm22Test : public GbbmFixture, public ::testing::WithParamInterface<u32> {
protected:
    u32 Id() const { return GetParam(); }

    Gbbm22Case Extras() const
    {
        Gbbm22Case c;
        c.partitions = kPartitions;
        c.epiaId = 0x11223344;
        c.epiaSize = 0x1000;
        c.epia1 = "EPIA information, first part";
        c.epia2 = std::string(300, 'x');  // cut to 252
        return c;
    }
    void Options(const Layout& l, const Gbbm22Case& c)
    {
        LayoutOptions(l);
        Option("NumOfPartEntry", static_cast<u32>(c.partitions.size()));
        for (std::size_t k = 0; k < c.partitions.size(); ++k) {
            const std::string n = "Partition " + std::to_string(k + 1);
            Option(n + " ID", c.partitions[k].id);
            Option(n + " Attribute", c.partitions[k].attribute);
            Option(n + " Start", c.partitions[k].start);
            Option(n + " Length", c.partitions[k].length);
        }
        Option("EPIAID", c.epiaId);
        Option("EPIASize", c.epiaSize);
        for (const auto& [name, text] : {std::pair{"EPIAInf1", c.epia1}, std::pair{"EPIAInf2", c.epia2}}) {
            if (text.empty()) {
                sim.host.OptionClear(name);
            } else {
                sim.host.OptionTextSet(name, text);
            }
        }
    }
    void Setup(const Layout& l, const Gbbm22Case& c, const BadPerDut& bad)
    {
        Options(l, c);
        BadBlocksOf(bad);
    }
    Gbbm22Case Case(const Layout& l, Gbbm22Case c)
    {
        c.g = Pages();
        c.l = l;
        c.swapped = Swapped();
        return c;
    }
    void ExpectPcbPages(const Gbbm22Case& c, const BadPerDut& bad)
    {
        const u32 user = c.l.UserBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            const Gbbm22Built built = Gbbm22Build(c, bad[dut]);
            for (u32 pcb = 0; pcb < 6; ++pcb) {
                for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
                    const Page expected = Gbbm22Out(c, built, pcb, page);
                    EXPECT_EQ(FirstDifference(DutPage(PageDataGet(user + pcb, page), dut), expected), -1)
                        << "DUT " << dut << " PCB block " << pcb << " page " << page;
                }
            }
        }
    }
};

TEST_P(Gbbm22Test, SixPcbBlocksPerSocket)
{
    Setup(kLayout, Extras(), kBad);
    Build(Id());
    const u32 user = kLayout.UserBlocks();
    EXPECT_EQ(scheme->NumBlocksProgGet(), user + 6);
    EXPECT_EQ(scheme->NumBlocksReadGet(), user);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const Walk w = ReplacementWalk(kLayout, kBad[dut], 2, 4);
        for (u32 logical = 0; logical < user; ++logical) {
            ASSERT_EQ(Translate(logical)[dut], UserBlock(kLayout, w, logical)) << "logical " << logical;
        }
        const std::array<u32, 6> pcb = {w.up[0], w.up[1], w.up[2], w.up[3], w.down[0], w.down[1]};
        for (u32 k = 0; k < 6; ++k) {
            EXPECT_EQ(Translate(user + k)[dut], pcb[k]) << "PCB block " << k;
        }
    }
    EXPECT_EQ(Translate(user + 4)[1], 254u);
    EXPECT_EQ(Translate(user + 5)[1], 253u);
    EXPECT_EQ(Translate(user + 3)[3], 206u);
    EXPECT_NE(ose::DebugOutput().find(" m_first_UPCB_blk[3] = 205 m_first_LPCB_blk[3] = 255\n"), std::string::npos);
    EXPECT_EQ(ExpectRaise([&] { Translate(user + 6); }).code, EXC_BLOCK_RANGE);
}

TEST_P(Gbbm22Test, PcbPagesOnEveryPageGeometry)
{
    struct Geo {
        u32 mainWords, spareWords;
        u8 width;
        bool lowByteFirst;
    };
    for (const Geo g : {Geo{1024, 32, 16, false}, Geo{1024, 32, 16, true}, Geo{2048, 64, 8, false},
                        Geo{512, 16, 8, false}, Geo{512, 16, 16, false}}) {
        SCOPED_TRACE(std::to_string(g.mainWords) + " words, " + std::to_string(g.width) + "-bit" +
                     (g.lowByteFirst ? ", flag 8" : ""));
        Destroy();
        ClearBadBlocks();
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        sim.host.HostFlagSet(8, g.lowByteFirst);
        Setup(kLayout, Extras(), kBad);
        Build(Id());
        ASSERT_FALSE(PowerUp());
        ExpectPcbPages(Case(kLayout, Extras()), kBad);
    }
}

// The EPIA texts absent (0xFF in their place) and no partitions (the partition page holds its
// signature, version and a count of 0).
TEST_P(Gbbm22Test, NoPartitionsAndNoEpiaTexts)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    Gbbm22Case extras;
    Setup(kLayout, extras, kBad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    const Gbbm22Case c = Case(kLayout, extras);
    ExpectPcbPages(c, kBad);
    const Page page = DutPage(PageDataGet(kLayout.UserBlocks() + 4, 0), 0);
    EXPECT_EQ(Page(page.begin() + 1024, page.begin() + 1040),
              (Page{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 0, 0, 0, 0}));
}

TEST_P(Gbbm22Test, MapLimits)
{
    // 254 listed bad blocks still build on 1024-word pages; 255 fail the socket.
    const Layout big{1024, 700, 324, 0, 10, 1024};
    BadPerDut bad;
    for (u32 k = 0; k < 255; ++k) {
        bad[1].push_back(12 + 2 * k);
        if (k < 254) {
            bad[0].push_back(12 + 2 * k);
        }
    }
    Setup(big, Extras(), bad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Map table is too small for 255 blocks on DUT2 \n"));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    const Gbbm22Case c = Case(big, Extras());
    const Gbbm22Built built = Gbbm22Build(c, bad[0]);
    EXPECT_EQ(FirstDifference(DutPage(PageDataGet(big.UserBlocks() + 2, 1), 0), Gbbm22Out(c, built, 2, 1)), -1);

    // On 512-word pages one map sector goes out: an area of 128 entries fails the socket, two
    // areas of 127 each do not.
    Destroy();
    ClearBadBlocks();
    sim.host.MisComparesClear();
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 8;
    const Layout small{1024, 700, 324, 0, 400, 1024};
    BadPerDut areas;
    for (u32 k = 0; k < 128; ++k) {
        areas[1].push_back(401 + 2 * k);
        if (k < 127) {
            areas[0].push_back(401 + 2 * k);
            areas[2].push_back(1 + 2 * k);
            areas[2].push_back(401 + 2 * k);
        }
    }
    Setup(small, Extras(), areas);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Map table is too small for 128 blocks on DUT2 \n"));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
}

TEST_P(Gbbm22Test, OptionAndSetupErrors)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        {"32 partitions", [&] { Option("NumOfPartEntry", 32); }, EXC_OPERATION_ERROR, "'NumOfPartEntry' has bad value"},
        {"a partition field missing", [&] { sim.host.OptionClear("Partition 2 Start"); }, EXC_OPERATION_ERROR,
         "Missing parameter: Partition 2 Start"},
        {"EPIAID missing", [&] { sim.host.OptionClear("EPIAID"); }, EXC_OPERATION_ERROR, "Missing parameter: EPIAID"},
        {"RBA below six blocks", [&] { Option("RBA area: Number of blocks", 5); }, EXC_OPERATION_ERROR,
         "'RBA area: Number of blocks' has bad value"},
        {"work space short of 28 pages", [&] { sim.host.WorkSpaceResize(28 * PageBytes() - 1); },
         EXC_DATABASE_SETTING, "Work Space not large enough, check Database !!!"},
        {"1024 words on an 8-bit bus", [&] { geometry.devWidth = 8; }, EXC_OPERATION_ERROR,
         "PCB pages do not fit this page size and bus width"},
        {"RBA short of the device end", [&] { Option("RBA area: Start block", 199); }, EXC_OPERATION_ERROR,
         "RBA area is not at the end of the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        geometry = Geometry{};
        sim.host.WorkSpaceResize(0x40000);
        Options(kLayout, Extras());
        c.change();
        const HostException e = ExpectRaise([&] { Build(Id()); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }
    // Exactly 28 pages of work space will do.
    Destroy();
    geometry = Geometry{};
    sim.host.WorkSpaceResize(28 * PageBytes());
    Options(kLayout, Extras());
    Build(Id());
    EXPECT_FALSE(PowerUp());
}

TEST_P(Gbbm22Test, SixBlocksFromTheRbaStartSwitchedOnAndTheDebugLines)
{
    Options(kLayout, Extras());
    for (u32 block = 200; block < 206; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, false);
    }
    ose::DebugOutputClear();
    Build(Id());
    for (u32 block = 200; block < 206; ++block) {
        EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block)) << block;
        EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_ERASE, block)) << block;
    }
    const std::string name = Id() == kSmd ? "BBMgr_GBBM22_SMDImageFormat" : "BBMgr_GBBM22_AMAX";
    EXPECT_NE(ose::DebugOutput().find(name + "::ctor\n"), std::string::npos);
    Destroy();
    EXPECT_NE(ose::DebugOutput().find(name + ": dtor\n"), std::string::npos);
}

// AMAX rebuilds its PCB pages when a pass starts at logical block 0, page 0: a socket with too
// many bad blocks for the map is reported again.
TEST_P(Gbbm22Test, AmaxRebuildsAtTheStartOfEveryPass)
{
    const Layout big{1024, 700, 324, 0, 10, 1024};
    BadPerDut bad;
    for (u32 k = 0; k < 255; ++k) {
        bad[2].push_back(12 + 2 * k);
    }
    Setup(big, Extras(), bad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    ImageWindow(0, 1);
    PageDataGet(0, 1);
    EXPECT_EQ(sim.host.MisCompares().size(), 1u);
    const PageData first = PageDataGet(0, 0);
    EXPECT_EQ(DutPage(first, 0), ImagePage(0, 0));
    EXPECT_EQ(sim.host.MisCompares().size(), Id() == kAmax ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Gbbm22Test, ::testing::Values(kSmd, kAmax),
                         [](const auto& info) { return info.param == kSmd ? "SmdImageFormat" : "Amax"; });

} // namespace
