// "BroadCom XOR Remapping" (ID 86): partitions in the target's remapped block domain, each
// socket's bad blocks skipped at their remapped places, every mapped block converted back; the
// window start by device size; the partitions above the window's top; failures and refusals.
#include "PartitionSchemeFixture.h"
#include "support/PartitionLayouts.h"

#include "ose/OseKernel.h"

#include <array>
#include <string>

namespace {

using namespace partition_layout;

class XorRemapTest : public PartitionSchemeFixture {
protected:
    // A device of 1024 blocks of 128 KiB main area: the window starts at 0x18000000.
    void SmallDevice()
    {
        geometry.devBlocks = 1024;
        geometry.imgBlocks = 1024;
        geometry.blkBadMax = 20;
    }
    XorWindow Window() const
    {
        return XorWindow(geometry.mainWords * geometry.devWidth / 8, geometry.pagesPerBlk, geometry.devBlocks);
    }
};

TEST_F(XorRemapTest, WindowStartAndTheWorkedExamples)
{
    SmallDevice();
    SetPartitions({{0, 31, 30}, {32, 63, 30}});
    BadBlocks(1, {1, 1000});
    Build(86);
    EXPECT_NE(ose::DebugOutput().find("m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"), std::string::npos);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    EXPECT_FALSE(PowerUp());
    for (u32 r = 0; r < 30; ++r) {
        EXPECT_EQ(Translate(r)[0], 992 + r) << "remapped " << r;
    }
    EXPECT_EQ(Translate(32)[0], 960u);
    // Physical 1000 is remapped block 8: DUT 1 passes it there, so logical 8 lands on 1001.
    EXPECT_EQ(Translate(7)[1], 999u);
    EXPECT_EQ(Translate(8)[1], 1001u);
    EXPECT_EQ(Translate(31)[1], 960u) << "the partition's last logical block on remapped block 32";
    // Physical 1 is remapped block 993, outside every partition: it moves nothing.
    EXPECT_EQ(Translate(33)[1], 961u);
    EXPECT_EQ(Translate(64)[0], kNoBlock);
    Destroy();

    // This device (1 GiB of main area): the window starts at 0, printed as "0x%4X" prints it.
    geometry = {};
    ose::DebugOutputClear();
    Build(86);
    EXPECT_NE(ose::DebugOutput().find("m_dev_blocks = 8192, m_dwStartOffset = 0x   0\n"), std::string::npos);
}

TEST_F(XorRemapTest, TablesAndProgramMapOverPartitionSetsAndBadBlocks)
{
    const struct {
        const char* name;
        bool smallDevice;
        Partitions parts;
        std::array<std::set<u32>, 4> bad;
    } cases[] = {
        {"window at 0x18000000",
         true,
         {{0, 31, 28}, {32, 99, 60}, {100, 1023, 900}},
         {{{992, 993, 994}, {960, 961, 1}, {5, 31, 600}, {}}}},
        // On this device physical p is remapped p ^ 0xFE0 below block 4096.
        {"this device",
         false,
         {{0, 99, 90}, {100, 4095, 3900}},
         {{{4064, 4065}, {3968, 4000, 100}, {7, 8, 9}, {4095}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geometry = {};
        if (c.smallDevice) {
            SmallDevice();
        }
        SetPartitions(c.parts);
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            BadBlockSet(dut, c.bad[dut]);
        }
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, true);
        }
        sim.host.MisComparesClear();
        Build(86);
        EXPECT_EQ(ProgramOn(), partition_format::ProgramOn(geometry.devBlocks, c.parts));
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), XorTable(geometry.devBlocks, c.parts, Window(), c.bad[dut])) << "DUT " << dut;
        }
        EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
        Destroy();
    }
}

// A partition from block 4096 on (the window's top on this device) keeps only its start entry:
// the block of that number, past a run of bad blocks beginning there, none when the DUT's first
// bad block lies below it.
TEST_F(XorRemapTest, PartitionAboveTheWindowKeepsOnlyItsStartEntry)
{
    SetPartitions({{4096, 4199, 50}});
    BadBlocks(1, {4096, 4097});
    BadBlocks(2, {100, 4096});
    BadBlocks(3, {5000});
    Build(86);
    PowerUp();
    EXPECT_EQ(Translate(4096), (std::array<u32, 4>{4096, 4098, kNoBlock, 4096}));
    EXPECT_EQ(Translate(4097), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
}

// The room counts the bad blocks whose remapped numbers lie in the partition.
TEST_F(XorRemapTest, PartitionWithoutRoomFailsItsSocket)
{
    SmallDevice();
    SetPartitions({{0, 31, 28}});
    BadBlocks(2, {992, 993, 994, 995, 996});  // remapped 0-4
    BadBlocks(1, {992, 993, 994, 995, 5});   // remapped 0-3 and 997
    Build(86);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4u);
    EXPECT_EQ(sim.host.MisCompares()[0].data, 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Not enough blocks in partition 0 on DUT2 \n");
    EXPECT_EQ(Translate(0)[2], 997u) << "the mapping goes on";
}

TEST_F(XorRemapTest, OptionErrorsAssertsAndRefusedMemory)
{
    const struct {
        Partitions parts;
        std::string cleared;
        const char* text;
    } cases[] = {
        {{}, "QMP Partition 2 End", "Missing parameter: QMP Partition 2 End"},
        {{{0, 99, 90}, {100, 8193, 95}}, "", "Partition End Address exceeds device size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetPartitions(c.parts);
        sim.host.OptionClear(c.cleared);
        const HostException e = ExpectRaise([&] { Build(86); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    SetPartitions({{0, 8192, 10}});
    Build(86);
    HostException e = ExpectRaise([&] { PowerUp(); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: endPart<m_dev_blocks");
    Destroy();

    SetPartitions({{0, 99, 90}});
    constexpr u32 kAllocations = 8;  // four tables, four remapped lists
    for (u32 refused = 0; refused < kAllocations; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        e = ExpectRaise([&] { Build(86); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
    Build(86);
    EXPECT_EQ(sim.host.MemLiveBlocks(), kAllocations);
}

} // namespace
