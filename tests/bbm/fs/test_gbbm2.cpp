// "Samsung GBBM2" (33) and "Samsung GBBM2_UPCB" (28): the replacement layout per socket, the
// PCB blocks' pages on each page geometry the schemes take, their option and geometry checks
// and the map-page limit.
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

constexpr u32 kGbbm2 = 33;
constexpr u32 kGbbm2Upcb = 28;

// The options of both schemes beyond the layout's.
class Gbbm2Fixture : public GbbmFixture {
protected:
    void Gbbm2Options(const Layout& l, u32 location)
    {
        LayoutOptions(l);
        Option("OS: Start block", 0);
        Option("OS: Number of blocks", 0);
        Option("LPCB location in image file", location);
    }
};

class Gbbm2Test : public Gbbm2Fixture, public ::testing::WithParamInterface<u32> {
protected:
    u32 Id() const { return GetParam(); }
    bool UpcbVariant() const { return Id() == kGbbm2Upcb; }

    void LayoutOptions(const Layout& l) { Gbbm2Options(l, 0); }
    void Setup(const Layout& l, const BadPerDut& bad)
    {
        LayoutOptions(l);
        BadBlocksOf(bad);
    }
    Gbbm2Case Case(const Layout& l) { return {Pages(), l, Swapped(), UpcbVariant()}; }

    // Every page of the three PCB blocks on every DUT, as the format defines them.
    void ExpectPcbPages(const Layout& l, const BadPerDut& bad)
    {
        const Gbbm2Case c = Case(l);
        const u32 user = l.UserBlocks();
        ImageWindow(user, 3);
        for (int dut = 0; dut < 4; ++dut) {
            const Gbbm2Built built = Gbbm2Build(c, bad[dut]);
            for (u32 pcb = 0; pcb < 3; ++pcb) {
                for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
                    const PageData data = PageDataGet(user + pcb, page);
                    const Page expected =
                        Gbbm2Out(c, built, pcb, page, ImagePage(user + pcb, page), ImagePage(user + 2, page));
                    EXPECT_EQ(FirstDifference(DutPage(data, dut), expected), -1)
                        << "DUT " << dut << " PCB block " << pcb << " page " << page;
                }
            }
        }
    }
};

TEST_P(Gbbm2Test, UserBlocksOnTheirReplacementsAndThePcbBlocksInTheRba)
{
    Setup(kLayout, kBad);
    Build(Id());
    const u32 user = kLayout.UserBlocks();
    EXPECT_EQ(scheme->NumBlocksProgGet(), user + 3);
    EXPECT_EQ(scheme->NumBlocksReadGet(), UpcbVariant() ? user + 3 : user);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const Walk w = ReplacementWalk(kLayout, kBad[dut], 1, 2);
        for (u32 logical = 0; logical < user; ++logical) {
            ASSERT_EQ(Translate(logical)[dut], UserBlock(kLayout, w, logical)) << "logical " << logical;
        }
        EXPECT_EQ(Translate(user)[dut], w.up[0]);
        EXPECT_EQ(Translate(user + 1)[dut], w.up[1]);
        EXPECT_EQ(Translate(user + 2)[dut], w.down[0]);
    }
    // The worked cases: no bad block, then a bad RBA start, a bad last block, a bad block below the UBA.
    EXPECT_EQ(Translate(user)[0], 200u);
    EXPECT_EQ(Translate(user + 1)[0], 201u);
    EXPECT_EQ(Translate(user + 2)[0], 255u);
    EXPECT_EQ(Translate(user)[1], 201u);
    EXPECT_EQ(Translate(user + 2)[1], 254u);
    EXPECT_EQ(Translate(user)[3], 200u);
    EXPECT_EQ(Translate(user + 1)[3], 204u);
    EXPECT_EQ(ReplacementWalk(kLayout, kBad[1], 1, 2).replacement.at(1), 253u);
    EXPECT_EQ(ExpectRaise([&] { Translate(user + 3); }).code, EXC_BLOCK_RANGE);
}

TEST_P(Gbbm2Test, PcbPagesOnThisDeviceInBothByteOrders)
{
    for (bool lowByteFirst : {false, true}) {
        SCOPED_TRACE(lowByteFirst ? "flag 8 true" : "flag 8 false");
        Destroy();
        ClearBadBlocks();
        sim.host.HostFlagSet(8, lowByteFirst);
        Setup(kLayout, kBad);
        Build(Id());
        ASSERT_FALSE(PowerUp());
        ExpectPcbPages(kLayout, kBad);
    }
}

// The worked example of the byte order: on a 16-bit bus with the host's flag 8 false the unlocked
// PCB page starts with its signature exchanged in pairs and 00 01, then the block high byte first.
TEST_P(Gbbm2Test, UnlockedPcbPageSwappedInPairs)
{
    Setup(kLayout, kBad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    ImageWindow(kLayout.UserBlocks(), 3);
    const Page page = DutPage(PageDataGet(kLayout.UserBlocks(), 0), 3);
    const Page head(page.begin(), page.begin() + 12);
    EXPECT_EQ(head, (Page{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0x00, 0x01, 0x00, 204}));
}

TEST_P(Gbbm2Test, PcbPagesOnSmallPages)
{
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    // Only "Samsung GBBM2_UPCB" takes them on a 16-bit bus, with the 8-bit spare.
    for (u8 width : {u8{8}, u8{16}}) {
        if (width == 16 && !UpcbVariant()) {
            continue;
        }
        SCOPED_TRACE(width);
        Destroy();
        ClearBadBlocks();
        geometry.devWidth = width;
        Setup(kLayout, kBad);
        Build(Id());
        ASSERT_FALSE(PowerUp());
        ExpectPcbPages(kLayout, kBad);
        // The LPCB block's pages 2 and 3 are the image's, through the base's page lookup.
        const u32 lpcb = kLayout.UserBlocks() + 2;
        const PageData data = PageDataGet(lpcb, 2);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(data, 0), ImagePage(lpcb, 2));
    }
}

TEST_P(Gbbm2Test, PageGeometriesRefusedOrUnsupported)
{
    struct Geo {
        u32 mainWords, spareWords;
        u8 width;
    };
    // 1024 words on an 8-bit bus cannot take the composition; 512 words on a 16-bit bus only
    // "Samsung GBBM2_UPCB" defines.
    for (const Geo g : {Geo{1024, 32, 8}, Geo{512, 16, 16}}) {
        Destroy();
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        LayoutOptions(kLayout);
        const bool refused = g.width == 8 || !UpcbVariant();
        if (refused) {
            const HostException e = ExpectRaise([&] { Build(Id()); });
            EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
            EXPECT_EQ(e.text, "PCB pages do not fit this page size and bus width");
        } else {
            Build(Id());
            EXPECT_FALSE(PowerUp());
        }
    }
    // Main areas without a spare layout fail when the pages are built.
    for (const auto& [mainWords, text] : {std::pair<u32, const char*>{256, "Under development."},
                                          std::pair<u32, const char*>{4096, "Not defined spare area."}}) {
        Destroy();
        ose::DebugOutputClear();
        geometry.mainWords = mainWords;
        geometry.spareWords = 224;
        geometry.devWidth = 8;
        LayoutOptions(kLayout);
        Build(Id());
        const HostException e = ExpectRaise([&] { PowerUp(); });
        EXPECT_EQ(e.code, EXC_CONFIG_ERROR);
        EXPECT_EQ(e.text, text);
        EXPECT_EQ(ose::DebugOutput().find("m_page_size = 4096\n") != std::string::npos, mainWords == 4096);
    }
}

TEST_P(Gbbm2Test, LargerPagesComposedOnlyByTheUpcbVariant)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    Setup(kLayout, kBad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    if (UpcbVariant()) {
        ExpectPcbPages(kLayout, kBad);
        return;
    }
    ImageWindow(kLayout.UserBlocks(), 3);
    const HostException e = ExpectRaise([&] { PageDataGet(kLayout.UserBlocks(), 0); });
    EXPECT_EQ(e.code, EXC_CONFIG_ERROR);
    EXPECT_EQ(e.text, "Under development.");
}

TEST_P(Gbbm2Test, LayoutChecks)
{
    struct Check {
        Layout l;
        const char* text;  // null: accepted
    };
    const Layout ok = kLayout;
    auto with = [&](auto change) {
        Layout l = ok;
        change(l);
        return l;
    };
    const Check checks[] = {
        {with([](Layout& l) { l.imgBlocks = 257; }), "Image blks exceed device blks"},
        {with([](Layout& l) { l.ubaStart = 256; }), "UBA area exceeds device size."},
        {with([](Layout& l) { l.rbaStart = 201; }), "RBA area exceeds device size."},
        {with([](Layout& l) { l.rbaStart = 199; }), "RBA area is not at the end of the device"},
        {with([](Layout& l) { l.ubaStart = 200; }), "UBA start block is in RBA area."},
        {with([](Layout& l) { l.unlockedStart = 3; }), "Start of second partition is below UBA start"},
        {with([](Layout& l) { l.unlockedStart = 200; }), "Start of second partition overlaps with RBA area"},
        {with([](Layout& l) { l.unlockedStart = 4; }), nullptr},
        {with([](Layout& l) { l.rbaStart = 254, l.rbaBlocks = 2; }), "'RBA area: Number of blocks' has bad value"},
        {with([](Layout& l) { l.rbaStart = 0, l.rbaBlocks = 300; }), "'RBA area: Number of blocks' has bad value"},
        {with([](Layout& l) { l.imgBlocks = 59; }), "Image blks below UBA start + RBA blks"},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.text ? check.text : "accepted");
        Destroy();
        LayoutOptions(check.l);
        if (check.text == nullptr) {
            Build(Id());
            EXPECT_EQ(scheme->NumBlocksProgGet(), check.l.UserBlocks() + 3);
            continue;
        }
        const HostException e = ExpectRaise([&] { Build(Id()); });
        EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
        EXPECT_EQ(e.text, check.text);
    }
    Destroy();
    LayoutOptions(kLayout);
    sim.host.OptionClear("OS: Number of blocks");
    const HostException e = ExpectRaise([&] { Build(Id()); });
    EXPECT_EQ(e.text, "Missing parameter: OS: Number of blocks");
}

TEST_P(Gbbm2Test, EventLogLinesAndThePcbBlocksSwitchedOn)
{
    LayoutOptions(kLayout);
    const u32 user = kLayout.UserBlocks();
    for (u32 block = user; block < user + 3; ++block) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, false);
    }
    const u32 commits = sim.host.BlockOpMapCommits();
    Build(Id());
    const std::vector<std::string> lines = {"m_usRBAStartNo=200, m_usRBABlkAmount=56", "m_usUBAStartNo=4",
                                            "m_UnlockedAreaStartBlk=60"};
    const std::vector<std::string>& log = sim.host.EventLog();
    auto at = log.begin();
    for (const std::string& line : lines) {
        at = std::find(at, log.end(), line);
        EXPECT_NE(at, log.end()) << line;
    }
    EXPECT_EQ(sim.host.BlockOpMapCommits(), commits + 1);
    // "Samsung GBBM2_UPCB" reads its PCB blocks back, so it switches none on.
    for (u32 block = user; block < user + 3; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), !UpcbVariant()) << block;
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_ERASE, block), !UpcbVariant()) << block;
    }
}

// 127 listed bad blocks fill a map page; 128 fail the socket alone.
TEST_P(Gbbm2Test, MapPageHolds127Entries)
{
    const Layout l{1024, 800, 224, 0, 10, 1024};
    BadPerDut bad;
    for (u32 k = 0; k < 128; ++k) {
        bad[1].push_back(101 + 2 * k);
        if (k < 127) {
            bad[0].push_back(101 + 2 * k);
        }
    }
    Setup(l, bad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Map table is too small for 128 blocks on DUT2 \n"));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    const SimHost::MisCompareReport report = sim.host.MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(report.dutMask, 0x2);
    EXPECT_EQ(report.address, 0u);
    EXPECT_EQ(report.data, 1);
    const Gbbm2Case c = Case(l);
    const Gbbm2Built built = Gbbm2Build(c, bad[0]);
    ImageWindow(l.UserBlocks(), 3);
    EXPECT_EQ(FirstDifference(DutPage(PageDataGet(l.UserBlocks(), 1), 0), MapCompose(c.g, built.umap)), -1);
    EXPECT_EQ(AreaEntries(l, built.w, 10, 800).size(), 127u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Gbbm2Test, ::testing::Values(kGbbm2, kGbbm2Upcb),
                         [](const auto& info) { return info.param == kGbbm2 ? "Gbbm2" : "Gbbm2Upcb"; });

// ---- "Samsung GBBM2_UPCB": where the LPCB block's image content comes from ----

class Gbbm2UpcbLocationTest : public Gbbm2Fixture {
protected:
    // 64 blocks, the last 16 the RBA: the user blocks are 0-47, the PCB blocks logical 48-50.
    const Layout l{64, 48, 16, 0, 8, 64};

    void Options(u32 location) { Gbbm2Options(l, location); }
    // The host's whole image, for its image reads.
    void HostImage()
    {
        std::vector<u8> bytes(std::size_t{l.imgBlocks} * geometry.pagesPerBlk * PageBytes());
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            bytes[k] = ImageByte(k);
        }
        sim.host.ImageSet(std::move(bytes));
    }
};

TEST_F(Gbbm2UpcbLocationTest, LocationChoosesTheLpcbImagePage)
{
    const struct {
        u32 option;
        const char* line;
        bool lastBlock;
    } cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2", false},
        {1, "m_LPCB_Location=1, Last block of device image", true},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", true},
        {3, "Error: m_LPCB_Location = 3 is larger than 2", false},
    };
    HostImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Destroy();
        sim.host.EventLogClear();
        Options(c.option);
        Build(kGbbm2Upcb);
        ASSERT_FALSE(PowerUp());
        EXPECT_TRUE(Logged(c.line));
        // The window holds the PCB blocks only: the last block comes through the host's image read.
        ImageWindow(48, 3);
        const Gbbm2Case gc{{1024, 32, 16, 64}, l, true, true};
        const Gbbm2Built built = Gbbm2Build(gc, {});
        const Page start = c.lastBlock ? ImagePage(63, 0) : ImagePage(50, 0);
        EXPECT_EQ(FirstDifference(DutPage(PageDataGet(50, 0), 0), PcbCompose(gc.g, start, built.lpcb)), -1);
        // Read-back of the LPCB block: at the image's last block for location 1, else at its own.
        if (c.option == 1) {
            ImageWindow(0, 64);
            EXPECT_EQ(FirstDifference(DutPage(PageDataGet(50, 0), 1), PcbCompose(gc.g, start, built.lpcb)), -1);
            EXPECT_EQ(PageDataGetRead(50, 5), WindowPage(63, 5));
        } else {
            EXPECT_EQ(PageDataGetRead(50, 5), WindowPage(50, 5));
        }
    }
}

TEST_F(Gbbm2UpcbLocationTest, LastBlockBeyondTheImageOrUndeliveredIsABlockRangeError)
{
    // An image one block short of the device: its last block is not in the image.
    Options(1);
    geometry.imgBlocks = 63;
    Build(kGbbm2Upcb);
    ASSERT_FALSE(PowerUp());
    const u32 user = 63 - 16;
    ImageWindow(user, 3);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(user + 2, 0); }).code, EXC_BLOCK_RANGE);
    Destroy();

    // The image is the device's size, but the host delivers less than the page.
    geometry.imgBlocks = 64;
    Options(2);
    std::vector<u8> shortImage(std::size_t{63} * 64 * PageBytes() + 100, 0x5A);
    sim.host.ImageSet(std::move(shortImage));
    Build(kGbbm2Upcb);
    ASSERT_FALSE(PowerUp());
    ImageWindow(48, 3);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(50, 0); }).code, EXC_BLOCK_RANGE);
}

} // namespace
