// "Skip Avaya": the skip layout, the program map of its partitions, the partition header page per
// socket against the format worked out from its definition, the contiguity check and the
// refusals of what the header cannot hold.
#include "ManagementPageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace partition_format;
using mgmt_format::Page;
using mgmt_format::PageShape;

constexpr u32 kAvaya = 267;
constexpr u32 kBlockBytes = 0x20000;  // 64 pages of 2048 main-area bytes

// Nine contiguous partitions: the printed pair (0-9 of 8 blocks, 10-29 of 15), then seven more.
Partitions NinePartitions()
{
    Partitions parts{{0, 9, 8}, {10, 29, 15}};
    for (u32 j = 2; j < 9; ++j) {
        const u32 start = 30 + 10 * (j - 2);
        parts.push_back({start, start + 9, 5});
    }
    return parts;
}

class AvayaTest : public ManagementPageFixture {
protected:
    Page HeaderPage(const Partitions& parts, const std::set<u32>& bad) const
    {
        return mgmt_format::AvayaPage(Shape(), mgmt_format::AvayaHeader(mgmt_format::AvayaEntries(parts, bad, kBlockBytes)));
    }
};

// The header differs per socket where bad blocks moved the partitions: a bad block 3 makes entry
// 0 eleven blocks long and starts entry 1 one block later; spare bytes 1 and 2 are 85 19 on every
// socket. Every logical block translates by the skip layout.
TEST_F(AvayaTest, HeaderPagePerSocketAndTheSkipLayout)
{
    const Partitions parts = NinePartitions();
    SetPartitions(parts);
    const std::vector<std::set<u32>> bad = {{}, {3}, {12, 13, 50}, {0x80, 0x81}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[static_cast<std::size_t>(dut)]);
    }
    Build(kAvaya);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u - geometry.blkBadMax);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8192u - geometry.blkBadMax);
    EXPECT_FALSE(PowerUp());
    ImageWindow(0, 1);
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const std::set<u32>& b = bad[static_cast<std::size_t>(dut)];
        const PageData data = PageDataGet(0, 0);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const Page page = DutPage(data, dut);
        EXPECT_EQ(page, HeaderPage(parts, b));
        EXPECT_EQ(page[2048 + 1], 0x85);
        EXPECT_EQ(page[2048 + 2], 0x19);
        for (u32 logical = 0; logical < 200; ++logical) {
            ASSERT_EQ(Translate(logical)[dut], mgmt_format::SkipBlock(b, logical)) << logical;
        }
    }
    const auto entry = [&](int dut, u32 j, u32 field) {
        const Page page = DutPage(PageDataGet(0, 0), dut);
        const u8* at = page.data() + 8 + 28 * j + 4 * field;
        return u32{at[0]} | u32{at[1]} << 8 | u32{at[2]} << 16 | u32{at[3]} << 24;
    };
    EXPECT_EQ(entry(0, 0, 0), 0u);
    EXPECT_EQ(entry(0, 0, 1), 8 * kBlockBytes);
    EXPECT_EQ(entry(0, 0, 2), 10 * kBlockBytes);
    EXPECT_EQ(entry(0, 1, 0), 10 * kBlockBytes);
    EXPECT_EQ(entry(0, 1, 1), 15 * kBlockBytes);
    EXPECT_EQ(entry(0, 1, 2), 20 * kBlockBytes);
    EXPECT_EQ(entry(1, 0, 2), 11 * kBlockBytes);
    EXPECT_EQ(entry(1, 1, 0), 11 * kBlockBytes);
    EXPECT_EQ(entry(1, 1, 2), 20 * kBlockBytes);
    EXPECT_EQ(PageDataGet(0, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(PageDataGet(0, 1), 3), ImagePage(0, 1));
}

// On pages of 4096 + 224 bytes the sectors lie 1024 bytes apart and their parity 56 spare bytes
// apart; the header counts bytes of 64 such main areas a block.
TEST_F(AvayaTest, HeaderPageOnLargerPages)
{
    geometry.devWidth = 8;
    geometry.mainWords = 4096;
    geometry.spareWords = 224;
    const Partitions parts = NinePartitions();
    SetPartitions(parts);
    BadBlocks(1, {5, 40});
    Build(kAvaya);
    EXPECT_FALSE(PowerUp());
    ImageWindow(0, 1);
    for (int dut = 0; dut < 2; ++dut) {
        const auto entries = mgmt_format::AvayaEntries(parts, dut == 1 ? std::set<u32>{5, 40} : std::set<u32>{}, 0x40000);
        EXPECT_EQ(DutPageOf(0, 0, dut), mgmt_format::AvayaPage(Shape(), mgmt_format::AvayaHeader(entries))) << dut;
    }
}

// Partitions 1 (start 2, length 5) and 2 (start 10, length 3), the header's other ends given
// with no partition behind them: block 0 on, the data blocks as the host set them, all else off.
TEST_F(AvayaTest, ProgramMapOfThePartitionsData)
{
    Partitions parts{{2, 9, 5}, {10, 12, 3}};
    for (u32 j = 2; j < 9; ++j) {
        parts.push_back({kUnused, 12, 0});
    }
    SetPartitions(parts);
    sim.host.BlockOpMapSet(1, 4, false);
    Build(kAvaya);
    std::set<u32> on{0, 2, 3, 5, 6, 10, 11, 12};
    EXPECT_EQ(ProgramOn(), on);
}

TEST_F(AvayaTest, ContiguityCheck)
{
    Partitions parts = NinePartitions();
    parts[1].start = 11;
    SetPartitions(parts);
    const HostException e = ExpectRaise([&] { Build(kAvaya); });
    EXPECT_EQ(e.code, EXC_BLOCK_RANGE);
    EXPECT_EQ(e.text, "");
    const std::vector<std::string>& log = sim.host.EventLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
    EXPECT_EQ(log.back(), "Partition 1 start 11 not contiguous with Parition 0 end 9\n");

    // All sixteen given and contiguous pass.
    Destroy();
    Partitions all;
    for (u32 j = 0; j < 16; ++j) {
        all.push_back({100 * j, 100 * j + 99, 90});
    }
    SetPartitions(all);
    Build(kAvaya);
    EXPECT_FALSE(PowerUp());
}

TEST_F(AvayaTest, Refusals)
{
    const auto with = [](auto change) {
        Partitions parts = NinePartitions();
        parts.resize(16);
        change(parts);
        return parts;
    };
    const struct {
        const char* name;
        Partitions parts;
        const char* text;
    } cases[] = {
        {"partition 1 without a start", with([](Partitions& p) { p[0].start = kUnused; }),
         "Missing parameter: QMP Partition 1 Start"},
        // (the partitions behind an unused one are not checked for contiguity)
        {"partition 5 without an end", with([](Partitions& p) { p[4] = {}; }),
         "Missing parameter: QMP Partition 5 End"},
        {"an end before the one before", with([](Partitions& p) { p[6] = {kUnused, 68, 0}; }),
         "'QMP Partition 7 End' has bad value"},
        {"partition 1 ending before its start", with([](Partitions& p) { p[0] = {5, 4, 0}; p[1].start = kUnused; }),
         "'QMP Partition 1 End' has bad value"},
        {"data running into the next partition", with([](Partitions& p) { p[0].length = 12; }),
         "'QMP Partition 2 Start' has bad value"},
        {"data past the device before an unused one", with([](Partitions& p) { p[8] = {90, 99, 8200}; }),
         "'QMP Partition 9 Length' has bad value"},
        {"partition 16's data past the device", with([](Partitions& p) { p[15] = {8190, 8191, 5}; }),
         "'QMP Partition 16 Length' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        SetPartitions(c.parts);
        const HostException e = ExpectRaise([&] { Build(kAvaya); });
        EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
        EXPECT_EQ(e.text, c.text);
    }

    Destroy();
    SetPartitions(NinePartitions());
    geometry.devWidth = 8;
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    const HostException e = ExpectRaise([&] { Build(kAvaya); });
    EXPECT_EQ(e.text, "Page too small for the Avaya header page");
}

// A partition end that lands past the device on some socket raises 40 while the header is built.
TEST_F(AvayaTest, AnEndPastTheDeviceOnOneSocketRaises40)
{
    Partitions parts = NinePartitions();
    parts[8] = {90, 8191, 5};
    SetPartitions(parts);
    BadBlocks(2, {7000});
    Build(kAvaya);
    const HostException e = ExpectRaise([&] { PowerUp(); });
    EXPECT_EQ(e.code, EXC_BLOCK_RANGE);
}

TEST_F(AvayaTest, HostMemoryRefused)
{
    SetPartitions(NinePartitions());
    sim.host.MemAllocFailAfter(0);
    const HostException e = ExpectRaise([&] { Build(kAvaya); });
    EXPECT_EQ(e.text, "No enough memory for the Avaya partition header");
}

} // namespace
