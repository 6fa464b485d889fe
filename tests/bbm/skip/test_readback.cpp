// "BBM_ReadBack" (ID 140): a range of device blocks read one to one, optionally moved to the
// image's start; bad blocks give no data.
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr u32 kReadBack = 140;
constexpr u32 kNone = BadBlockMgr::NO_BLOCK;
using Blocks = std::array<u32, 4>;

class ReadBackTest : public SchemeFixture {
protected:
    bool Logged(const std::string& line) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // The window's address of image page (block, page).
    u8* ImagePage(u32 block, u32 page) const
    {
        const u64 offset = (u64{block} * geometry.pagesPerBlk + page) * PageBytes();
        return image.beg_data_p + (offset - image.beg_data_offset);
    }
};

TEST_F(ReadBackTest, WithoutOptionsEveryBlockIsReadInPlaceAndBadBlocksGiveNoData)
{
    geometry.imgBlocks = 8000;
    BadBlocks(0, {0, 7});
    BadBlocks(2, {7});
    BadBlocks(3, {12});
    Build(kReadBack);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty()) << "no checks at all, block 0 included";
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8000u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8000u);
    EXPECT_FALSE(scheme->HasSpecialBBmark());

    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_READ_VERIFY);
    EXPECT_EQ(Translate(6), (Blocks{6, 6, 6, 6}));
    EXPECT_EQ(Translate(7), (Blocks{0, 7, 7, 7})) << "only the first DUT with the bad block reads block 0";
    EXPECT_EQ(Translate(12), (Blocks{12, 12, 12, 0}));
    // A program or a verify of its own would write or compare that block 0: no block instead.
    for (const u32 op : {AlgorithmTypes::JOB_OP_PROGRAM, AlgorithmTypes::JOB_OP_VERIFY}) {
        sim.host.JobOpSet(op);
        EXPECT_EQ(Translate(7), (Blocks{kNone, 7, kNone, 7})) << "operation " << op;
        EXPECT_EQ(Translate(12), (Blocks{12, 12, 12, kNone})) << "operation " << op;
    }
    ImageWindow(0, 16);
    EXPECT_EQ(PageDataGetRead(6, 3), ImagePage(6, 3));
    EXPECT_EQ(PageDataGetRead(0, 0), nullptr);
    EXPECT_EQ(PageDataGetRead(7, 63), nullptr);
    EXPECT_EQ(PageDataGetRead(12, 1), nullptr);
    EXPECT_EQ(PageDataGetRead(15, 63), ImagePage(15, 63));
    EXPECT_EQ(ExpectRaise([&] { PageDataGetRead(16, 0); }).code, 40u) << "page outside the host's window";

    EXPECT_TRUE(Logged("This BBM can only be used for 'Load Master' or 'Read Job'\n"));
    EXPECT_TRUE(Logged("Only blocks #0th ~ #7999th of the chip will be read and other location of the image file "
                       "is meaningless\n"));
    EXPECT_TRUE(Logged("#0th ~ #7999th blocks of the chip will located at the same location of the image file.\n"));
    EXPECT_FALSE(Logged("As enabled to read the bad block, Please pay attention to the below settings:\n"));
}

TEST_F(ReadBackTest, BannerAndSummaryInOrder)
{
    Option("BBM RB: Read Bad Blocks", 1);
    Build(kReadBack);
    const std::vector<std::string> expected = {
        "Bad blocking scheme = BBM_ReadBack",
        "BBMgr_ReadBack::Initialize()\n",
        "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Tessaly Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n",
        "As enabled to read the bad block, Please pay attention to the below settings:\n",
        "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
        "___2nd, Verify may have errors because of the error-bits;\n\n",
        "Only blocks #0th ~ #8191th of the chip will be read and other location of the image file is "
        "meaningless\n",
        "#0th ~ #8191th blocks of the chip will located at the same location of the image file.\n",
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
        "range!\n",
    };
    EXPECT_EQ(sim.host.EventLog(), expected);
}

TEST_F(ReadBackTest, ReadingBadBlocksTreatsThemLikeAnyOther)
{
    Option("BBM RB: Read Bad Blocks", 1);
    BadBlocks(1, {3});
    Build(kReadBack);
    PowerUp();
    EXPECT_EQ(Translate(3), (Blocks{3, 3, 3, 3}));
    ImageWindow(0, 4);
    EXPECT_EQ(PageDataGetRead(3, 0), ImagePage(3, 0));
}

// Moved: logical L reads device block first + L; the bad-block tests look at the device block.
TEST_F(ReadBackTest, MovedRangeReadsFromTheFirstBlock)
{
    Option("BBM RB: Move Read Blocks", 1);
    Option("BBM RB: Read Chip Blocks From", 100);
    Option("BBM RB: Total Read Blocks", 50);
    BadBlocks(1, {105});
    BadBlocks(2, {5});
    Build(kReadBack);
    PowerUp();
    EXPECT_EQ(scheme->NumBlocksProgGet(), 50u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 50u);
    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_READ_VERIFY);
    EXPECT_EQ(Translate(0), (Blocks{100, 100, 100, 100}));
    EXPECT_EQ(Translate(5), (Blocks{105, 0, 105, 105})) << "DUT 2's bad block 5 is no device block of the range";
    EXPECT_EQ(Translate(49), (Blocks{149, 149, 149, 149}));
    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_PROGRAM);
    EXPECT_EQ(Translate(5), (Blocks{105, kNone, 105, 105}));
    ImageWindow(0, 51);
    EXPECT_EQ(PageDataGetRead(5, 0), nullptr);
    EXPECT_EQ(PageDataGetRead(4, 2), ImagePage(4, 2));
    EXPECT_EQ(PageDataGetRead(49, 63), ImagePage(49, 63));
    ose::DebugOutputClear();
    EXPECT_EQ(PageDataGetRead(50, 1), nullptr);
    EXPECT_EQ(ose::DebugOutput(), "PageDataGetRead Block #50 over range B\n");
    EXPECT_TRUE(Logged("#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image "
                       "file.\n"));
}

TEST_F(ReadBackTest, BlockRangeSettingsAreAdjustedToTheDeviceAndTheImage)
{
    const struct {
        bool move;
        bool firstGiven;
        u32 first;
        bool totalGiven;
        u32 total;
        u32 img;
        u32 expectFirst, expectLast;
    } cases[] = {
        // In place: a count that does not fit gives the rest of the smaller size.
        {false, true, 10, true, 20, 8192, 10, 29},
        {false, true, 10, true, 0, 8192, 10, 8191},
        {false, true, 10, true, 8183, 8192, 10, 8191},
        {false, true, 8000, false, 0, 8000, 0, 7999},  // first block not below the image size
        // Moved: the range stays on the device and inside the image.
        {true, true, 8100, false, 0, 8192, 8100, 8191},
        {true, true, 8100, true, 200, 8192, 8100, 8191},
        {true, true, 100, true, 300, 200, 100, 299},
        {true, true, 8192, true, 10, 8192, 0, 9},
        {true, false, 0, true, 0, 8192, 0, 8191},
    };
    for (const auto& c : cases) {
        sim.host.OptionClear("BBM RB: Read Chip Blocks From");
        sim.host.OptionClear("BBM RB: Total Read Blocks");
        Option("BBM RB: Move Read Blocks", c.move ? 1 : 0);
        if (c.firstGiven) {
            Option("BBM RB: Read Chip Blocks From", c.first);
        }
        if (c.totalGiven) {
            Option("BBM RB: Total Read Blocks", c.total);
        }
        geometry.imgBlocks = c.img;
        sim.host.EventLogClear();
        Build(kReadBack);
        const std::string line = "Only blocks #" + std::to_string(c.expectFirst) + "th ~ #" +
                                 std::to_string(c.expectLast) +
                                 "th of the chip will be read and other location of the image file is meaningless\n";
        EXPECT_TRUE(Logged(line)) << line;
        if (c.move) {
            EXPECT_EQ(scheme->NumBlocksProgGet(), c.expectLast - c.expectFirst + 1);
            PowerUp();
            EXPECT_LT(Translate(scheme->NumBlocksProgGet() - 1)[0], geometry.devBlocks);
        }
        Destroy();
    }
}

TEST_F(ReadBackTest, InPlaceRangeLeavesOtherBlocksWithoutData)
{
    Option("BBM RB: Read Chip Blocks From", 10);
    Option("BBM RB: Total Read Blocks", 20);
    Build(kReadBack);
    PowerUp();
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
    ImageWindow(0, 32);
    ose::DebugOutputClear();
    EXPECT_EQ(PageDataGetRead(9, 0), nullptr);
    EXPECT_EQ(PageDataGetRead(9, 1), nullptr);
    EXPECT_EQ(ose::DebugOutput(), "PageDataGetRead Block #9 over range A\n") << "page 0 only";
    EXPECT_EQ(PageDataGetRead(10, 0), ImagePage(10, 0));
    EXPECT_EQ(PageDataGetRead(29, 63), ImagePage(29, 63));
    EXPECT_EQ(PageDataGetRead(30, 0), nullptr);
}

// Style 3 at spare word 5 of 32: codes 0 0 0 0 0 3, then the end code up to entry 32.
TEST_F(ReadBackTest, MarkStyleBuildsASingleMarkTable)
{
    Option("BBM RB: BB Mark Style", 3);
    Option("BBM RB: BB Mark Location", 5);
    Build(kReadBack);
    EXPECT_TRUE(scheme->HasSpecialBBmark());
    std::vector<u16> expected(33, 15);
    std::fill(expected.begin(), expected.begin() + 5, u16{0});
    expected[5] = 3;
    EXPECT_EQ(SpecialMarkTable(33), expected);
    EXPECT_TRUE(Logged("BB mark located at #5th of spare area, style is 0x3\n"));
    scheme->Initialize();  // again: the table is kept, not taken twice
    EXPECT_EQ(sim.host.MemLiveBlocks(), 1u);
}

TEST_F(ReadBackTest, MarkStyleErrors)
{
    const struct {
        bool locationGiven;
        u32 location;
        u32 memFailures;
        const char* text;
    } cases[] = {
        {false, 0, 0, "'BBM RB: BB Mark Location' missed"},
        {true, 32, 0, "'BBM RB: BB Mark Location' has bad value"},
        {true, 31, 1, "No enough memory for the special bad block mark table"},
    };
    for (const auto& c : cases) {
        Option("BBM RB: BB Mark Style", 1);
        sim.host.OptionClear("BBM RB: BB Mark Location");
        if (c.locationGiven) {
            Option("BBM RB: BB Mark Location", c.location);
        }
        sim.host.MemAllocFailAfter(0, c.memFailures);
        const HostException e = ExpectRaise([&] { Build(kReadBack); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
        Destroy();
    }
}

} // namespace
