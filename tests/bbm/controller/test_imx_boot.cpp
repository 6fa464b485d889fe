// "Skip_MX31" (134) and "Skip_MX51" (177): per socket the image skip-translated, the reserve left
// unprogrammed, the last four logical blocks on the four highest good blocks with the boot area
// patched for that socket, and (i.MX51) the bad-block page; every generated page against the
// format worked out in the test; the program map; each refusal.
#include "ose/OseKernel.h"
#include "support/ImxFormats.h"
#include "support/PageShapes.h"
#include "PatternFixture.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace imx_format;
using Physical = std::array<u32, 4>;

constexpr u32 kMx31Id = 134;
constexpr u32 kMx51Id = 177;
const char* const kMx31File = "..\\BBMgr_Skip_MX31.cpp";
const char* const kMx51File = "..\\BBMgr_Skip_MX51.cpp";

// Small devices: 64 blocks with at most 8 bad; the image area is logical 0 to 51, the reserve
// 52 to 59, the boot blocks 60 to 63.
constexpr u32 kBlocks = 64;
constexpr u32 kBadMax = 8;
constexpr u32 kImageEnd = 52;
constexpr u32 kBootStart = 60;

// The descriptor: used entries for image blocks 3 and 40, a boot block, one unused entry that
// names a block of the image, then (i.MX51's bad-block page block) image block 7 before the
// entry naming block 0.
const std::vector<DpsEntry> kEntries = {{1, 3}, {2, 40}, {3, 62}, {kUnused, 9}, {4, 7}, {5, 0}};

class ImxBootTest : public PatternFixture {
protected:
    void SetUp() override
    {
        PatternFixture::SetUp();
        geometry.devBlocks = kBlocks;
        geometry.imgBlocks = kBlocks;
        geometry.blkBadMax = kBadMax;
    }
    void Shape(const PageShape& shape, u32 pages)
    {
        ShapeSet(geometry, shape, kBlocks);
        geometry.pagesPerBlk = pages;
    }
    u32 BlockBytes() const { return geometry.pagesPerBlk * PageBytes(); }
    // The host's image up to the end of the boot area of block N - 4, which holds `area`.
    void HostImage(const Bytes& area)
    {
        Bytes image(static_cast<std::size_t>(kBootStart) * BlockBytes(), 0x5A);
        image.insert(image.end(), area.begin(), area.end());
        sim.host.ImageSet(std::move(image));
    }
    // A DPS area of `pages` pages over a pattern of its own.
    Bytes Area(const BootTarget& t, const std::vector<DpsEntry>& entries = kEntries) const
    {
        Bytes fill(t.areaPages * PageBytes());
        for (std::size_t k = 0; k < fill.size(); ++k) {
            fill[k] = static_cast<u8>(k * 13 + (k >> 9));
        }
        return DpsArea(t, static_cast<u32>(fill.size()), entries, fill);
    }
    // Every logical block of the device translates as the reference map says, on every DUT.
    void ExpectMaps(const std::vector<std::set<u32>>& patterns)
    {
        for (u32 logical = 0; logical < kBlocks; ++logical) {
            const Physical physical = Translate(logical);
            for (u32 dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(physical[dut], BootMap(kBlocks, kBadMax, patterns[dut])[logical])
                    << "logical " << logical << " DUT " << dut;
            }
        }
    }
};

// Socket patterns: none; the top block bad (the boot blocks move down); bad blocks in the image
// and among the boot blocks; the most bad blocks a DUT may have (its reserve blocks that would
// land on its boot blocks get none).
const std::vector<std::set<u32>> kPatterns = {{}, {63}, {3, 10, 61}, {5, 6, 7, 20, 30, 40, 50, 62}};

// ---- "Skip_MX31" ----

TEST_F(ImxBootTest, Mx31MapsProgramFlagsAndBootPagesPerSocket)
{
    const Bytes area = Area(kMx31);
    HostImage(area);
    BadBlocksOf(kPatterns);
    Build(kMx31Id);
    for (u32 block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < kImageEnd || block >= kBootStart)
            << block;
    }
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBlocks);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kBlocks);
    ExpectMaps(kPatterns);
    // The worked examples: the top block bad puts logical 63 to 60 on 62 to 59.
    EXPECT_EQ(Translate(63)[1], 62u);
    EXPECT_EQ(Translate(60)[1], 59u);
    EXPECT_EQ(Translate(55)[3], kNone);

    ImageWindow(kBootStart, 4);
    for (u32 block = kBootStart; block < kBlocks; ++block) {
        for (u32 page = 0; page < 8; ++page) {
            const PageData data = PageDataGet(block, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (u32 dut = 0; dut < 4; ++dut) {
                const Bytes expected = Mx31Area(area, kBlocks, kBadMax, kPatterns[dut]);
                const Bytes want(expected.begin() + page * PageBytes(), expected.begin() + (page + 1) * PageBytes());
                ASSERT_EQ(DutPage(data, static_cast<int>(dut)), want) << "block " << block << " page " << page;
            }
        }
        const PageData imagePage = PageDataGet(block, 8);
        EXPECT_EQ(imagePage.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(imagePage, 0), ImagePage(block, 8));
    }
    // The unused entry keeps the block it names; the used ones name each DUT's blocks.
    const Bytes dut2 = DutPage(PageDataGet(kBootStart, 0), 2);
    EXPECT_EQ(GetLE32(dut2, EntryAt(kMx31, 3) + 8), 9u);
    EXPECT_EQ(GetLE32(dut2, EntryAt(kMx31, 0) + 8), 4u);
    EXPECT_EQ(GetLE32(dut2, EntryAt(kMx31, 2) + 8), 62u);
    EXPECT_EQ(GetLE32(dut2, 68), 3u);
    ImageWindow(0, 1);
    EXPECT_EQ(PageDataGet(0, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

// A new set of devices patches a fresh copy of the image's area.
TEST_F(ImxBootTest, Mx31EachDeviceSetPatchesTheImagesArea)
{
    const Bytes area = Area(kMx31);
    HostImage(area);
    BadBlocksOf(kPatterns);
    Build(kMx31Id);
    ASSERT_FALSE(PowerUp());
    const std::vector<std::set<u32>> next = {{12}, {}, {63, 62}, {1}};
    BadBlocksOf(next);
    ASSERT_FALSE(PowerUp());
    ExpectMaps(next);
    for (u32 dut = 0; dut < 4; ++dut) {
        const Bytes expected = Mx31Area(area, kBlocks, kBadMax, next[dut]);
        EXPECT_EQ(DutPage(PageDataGet(kBlocks - 1, 1), static_cast<int>(dut)),
                  Bytes(expected.begin() + PageBytes(), expected.begin() + 2 * PageBytes()))
            << dut;
    }
}

// The same layout with 2048-byte pages on an 8-bit bus; "Bad Block Marker Offset" = 1 moves the
// mark there to spare word 48.
TEST_F(ImxBootTest, Mx31OnTheEightBitBusAndItsMarkOffset)
{
    Shape({8, 2048, 64}, 16);
    Option("Bad Block Marker Offset", 1);
    const Bytes area = Area(kMx31);
    HostImage(area);
    BadBlocksOf(kPatterns);
    Build(kMx31Id);
    EXPECT_EQ(markOffset, 48u);
    ASSERT_FALSE(PowerUp());
    ImageWindow(kBootStart, 4);
    for (u32 dut = 0; dut < 4; ++dut) {
        const Bytes expected = Mx31Area(area, kBlocks, kBadMax, kPatterns[dut]);
        EXPECT_EQ(DutPage(PageDataGet(kBootStart + 1, 2), static_cast<int>(dut)),
                  Bytes(expected.begin() + 2 * PageBytes(), expected.begin() + 3 * PageBytes()))
            << dut;
    }
}

struct RefusalCase {
    const char* name;
    u32 scheme;
    PageShape shape;
    OptionList options;
    u32 workSpace;  // 0: the host's
    bool withMagic;
    u32 entryBlock;  // the block entry 1 names
    u32 code;
    const char* text;  // null: no text
};

class ImxBootRefusal : public ImxBootTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ImxBootRefusal, RaisesWithTheSchemesText)
{
    const RefusalCase& c = GetParam();
    Shape(c.shape, 8);
    const BootTarget target = c.scheme == kMx31Id ? kMx31 : kMx51;
    Bytes area = Area(target, {{1, 3}, {2, c.entryBlock}});
    if (!c.withMagic) {
        area[0] = 0xB0;
    }
    HostImage(area);
    if (c.workSpace != 0) {
        sim.host.WorkSpaceResize(c.workSpace);
    }
    const ScopedOptions options(sim.host, c.options);
    const HostException e = ExpectRaise([&] { Build(c.scheme); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text != nullptr ? c.text : "");
    EXPECT_EQ(e.file, c.scheme == kMx31Id ? kMx31File : kMx51File);
    Destroy();
}

const PageShape kModule{16, 1024, 32};
const PageShape kX8Page4096{8, 4096, 224};
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";
const char* const kMarkerOffsetInvalid = "Invalid setting for \"BB Marker Offset\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, ImxBootRefusal,
    ::testing::Values(
        // Five areas of eight 2112-byte pages.
        RefusalCase{"Mx31WorkSpace", kMx31Id, kModule, {}, 84479, true, 4, 545, kWorkSpaceSmall},
        RefusalCase{"Mx31Magic", kMx31Id, kModule, {}, 0, false, 4, 40, nullptr},
        RefusalCase{"Mx31MarkerOffsetOn1024Words", kMx31Id, kModule, {{"Bad Block Marker Offset", 1}}, 0, true, 4, 553,
                    kMarkerOffsetInvalid},
        RefusalCase{"Mx31OtherPages", kMx31Id, kX8Page4096, {}, 0, true, 4, 40, nullptr},
        RefusalCase{"Mx31EntryPastTheDevice", kMx31Id, kModule, {}, 0, true, 64, 553,
                    "DPS entry 1: block 64 is past the device"},
        // Five areas of four 4320-byte pages.
        RefusalCase{"Mx51WorkSpace", kMx51Id, kX8Page4096, {}, 86399, true, 4, 545, kWorkSpaceSmall},
        RefusalCase{"Mx51Magic", kMx51Id, kX8Page4096, {}, 0, false, 4, 40, nullptr},
        RefusalCase{"Mx51ThisDevice", kMx51Id, kModule, {}, 0, true, 4, 40, nullptr},
        // 0, 2 and 3 select mark offsets of 4096-word pages and are refused on any other.
        RefusalCase{"Mx51MarkerOffsetZeroOn1024Words", kMx51Id, kModule, {{"Bad Block Marker Offset", 0}}, 0, true, 4, 553,
                    kMarkerOffsetInvalid},
        RefusalCase{"Mx51MarkWordPastTheTable", kMx51Id, kX8Page4096,
                    {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 199}}, 0, true, 4, 553,
                    "'Bad Block Marker Offset' has bad value"},
        RefusalCase{"Mx51EntryPastTheDevice", kMx51Id, kX8Page4096, {}, 0, true, 64, 553,
                    "DPS entry 1: block 64 is past the device"}),
    [](const auto& info) { return std::string(info.param.name); });

// Exactly the five areas are enough; the traces of the refused geometries and of a missing magic.
TEST_F(ImxBootTest, WorkSpaceOfFiveAreasAndTheRefusalTraces)
{
    HostImage(Area(kMx31));
    sim.host.WorkSpaceResize(84480);
    Build(kMx31Id);
    Destroy();
    sim.host.WorkSpaceResize(5 * 17280);

    Shape(kX8Page4096, 8);
    ose::DebugOutputClear();
    ExpectRaise([&] { Build(kMx31Id); });
    EXPECT_NE(ose::DebugOutput().find("BBM Skip_MX31 only support device with 2048 + 64 bytes page size.\n"),
              std::string::npos);
    Destroy();

    Shape(kModule, 8);
    ExpectRaise([&] { Build(kMx51Id); });
    EXPECT_NE(ose::DebugOutput().find("page pattern: 2048 + 64\n"), std::string::npos);
    EXPECT_NE(ose::DebugOutput().find("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"),
              std::string::npos);
    Destroy();

    Shape(kX8Page4096, 8);
    Bytes area = Area(kMx51);
    area[3] = 0x41;
    HostImage(area);
    const HostException e = ExpectRaise([&] { Build(kMx51Id); });
    EXPECT_EQ(e.code, 40u) << e.text;
    EXPECT_TRUE(EventLogHas("Wrong DPS Signature in data file"));
    EXPECT_NE(ose::DebugOutput().find("Wrong DPS Signature.\n"), std::string::npos);
}

TEST_F(ImxBootTest, HostMemoryRefused)
{
    HostImage(Area(kMx31));
    sim.host.MemAllocFailAfter(0);
    const HostException mx31 = ExpectRaise([&] { Build(kMx31Id); });
    EXPECT_EQ(mx31.code, 553u);
    EXPECT_EQ(mx31.text, "No enough memory for the block maps");
    Destroy();
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);

    // The maps (4) and the mark table come first, then the four page buffers.
    Shape(kX8Page4096, 8);
    HostImage(Area(kMx51));
    sim.host.MemAllocFailAfter(5);
    const HostException mx51 = ExpectRaise([&] { Build(kMx51Id); });
    EXPECT_EQ(mx51.code, 553u);
    EXPECT_EQ(mx51.text, "No Enough memory allocated\n");
    Destroy();
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    sim.host.MemAllocFailAfter(0, 0);
}

// ---- "Skip_MX51" ----

class Mx51Test : public ImxBootTest {
protected:
    void SetUp() override
    {
        ImxBootTest::SetUp();
        Shape(kX8Page4096, 8);
    }
};

// The program flags as the scheme sets them: the reserve after its first block off, the boot
// blocks after the first on, the first reserve block and the first boot block as the host set
// them (here: off, as block 10 of the image).
TEST_F(Mx51Test, MapsAndTheProgramFlagsOnlyBetweenTheBounds)
{
    const Bytes area = Area(kMx51);
    HostImage(area);
    for (u32 block : {10u, kImageEnd, kBootStart}) {
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
    }
    BadBlocksOf(kPatterns);
    Build(kMx51Id);
    for (u32 block = 0; block < kBlocks; ++block) {
        const bool on = block != 10 && block != kImageEnd && block != kBootStart && (block < kImageEnd || block > kBootStart);
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), on) << block;
    }
    ASSERT_FALSE(PowerUp());
    ExpectMaps(kPatterns);
    // The DUT with the most bad blocks would take its first reserve block onto its lowest boot
    // block: it has none.
    EXPECT_EQ(Translate(kImageEnd), (Physical{52, 52, 54, kNone}));
    EXPECT_EQ(Translate(kBootStart), (Physical{60, 59, 59, 59}));
}

TEST_F(Mx51Test, BootPagesAndTheBadBlockPagePerSocket)
{
    const Bytes area = Area(kMx51);
    HostImage(area);
    const std::vector<std::set<u32>> patterns = {{}, {10, 20, 30}, {63}, {2, 61}};
    BadBlocksOf(patterns);
    Build(kMx51Id);
    EXPECT_TRUE(scheme->HasSpecialBBmark());
    ASSERT_FALSE(PowerUp());

    ImageWindow(kBootStart, 4);
    for (u32 block = kBootStart; block < kBlocks; ++block) {
        for (u32 page = 0; page < 4; ++page) {
            const PageData data = PageDataGet(block, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (u32 dut = 0; dut < 4; ++dut) {
                const Bytes expected = Mx51Area(area, kBlocks, kBadMax, patterns[dut]);
                ASSERT_EQ(DutPage(data, static_cast<int>(dut)),
                          Bytes(expected.begin() + page * PageBytes(), expected.begin() + (page + 1) * PageBytes()))
                    << "block " << block << " page " << page << " DUT " << dut;
            }
        }
        EXPECT_EQ(PageDataGet(block, 4).mode, BadBlockMgr::DATA_MODE_GANG);
    }

    // Entry 5 names block 0: the bad-block page is page 0 of block 7, named by entry 4.
    ImageWindow(7, 1);
    u8* imagePage = WindowPage(7, 0);
    PutLE32(imagePage, 0x54444142);
    const Bytes image(imagePage, imagePage + PageBytes());
    const PageData bbt = PageDataGet(7, 0);
    ASSERT_EQ(bbt.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(DutPage(bbt, 0), image) << "no bad blocks: the image's page";
    for (u32 dut = 1; dut < 4; ++dut) {
        EXPECT_EQ(DutPage(bbt, static_cast<int>(dut)), Mx51BadBlockPage(image, patterns[dut])) << dut;
    }
    const Bytes dut1 = DutPage(bbt, 1);
    EXPECT_EQ(Bytes(dut1.begin() + 4, dut1.begin() + 20),
              (Bytes{3, 0, 0, 0, 0x0A, 0, 0, 0, 0x14, 0, 0, 0, 0x1E, 0, 0, 0}));
    EXPECT_EQ(PageDataGet(7, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_TRUE(sim.host.MisCompares().empty());
}

// Without the signature in the image each socket with bad blocks fails; the others get the page.
TEST_F(Mx51Test, BadBlockPageWithoutTheSignatureFailsTheSocketsWithBadBlocks)
{
    HostImage(Area(kMx51));
    BadBlocksOf({{}, {10}, {}, {20, 21}});
    Build(kMx51Id);
    ASSERT_FALSE(PowerUp());
    ImageWindow(7, 1);
    const PageData bbt = PageDataGet(7, 0);
    EXPECT_TRUE(EventLogHas("BBT Signature is not correct in SKT3"));
    EXPECT_TRUE(EventLogHas("BBT Signature is not correct in SKT1"));
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x8);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(DutPage(bbt, 0), ImagePage(7, 0));
    EXPECT_EQ(DutPage(bbt, 2), ImagePage(7, 0));
    EXPECT_TRUE(DutPage(bbt, 1).empty());
    EXPECT_TRUE(DutPage(bbt, 3).empty());
}

// 130 bad blocks: the count says 130, the list holds the first 129 below the parity.
TEST_F(Mx51Test, ListLongerThanTheChunkIsCut)
{
    geometry.devBlocks = geometry.imgBlocks = 256;
    geometry.blkBadMax = 140;
    geometry.pagesPerBlk = 4;
    Bytes image(static_cast<std::size_t>(252) * BlockBytes(), 0x00);
    const Bytes area = DpsArea(kMx51, 4 * PageBytes(), {{1, 3}, {1, 0}}, Bytes(4 * PageBytes(), 0x11));
    image.insert(image.end(), area.begin(), area.end());
    sim.host.ImageSet(std::move(image));
    std::set<u32> bad;
    for (u32 b = 100; b < 230; ++b) {
        bad.insert(b);
    }
    for (u32 b : bad) {
        BadBlocks(1, {b});
    }
    Build(kMx51Id);
    ASSERT_FALSE(PowerUp());
    ImageWindow(3, 1);
    PutLE32(WindowPage(3, 0), 0x54444142);
    const Bytes imagePage(WindowPage(3, 0), WindowPage(3, 0) + PageBytes());
    const Bytes page = DutPage(PageDataGet(3, 0), 1);
    EXPECT_EQ(page, Mx51BadBlockPage(imagePage, bad));
    EXPECT_EQ(GetLE32(page, 4), 130u);
    EXPECT_EQ(GetLE32(page, 8 + 4 * 128), 228u);
}

// 200 codes ending in the end code: spare byte 0 tested, and with "Special BB Mark Valid" the
// byte "Bad Block Marker Offset" names, which also selects the mark offset.
TEST_F(Mx51Test, MarkTable)
{
    struct Case {
        OptionList options;
        std::set<u32> marked;
        u32 offset;
    };
    const std::vector<Case> cases = {
        {{}, {0}, 0},
        {{{"Bad Block Marker Offset", 2}}, {0}, 96},
        {{{"Bad Block Marker Offset", 3}, {"Special BB Mark Valid", 1}}, {0, 3}, 183},
        {{{"Bad Block Marker Offset", 198}, {"Special BB Mark Valid", 1}}, {0, 198}, 0},
        {{{"Bad Block Marker Offset", 5}, {"Special BB Mark Valid", 0}}, {0}, 0},
    };
    HostImage(Area(kMx51));
    for (const Case& c : cases) {
        const ScopedOptions options(sim.host, c.options);
        Build(kMx51Id);
        EXPECT_EQ(markOffset, c.offset);
        const std::vector<u16> table = SpecialMarkTable(200);
        for (u32 k = 0; k < 199; ++k) {
            EXPECT_EQ(table[k], c.marked.count(k) ? 3 : 0) << k;
        }
        EXPECT_EQ(table[199], 15);
        Destroy();
    }
}

} // namespace
