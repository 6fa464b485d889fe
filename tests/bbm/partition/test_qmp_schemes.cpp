// The schemes built on the Qualcomm multiple partition model: "Qualcomm Multiple Partition
// style" (ID 26), its second registration (217), "Skip with mixed ECC" (259) and the variants
// "Marvell File System" (105), "Infinion Multiple Partitions style" (136), "Multiple Parition
// Skip for MLC" (153), "Harman Multiple Partition style" (190) and its V2 (221): options, program
// map, per-DUT tables and failures, one test over all of them where they agree.
#include "PartitionSchemeFixture.h"

#include "ose/OseKernel.h"

#include <array>
#include <string>

namespace {

using namespace partition_format;

struct QmpScheme {
    u32 id;
    const char* prefix;  // of the partition options
    const char* noRoom;  // the no-room line, with partition 0 and socket 2
    u32 commits;         // BlockOpMapCommit calls of Initialize
    bool tailStaysOn;    // the blocks after a used partition 16 are left on
};

constexpr const char* kSkt = "Not enough blocks in partition 0 on SKT 2 \n";
constexpr const char* kDut = "Not enough blocks in partition 0 on DUT2 \n";

const QmpScheme kQmpSchemes[] = {
    {26, "QMP", kSkt, 16, false},  {217, "QMP", kSkt, 16, false}, {259, "QMP", kSkt, 16, false},
    {105, "QMP", kDut, 0, true},   {136, "IMP", kDut, 16, false}, {153, "QMP", kDut, 16, false},
    {190, "QMP", kDut, 16, false}, {221, "QMP", kDut, 16, false},
};

// Blocks [first, end).
std::set<u32> Range(u32 first, u32 end)
{
    std::set<u32> blocks;
    for (u32 b = first; b < end; ++b) {
        blocks.insert(b);
    }
    return blocks;
}

void PrintTo(const QmpScheme& s, std::ostream* os) { *os << "ID " << s.id; }

class QmpSchemeTest : public PartitionSchemeFixture, public ::testing::WithParamInterface<QmpScheme> {
protected:
    void SetUp() override
    {
        PartitionSchemeFixture::SetUp();
        // Valid page counts for the V2 scheme that limit no page.
        for (int n = 5; n <= 16; ++n) {
            Option("QMP Partition " + std::to_string(n) + " validpagecnt", 0x7FFFFFFF);
        }
    }
    const QmpScheme& S() const { return GetParam(); }
    void Set(const Partitions& parts) { SetPartitions(parts, S().prefix); }
};

// Partition sets, each with a bad-block set per DUT; the tables and the program map follow the
// definitions in PartitionFormats.h.
TEST_P(QmpSchemeTest, TablesAndProgramMapOverPartitionSetsAndBadBlocks)
{
    const struct {
        const char* name;
        Partitions parts;
        std::array<std::set<u32>, 4> bad;
    } cases[] = {
        // Bad blocks 5, 6 shift partition 1 on DUT 0; DUT 1: the last block of partition 1 and a
        // run at partition 2's start; DUT 2: the block just below partition 2 and one past it.
        {"two partitions",
         {{0, 99, 90}, {100, 199, 95}},
         {{{5, 6}, {99, 100, 101, 150}, {98, 200}, {}}}},
        // Partition 1 with no room to spare, the last one ending at the device's last block.
        {"full partitions",
         {{0, 9, 10}, {10, 4095, 3000}, {4096, 8191, 4000}},
         {{{4096, 4097, 8191}, {10, 11, 12, 13}, {}, {4095, 8000}}}},
        // Every used partition at once, one block of room each.
        {"sixteen partitions",
         [] {
             Partitions parts;
             for (u32 k = 0; k < 16; ++k) {
                 parts.push_back({k * 512, k * 512 + 511, 511});
             }
             return parts;
         }(),
         {{{511}, {512, 1024}, {7000, 7680}, {3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.parts);
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            BadBlockSet(dut, c.bad[dut]);
        }
        sim.host.ActiveDutsSet(0xF);
        sim.host.MisComparesClear();
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
        const u32 commitsBefore = sim.host.BlockOpMapCommits();
        Build(S().id);
        EXPECT_EQ(sim.host.BlockOpMapCommits() - commitsBefore, S().commits);
        EXPECT_EQ(ProgramOn(), partition_format::ProgramOn(geometry.devBlocks, c.parts, S().tailStaysOn));
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), Layout(geometry.devBlocks, c.parts, c.bad[dut])) << "DUT " << dut;
        }
        EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
        EXPECT_EQ(scheme->NumBlocksReadGet(), geometry.devBlocks);
        Destroy();
    }
}

// The worked example: two partitions, bad blocks 5 and 6 on one DUT.
TEST_P(QmpSchemeTest, BadBlocksShiftOnlyTheirOwnPartition)
{
    Set({{0, 99, 90}, {100, 199, 95}});
    BadBlocks(1, {5, 6});
    BadBlocks(2, {99});
    Build(S().id);
    const std::set<u32> on = ProgramOn();
    for (u32 block : {0u, 89u, 100u, 194u}) {
        EXPECT_EQ(on.count(block), 1u) << block << " carries data";
    }
    for (u32 block : {90u, 99u, 195u, 8191u}) {
        EXPECT_EQ(on.count(block), 0u) << block << " is off";
    }
    PowerUp();
    EXPECT_EQ(Translate(4), (std::array<u32, 4>{4, 4, 4, 4}));
    EXPECT_EQ(Translate(5)[1], 7u);
    EXPECT_EQ(Translate(6)[1], 8u);
    EXPECT_EQ(Translate(97)[1], 99u);
    EXPECT_EQ(Translate(100), (std::array<u32, 4>{100, 100, 100, 100})) << "partition 2 starts at its own start";
    EXPECT_EQ(Translate(99)[2], 100u) << "a bad block at a partition's end pushes into the gap";
    EXPECT_EQ(Translate(200), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
}

// Eleven bad blocks in partition 1 (room 10) fail that DUT with the scheme's line; ten do not.
// The mapping goes on for the failed DUT.
TEST_P(QmpSchemeTest, PartitionWithoutRoomFailsItsSocketAndMappingGoesOn)
{
    const Partitions parts{{0, 99, 90}, {100, 199, 95}};
    Set(parts);
    std::set<u32> eleven;
    for (u32 b = 10; b < 21; ++b) {
        eleven.insert(b);
    }
    std::set<u32> ten(eleven.begin(), std::prev(eleven.end()));
    BadBlockSet(2, eleven);  // socket 2
    BadBlockSet(1, ten);
    Build(S().id);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    const auto& report = sim.host.MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(report.dutMask, 0x4u);
    EXPECT_EQ(report.address, 0u);
    EXPECT_EQ(report.data, 1u);
    EXPECT_EQ(sim.host.EventLog().back(), S().noRoom);
    EXPECT_EQ(sim.host.ActiveDuts(), 0xBu);
    EXPECT_EQ(Table(2), Layout(geometry.devBlocks, parts, eleven));
    EXPECT_EQ(Translate(89)[2], 100u) << "the last data block runs into partition 2";
}

TEST_P(QmpSchemeTest, AllSixteenUnusedLeaveTheMapAloneAndNoBlockMapped)
{
    Set({});
    Build(S().id);
    EXPECT_EQ(ProgramOn().size(), geometry.devBlocks);
    EXPECT_EQ(sim.host.BlockOpMapCommits(), S().commits);
    EXPECT_FALSE(PowerUp());
    for (u32 logical : {0u, 1u, 4095u, 8191u}) {
        EXPECT_EQ(Translate(logical), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock})) << logical;
    }
    EXPECT_EQ(sim.host.BlockOpMapRefused(), 0u);
}

// Settings outside the expected order: a negative gap switches nothing off, a gap reaching below
// block 0 stops there, and nothing outside the device is handed to the host.
TEST_P(QmpSchemeTest, GapsOfSettingsOutOfOrder)
{
    const struct {
        const char* name;
        Partitions parts;
        std::set<u32> on;
    } cases[] = {
        // Partition 1 longer than its span: partition 2's gap is negative.
        {"longer than its span", {{0, 9, 20}, {10, 19, 5}}, Range(0, 15)},
        // Partition 2 below partition 1: only partition 2's data end and partition 1's start count.
        {"out of order", {{30, 39, 5}, {0, 9, 5}}, {}},
        // Partition 1 unused: partition 2's gap reaches from its start down past block 0.
        {"first unused", {{}, {100, 199, 50}}, Range(100, 150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.parts);
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
        Build(S().id);
        EXPECT_EQ(ProgramOn(), c.on);
        EXPECT_EQ(sim.host.BlockOpMapRefused(), 0u);
        Destroy();
    }
}

// Partition 16 at blocks 7900-8099 with 100 data blocks, the others unused: the blocks below it
// are switched off down to block 0; behind its data only those schemes switch off that do.
TEST_P(QmpSchemeTest, UsedLastPartitionAndTheBlocksBehindIt)
{
    Partitions parts(16);
    parts[15] = {7900, 8099, 100};
    Set(parts);
    Build(S().id);
    EXPECT_EQ(ProgramOn(), partition_format::ProgramOn(geometry.devBlocks, parts, S().tailStaysOn));
    EXPECT_EQ(ProgramOn().count(8100), S().tailStaysOn ? 1u : 0u);
    PowerUp();
    EXPECT_EQ(Translate(8000)[0], 8000u);
    EXPECT_EQ(Translate(8099)[0], 8099u);
    EXPECT_EQ(Translate(8100)[0], kNoBlock) << "left on by some schemes, translated by none";
    EXPECT_EQ(Translate(7899)[0], kNoBlock);
}

TEST_P(QmpSchemeTest, OptionErrors)
{
    const std::string p = std::string(S().prefix) + " Partition ";
    const struct {
        Partitions parts;
        std::string cleared;  // an option taken away, or none
        std::string text;
        std::string notAsked;  // an option the error comes before
    } cases[] = {
        {{}, p + "1 Start", "Missing parameter: " + p + "1 Start", p + "1 End"},
        {{}, p + "3 Length", "Missing parameter: " + p + "3 Length", p + "4 Start"},
        {{{0, 99, 90}, {100, 8193, 95}}, "", "Partition End Address exceeds device size.", p + "3 Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Set(c.parts);
        sim.host.OptionClear(c.cleared);
        sim.host.OptionsAskedClear();
        const HostException e = ExpectRaise([&] { Build(S().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(sim.host.OptionsAsked().count(c.notAsked), 0u);
        Destroy();
    }
}

// An end equal to the device size passes the option check and stops the mapping; so does a
// start that is negative as a signed number.
TEST_P(QmpSchemeTest, MappingAssertsOnPartitionsOutsideTheDevice)
{
    const struct {
        Partitions parts;
        const char* text;
    } cases[] = {
        {{{0, 8192, 10}}, "assert failed: endPart<m_dev_blocks"},
        {{{0x80000000u, 5, 0}}, "assert failed: logBlock>=0"},
    };
    for (const auto& c : cases) {
        Set(c.parts);
        Build(S().id);
        const HostException e = ExpectRaise([&] { PowerUp(); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
}

// The host memory Initialize takes: a refusal at any point raises 553 and leaves nothing taken.
TEST_P(QmpSchemeTest, RefusedHostMemoryRaises553AndLeaksNothing)
{
    Set({{0, 99, 90}});
    constexpr u32 kAllocations = 5;  // four tables and the mark table
    for (u32 refused = 0; refused < kAllocations; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(S().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(kAllocations);
    Build(S().id);
    EXPECT_EQ(sim.host.MemLiveBlocks(), kAllocations);
    scheme->Initialize();  // a second Initialize keeps what it has
    EXPECT_EQ(sim.host.MemLiveBlocks(), kAllocations);
    sim.host.MemAllocFailAfter(0, 0);
}

std::string SchemeName(const ::testing::TestParamInfo<QmpScheme>& info) { return "Id" + std::to_string(info.param.id); }

INSTANTIATE_TEST_SUITE_P(Schemes, QmpSchemeTest, ::testing::ValuesIn(kQmpSchemes), SchemeName);

} // namespace
