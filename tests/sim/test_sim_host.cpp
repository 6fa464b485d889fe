// The simulated host's own behaviour that the module's tests rely on.
#include "SimProgrammer.h"
#include "fpga/FpgaAddressPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(SimHost, MisCompareTakesSocketsOutAndAnswersWhetherAnyIsLeft)
{
    SimProgrammer sim;
    EXPECT_EQ(sim.host.ActiveDuts(), 0xFu);
    // The mask names the failing DUTs. Taking out 0b0011 leaves 0b1100, so the answer is 1; taking
    // out 0b1100 next leaves none and answers 0.
    EXPECT_EQ(sim.host.MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0b0011, 0x5000, 7), 1u);
    EXPECT_EQ(sim.fpga.Reg(6, 16) >> 12, 0b1100u) << "the active mask lives in register 6 bits 12-15";
    EXPECT_EQ(sim.host.MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0b1100, 0x5000, 7), 0u);
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].address, 0x5000u);

    // The state comes first, the socket second. State 1 brings back a socket that a miscompare had
    // taken out.
    sim.host.SocketStateSet(1, 4);  // socket 4 is DUT 0
    EXPECT_EQ(sim.host.ActiveDuts(), 0b0001u);
    EXPECT_EQ(sim.host.SocketStateGet(4), 1u);
    // State 4 is not read back as 4: the socket then reports 0.
    sim.host.SocketStateSet(4, 4);
    EXPECT_EQ(sim.host.SocketStateGet(4), 0u);
}

TEST(SimHost, MemoryAccountingAndInjectedRefusal)
{
    SimProgrammer sim;
    // One request succeeds, then a single one is refused; the third succeeds again, so a test can
    // follow the recovery from one failure.
    sim.host.MemAllocFailAfter(1);
    void* first = sim.host.MemAlloc(100);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(sim.host.MemAlloc(10), nullptr) << "the second request is refused";
    void* third = sim.host.MemAlloc(50);
    EXPECT_NE(third, nullptr);
    // The refused 10 bytes are not counted: 100 + 50 = 150.
    EXPECT_EQ(sim.host.MemLiveBytes(), 150u);
    sim.host.MemFree(first);
    // Frees the same pointer twice on purpose: the second call counts as a bad free and leaves the
    // live count right.
    sim.host.MemFree(first);
    sim.host.MemFree(third);
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    EXPECT_EQ(sim.host.MemBadFrees(), 1u);
    // The peak keeps its highest value after everything has been freed.
    EXPECT_EQ(sim.host.MemPeakBytes(), 150u);
}

TEST(SimHost, StopRequestFromTheNthPollAndOptionsByExactName)
{
    SimProgrammer sim;
    // Polls count from 1: the first two answer 0 and the third asks for the stop.
    sim.host.StopAtPoll(3);
    EXPECT_EQ(sim.host.SysEvtChk(), 0);
    EXPECT_EQ(sim.host.SysEvtChk(), 0);
    EXPECT_NE(sim.host.SysEvtChk(), 0);

    sim.host.OptionSet("Bad block handling type", 1);
    // 99 is a marker that shows whether a failed lookup wrote to the value.
    u32 value = 99;
    EXPECT_FALSE(sim.host.SpecialFeatureGet("bad block handling type", &value));
    EXPECT_EQ(value, 99u) << "an absent option leaves the value alone";
    EXPECT_TRUE(sim.host.SpecialFeatureGet("Bad block handling type", &value));
    EXPECT_EQ(value, 1u);
    // A name is recorded even when the lookup fails, so tests can check which options were asked
    // for.
    EXPECT_EQ(sim.host.OptionsAsked().count("bad block handling type"), 1u);
}

TEST(SimHost, ImageReadsCopyWhatTheImageHolds)
{
    SimProgrammer sim;
    sim.host.ImageSet({1, 2, 3, 4, 5});
    u8 buffer[8] = {};
    void* target = buffer;
    // Five bytes from offset 3 leave two, so 2 is returned although 8 were asked for. The rest of
    // the zeroed buffer is not padded, hence buffer[2] stays 0.
    EXPECT_EQ(sim.host.ImageDataRead(3, &target, 8), 2u);
    EXPECT_EQ(target, buffer) << "the bytes go into the caller's buffer, whose pointer stays";
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(buffer[2], 0);
    // An offset past the end of the image yields 0 bytes and leaves the pointer alone.
    EXPECT_EQ(sim.host.ImageDataRead(9, &target, 8), 0u);
    EXPECT_EQ(target, buffer);
}

TEST(SimHost, BlockMapChangesApplyAtOnceAndACommitOnlyCounts)
{
    SimProgrammer sim;
    // The first argument picks the map, so switching block 5 off in map 1 leaves it on in map 0.
    sim.host.BlockOpMapSet(1, 5, false);
    sim.host.BlockOpMapSet(0, 6, false);
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 5));
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 5));
    EXPECT_FALSE(sim.host.BlockOpMapGet(0, 6));
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 0u);
    // The commit raises the counter from 0 to 1, and the block that was already off stays off.
    sim.host.BlockOpMapCommit();
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 5));
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
}

// Schemes that switch blocks without a commit rely on the host applying each change as it is
// made; a commit changes nothing. Blocks the host does not have are counted, not stored.
TEST(SimHost, BlockOperationMapChangesApplyWithoutACommit)
{
    SimProgrammer sim;
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 5));
    sim.host.BlockOpMapSet(1, 5, false);
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 5));
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 5)) << "the erase map is a map of its own";
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 0u);
    sim.host.BlockOpMapCommit();
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 5));
    // One call names a block out of range, the other a map other than 0 and 1; each adds one
    // refusal.
    sim.host.BlockOpMapSet(1, 8192, false);
    sim.host.BlockOpMapSet(2, 5, false);
    EXPECT_EQ(sim.host.BlockOpMapRefused(), 2u);
}

} // namespace
