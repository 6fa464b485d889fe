// The simulated NAND device: command sequences through its cycle trace, AND programming,
// erase, factory marks, faults and sparse memory.
#include "SimProgrammer.h"
#include "hw/SimClock.h"

#include <gtest/gtest.h>

namespace {
// Sends five address cycles: two zero column bytes, so data starts at word 0, then the row low
// byte first. Row 451 (0x1C3) goes out as C3, 01, 00.
void Row(NandDevice& d, u32 row)
{
    for (u8 b : {u8(0), u8(0), u8(row), u8(row >> 8), u8(row >> 16)}) {
        d.Address(b);
    }
}
// Moves the simulated clock 1000 us on, which ends the pending busy time; without it a status read
// still shows 0x80.
void Settle() { SimClock::AdvanceUs(1000); }

TEST(NandModel, IdStatusAndFeatureSequences)
{
    NandDevice d;
    d.Trace().Enable(true);
    d.Command(0x90);
    d.Address(0x00);
    EXPECT_EQ(d.DataOut(), 0x002C);
    EXPECT_EQ(d.DataOut(), 0x00B3);
    d.Command(0xEF);
    d.Address(0x90);
    for (u16 p : {0x08, 0x00, 0x00, 0x00}) {
        d.DataIn(p);
    }
    d.Command(0x70);
    EXPECT_EQ(d.DataOut(), 0x0080) << "busy: ready bits clear";
    Settle();
    // No second 0x70 is needed: status stays selected, so each DataOut samples it anew.
    EXPECT_EQ(d.DataOut(), 0x00E0);
    EXPECT_TRUE(d.EccOn());
    // Both status reads appear as DOUT cycles, while the clock advance between them leaves no
    // entry.
    const std::vector<NandCycle> expected = {
        {NandCycle::CMD, 0x90, false}, {NandCycle::ADDR, 0x00, false}, {NandCycle::DOUT, 0x2C, false},
        {NandCycle::DOUT, 0xB3, false}, {NandCycle::CMD, 0xEF, false}, {NandCycle::ADDR, 0x90, false},
        {NandCycle::DIN, 0x08, false},  {NandCycle::DIN, 0x00, false},  {NandCycle::DIN, 0x00, false},
        {NandCycle::DIN, 0x00, false},  {NandCycle::CMD, 0x70, false},  {NandCycle::DOUT, 0x80, false},
        {NandCycle::DOUT, 0xE0, false},
    };
    EXPECT_EQ(d.Trace().Cycles(), expected);
    d.Faults().idWords = {0x0098, 0x00DC};
    d.Command(0x90);
    d.Address(0x00);
    EXPECT_EQ(d.DataOut(), 0x0098);
}

TEST(NandModel, ProgramAndsReadResumesAfterStatusEraseRestores)
{
    NandDevice d;
    const u32 row = 7 * 64 + 3;
    d.Command(0x80);
    Row(d, row);
    d.DataIn(0xF0F0);
    d.DataIn(0x1234);
    d.Command(0x10);
    Settle();
    // Programs the same page again without an erase, so bits can only go from 1 to 0: 0xF0F0 &
    // 0x3C3C = 0x3030. Word 1 is not loaded this time and keeps 0x1234.
    d.Command(0x80);
    Row(d, row);
    d.DataIn(0x3C3C);
    d.Command(0x10);
    Settle();
    EXPECT_EQ(d.Word(7, 3, 0), 0x3030);
    EXPECT_EQ(d.Word(7, 3, 1), 0x1234);
    EXPECT_EQ(d.ProgramCount(7, 3), 2u);

    d.Command(0x00);
    Row(d, row);
    d.Command(0x30);
    d.Command(0x70);
    Settle();
    EXPECT_EQ(d.DataOut(), 0x00E0);
    d.Command(0x00);
    EXPECT_EQ(d.DataOut(), 0x3030) << "0x00 after status resumes data output";
    EXPECT_EQ(d.DataOut(), 0x1234);

    // Erase takes the three row bytes alone, so Row(), which sends column bytes first, does not
    // fit here.
    d.Command(0x60);
    for (u8 b : {u8(row), u8(row >> 8), u8(row >> 16)}) {
        d.Address(b);
    }
    d.Command(0xD0);
    Settle();
    EXPECT_EQ(d.Word(7, 3, 0), 0xFFFF);
    EXPECT_EQ(d.ProgramCount(7, 3), 0u);
    EXPECT_EQ(d.Store().PagesHeld(), 0u);
}

TEST(NandModel, FaultsShowInStatus)
{
    NandDevice d;
    d.Faults().programFailBlocks = {2};
    d.Command(0x80);
    Row(d, 2 * 64);
    d.DataIn(0);
    d.Command(0x10);
    Settle();
    d.Command(0x70);
    // 0xE1 is the ready status 0xE0 with fail bit 0 set; the refused program leaves the cells
    // erased.
    EXPECT_EQ(d.DataOut(), 0x00E1);
    EXPECT_EQ(d.Word(2, 0, 0), 0xFFFF);
    // Three status reads answer busy although the clock has already moved on; the fourth is 0xE0,
    // with the earlier fail bit gone after the 0xFF.
    d.Faults().busyPolls = 3;
    d.Command(0xFF);
    Settle();
    d.Command(0x70);
    EXPECT_EQ(d.DataOut(), 0x0080);
    EXPECT_EQ(d.DataOut(), 0x0080);
    EXPECT_EQ(d.DataOut(), 0x0080);
    EXPECT_EQ(d.DataOut(), 0x00E0);
}

TEST(NandModel, FactoryBadBlocksAndSparseMemory)
{
    SimProgrammer sim;
    const std::vector<u32> bad = sim.Dut(1).FactoryBadBlocksRandom(42, 20);
    EXPECT_EQ(bad, sim.Dut(2).FactoryBadBlocksRandom(42, 20)) << "a seed gives one pattern";
    ASSERT_EQ(bad.size(), 20u);
    for (u32 block : bad) {
        // Word 1024 is the first spare word of a page with 1024 main words; the factory mark sits
        // there in page 0.
        EXPECT_EQ(sim.Dut(1).Word(block, 0, 1024), 0x0000);
    }
    EXPECT_EQ(sim.Dut(0).Store().PagesHeld(), 0u);
    NandDevice& d = sim.Dut(3);
    d.Command(0x80);
    Row(d, 100);
    d.DataIn(0x0001);
    d.Command(0x10);
    // The page is held as soon as 0x10 is sent, without Settle. One loaded word costs a whole
    // page: 1056 words, 2112 bytes.
    EXPECT_EQ(d.Store().PagesHeld(), 1u);
    EXPECT_EQ(d.Store().BytesHeld(), 1056u * 2);
}
} // namespace
