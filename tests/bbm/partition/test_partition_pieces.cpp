// The pieces the partition schemes share, in the forms the later schemes of the family use:
// the partition option reader (numbering, count, optional options, attributes, checks between
// partitions), the program map passes, the mapping walk and its no-room lines, and the per-DUT
// block tables.
#include "PartitionSchemeFixture.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionGapPass.h"
#include "partition/PartitionMapWalk.h"
#include "partition/PartitionMarkTables.h"
#include "partition/QmpPartitionOptions.h"

#include <string>
#include <vector>

namespace {

using namespace partition_format;
namespace opts = QmpPartitionOptions;

constexpr const char* kFile = "..\\Test.cpp";

class PartitionPiecesTest : public PartitionSchemeFixture {
protected:
    void SetUp() override
    {
        PartitionSchemeFixture::SetUp();
        Build(6);  // a scheme to read options through
    }

    struct Figures {
        std::vector<u32> start, end, length, span, attribute;
        explicit Figures(u32 count) : start(count), end(count), length(count), span(count), attribute(count) {}
        opts::Figures View() { return {start.data(), end.data(), length.data(), span.data(), attribute.data()}; }
    };
};

// Numbered from 0 with a count of its own (the v2.1 form): partitions 0 to 2, nothing past them.
TEST_F(PartitionPiecesTest, OptionsNumberedFromZeroWithACount)
{
    for (const auto& [name, value] : OptionValues({{0, 99, 90}, {100, 199, 95}, {}, {300, 399, 1}}, "QMP", 4, 0)) {
        Option(name, value);
    }
    Figures f(3);
    opts::Rules rules;
    rules.firstNumber = 0;
    rules.count = 3;
    rules.endLimit = geometry.devBlocks;
    sim.host.OptionsAskedClear();
    opts::Read(*scheme, opts::kQmp, rules, f.View(), kFile);
    EXPECT_EQ(f.start, (std::vector<u32>{0, 100, kUnused}));
    EXPECT_EQ(f.end, (std::vector<u32>{99, 199, kUnused}));
    EXPECT_EQ(f.length, (std::vector<u32>{90, 95, 0}));
    EXPECT_EQ(f.span, (std::vector<u32>{100, 100, 1}));
    EXPECT_EQ(sim.host.OptionsAsked().count("QMP Partition 0 Start"), 1u);
    EXPECT_EQ(sim.host.OptionsAsked().count("QMP Partition 3 Start"), 0u);
}

// Optional options: absent start and end unused, absent length 0; the attribute read with them.
TEST_F(PartitionPiecesTest, OptionalOptionsAndAttributes)
{
    Option("QMP Partition 1 Start", 10);
    Option("QMP Partition 1 Attribute", 0x00050081);
    Option("QMP Partition 2 Length", 7);
    Figures f(2);
    opts::Rules rules;
    rules.count = 2;
    rules.mandatory = false;
    opts::Read(*scheme, opts::kQmpAttribute, rules, f.View(), kFile);
    EXPECT_EQ(f.start, (std::vector<u32>{10, kUnused}));
    EXPECT_EQ(f.end, (std::vector<u32>{kUnused, kUnused}));
    EXPECT_EQ(f.length, (std::vector<u32>{0, 7}));
    EXPECT_EQ(f.attribute, (std::vector<u32>{0x00050081, 0}));

    // Mandatory, the attribute too.
    rules.mandatory = true;
    const HostException e = ExpectRaise([&] { opts::Read(*scheme, opts::kQmpAttribute, rules, f.View(), kFile); });
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 1 End");
    EXPECT_EQ(e.file, kFile);
}

// Each partition's values and end check, then the scheme's check, before the next partition is
// read; the end limit is the scheme's (the device size here, the last block for others).
TEST_F(PartitionPiecesTest, ChecksRunBetweenPartitions)
{
    for (const auto& [name, value] : OptionValues({{0, 99, 90}, {100, 8191, 95}, {8000, 8192, 1}})) {
        Option(name, value);
    }
    Figures f(16);
    opts::Rules rules;
    rules.endLimit = geometry.devBlocks - 1;
    std::vector<std::string> seen;
    const HostException e = ExpectRaise([&] {
        opts::Read(*scheme, opts::kQmp, rules, f.View(), kFile, [&](u32 index) {
            seen.push_back(std::to_string(index) + (sim.host.OptionsAsked().count("QMP Partition " +
                                                                                    std::to_string(index + 2) + " Start")
                                                        ? " read on"
                                                        : " before the next"));
        });
    });
    EXPECT_EQ(e.text, "Partition End Address exceeds device size.");
    EXPECT_EQ(seen, (std::vector<std::string>{"0 before the next", "1 before the next"}));
    rules.endLimit = opts::UNUSED;  // no end check
    opts::Read(*scheme, opts::kQmp, rules, f.View(), kFile);
    EXPECT_EQ(f.end[2], 8192u);
}

// ---- program map passes ----

std::set<u32> Range(u32 first, u32 end)
{
    std::set<u32> blocks;
    for (u32 b = first; b < end; ++b) {
        blocks.insert(b);
    }
    return blocks;
}

// The v2.1 pass: the data of each partition, shifted by the data offset in blocks, keeps the
// host's selection; everything else is switched off; one commit.
TEST_F(PartitionPiecesTest, OnePassOverTheMapWithAShift)
{
    const struct {
        std::vector<u32> start, length;
        u32 shift;
        std::set<u32> on;
    } cases[] = {
        {{0, 100}, {90, 95}, 0, [] {
             std::set<u32> on = Range(0, 90);
             for (u32 b : Range(100, 195)) {
                 on.insert(b);
             }
             return on;
         }()},
        // Two blocks of offset: image blocks 0 and 1 are never programmed.
        {{0}, {90}, 2, Range(2, 92)},
        // An unused partition counts with its numbers: start -1, length 5 keeps blocks 0 to 3.
        {{kUnused}, {5}, 0, Range(0, 4)},
    };
    for (const auto& c : cases) {
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
        sim.host.BlockOpMapSet(1, 50, false);  // the host's own choice stands
        const u32 commits = sim.host.BlockOpMapCommits();
        PartitionGapPass::KeepShiftedDataOnly(&sim.host, geometry.devBlocks, c.start.data(), c.length.data(),
                                              static_cast<u32>(c.start.size()), c.shift);
        std::set<u32> on = c.on;
        on.erase(50);
        EXPECT_EQ(ProgramOn(), on);
        EXPECT_EQ(sim.host.BlockOpMapCommits(), commits + 1);
    }
}

// All off, then each used partition's check and data on; ranges past the device are clipped.
TEST_F(PartitionPiecesTest, ProgramOnlyDataChecksEachUsedPartitionFirst)
{
    const std::vector<u32> start{8180, kUnused, 5};
    const std::vector<u32> length{100, 3, 2};
    std::vector<u32> checked;
    PartitionGapPass::ProgramOnlyData(&sim.host, geometry.devBlocks, start.data(), length.data(), 3, [&](u32 index) {
        checked.push_back(index);
        EXPECT_EQ(ProgramOn().size(), index == 0 ? 0u : 12u) << "checked before its blocks go on";
    });
    EXPECT_EQ(checked, (std::vector<u32>{0, 2}));
    std::set<u32> on = Range(8180, 8192);
    on.insert(5);
    on.insert(6);
    EXPECT_EQ(ProgramOn(), on);
    EXPECT_EQ(sim.host.BlockOpMapRefused(), 0u);
}

// ---- the mapping walk ----

TEST_F(PartitionPiecesTest, WalkPassesListedBlocksFromTheCursorOn)
{
    const struct {
        const char* name;
        std::vector<u32> bad;
        u32 first, last, cursor;
        std::vector<u32> entries;  // of logical first to last
    } cases[] = {
        {"no bad blocks", {}, 4, 7, 4, {4, 5, 6, 7}},
        {"a run at the start", {4, 5, 6}, 4, 7, 4, {7, 8, 9, 10}},
        {"blocks below the cursor do not count", {1, 2, 9}, 4, 7, 4, {4, 5, 6, 7}},
        {"two runs", {5, 7, 8}, 4, 7, 4, {4, 6, 9, 10}},
        {"a cursor below the partition", {1, 5}, 4, 7, 2, {2, 3, 4, 6}},
        {"an empty range", {}, 7, 4, 7, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u32> table(16, kNoBlock);
        PartitionMapWalk::Walk({c.bad.data(), static_cast<u32>(c.bad.size())}, c.first, c.last, c.cursor, table.data(),
                               static_cast<u32>(table.size()));
        std::vector<u32> expected(16, kNoBlock);
        for (std::size_t k = 0; k < c.entries.size(); ++k) {
            expected[c.first + k] = c.entries[k];
        }
        EXPECT_EQ(table, expected);
    }
    // A list from a given block on, for walks that pass only the bad blocks of the partition.
    const std::vector<u32> bad{1, 2, 5, 9};
    const PartitionMapWalk::BlockList from = PartitionMapWalk::BlockList({bad.data(), 4}).From(3);
    EXPECT_EQ(from.Count(), 2u);
    EXPECT_EQ(from[0], 5u);
    // Entries past the table are not written.
    std::vector<u32> table(4, kNoBlock);
    PartitionMapWalk::Walk({bad.data(), 0}, 2, 9, 2, table.data(), 4);
    EXPECT_EQ(table, (std::vector<u32>{kNoBlock, kNoBlock, 2, 3}));
}

TEST_F(PartitionPiecesTest, NoRoomLinesAndTheSignedRoom)
{
    const struct {
        PartitionMapWalk::NO_ROOM_TEXT_E text;
        const char* line;
    } texts[] = {
        {PartitionMapWalk::NO_ROOM_SKT, "Not enough blocks in partition 3 on SKT 1 \n"},
        {PartitionMapWalk::NO_ROOM_DUT, "Not enough blocks in partition 3 on DUT1 \n"},
        {PartitionMapWalk::NO_ROOM_SKT_LOWER, "Not enough blocks in partition 3 on skt 1 \n"},
    };
    for (const auto& t : texts) {
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        PartitionMapWalk::NoRoomReport(&sim.host, 3, 3, t.text);
        EXPECT_EQ(sim.host.EventLog(), (std::vector<std::string>{t.line}));
        ASSERT_EQ(sim.host.MisCompares().size(), 1u);
        EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x8u);
    }

    // A partition longer than its span: never without room unsigned, always signed.
    sim.host.ActiveDutsSet(0xF);
    sim.host.MisComparesClear();
    std::vector<u32> table(geometry.devBlocks, kNoBlock);
    const PartitionMapWalk::Partition longer{0, 0, 9, 20, 10};
    PartitionMapWalk::MapPartition(*scheme, 0, longer, table.data(), {PartitionMapWalk::NO_ROOM_DUT, false}, kFile);
    EXPECT_TRUE(sim.host.MisCompares().empty());
    PartitionMapWalk::MapPartition(*scheme, 0, longer, table.data(), {PartitionMapWalk::NO_ROOM_DUT, true}, kFile);
    EXPECT_EQ(sim.host.MisCompares().size(), 1u);
}

// ---- per-DUT block tables ----

TEST_F(PartitionPiecesTest, BlockTablesTranslateInsideThemselvesOnly)
{
    PartitionBlockTables tables;
    u32 physical[4] = {1, 2, 3, 4};
    tables.Translate(0, physical);
    EXPECT_EQ(std::vector<u32>(physical, physical + 4), std::vector<u32>(4, kNoBlock)) << "no tables yet";
    tables.Take(&sim.host, 16, __LINE__, kFile);
    tables.Translate(15, physical);
    EXPECT_EQ(physical[0], kNoBlock) << "taken with no block mapped";
    tables[2][15] = 40;
    tables.Translate(15, physical);
    EXPECT_EQ(physical[2], 40u);
    tables.Translate(16, physical);
    EXPECT_EQ(physical[2], kNoBlock) << "past the tables";
    tables.Fill(2, 7);
    EXPECT_EQ(tables[2][0], 7u);
    tables.FillIdentity(1);
    tables.Translate(9, physical);
    EXPECT_EQ(physical[1], 9u);
    EXPECT_EQ(physical[2], 7u);
    EXPECT_EQ(tables.Entries(), 16u);
    EXPECT_EQ(sim.host.MemLiveBlocks(), 4u);
}

TEST_F(PartitionPiecesTest, BlockTablesRefusedPartWayGiveBackWhatTheyTook)
{
    const u32 before = sim.host.MemLiveBlocks();
    {
        PartitionBlockTables tables;
        sim.host.MemAllocFailAfter(2);
        const HostException e = ExpectRaise([&] { tables.Take(&sim.host, 16, __LINE__, kFile); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "No enough memory for the partition block tables");
        EXPECT_EQ(sim.host.MemLiveBlocks(), before + 2);
        sim.host.MemAllocFailAfter(0, 0);
        tables.Take(&sim.host, 16, __LINE__, kFile);  // the missing ones
        EXPECT_EQ(sim.host.MemLiveBlocks(), before + 4);
    }
    EXPECT_EQ(sim.host.MemLiveBlocks(), before);
}

TEST_F(PartitionPiecesTest, FixedMarkTableFillRefusesOtherWordSizes)
{
    std::vector<u16> table(9, 0x7777);
    EXPECT_FALSE(PartitionMarkTables::FixedFill(PartitionMarkTables::kGeneric, 4, table.data()));
    EXPECT_EQ(table, std::vector<u16>(9, 0x7777));
    EXPECT_TRUE(PartitionMarkTables::FixedFill(PartitionMarkTables::kGeneric, 2, table.data()));
    EXPECT_EQ(table, (std::vector<u16>{1, 0, 0, 0, 0, 1, 15, 0, 0}));
}

} // namespace
