// "Generic Multiple Partition" (ID 116) and the two schemes built on it, "X-Loader Skip" (114)
// and "NFC MPF" (129): the program map (all off, then each partition's data on, no commit), the
// start and length checks, the tables, and the mark tables they offer.
#include "PartitionSchemeFixture.h"

#include <array>
#include <string>

namespace {

using namespace partition_format;

class GenericMpfTest : public PartitionSchemeFixture, public ::testing::WithParamInterface<u32> {
protected:
    u32 Id() const { return GetParam(); }
};

TEST_P(GenericMpfTest, ProgramMapHoldsOnlyPartitionDataAndIsNotCommitted)
{
    const struct {
        Partitions parts;
        std::set<u32> on;
    } cases[] = {
        // Partition 1 unused: 0-99 and 150-8191 stay off, 100-149 are on.
        {{{}, {100, 199, 50}}, partition_format::ProgramOn(8192, {{100, 199, 50}})},
        {{{0, 99, 90}, {100, 199, 95}}, partition_format::ProgramOn(8192, {{0, 99, 90}, {100, 199, 95}})},
        {{}, {}},  // nothing used: everything off
        // A partition ending at the device's end with all its blocks as data.
        {{{8000, 8191, 192}}, partition_format::ProgramOn(8192, {{8000, 8191, 192}})},
    };
    for (const auto& c : cases) {
        SetPartitions(c.parts);
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
        Build(Id());
        EXPECT_EQ(ProgramOn(), c.on);
        EXPECT_EQ(sim.host.BlockOpMapCommits(), 0u);
        Destroy();
    }
}

TEST_P(GenericMpfTest, TablesAndNoRoomLine)
{
    const Partitions parts{{0, 99, 90}, {100, 199, 95}, {300, 399, 100}};
    SetPartitions(parts);
    const std::array<std::set<u32>, 4> bad{{{5, 6, 99}, {100, 101, 150, 151, 152, 153, 154, 155}, {299, 300}, {}}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[dut]);
    }
    Build(Id());
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    // DUT 1 has 8 bad blocks in partition 2 (room 5), DUT 2 one in partition 3 (room 0).
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2u);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x4u);
    const std::vector<std::string> lines(sim.host.EventLog().end() - 2, sim.host.EventLog().end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Not enough blocks in partition 1 on DUT3 \n",
                                               "Not enough blocks in partition 2 on DUT2 \n"}));
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(Table(dut), Layout(geometry.devBlocks, parts, bad[dut])) << dut;
    }
    EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
    EXPECT_EQ(scheme->NumBlocksReadGet(), geometry.devBlocks);
}

TEST_P(GenericMpfTest, StartAndLengthChecks)
{
    const struct {
        Partitions parts;
        const char* text;
    } cases[] = {
        {{{0, 99, 90}, {8193, kUnused, 0}}, "Partition Start Address is invalid value."},
        {{{0x80000000u, 5, 0}}, "Partition Start Address is invalid value."},
        {{{8000, 8191, 300}}, "Partition Length is invalid value."},
        {{{10, 99, 0xFFFFFF00u}}, "Partition Length is invalid value."},  // start + length negative
        {{{0, 8193, 10}}, "Partition End Address exceeds device size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetPartitions(c.parts);
        const HostException e = ExpectRaise([&] { Build(Id()); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    // Start at the device size with no data, and data up to the device's end, pass.
    SetPartitions({{0, 99, 90}, {8192, kUnused, 0}, {}});
    Build(Id());
    Destroy();
    SetPartitions({{8000, 8191, 192}});
    Build(Id());
}

// 116 and 114 offer their 18-byte table only for pages of at most 512 main-area words; "NFC MPF"
// always offers its own 64-code table.
TEST_P(GenericMpfTest, SpecialMarkTables)
{
    SetPartitions({{0, 99, 90}});
    const bool nfc = Id() == 129;
    const struct {
        u8 width;
        u32 mainWords;
        u32 spareWords;
        std::vector<u16> offered;
    } cases[] = {
        {16, 1024, 32, nfc ? std::vector<u16>{1, 0, 0, 0, 0, 1, 15} : std::vector<u16>{}},
        {16, 256, 8, {1, 0, 0, 0, 0, 1, 15}},
        {8, 512, 16, nfc ? MarkTable(55, {{0, 3}, {53, 3}}) : std::vector<u16>{3, 0, 0, 0, 0, 3, 15}},
        {8, 2048, 64, nfc ? MarkTable(55, {{0, 3}, {53, 3}}) : std::vector<u16>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.width} << " " << c.mainWords);
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        Build(Id());
        EXPECT_EQ(scheme->HasSpecialBBmark(), !c.offered.empty());
        if (!c.offered.empty()) {
            EXPECT_EQ(SpecialMarkTable(static_cast<u32>(c.offered.size())), c.offered);
        }
        if (nfc && c.width == 8) {
            EXPECT_EQ(SpecialMarkTable(64)[63], 0u) << "the entries behind the end code are 0";
        }
        Destroy();
    }
}

TEST_P(GenericMpfTest, RefusedHostMemoryRaises553AndLeaksNothing)
{
    SetPartitions({{0, 99, 90}});
    constexpr u32 kAllocations = 5;  // four tables and the 18-byte mark table
    for (u32 refused = 0; refused < kAllocations; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(Id()); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, GenericMpfTest, ::testing::Values(116u, 114u, 129u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

} // namespace
