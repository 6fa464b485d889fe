// The host-services facade: arena, event log, board detection, socket registers, fail records.
#include "support/HostFixture.h"

#include "fpga/FpgaAddressPlan.h"
#include "hw/SimClock.h"

#include <string>
#include <vector>

namespace {

using LmPhapiTest = HostFixture;

// ---- arena ----

TEST_F(LmPhapiTest, ArenaZeroSizeTakesOneUnitAndBlocksAreAligned)
{
    // A zero-size block shows its size only through the distance to the next one, so b - a must be
    // one alignment unit. The same trick measures the 5 byte block as c - b, rounded up to a whole
    // number of units.
    u8* a = static_cast<u8*>(LM_Phapi::AlignedBufGet(0));
    u8* b = static_cast<u8*>(LM_Phapi::AlignedBufGet(5));
    u8* c = static_cast<u8*>(LM_Phapi::AlignedBufGet(1));
    EXPECT_EQ(static_cast<u32>(b - a), LM_ARENA_ALIGN);
    EXPECT_EQ(static_cast<u32>(c - b), (5 + LM_ARENA_ALIGN - 1) / LM_ARENA_ALIGN * LM_ARENA_ALIGN);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % LM_ARENA_ALIGN, 0u);
    // One free for each of the three gets brings the block count back to where the test found it.
    for (int i = 0; i < 3; ++i) {
        LM_Phapi::AlignedBufFree();
    }
}

TEST_F(LmPhapiTest, ThirteenBlocksFitAndTheFourteenthRaises31LeavingTheTable)
{
    std::vector<void*> blocks;
    // Eight bytes a block keeps the arena far from full, so the next request fails on the number
    // of blocks and not on space.
    for (u32 i = 0; i < LM_ARENA_MAX_BLOCKS; ++i) {
        blocks.push_back(LM_Phapi::AlignedBufGet(8));
    }
    const HostException e = ExpectRaise([] { LM_Phapi::AlignedBufGet(8); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.text, "too many elements allocated");
    EXPECT_EQ(e.file, "..\\LM_Phapi");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), LM_ARENA_MAX_BLOCKS);
    // Blocks behave as a stack: freeing drops the top one, and the next request of the same size
    // gets its address again. The table is then full once more, which is why the loop below frees
    // the full LM_ARENA_MAX_BLOCKS.
    LM_Phapi::AlignedBufFree();
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), blocks.back()) << "the freed top block is handed out again";
    for (u32 i = 0; i < LM_ARENA_MAX_BLOCKS; ++i) {
        LM_Phapi::AlignedBufFree();
    }
}

TEST_F(LmPhapiTest, TheWholeArenaFitsExactlyAndOneByteMoreRaises)
{
    void* half = LM_Phapi::AlignedBufGet(LM_ARENA_BYTES / 2);
    ASSERT_NE(half, nullptr);
    // One byte over the remaining half is refused with code 31, the same code as a full table, so
    // only the text tells the two causes apart.
    const HostException e = ExpectRaise([] { LM_Phapi::AlignedBufGet(LM_ARENA_BYTES / 2 + 1); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.text, "unable to alloc " + std::to_string(LM_ARENA_BYTES / 2 + 1) + " bytes");
    // Succeeds only if the refused request took nothing: neither a table slot that stays behind
    // nor any of the remaining bytes.
    EXPECT_NE(LM_Phapi::AlignedBufGet(LM_ARENA_BYTES / 2), nullptr) << "the rest fits exactly";
    LM_Phapi::AlignedBufFree();
    LM_Phapi::AlignedBufFree();
}

TEST_F(LmPhapiTest, FreeReleasesTheMostRecentBlockWhateverPointerItIsGiven)
{
    void* first = LM_Phapi::AlignedBufGet(16);
    void* second = LM_Phapi::AlignedBufGet(16);
    // The argument names the lower block, yet the upper one is released. The next request proves
    // it by returning the address of second. Callers therefore have to free in reverse order of
    // allocation.
    LM_Phapi::AlignedBufFree(first);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(16), second);
    LM_Phapi::AlignedBufFree();
    LM_Phapi::AlignedBufFree();
    LM_Phapi::AlignedBufFree();  // none left: a traced no-op
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    EXPECT_NE(ose::DebugOutput().find("LM_Phapi::AlignedBufFree: no block to free\n"), std::string::npos);
}

TEST(LmPhapiNoHost, RaisesBeforeAHostIsRegisteredReachOnlyTheDebugOutput)
{
    // The reset drops any host an earlier test registered. With none registered, ExcErrorMsg
    // writes its line and returns, so both calls below are reached.
    LM_Phapi::ResetForLoad();
    ose::DebugOutputClear();
    ExcErrorMsg(553, 77, "..\\Somewhere", "text");
    // A null text leaves out the colon and the text but keeps file and line. The first argument,
    // 553 or 40, does not appear in the output at all.
    ExcErrorMsg(40, 78, "..\\Somewhere", nullptr);
    EXPECT_EQ(ose::DebugOutput(), "Error at ..\\Somewhere line 77: text\nError at ..\\Somewhere line 78\n");
    EXPECT_EQ(LM_Phapi::m_initialized, 0);
}

// ---- event log ----

struct EventLogCase {
    std::string text;
    // Expected log entries in order; an empty list means that nothing is logged.
    std::vector<std::string> lines;
};

class Post2EvtLogTest : public HostFixture, public ::testing::WithParamInterface<EventLogCase> {};

TEST_P(Post2EvtLogTest, SplitsAtLineEndsAndIn85CharacterPieces)
{
    Post2EvtLog(GetParam().text.c_str());
    EXPECT_EQ(sim.host.EventLog(), GetParam().lines);
}

// CR and LF each end a line, and empty lines are dropped, so CR LF CR LF between a and b gives
// just two entries. Long lines are cut: 200 characters become 85 + 85 + 30. A line of exactly 85
// followed by LF gives one entry, with no empty one after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, Post2EvtLogTest,
    ::testing::Values(EventLogCase{"one line", {"one line"}},
                      EventLogCase{"a\r\n\r\nb", {"a", "b"}},
                      EventLogCase{"a\rb", {"a", "b"}},
                      EventLogCase{"a\nb\rc", {"a", "b", "c"}},
                      EventLogCase{"\n\n", {}},
                      EventLogCase{std::string(200, 'x'),
                                   {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
                      EventLogCase{std::string(85, 'y') + "\nz", {std::string(85, 'y'), "z"}}));

TEST_F(LmPhapiTest, FcPrintfGoesToTheEventLogOnlyWhenTheOptionAsksForIt)
{
    fc_printf("to debug %d\n", 1);
    EXPECT_TRUE(sim.host.EventLog().empty());
    EXPECT_NE(ose::DebugOutput().find("to debug 1\n"), std::string::npos);

    // The host is registered anew after the option is set, so the option is in place when
    // registration runs. The log then holds exactly one entry, with the line end of the format
    // string removed.
    LM_Phapi::ResetForLoad();
    sim.host.OptionSet("Debug Messages in Eventlog", 1);
    LM_Phapi::LMRegisterAPI(&sim.host);
    fc_printf("to log %d\n", 2);
    EXPECT_EQ(sim.host.EventLog(), std::vector<std::string>{"to log 2"});
}

// ---- board ----

TEST(LmPhapiBoard, FindsTheFpgaChipSelectAndItsWaitStates)
{
    struct Case {
        BoardModel::FpgaChipSelect cs;
        u32 type;
    };
    // A chip select at CS3 is reported as board type 1 and one at CS0 as type 2. Detection happens
    // in LMRegisterAPI, so each round resets first and registers a host built with its own chip
    // select.
    for (const Case c : {Case{BoardModel::FpgaChipSelect::CS3, 1}, Case{BoardModel::FpgaChipSelect::CS0, 2}}) {
        LM_Phapi::ResetForLoad();
        SimProgrammer sim(c.cs);
        LM_Phapi::LMRegisterAPI(&sim.host);
        EXPECT_EQ(LM_Phapi::m_initialized, 1);
        EXPECT_EQ(theLM_Phapi.m_BoardType, c.type);
        EXPECT_EQ(theLM_Phapi.m_BoardWaitStates, 3u);
        LM_Phapi::SetFPGAAccessWS(9);
        // The wait states occupy bits 4 to 7 of the option register that belongs to the detected
        // chip select, OR3 for type 1 and OR0 for type 2.
        const u32 option = sim.board.MemCtl(c.type == 1 ? BoardModel::kOR3 : BoardModel::kOR0);
        EXPECT_EQ((option >> 4) & 0xF, 9u);
        // Minus one goes back to the value found at detection, here 3. The largest setting is 15,
        // as the field has four bits, and 16 raises code 39.
        LM_Phapi::SetFPGAAccessWS(-1);
        EXPECT_EQ((sim.board.MemCtl(c.type == 1 ? BoardModel::kOR3 : BoardModel::kOR0) >> 4) & 0xF, 3u);
        EXPECT_EQ(ExpectRaise([] { LM_Phapi::SetFPGAAccessWS(16); }).code, 39u);
    }
    // The last host registered was local to the loop and no longer exists, so the state is reset
    // before another test can use it.
    LM_Phapi::ResetForLoad();
}

TEST(LmPhapiBoard, UnknownBoardRaises37AndStaysUninitialised)
{
    LM_Phapi::ResetForLoad();
    SimProgrammer sim(BoardModel::FpgaChipSelect::None);
    const HostException e = ExpectRaise([&] { LM_Phapi::LMRegisterAPI(&sim.host); });
    EXPECT_EQ(e.code, 37u);
    EXPECT_EQ(e.text, "unable to determine Controller Board type");
    EXPECT_EQ(LM_Phapi::m_initialized, 0);
    // This raise arrives as an exception, so the host is already reachable for errors even though
    // m_initialized is still 0.
    EXPECT_EQ(ExpectRaise([] { LM_Phapi::SetFPGAAccessWS(1); }).text, "unknown Controller Board type");
    LM_Phapi::ResetForLoad();
}

TEST_F(LmPhapiTest, Oscillator32BitShiftAndAddressShiftBits)
{
    // The cast puts a recognisable pattern into bits 16 to 23 of register 21. Bit 31 of register 8
    // works the other way round from the flag: it is 0 while the oscillator is on, whereas bit 12
    // of register 5 is 1.
    LM_Phapi::OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x5A));
    EXPECT_EQ(sim.fpga.Reg(8, 32) & 0x80000000u, 0u);
    EXPECT_EQ((sim.fpga.Reg(21, 32) >> 16) & 0xFF, 0x5Au);
    EXPECT_NE(sim.fpga.Reg(5, 16) & 0x1000, 0u);
    LM_Phapi::OSC_Control_A31(false, AlgorithmTypes::OSC_FREQ_OFF);
    EXPECT_NE(sim.fpga.Reg(8, 32) & 0x80000000u, 0u);
    EXPECT_EQ(sim.fpga.Reg(5, 16) & 0x1000, 0u);

    // Mask 0x0402 covers bits 10 and 1. Argument 1 leaves only bit 10 set, 0 leaves only bit 1
    // set, and 7 clears both.
    LM_Phapi::Set32BitAddressShift(1);
    EXPECT_EQ(sim.fpga.Reg(26, 16) & 0x0402, 0x0400u);
    LM_Phapi::Set32BitAddressShift(0);
    EXPECT_EQ(sim.fpga.Reg(26, 16) & 0x0402, 0x0002u);
    LM_Phapi::Set32BitAddressShift(7);
    EXPECT_EQ(sim.fpga.Reg(26, 16) & 0x0402, 0u);

    // Without the hardware byte swap the address shift flag is inverted.
    LM_Phapi::EnableAddressShift(true);
    EXPECT_EQ(sim.fpga.Reg(26, 16) & 0x0002, 0u);
    LM_Phapi::EnableHWByteSwap(true);
    LM_Phapi::EnableAddressShift(true);
    EXPECT_EQ(sim.fpga.Reg(26, 16) & 0x0002, 0x0002u);
}

// ---- sockets ----

TEST_F(LmPhapiTest, SingleSocketModeSelectsTheReadSocketAndKeepsTheOtherBits)
{
    sim.fpga.RegSet(6, 16, 0x0CFF);  // bits 10, 11 and 0-7 set
    LM_Phapi::SetSingleSktMode(2);
    EXPECT_EQ(sim.fpga.Reg(6, 16), 0x2DFFu) << "read socket bits 8-9 = 1, active mask 0b0010";
    EXPECT_NE(sim.fpga.Reg(5, 16) & 0x0200, 0u);
    u16 dut = 0;
    // Both getters count from 1. Number 2 is DUT index 1, which sits at socket bit 3 - 1 = 2 and
    // so is socket 3.
    EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 2u);
    u16 socket = 0;
    LM_Phapi::ActiveReadSocketGet(&socket);
    EXPECT_EQ(socket, 3u);
    // Zero selects no socket: the active mask in bits 12 to 15 and the read socket in bits 8 and 9
    // are cleared, the rest stays.
    LM_Phapi::SetSingleSktMode(0);
    EXPECT_EQ(sim.fpga.Reg(6, 16), 0x0CFFu);
    EXPECT_EQ(ExpectRaise([] { LM_Phapi::SetSingleSktMode(5); }).code, 39u);

    LM_Phapi::SetGangSktMode(0xB);
    EXPECT_EQ(sim.fpga.Reg(6, 16), 0xBCFFu);
    EXPECT_EQ(sim.fpga.Reg(5, 16) & 0x0200, 0u);
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xBu);
    // Mask 1011 means DUTs 0, 1 and 3, which map to socket bits 3, 2 and 0, giving 1101.
    EXPECT_EQ(LM_Phapi::ActiveSocketMaskGet(), 0xDu) << "DUT i is socket bit 3 - i";
    EXPECT_EQ(ExpectRaise([] { LM_Phapi::SetGangSktMode(16); }).code, 39u);
}

TEST_F(LmPhapiTest, SocketFailRecordsPerDutAndTheirRangeChecks)
{
    // Mask 0101 records the failure for DUTs 0 and 2; the getter takes the DUT index, counted from
    // 0.
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0b0101, 0x12345);
    AlgorithmTypes::DEV_OP_E op{};
    u64 address = 0;
    LM_Phapi::SocketFailStatusGet(2, op, address);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(address, 0x12345u);
    // The variables still hold the values of DUT 2, so this also shows that a DUT without a
    // failure overwrites both outputs.
    LM_Phapi::SocketFailStatusGet(1, op, address);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(address, 0u);
    LM_Phapi::SocketFailStatusClear();
    LM_Phapi::SocketFailStatusGet(0, op, address);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    EXPECT_EQ(ExpectRaise([&] { LM_Phapi::SocketFailStatusGet(-1, op, address); }).text, "assert failed: nDUT>=0");
    EXPECT_EQ(ExpectRaise([&] { LM_Phapi::SocketFailStatusGet(4, op, address); }).text,
              "assert failed: nDUT<MAX_SOCKET_NUM");
}

TEST_F(LmPhapiTest, ClockKeepsCountingUpAcrossTheMicrosecondWrap)
{
    // The start lies 256 microseconds before a 32-bit microsecond count wraps, so the 5 ms step
    // crosses the wrap. The raw count would restart near 4744, while the milliseconds have to go
    // on from about 4294967.
    SimClock::Reset(u64{0xFFFFFF00u} * 1000u);
    const u32 before = LM_Phapi::ClockMS();
    SimClock::AdvanceMs(5);
    const u32 after = LM_Phapi::ClockMS();
    // One millisecond either way allows for rounding.
    EXPECT_GE(after, before + 4);
    EXPECT_LE(after, before + 6);
}

TEST_F(LmPhapiTest, InitialisationCallbacksRunInOrderAtInitialize)
{
    // Static, so that the lambdas can reach it without a capture; cleared because it outlives a
    // repeated run of the test.
    static std::vector<int> calls;
    calls.clear();
    LM_Phapi::ResetForLoad();
    LM_Phapi::InitCallbackSet([] { calls.push_back(1); });
    LM_Phapi::InitCallbackSet([] { calls.push_back(2); });
    // Two callbacks and eight nulls fill all ten slots. Null entries take a slot and are passed
    // over without a call, though slot 9 is still traced below.
    for (int i = 0; i < 8; ++i) {
        LM_Phapi::InitCallbackSet(nullptr);
    }
    LM_Phapi::InitCallbackSet([] { calls.push_back(99); });  // the eleventh is refused
    LM_Phapi::LMRegisterAPI(&sim.host);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_NE(ose::DebugOutput().find("LM_Phapi::InitCallbackSet: Max exceeded\n"), std::string::npos);
    EXPECT_NE(ose::DebugOutput().find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
}

} // namespace
