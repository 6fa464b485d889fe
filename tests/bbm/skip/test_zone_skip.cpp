// "1000 Logical Block Skip" (ID 21) and its version 2.0 (ID 54): zones of 1024 physical blocks
// carrying 1000 logical blocks, bad blocks skipped inside a zone.
#include "support/SchemeFixture.h"

#include <array>

namespace {

constexpr u32 kZoneV1 = 21;
constexpr u32 kZoneV2 = 54;
using Blocks = std::array<u32, 4>;

class ZoneSkipTest : public SchemeFixture {
protected:
    // Fails DUT `dut` with `count` bad blocks at the start of zone `zone`.
    void ZoneBadBlocks(int dut, u32 zone, u32 count)
    {
        for (u32 k = 0; k < count; ++k) {
            BadBlocks(dut, {zone * 1024 + 10 + k});
        }
    }
};

TEST_F(ZoneSkipTest, CountsLeaveTheSpareBlocksOfEveryZone)
{
    const struct {
        u32 id, dev, img, count;
    } cases[] = {
        {kZoneV1, 8192, 8192, 8001}, {kZoneV2, 8192, 8192, 8000}, {kZoneV1, 8192, 500, 500},
        {kZoneV2, 2500, 9000, 2452},  // two whole zones: 2500 - 48
        {kZoneV1, 2500, 9000, 2453},
    };
    for (const auto& c : cases) {
        geometry.devBlocks = c.dev;
        geometry.imgBlocks = c.img;
        Build(c.id);
        EXPECT_EQ(scheme->NumBlocksProgGet(), c.count) << c.id << " " << c.dev;
        EXPECT_EQ(scheme->NumBlocksReadGet(), c.count) << c.id << " " << c.dev;
        Destroy();
    }
}

// Zone z's first logical block lies at 1024z; a bad block shifts only its own zone.
TEST_F(ZoneSkipTest, TranslationPerSocketInsideTheZones)
{
    BadBlocks(0, {5});     // zone 0
    BadBlocks(1, {1030});  // zone 1
    BadBlocks(2, {2048});  // first block of zone 2
    const struct {
        u32 id, logical;
        Blocks physical;
    } cases[] = {
        {kZoneV1, 0, {0, 0, 0, 0}},
        {kZoneV1, 5, {6, 5, 5, 5}},
        {kZoneV1, 1000, {1001, 1000, 1000, 1000}},
        {kZoneV1, 1001, {1024, 1024, 1024, 1024}},
        {kZoneV1, 1006, {1029, 1029, 1029, 1029}},
        {kZoneV1, 1007, {1030, 1031, 1030, 1030}},
        {kZoneV1, 2000, {2023, 2024, 2023, 2023}},  // DUT 1 past its bad block 1030
        {kZoneV1, 2001, {2048, 2048, 2049, 2048}},
        {kZoneV1, 8000, {8167, 8167, 8167, 8167}},
        {kZoneV2, 5, {6, 5, 5, 5}},
        {kZoneV2, 999, {1000, 999, 999, 999}},
        {kZoneV2, 1000, {1024, 1024, 1024, 1024}},
        {kZoneV2, 1005, {1029, 1029, 1029, 1029}},
        {kZoneV2, 1006, {1030, 1031, 1030, 1030}},
        {kZoneV2, 2000, {2048, 2048, 2049, 2048}},
        {kZoneV2, 7999, {8167, 8167, 8167, 8167}},
    };
    u32 built = 0;
    for (const auto& c : cases) {
        if (c.id != built) {
            Destroy();
            Build(c.id);
            EXPECT_FALSE(PowerUp());
            built = c.id;
        }
        EXPECT_EQ(Translate(c.logical), c.physical) << c.id << " logical " << c.logical;
    }
}

// A zone with more bad blocks than spare blocks pushes its last logical blocks into the next zone.
TEST_F(ZoneSkipTest, AFullZoneOverflowsIntoTheNext)
{
    for (u32 b = 975; b < 1000; ++b) {
        BadBlocks(3, {b});  // 25 bad blocks at the end of zone 0
    }
    Build(kZoneV2);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(Translate(974)[3], 974u);
    EXPECT_EQ(Translate(998)[3], 1023u);
    EXPECT_EQ(Translate(999)[3], 1024u);
    EXPECT_EQ(Translate(1000)[3], 1024u);
}

TEST_F(ZoneSkipTest, PastTheDeviceEndRaises40EvenOnAnInactiveSocket)
{
    geometry.devBlocks = 2048;
    geometry.imgBlocks = 2048;
    geometry.blkBadMax = 40;
    BadBlocks(0, {2000});
    for (u32 b = 2024; b < 2048; ++b) {
        BadBlocks(0, {b});
    }
    Build(kZoneV2);
    PowerUp();
    sim.host.ActiveDutsSet(0xE);
    EXPECT_EQ(Translate(1998)[0], 2023u);
    EXPECT_EQ(ExpectRaise([&] { Translate(1999); }).code, 40u);
}

TEST_F(ZoneSkipTest, VersionOneLimitsEachZoneTo22BadBlocks)
{
    ZoneBadBlocks(2, 3, 23);  // DUT 2: too many in zone 3
    ZoneBadBlocks(1, 3, 22);  // DUT 1: just enough
    ZoneBadBlocks(0, 1, 22);
    ZoneBadBlocks(0, 2, 22);
    Build(kZoneV1);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    const auto& report = sim.host.MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(report.dutMask, 0x4u);
    EXPECT_EQ(report.address, 0u);
    EXPECT_EQ(report.data, 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Too many bad blocks in DUT3 (Zone 3: 23 blks)");

    Destroy();
    sim.host.MisComparesClear();
    sim.host.ActiveDutsSet(0xF);
    Build(kZoneV2);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
}

TEST_F(ZoneSkipTest, VersionOneReportsOnlyTheFirstFullZoneAndKeepsTheBaseChecks)
{
    ZoneBadBlocks(0, 1, 23);
    ZoneBadBlocks(0, 4, 30);
    BadBlocks(3, {0});
    Build(kZoneV1);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x8u);  // base check: block 0
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Too many bad blocks in DUT1 (Zone 1: 23 blks)");
    EXPECT_EQ(sim.host.ActiveDuts(), 0x6u);
}

TEST_F(ZoneSkipTest, VersionOneAnswersTrueWhenNoSocketIsLeft)
{
    sim.host.ActiveDutsSet(0x2);
    ZoneBadBlocks(1, 0, 23);
    Build(kZoneV1);
    EXPECT_TRUE(PowerUp());
}

TEST_F(ZoneSkipTest, DevicesSmallerThanAZoneAreRefused)
{
    geometry.devBlocks = 1023;
    geometry.imgBlocks = 100;
    for (u32 id : {kZoneV1, kZoneV2}) {
        const HostException e = ExpectRaise([&] { Build(id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Device does not contain the correct number of blocks for this method");
        Destroy();
    }
}

TEST_F(ZoneSkipTest, MarkerOffsetOptionOfVersionOne)
{
    const char* const option = "Bad Block Marker Offset";
    const struct {
        u32 id, value, mainWords, offset;
    } cases[] = {{kZoneV1, 1, 2048, 53}, {kZoneV1, 2, 2048, 0}, {kZoneV2, 1, 2048, 0}, {kZoneV2, 1, 1024, 0}};
    for (const auto& c : cases) {
        Option(option, c.value);
        geometry.mainWords = c.mainWords;
        Build(c.id);
        EXPECT_EQ(markOffset, c.offset) << c.id << " " << c.value;
        Destroy();
    }
    Option(option, 1);
    geometry.mainWords = 1024;
    const HostException e = ExpectRaise([&] { Build(kZoneV1); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
}

} // namespace
