#include "skip/BBMgr_Skip.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <set>

namespace {

constexpr u32 kNone = 0;
constexpr u32 kSkip = 1;
const char* const kMarkerOffsetOption = "Bad Block Marker Offset";

using NoneSchemeTest = SchemeFixture;
using SkipSchemeTest = SchemeFixture;

TEST_F(NoneSchemeTest, ImageLongerThanTheDeviceProgramsTheDeviceAndReadsTheImage)
{
    geometry.imgBlocks = 8200;
    BadBlocks(0, {0, 5});
    Build(kNone);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8200u);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty()) << "no checks at all";
    for (u32 logical : {0u, 5u, 8191u}) {
        const auto physical = Translate(logical);
        EXPECT_EQ(physical, (std::array<u32, 4>{logical, logical, logical, logical}));
    }
}

TEST_F(NoneSchemeTest, PageDataRaises40OnlyPastBothCounts)
{
    geometry.imgBlocks = 8200;
    Build(kNone);
    ImageWindow(8192, 8);
    // Past the program count, inside the read count: served.
    EXPECT_EQ(PageDataGet(8195, 3).data[0], image.beg_data_p + (3 * 64 + 3) * 2112);
    // Past the image (and both counts).
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(8200, 0); }).code, 40u);

    // Past both counts inside the image.
    Destroy();
    geometry.imgBlocks = 8300;
    Build(kSkip);  // both counts 8032
    ImageWindow(8031, 2);
    EXPECT_EQ(PageDataGet(8031, 63).data[3], image.beg_data_p + 63 * 2112);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(8032, 0); }).code, 40u);
}

TEST_F(NoneSchemeTest, MarkerOffsetOption)
{
    const struct {
        bool present;
        u32 value;
        u32 mainWords;
        u32 offset;
    } cases[] = {{false, 0, 2048, 0}, {true, 1, 2048, 48}, {true, 2, 2048, 0}, {true, 0, 1024, 0}};
    for (const auto& c : cases) {
        if (c.present) {
            Option(kMarkerOffsetOption, c.value);
        } else {
            sim.host.OptionClear(kMarkerOffsetOption);
        }
        geometry.mainWords = c.mainWords;
        Build(kNone);
        EXPECT_EQ(markOffset, c.offset) << c.value;
        Destroy();
    }
}

TEST_F(NoneSchemeTest, MarkerOffsetOnSmallPagesFailsWithoutKeepingTheArenaBlock)
{
    Option(kMarkerOffsetOption, 1);
    geometry.mainWords = 1024;
    HostException e = ExpectRaise([&] { Build(kNone); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
}

TEST_F(NoneSchemeTest, DestructorLines)
{
    Build(kNone);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(ose::DebugOutput(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(SkipSchemeTest, CountsLeaveRoomForTheMostBadBlocks)
{
    const struct {
        u32 img, dev, max, count;
    } cases[] = {{8192, 8192, 160, 8032}, {100, 8192, 160, 100}, {8032, 8192, 160, 8032}, {50, 64, 20, 44}};
    for (const auto& c : cases) {
        geometry.imgBlocks = c.img;
        geometry.devBlocks = c.dev;
        geometry.blkBadMax = c.max;
        Build(kSkip);
        EXPECT_EQ(scheme->NumBlocksProgGet(), c.count);
        EXPECT_EQ(scheme->NumBlocksReadGet(), c.count);
        Destroy();
    }
}

TEST_F(SkipSchemeTest, EachSocketSkipsItsOwnBadBlocks)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 8;
    const std::set<u32> bad[4] = {{0, 1}, {5}, {}, {2, 3, 7, 8, 9}};
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 b : bad[dut]) {
            BadBlocks(dut, {b});
        }
    }
    Build(kSkip);
    PowerUp();
    // Logical L goes to the (L+1)-th good block of each DUT.
    for (int dut = 0; dut < 4; ++dut) {
        u32 logical = 0;
        for (u32 block = 0; block < 64 && logical < scheme->NumBlocksProgGet(); ++block) {
            if (bad[dut].count(block)) {
                continue;
            }
            EXPECT_EQ(Translate(logical)[dut], block) << "DUT " << dut << " logical " << logical;
            ++logical;
        }
    }
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{2, 0, 0, 0}));
    // Block 0 bad fails DUT 0 only.
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Block 0 is bad on Skt4");
}

TEST_F(SkipSchemeTest, TranslationPastTheEndRaisesEvenForAnInactiveSocket)
{
    geometry.devBlocks = 16;
    geometry.imgBlocks = 16;
    geometry.blkBadMax = 2;
    BadBlocks(3, {2, 5});
    Build(kSkip);
    PowerUp();
    sim.host.ActiveDutsSet(0x7);
    EXPECT_EQ(Translate(13)[3], 15u);
    EXPECT_EQ(ExpectRaise([&] { Translate(14); }).code, 40u);
    auto* skip = dynamic_cast<BBMgr_Skip*>(scheme);
    ASSERT_NE(skip, nullptr);
    u32 physical[4] = {};
    skip->BlockNumTranslate(14, physical, 3);  // from block 3 only block 5 counts
    EXPECT_EQ(physical[3], 15u);
}

TEST_F(SkipSchemeTest, AliasesTranslateLikeSkip)
{
    BadBlocks(1, {3, 4});
    for (u32 id : {1u, 181u, 278u}) {
        Build(id);
        PowerUp();
        EXPECT_EQ(scheme->NumBlocksProgGet(), 8032u) << id;
        EXPECT_EQ(Translate(3), (std::array<u32, 4>{3, 5, 3, 3})) << id;
        Destroy();
    }
}

} // namespace
