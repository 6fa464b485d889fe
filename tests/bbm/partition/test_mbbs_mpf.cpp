// "Multi bad block scheme multi partition style" (ID 243): the three groups of partitions and
// their policies (in place, in place by pairs, skipping), the sockets that sit out pages, the
// options and their refusals, the program map and the mark table.
#include "PartitionSchemeFixture.h"
#include "partition/BBMgr_Qualcomm.h"
#include "support/PartitionSchemeLayouts.h"

#include "ose/OseKernel.h"

#include <array>
#include <string>

namespace {

using namespace partition_layouts;

constexpr u32 kId = 243;

class MbbsTest : public PartitionSchemeFixture {
protected:
    void Set(const MbbsPartitions& parts)
    {
        for (u32 j = 0; j < 16; ++j) {
            for (const char* field : {"Start", "Length", "Size"}) {
                sim.host.OptionClear("ALG_MBBS: Partition " + std::to_string(j) + " " + field);
            }
        }
        for (const auto& [name, value] : MbbsOptionValues(parts)) {
            Option(name, value);
        }
    }
    void Bbs(u32 last0, u32 last1)
    {
        Option("ALG_MBBS: BBS 0 partition", last0);
        Option("ALG_MBBS: BBS 1 partition", last1);
    }
};

// Partition sets with group boundaries and bad blocks per DUT; the tables follow the definitions
// in PartitionSchemeLayouts.h. The defaults (0, 1): partition 0 in place, partition 1 in pairs,
// the rest skipping; equal group numbers leave group 2 empty; unused partitions inside groups 1
// and 2 are passed over; group numbers out of order leave group 2 empty and group 3 after both.
TEST_F(MbbsTest, TablesOverGroupsAndBadBlocks)
{
    const struct {
        const char* name;
        MbbsPartitions parts;
        std::optional<std::array<u32, 2>> bbs;  // unset: the defaults
        std::array<BadSet, 4> bad;
    } cases[] = {
        {"defaults",
         {MbbsPartition{0, 10, 10}, MbbsPartition{10, 6, 6}, MbbsPartition{16, 80, 84}, MbbsPartition{100, 50, 60}},
         {},
         {{{5}, {10}, {11, 20, 21}, {3, 15, 104, 159}}}},
        {"group 2 empty",
         {MbbsPartition{0, 8, 8}, MbbsPartition{8, 8, 10}, MbbsPartition{20, 8, 10}},
         std::array<u32, 2>{1, 1},
         {{{9}, {21}, {1, 8}, {}}}},
        {"unused inside groups 1 and 2",
         {MbbsPartition{1, 4, 4}, std::nullopt, MbbsPartition{8, 4, 4}, std::nullopt, MbbsPartition{12, 8, 8},
          std::nullopt, MbbsPartition{30, 10, 12}},
         std::array<u32, 2>{2, 4},
         {{{2}, {9, 13}, {31}, {}}}},
        {"out of order",
         {MbbsPartition{1, 4, 4}, MbbsPartition{5, 4, 4}, MbbsPartition{9, 4, 4}, MbbsPartition{13, 10, 12}},
         std::array<u32, 2>{2, 0},
         {{{6}, {10, 14}, {}, {2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.parts);
        if (c.bbs) {
            Bbs((*c.bbs)[0], (*c.bbs)[1]);
        } else {
            sim.host.OptionClear("ALG_MBBS: BBS 0 partition");
            sim.host.OptionClear("ALG_MBBS: BBS 1 partition");
        }
        DevicesSet(c.bad);
        Build(kId);
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        const std::array<u32, 2> bbs = c.bbs.value_or(std::array<u32, 2>{0, 1});
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), MbbsLayout(geometry.devBlocks, c.parts, bbs[0], bbs[1], c.bad[dut])) << "DUT " << dut;
        }
        EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
        Destroy();
    }
}

// The worked cases: a bad block 5 in a group-1 partition of blocks 0-9 leaves logical block 5 to
// the other sockets; a bad block 5 in a group-2 partition from block 4 takes blocks 4 and 5. A
// socket without a block gets no data pointer; a page no socket has is passed over.
TEST_F(MbbsTest, SocketsWithoutABlockSitOutThePage)
{
    Set({MbbsPartition{0, 10, 10}, MbbsPartition{10, 4, 4}, MbbsPartition{14, 10, 10}});
    Bbs(0, 2);
    BadBlocks(1, {5});
    BadBlocks(2, {5, 15});
    Build(kId);
    EXPECT_TRUE(scheme->BBMDisturbBlankCheck());
    PowerUp();
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{5, kNoBlock, kNoBlock, 5}));
    EXPECT_EQ(Translate(14)[2], kNoBlock);
    EXPECT_EQ(Translate(15)[2], kNoBlock);
    EXPECT_EQ(Translate(16)[2], 16u);
    ImageWindow(0, 32);
    for (u32 block : {5u, 14u}) {
        const PageData data = PageDataGet(block, 3);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            const bool none = Translate(block)[dut] == kNoBlock;
            EXPECT_EQ(data.data[dut], none ? nullptr : WindowPage(block, 3)) << "block " << block << " DUT " << dut;
        }
    }
    const PageData outside = PageDataGet(30, 0);
    EXPECT_EQ(outside.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(outside.data, (std::array<u8*, 4>{}));
    EXPECT_EQ(PageDataGetRead(5, 0), WindowPage(5, 0)) << "reads are the base's";
}

// A group-1 or group-2 partition with no block left fails the DUT and ends its group for it; a
// group-3 partition without room fails it as the multiple partition scheme does. The line names
// the partition and the socket; the mapping of the other groups goes on.
TEST_F(MbbsTest, PartitionsWithoutBlocksFailTheirSocket)
{
    Set({MbbsPartition{1, 2, 2}, MbbsPartition{3, 2, 2}, MbbsPartition{5, 2, 2}, MbbsPartition{7, 2, 2},
         MbbsPartition{9, 5, 6}});
    Bbs(1, 3);
    BadBlocks(0, {1, 2});     // partition 0 all bad: partition 1 not mapped on this DUT
    BadBlocks(1, {6, 10, 11}); // partition 2's only pair bad; partition 4 room 1, two bad
    Build(kId);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LogLines("Not enough blocks"), (std::vector<std::string>{"Not enough blocks in partition 0 on SKT 4 \n",
                                                       "Not enough blocks in partition 2 on SKT 3 \n",
                                                       "Not enough blocks in partition 4 on SKT 3 \n"}));
    EXPECT_EQ(sim.host.ActiveDuts(), 0xCu);
    EXPECT_EQ(Translate(3)[0], kNoBlock) << "the rest of group 1 is not mapped";
    EXPECT_EQ(Translate(5)[0], 5u) << "group 2 goes on";
    EXPECT_EQ(Translate(7)[1], kNoBlock) << "the rest of group 2 is not mapped";
    EXPECT_EQ(Translate(9)[1], 9u);
    EXPECT_EQ(Translate(10)[1], 12u);
}

// The partition options: Length asked only after Start, Size only after Length; the overlap of
// partition 1 with partition 0 is taken, from partition 2 on it is refused (against the nearest
// used partition before); a partition past the device, group numbers past the last partition and
// an odd group-2 size are refused.
TEST_F(MbbsTest, OptionsAndRefusals)
{
    Option("ALG_MBBS: Partition 0 Start", 0);
    Option("ALG_MBBS: Partition 0 Size", 10);
    Option("ALG_MBBS: Partition 1 Length", 10);
    Option("ALG_MBBS: Partition 1 Size", 10);
    sim.host.OptionsAskedClear();
    Build(kId);
    EXPECT_EQ(sim.host.OptionsAsked().count("ALG_MBBS: Partition 0 Size"), 0u);
    EXPECT_EQ(sim.host.OptionsAsked().count("ALG_MBBS: Partition 1 Length"), 0u);
    PowerUp();
    EXPECT_EQ(Translate(0)[0], kNoBlock) << "partition 0 without a Length is not used";
    Destroy();

    const struct {
        const char* name;
        MbbsPartitions parts;
        std::array<u32, 2> bbs;
        std::optional<std::string> text;  // unset: taken
    } cases[] = {
        {"partition 1 over partition 0", {MbbsPartition{0, 4, 10}, MbbsPartition{5, 4, 4}}, {0, 1}, {}},
        {"partition 2 over partition 1",
         {MbbsPartition{0, 4, 4}, MbbsPartition{4, 4, 4}, MbbsPartition{7, 4, 4}},
         {0, 1},
         "Partition overlap."},
        {"after an unused partition, apart",
         {MbbsPartition{0, 4, 4}, MbbsPartition{4, 4, 4}, std::nullopt, MbbsPartition{8, 4, 4}},
         {0, 1},
         {}},
        {"after an unused partition, over",
         {MbbsPartition{0, 4, 4}, MbbsPartition{4, 4, 6}, std::nullopt, MbbsPartition{8, 4, 4}},
         {0, 1},
         "Partition overlap."},
        {"length over size", {MbbsPartition{0, 5, 4}}, {0, 1}, "Partition size too small for data."},
        {"past the device", {MbbsPartition{8190, 2, 3}}, {0, 1}, "'ALG_MBBS: Partition 0 Size' has bad value"},
        {"size to the device end", {MbbsPartition{8190, 2, 2}}, {0, 1}, {}},
        {"group 1 past the last partition",
         {MbbsPartition{0, 4, 4}},
         {16, 16},
         "'ALG_MBBS: BBS 0 partition' has bad value"},
        {"group 2 past the last partition",
         {MbbsPartition{0, 4, 4}},
         {0, 16},
         "'ALG_MBBS: BBS 1 partition' has bad value"},
        {"group 2 of odd size", {MbbsPartition{0, 4, 4}, MbbsPartition{4, 3, 3}}, {0, 1},
         "'ALG_MBBS: Partition 1 Size' has bad value"},
        {"odd size in group 3", {MbbsPartition{0, 4, 4}, MbbsPartition{4, 3, 3}}, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.parts);
        Bbs(c.bbs[0], c.bbs[1]);
        if (c.text) {
            const HostException e = ExpectRaise([&] { Build(kId); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, *c.text);
            EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
        } else {
            Build(kId);
            EXPECT_FALSE(PowerUp());
        }
        Destroy();
    }
}

// The program map keeps each used partition's data, also across an unused partition, and
// switches everything else off.
TEST_F(MbbsTest, ProgramMapKeepsTheData)
{
    const MbbsPartitions parts{MbbsPartition{2, 4, 6}, std::nullopt, MbbsPartition{10, 3, 4}, MbbsPartition{20, 5, 8}};
    Set(parts);
    ProgramMapSetAll(true);
    Build(kId);
    EXPECT_EQ(ProgramOn(), (std::set<u32>{2, 3, 4, 5, 10, 11, 12, 20, 21, 22, 23, 24}));
}

// The mark table of the multiple partition scheme: one code per spare byte, the mark options.
TEST_F(MbbsTest, MarkTable)
{
    Set({MbbsPartition{0, 4, 4}});
    Option("Special BB Mark Valid", 1);
    Option("Bad Block Marker Offset", 3);
    Option("Bad Block Mark Masks", 2);
    Build(kId);
    ASSERT_TRUE(scheme->HasSpecialBBmark());
    EXPECT_EQ(SpecialMarkTable(64), partition_format::MarkTable(64, {{0, 5}, {3, 5}}));
    Destroy();
    geometry.devWidth = 8;
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    Option("Special BB Mark Valid", 0);
    Build(kId);
    EXPECT_EQ(SpecialMarkTable(16), partition_format::MarkTable(16, {{0, 3}, {5, 3}}));
}

TEST_F(MbbsTest, RegistrationAndRefusedHostMemory)
{
    const Registered registered = RegistrationOf(kId);
    EXPECT_EQ(registered.name, "Multi bad block scheme multi partition style");
    EXPECT_EQ(registered.file, "..\\BBMgr_MBBS_MPF.cpp");

    Set({MbbsPartition{0, 4, 4}});
    constexpr u32 kAllocations = 9;  // four tables, four flag maps, the mark table
    for (u32 refused = 0; refused < kAllocations; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(kId); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
    Build(kId);
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(scheme), nullptr);
    EXPECT_EQ(markOffset, 0u);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(ose::DebugOutput(), "BBMgr_MBBS_MPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

} // namespace
