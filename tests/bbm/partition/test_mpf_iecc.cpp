// "MPF IECC" (ID 257): the partition layout with every other logical block on its own block, the
// partition checks, the program map, the on-chip ECC from a chosen block on, the table-style
// detection it asks for, its mark table, its event-log lines and its refusals.
#include "PartitionSchemeFixture.h"
#include "support/PartitionLayouts.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

using namespace partition_layout;
using partition_format::MarkTable;

using MpfIeccTest = PartitionSchemeFixture;

// Expected program map, worked out from the partition options alone. A used partition contributes
// its first `length` blocks counted from `start`, so its room up to `end` stays out: {0, 99, 90}
// gives 0 to 89. Bad blocks play no part because the map goes by logical block.
std::set<u32> DataBlocks(const Partitions& parts)
{
    std::set<u32> on;
    for (const Partition& p : parts) {
        for (u32 b = p.start; p.Used() && b < p.start + p.length; ++b) {
            on.insert(b);
        }
    }
    return on;
}

// The bad blocks probe the edges of the partitions. With {100, 199, 95}, DUT 1 loses 100, 101 and
// 150, within the room of five: logical 100 lands on 102 and logical 148 on 151. Its bad block 99
// lies in partition 0's room, past the 90 blocks that are needed. The partition 8000-8191 has
// length 192 and no room at all, so the bad blocks of that case lie outside it.
TEST_F(MpfIeccTest, TablesAndProgramMapOverPartitionSetsAndBadBlocks)
{
    const struct {
        const char* name;
        Partitions parts;
        std::array<std::set<u32>, 4> bad;
    } cases[] = {
        {"two partitions", {{0, 99, 90}, {100, 199, 95}}, {{{5, 6}, {99, 100, 101, 150}, {98, 200, 201}, {}}}},
        {"one full partition at the top", {{8000, 8191, 192}}, {{{}, {10}, {}, {7999}}}},
        {"none used", {}, {{{3}, {}, {}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetPartitions(c.parts);
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            BadBlockSet(dut, c.bad[dut]);
        }
        // Every block starts switched on, so a block found off afterwards was switched off by
        // Build. Without this the check would also pass on a map that was off to begin with.
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
        sim.host.MisComparesClear();
        // The count runs on across the cases, hence the difference: one commit per Build, however
        // many partitions are used, even none.
        const u32 commits = sim.host.BlockOpMapCommits();
        Build(257);
        // Checked before PowerUp, since the program map depends on the options and not on the scan
        // for bad blocks.
        EXPECT_EQ(ProgramOn(), DataBlocks(c.parts));
        EXPECT_EQ(sim.host.BlockOpMapCommits(), commits + 1);
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), IdentityOutsideTable(geometry.devBlocks, c.parts, c.bad[dut])) << "DUT " << dut;
        }
        EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
        EXPECT_EQ(scheme->NumBlocksReadGet(), geometry.devBlocks);
        Destroy();
    }
}

// Each set breaks one rule and is refused while building, before any scan. The figures sit at the
// limits: 8193 is past a device of 8192 blocks, 0-9 holds ten blocks and not eleven, and
// partitions ending and starting at 99 share that block.
TEST_F(MpfIeccTest, PartitionChecks)
{
    const struct {
        Partitions parts;
        const char* text;
    } cases[] = {
        {{{0, 99, 90}, {100, 8193, 95}}, "Partition End Address exceeds device size."},
        {{{10, 5, 0}}, "Partition Start address exceeds end address."},
        {{{0, 9, 11}}, "Partition length exceeds partition size."},
        {{{0, 99, 90}, {99, 199, 50}}, "Partition overlap."},
        {{{}, {100, 199, 50}}, "Partition overlap."},  // nothing used may follow an unused partition
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetPartitions(c.parts);
        const HostException e = ExpectRaise([&] { Build(257); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    // An end equal to the device size passes the checks and stops the mapping.
    SetPartitions({{0, 8192, 10}});
    // Build stands outside ExpectRaise because it has to succeed here: blocks are numbered to
    // 8191, yet an end of 8192 is only caught when PowerUp maps the partition.
    Build(257);
    const HostException e = ExpectRaise([&] { PowerUp(); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: endPart<m_dev_blocks");
}

TEST_F(MpfIeccTest, NoRoomTranslationRangeAndOnChipEcc)
{
    SetPartitions({{0, 99, 90}});
    // Blocks 10 to 20 are eleven bad blocks against a room of ten: 89 good blocks are left for a
    // length of 90.
    std::set<u32> eleven;
    for (u32 b = 10; b < 21; ++b) {
        eleven.insert(b);
    }
    BadBlockSet(2, eleven);
    Option("Internal ECC Starting Block #", 1000);
    Build(257);
    sim.host.EventLogClear();
    // PowerUp returns false here as it does in the cases without a failure; the failed DUT shows
    // only in the miscompares, as mask 1 << 2.
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4u);
    const auto& posted = sim.host.EventLog();
    // The number in the line is the socket, 4 minus the DUT index, which for index 2 is 2 again.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "Not enough blocks in partition 0 on DUT2 \n"), 1);
    EXPECT_EQ(Translate(8191)[0], 8191u);
    const HostException e = ExpectRaise([&] { Translate(8192); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Wrong Block # Passed In");
    // The starting block itself belongs to the ECC side: 999 is off, 1000 is on.
    EXPECT_EQ(scheme->QueryExpOnChipECCState(999), 0);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(1000), 15);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(8191), 15);
    Destroy();

    sim.host.OptionClear("Internal ECC Starting Block #");
    Build(257);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(0), 15) << "without the option every block";
}

// The table style with four table pages named and none asked for.
TEST_F(MpfIeccTest, TableStyleDetectionQueries)
{
    SetPartitions({{0, 99, 90}});
    Build(257);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme->BB_TableGetNumPages(), 0);
    // Indices 0 to 3 name page 0 of the last four blocks, 8188 to 8191; index 4 is one too many
    // and answers 0. The -1 presets show that block and page are really written.
    for (int index = 0; index < 5; ++index) {
        int block = -1;
        int page = -1;
        const int answer = scheme->BB_TableQueryPage(index, block, page);
        EXPECT_EQ(answer, index < 4 ? 1 : 0) << index;
        if (index < 4) {
            EXPECT_EQ(block, 8188 + index);
            EXPECT_EQ(page, 0);
        }
    }
    u8 info[4] = {};
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info));
}

// The start-up line, then after a scan the partition table of each active DUT (socket numbers
// from DUT 3 down) and the mapping of every DUT's bad blocks.
TEST_F(MpfIeccTest, EventLogLines)
{
    SetPartitions({{0, 99, 90}, {100, 199, 95}});
    Option("Internal ECC Starting Block #", 1000);
    Option("Debug Messages in Eventlog", 0);
    BadBlocks(0, {5, 150});
    BadBlocks(1, {7});
    BadBlocks(2, {101});
    // Mask 0x5 leaves DUTs 0 and 2 active, which are sockets 4 and 2. Socket 3 therefore gets no
    // partition table below but still gets its mapping line.
    sim.host.ActiveDutsSet(0x5);
    Build(257);
    const auto& posted = sim.host.EventLog();
    const auto built = std::find_if(posted.begin(), posted.end(), [](const std::string& line) {
        return line.rfind("BBMgr_MPF_IECC was built on ", 0) == 0;
    });
    ASSERT_NE(built, posted.end());
    const std::string start = *built;
    const std::string tail = "  Int. ECC Block# :1000 dbg:0";
    EXPECT_EQ(start.substr(start.size() - tail.size()), tail) << start;
    sim.host.EventLogClear();
    PowerUp();
    std::vector<std::string> log;
    for (const std::string& line : sim.host.EventLog()) {
        // The table headings also start with "Skt" but do not contain "bad blocks", so they are
        // kept.
        if (line.rfind("Skt", 0) == 0 && line.find("bad blocks") != std::string::npos) {
            continue;  // the base's list lines
        }
        log.push_back(line);
    }
    // The BB column counts the bad blocks inside that partition. Socket 4 shows that partitions
    // skip separately: 150 goes to 151 and not 152, because bad block 5 shifts partition 0 only.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Skt P StartB EndB Size BB",
                       "  2 0    0   99   90    0",
                       "  2 1  100  199   95    1",
                       "Skt P StartB EndB Size BB",
                       "  4 0    0   99   90    1",
                       "  4 1  100  199   95    1",
                       "SKT:2, Blocks mapped 101 --> 102",
                       "SKT:3, Blocks mapped 7 --> 8",
                       "SKT:4, Blocks mapped 5 --> 6",
                       "SKT:4, Blocks mapped 150 --> 151",
                   }));
}

// Offset and masks count only with the valid option at 1. On the 16-bit devices masks then sets
// the code of every entry (2 gives 5, 1 gives 3); on the 8-bit ones the code stays 3 and only the
// offset adds an entry.
TEST_F(MpfIeccTest, MarkTablesWidthAndRefusedMemory)
{
    const struct {
        u8 width;
        u32 mainWords;
        u32 spareWords;
        partition_format::MarkOptions options;
        std::map<u32, u16> codes;
    } cases[] = {
        {16, 1024, 32, {}, {{0, 1}}},
        {16, 1024, 32, {1, 3, 2}, {{0, 5}, {3, 5}}},
        {16, 1024, 32, {0, 3, 2}, {{0, 1}}},
        {16, 256, 8, {1, 3, 1}, {{0, 3}, {3, 3}, {5, 3}}},
        {8, 512, 16, {}, {{5, 3}}},
        {8, 512, 16, {1, 9, 2}, {{5, 3}, {9, 3}}},
        {8, 2048, 64, {}, {{0, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("x" + std::to_string(c.width) + " " + std::to_string(c.mainWords));
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        SetPartitions({{0, 99, 90}});
        Option("Special BB Mark Valid", c.options.valid);
        Option("Bad Block Marker Offset", c.options.offset);
        Option("Bad Block Mark Masks", c.options.masks);
        Build(257);
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        EXPECT_EQ(SpecialMarkTable(64), MarkTable(64, c.codes));
        Destroy();
    }

    geometry = {};
    SetPartitions({{0, 99, 90}});
    sim.host.OptionClear("Special BB Mark Valid");
    geometry.devWidth = 32;
    HostException e = ExpectRaise([&] { Build(257); });
    EXPECT_EQ(e.text, "device data width specified nither 16 nor 8!?");
    Destroy();

    // Undoes the width of 32, which would otherwise stop Build by itself.
    geometry = {};
    // `refused` is the number of allocations that succeed before one fails, so each of the first
    // five fails once. The scheme must still answer queries after that, and Destroy must release
    // whatever was allocated before the failure.
    for (u32 refused = 0; refused < 5; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        e = ExpectRaise([&] { Build(257); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Malloc is not successful.");
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    // Lifts the refusal so that later allocations succeed again.
    sim.host.MemAllocFailAfter(0, 0);
}

} // namespace
