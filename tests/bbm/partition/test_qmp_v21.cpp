// "Qualcomm Multiple Partition v2.1" (ID 115), its alias "QMP v2.1 Enhance" (266) and
// "NComputing L300 0.4" (182): partitions numbered from 0 with their count from an option, the
// data offset, the one-pass program map, the per-DUT tables, the mark table of one position, the
// fixed partition 0 and the block 7 rule of the L300, the option errors.
#include "PartitionSchemeFixture.h"
#include "support/PartitionLayouts.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace partition_layout;
using partition_format::MarkTable;

constexpr u32 kBlockWords = (1024 + 32) * 64;  // this device's block in image words

class QmpV21Test : public PartitionSchemeFixture {
protected:
    void SetV21(const Partitions& parts, u32 count, u32 offsetWords = 0)
    {
        Option("QMP Max Partitions", count);
        Option("QMP Data Offset", offsetWords);
        for (const auto& [name, value] : partition_format::OptionValues(parts, "QMP", count, 0)) {
            Option(name, value);
        }
    }
    void AllOn()
    {
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
    }
};

struct V21Case {
    const char* name;
    Partitions parts;
    u32 count;
    u32 offsetBlocks;
    std::array<std::set<u32>, 4> bad;
};

// Bad-block patterns that leave every partition room on every DUT.
const V21Case kV21Cases[] = {
    // DUT 0 shifts partition 0; DUT 1: the last block of partition 0 and a run at partition 1's
    // start; DUT 2: the block just below partition 1 and one past it.
    {"two partitions", {{0, 99, 90}, {100, 199, 95}}, 2, 0, {{{5, 6}, {99, 100, 101, 150}, {98, 200}, {}}}},
    // Two blocks of data offset: partition 1's walk begins at block 98 and does not pass the bad
    // blocks 98 and 99, which lie below its start.
    {"data offset", {{0, 99, 90}, {100, 199, 50}, {}}, 3, 2, {{{1, 2}, {98, 99, 100}, {150, 151}, {}}}},
    // An unused partition between used ones, and an unused one with a length: the blocks its
    // numbers name (-1 to 3) stay selected and translate to no block.
    {"unused partitions", {{10, 19, 8}, {}, {40, 8191, 4000}, {kNoBlock, kNoBlock, 5}}, 4, 0,
     {{{12, 13}, {40}, {8190, 8191}, {19}}}},
};

struct V21Scheme {
    u32 id;
};
void PrintTo(const V21Scheme& s, std::ostream* os) { *os << "ID " << s.id; }

class QmpV21SchemeTest : public QmpV21Test, public ::testing::WithParamInterface<V21Scheme> {};

TEST_P(QmpV21SchemeTest, TablesAndProgramMapOverPartitionSetsAndBadBlocks)
{
    for (const V21Case& c : kV21Cases) {
        SCOPED_TRACE(c.name);
        SetV21(c.parts, c.count, c.offsetBlocks * kBlockWords);
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            BadBlockSet(dut, c.bad[dut]);
        }
        AllOn();
        sim.host.MisComparesClear();
        const u32 commits = sim.host.BlockOpMapCommits();
        Build(GetParam().id);
        EXPECT_EQ(sim.host.BlockOpMapCommits(), commits + 1);
        EXPECT_EQ(ProgramOn(), V21ProgramOn(geometry.devBlocks, c.parts, c.offsetBlocks));
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), V21Table(geometry.devBlocks, c.parts, c.offsetBlocks, c.bad[dut])) << "DUT " << dut;
        }
        EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
        EXPECT_EQ(scheme->NumBlocksReadGet(), geometry.devBlocks);
        Destroy();
    }
}

// The worked examples: options numbered from 0, the blocks switched off, the data offset.
TEST_P(QmpV21SchemeTest, PartitionsNumberedFromZeroAndTheDataOffset)
{
    SetV21({{0, 99, 90}, {100, 199, 95}}, 2);
    Option("QMP Partition 2 Start", 300);  // beyond the count: never asked
    AllOn();
    sim.host.OptionsAskedClear();
    Build(GetParam().id);
    for (const char* asked : {"QMP Partition 0 Start", "QMP Partition 0 End", "QMP Partition 0 Length",
                              "QMP Partition 1 Start", "QMP Partition 1 End", "QMP Partition 1 Length"}) {
        EXPECT_EQ(sim.host.OptionsAsked().count(asked), 1u) << asked;
    }
    EXPECT_EQ(sim.host.OptionsAsked().count("QMP Partition 2 Start"), 0u);
    const std::set<u32> on = ProgramOn();
    for (u32 block : {0u, 89u, 100u, 194u}) {
        EXPECT_EQ(on.count(block), 1u) << block;
    }
    for (u32 block : {90u, 99u, 195u, 8191u}) {
        EXPECT_EQ(on.count(block), 0u) << block;
    }
    Destroy();

    SetV21({{0, 99, 90}}, 1, 2 * kBlockWords);
    AllOn();
    Build(GetParam().id);
    EXPECT_EQ(ProgramOn().count(0), 0u);
    EXPECT_EQ(ProgramOn().count(1), 0u);
    EXPECT_EQ(ProgramOn().count(2), 1u);
    PowerUp();
    EXPECT_EQ(Translate(2)[0], 0u) << "image block 2 on the partition's first block";
    EXPECT_EQ(Translate(91)[0], 89u);
    EXPECT_EQ(Translate(0)[0], 0xFFFFFFFEu) << "below the device: no block";
}

// The room test is signed: a partition longer than its span has no room on any DUT.
TEST_P(QmpV21SchemeTest, PartitionWithoutRoomFailsItsSocket)
{
    std::set<u32> eleven;
    for (u32 b = 110; b < 121; ++b) {
        eleven.insert(b);
    }
    SetV21({{0, 9, 5}, {100, 199, 90}}, 2);
    BadBlockSet(2, eleven);
    BadBlockSet(1, {110, 111, 112, 113, 114, 115, 116, 117, 118, 119});
    Build(GetParam().id);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4u);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(sim.host.MisCompares()[0].data, 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Not enough blocks in partition 1 on DUT2 \n");
    EXPECT_EQ(Translate(110)[2], 121u) << "the mapping goes on";
    Destroy();

    SetV21({{0, 9, 20}}, 1);
    ClearBadBlocks();
    sim.host.ActiveDutsSet(0xF);
    sim.host.MisComparesClear();
    Build(GetParam().id);
    PowerUp();
    EXPECT_EQ(sim.host.MisCompares().size(), 4u) << "longer than its span";
}

TEST_P(QmpV21SchemeTest, OptionErrors)
{
    const struct {
        u32 count;
        u32 offsetWords;
        Partitions parts;
        const char* cleared;
        const char* text;
    } cases[] = {
        {0, 0, {}, "", "Image Error: Number of Partitions set to 0."},
        {8193, 0, {}, "", "'QMP Max Partitions' has bad value"},
        {1, kBlockWords + 1, {{0, 9, 5}}, "", "This algorithm only supports data beginning at a block offset."},
        {1, 8192 * kBlockWords, {{0, 9, 5}}, "", "'QMP Data Offset' has bad value"},
        {1, 0, {{0, 9, 5}}, "QMP Max Partitions", "Missing parameter: QMP Max Partitions"},
        {1, 0, {{0, 9, 5}}, "QMP Data Offset", "Missing parameter: QMP Data Offset"},
        {2, 0, {{0, 9, 5}}, "QMP Partition 1 End", "Missing parameter: QMP Partition 1 End"},
        {2, 0, {{0, 9, 5}, {10, 8193, 5}}, "", "Partition End Address exceeds device size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetV21(c.parts, c.count, c.offsetWords);
        sim.host.OptionClear(c.cleared);
        const HostException e = ExpectRaise([&] { Build(GetParam().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    const struct {
        Partitions parts;
        const char* text;
    } asserts[] = {
        {{{0, 8192, 10}}, "assert failed: endPart<m_dev_blocks"},
        {{{0x80000000u, 5, 0}}, "assert failed: logBlock>=0"},
    };
    for (const auto& c : asserts) {
        SCOPED_TRACE(c.text);
        SetV21(c.parts, 1);
        Build(GetParam().id);
        const HostException e = ExpectRaise([&] { PowerUp(); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
}

TEST_P(QmpV21SchemeTest, RefusedHostMemoryRaises553AndLeaksNothing)
{
    SetV21({{0, 99, 90}}, 1);
    constexpr u32 kAllocations = 5;  // four tables and the mark table
    for (u32 refused = 0; refused < kAllocations; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(GetParam().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
    Build(GetParam().id);
    scheme->Initialize();  // a second Initialize keeps what it has
    EXPECT_EQ(sim.host.MemLiveBlocks(), kAllocations);
}

INSTANTIATE_TEST_SUITE_P(Schemes, QmpV21SchemeTest, ::testing::Values(V21Scheme{115}, V21Scheme{266}),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

// The mark table: 64 codes, the default mark and the one at "BB Mark position" (bytes; the v2.1
// scheme halves it on a 16-bit bus, the L300 takes it as a word number there).
TEST_F(QmpV21Test, MarkTablesByGeometryAndPosition)
{
    const struct {
        u32 id;
        u8 width;
        u32 mainWords;
        u32 spareWords;
        std::optional<u32> position;
        std::map<u32, u16> codes;
    } cases[] = {
        {115, 16, 1024, 32, std::nullopt, {{0, 1}}},
        {115, 16, 1024, 32, 6, {{0, 1}, {3, 1}}},
        {115, 16, 1024, 32, 127, {{0, 1}, {63, 1}}},
        {182, 16, 1024, 32, 3, {{0, 1}, {3, 1}}},
        {182, 16, 1024, 32, std::nullopt, {{0, 1}}},
        {115, 8, 512, 16, std::nullopt, {{5, 3}}},
        {115, 8, 512, 16, 2, {{5, 3}, {2, 3}}},
        {182, 8, 512, 16, 2, {{5, 3}, {2, 3}}},
        {115, 8, 2048, 64, 6, {{0, 3}, {6, 3}}},
        {115, 16, 2048, 64, 6, {{0, 1}, {3, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id) + " x" + std::to_string(c.width) + " " + std::to_string(c.mainWords) +
                     " position " + (c.position ? std::to_string(*c.position) : "absent"));
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        SetV21({{0, 99, 90}}, 1);
        sim.host.OptionClear("BB Mark position");
        if (c.position) {
            Option("BB Mark position", *c.position);
        }
        Build(c.id);
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        std::vector<u16> expected = MarkTable(64, {});
        for (const auto& [entry, code] : c.codes) {
            expected[entry] = code;  // a mark at entry 63 takes the end code's place
        }
        EXPECT_EQ(SpecialMarkTable(64), expected);
        Destroy();
    }
}

TEST_F(QmpV21Test, MarkPositionOutsideTheTableIsRefused)
{
    const struct {
        u32 id;
        u8 width;
        u32 position;
    } cases[] = {{115, 16, 128}, {182, 16, 64}, {115, 8, 64}, {182, 8, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        geometry.devWidth = c.width;
        geometry.mainWords = c.width == 8 ? 2048 : 1024;
        geometry.spareWords = c.width == 8 ? 64 : 32;
        SetV21({{0, 99, 90}}, 1);
        Option("BB Mark position", c.position);
        const HostException e = ExpectRaise([&] { Build(c.id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "'BB Mark position' has bad value");
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
}

// ---- "NComputing L300 0.4" ----

TEST_F(QmpV21Test, L300TablesOverBadBlocksAndOffsets)
{
    const V21Case cases[] = {
        // The worked example: bad block 3 in partition 0 leaves image block 3 without a block on
        // that socket; partition 1 is not moved.
        {"fixed partition 0", {{0, 9, 10}, {10, 99, 80}, {100, 199, 90}}, 3, 0,
         {{{3}, {9, 10, 11}, {}, {150, 199}}}},
        // With a data offset the first partition's blocks lie offset blocks below their logical
        // numbers, and the other partitions pass every bad block their walk meets.
        {"data offset", {{2, 11, 8}, {20, 99, 70}, {}}, 3, 2, {{{1, 5}, {18, 19, 20}, {9}, {}}}},
    };
    for (const V21Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetV21(c.parts, c.count, c.offsetBlocks * kBlockWords);
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            BadBlockSet(dut, c.bad[dut]);
        }
        AllOn();
        sim.host.MisComparesClear();
        Build(182);
        EXPECT_EQ(ProgramOn(), V21ProgramOn(geometry.devBlocks, c.parts, c.offsetBlocks));
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), L300Table(geometry.devBlocks, c.parts, c.offsetBlocks, c.bad[dut])) << "DUT " << dut;
        }
        Destroy();
    }
    // With offset 0 the partitions from 1 on are laid as the v2.1 scheme lays them.
    const V21Case& c = cases[0];
    SetV21(c.parts, c.count);
    ClearBadBlocks();
    BadBlockSet(1, c.bad[1]);
    Build(182);
    PowerUp();
    const std::vector<u32> l300 = Table(1);
    Destroy();
    Build(115);
    PowerUp();
    const std::vector<u32> v21 = Table(1);
    EXPECT_EQ(std::vector<u32>(l300.begin() + 10, l300.end()), std::vector<u32>(v21.begin() + 10, v21.end()));
}

// Block 7 bad: one line and one failure per used partition from 1 on; the mapping goes on.
TEST_F(QmpV21Test, L300BlockSevenBadFailsOncePerPartition)
{
    SetV21({{0, 9, 10}, {10, 99, 80}, {}, {100, 199, 90}, {200, 299, 90}}, 5);
    BadBlocks(2, {7});
    Build(182);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.MisCompares().size(), 3u);
    for (const auto& report : sim.host.MisCompares()) {
        EXPECT_EQ(report.dutMask, 0x4u);
        EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
    }
    const auto& log = sim.host.EventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Block#7 is bad on DUT2 \n"), 3);
    EXPECT_EQ(Translate(7)[2], kNoBlock);
    EXPECT_EQ(Translate(250)[2], 250u);
    Destroy();

    // With partition 0 alone the check is never made.
    SetV21({{0, 9, 10}}, 1);
    sim.host.ActiveDutsSet(0xF);
    sim.host.MisComparesClear();
    Build(182);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
}

TEST_F(QmpV21Test, L300Refusals)
{
    SetV21({{}, {10, 99, 80}}, 2);
    HostException e = ExpectRaise([&] { Build(182); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "'QMP Partition 0 Start' has bad value");
    Destroy();

    SetV21({{8000, 8192, 10}}, 1);
    Build(182);
    e = ExpectRaise([&] { PowerUp(); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: endPart<m_dev_blocks");
}

} // namespace
