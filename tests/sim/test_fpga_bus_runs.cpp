// Runs of bus accesses the FPGA model takes whole give what the accesses one at a time give:
// the same words, the same device state after, the same simulated time.
#include "SimProgrammer.h"
#include "hw/SimClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr u32 kPage = 5 * 64 + 3;
constexpr u32 kPageWords = 1056;

// The page loaded on `dut` for output from column `column`, ready or still busy.
void ReadStart(SimProgrammer& sim, int dut, u32 column, bool settle)
{
    NandDevice& d = sim.Dut(dut);
    d.Command(0x00);
    for (u8 b : {u8(column), u8(column >> 8), u8(kPage), u8(kPage >> 8), u8(0)}) {
        d.Address(b);
    }
    d.Command(0x30);
    if (settle) {
        SimClock::AdvanceUs(1000);
    }
    sim.host.SingleSocketSelect(static_cast<u8>(dut));
}

struct Taken {
    std::vector<u16> words;
    u64 ns;
};

Taken OneAtATime(BusAddr port, u32 count)
{
    Taken taken{std::vector<u16>(count), SimClock::NowNs()};
    for (u16& word : taken.words) {
        word = BusGet().Read16(port);
    }
    taken.ns = SimClock::NowNs() - taken.ns;
    return taken;
}

Taken AsARun(BusAddr port, u32 count)
{
    Taken taken{std::vector<u16>(count), SimClock::NowNs()};
    BusGet().ReadRepeat16(port, taken.words.data(), count);
    taken.ns = SimClock::NowNs() - taken.ns;
    return taken;
}

TEST(FpgaBusRuns, ASingleSocketReadRunEqualsItsReadsOneAtATime)
{
    struct Case {
        const char* name;
        u32 column;
        u32 count;  // past the page's end the port floats high
        bool settle;
        bool trace;
        bool detach;  // no device on the socket
    };
    const Case cases[] = {
        {"WholePage", 0, kPageWords, true, false, false},
        {"FromTheSpareAreaPastThePage", 1020, 60, true, false, false},
        {"StillBusy", 0, 300, false, false, false},
        {"TracedCycles", 0, 40, true, true, false},
        {"NoDevice", 0, 16, true, false, true},
    };
    for (const Case& c : cases) {
        SimProgrammer sim;
        std::vector<u16> page(kPageWords);
        for (u32 k = 0; k < kPageWords; ++k) {
            page[k] = static_cast<u16>(k * 2654435761u >> 16);
        }
        // DUT 1 is read an access at a time, DUT 2 as one run.
        for (int dut : {1, 2}) {
            sim.Dut(dut).Store().PageProgram(kPage, page.data());
            sim.Dut(dut).Trace().Enable(c.trace);
            if (c.detach) {
                sim.DutAttach(dut, false);
            }
        }
        const BusAddr port = sim.host.SingleSktBaseAddrGet();
        ReadStart(sim, 1, c.column, c.settle);
        const Taken single = OneAtATime(port, c.count);
        const u16 singleNext = sim.Dut(1).DataOut();
        ReadStart(sim, 2, c.column, c.settle);
        const Taken run = AsARun(port, c.count);
        if (c.settle && !c.detach) {
            EXPECT_EQ(single.words[0], page[c.column]) << c.name << ": the page register comes out";
        }
        EXPECT_EQ(run.words, single.words) << c.name;
        EXPECT_EQ(run.ns, single.ns) << c.name;
        EXPECT_EQ(sim.Dut(2).DataOut(), singleNext) << c.name << ": the device goes on where it was";
        EXPECT_EQ(sim.Dut(2).Trace().Cycles(), sim.Dut(1).Trace().Cycles()) << c.name;
    }
}

} // namespace
