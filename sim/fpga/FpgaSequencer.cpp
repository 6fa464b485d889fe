/*
 * Runs a whole page transfer inside one Start call. Start clears the old results, takes the page
 * from the controller, and either programs it into the selected DUTs or reads them and compares.
 * WaitReady sits between the NAND commands and the evaluation: it advances the simulated clock and
 * names the DUTs to leave out of the compare. Results go into the controller's own registers and
 * status, where later register reads find them.
 */
#include "fpga/FpgaSequencer.h"

#include "fpga/FpgaController.h"
#include "hw/SimClock.h"

#include <algorithm>
#include <bit>

using namespace nand_hw;

namespace {
constexpr u8 kCmdRead1 = 0x00, kCmdRead2 = 0x30, kCmdProg1 = 0x80, kCmdProg2 = 0x10;
constexpr u32 kBusCode16 = 4;
constexpr u32 kClocksPerUs = 48;
constexpr u32 kMaxBitErrors = 15;
} // namespace

void FpgaSequencer::AddressSend(FpgaController& fpga, int dut, bool second, u32 cycles)
{
    for (u32 j = 0; j < cycles; ++j) {
        // Each address word carries one byte per DUT, so DUT 2 takes bits 16-23.
        fpga.m_duts[dut]->Address(static_cast<u8>(fpga.AddrWord(second, j) >> (8 * dut)));
    }
}

u32 FpgaSequencer::WaitReady(FpgaController& fpga, u32 duts)
{
    const FpgaSettings& s = fpga.m_settings;
    // The register counts clocks, 48 to the microsecond: 4800 becomes 100000 ns.
    u64 wait = static_cast<u64>(fpga.Ctl(kSmBusyWait)) * 1000u / kClocksPerUs;
    u32 timedOut = 0;
    u64 longest = 0;
    for (int i = 0; i < 4; ++i) {
        if ((duts & (1u << i)) == 0) {
            continue;
        }
        NandDevice& dev = *fpga.m_duts[i];
        const u64 busy = dev.BusyRemainingNs();
        // Either limit alone makes a time-out, and the DUT then keeps its remaining polls.
        if (busy > s.sequencerReadyLimitNs || dev.BusyPollsLeft() > s.sequencerReadyLimitPolls) {
            timedOut |= 1u << i;
            continue;
        }
        dev.BusyPollsConsume(dev.BusyPollsLeft());
        longest = std::max(longest, busy);
    }
    // The DUTs are busy in parallel, so the longest counts, not the sum: 200 us and 700 us cost
    // 700 us. One time-out costs the full limit instead. The register's wait is added in both
    // cases.
    wait += timedOut != 0 ? s.sequencerReadyLimitNs : longest;
    SimClock::AdvanceNs(wait);
    return timedOut;
}

void FpgaSequencer::Start(FpgaController& fpga, u32 startBits)
{
    ++m_transfers;
    fpga.m_ctl[kSmCompareResult / 4] = 0;
    fpga.m_ctl[kSmBitError / 4] = 0;
    fpga.m_status &= ~kSmStatusMask;

    const u32 config = fpga.Ctl(kSmConfig);
    const u32 countReg = fpga.Ctl(kSmCount);
    const u32 cycles = config & kSmCfgAddrCyclesMask;
    const bool wide = ((config & kSmCfgBusMask) >> kSmCfgBusShift) == kBusCode16;
    const bool second = (countReg & kSmCountSecondHalf) != 0;
    const u32 count = countReg & kSmCountMask;
    u32 duts = fpga.SelectedDuts();
    for (int i = 0; i < 4; ++i) {
        // The loops below dereference every selected DUT, so positions without a device must drop
        // out here.
        if (fpga.m_duts[i] == nullptr) {
            duts &= ~(1u << i);
        }
    }

    std::vector<u16> page(count);
    fpga.PageUnits(page.data(), count, second, wide);

    u32 timedOut = 0;
    if ((startBits & kSmStartProgram) != 0) {
        for (int i = 0; i < 4; ++i) {
            if ((duts & (1u << i)) == 0) {
                continue;
            }
            NandDevice& dev = *fpga.m_duts[i];
            dev.Command(kCmdProg1);
            AddressSend(fpga, i, second, cycles);
            dev.DataInBurst(page.data(), count);
            dev.Command(kCmdProg2);
        }
        // A DUT whose status shows the program failed is reported with the ones that timed out.
        timedOut = WaitReady(fpga, duts);
        for (int i = 0; i < 4; ++i) {
            if ((duts & (1u << i)) != 0 && fpga.m_duts[i]->StatusFail()) {
                timedOut |= 1u << i;
            }
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            if ((duts & (1u << i)) == 0) {
                continue;
            }
            fpga.m_duts[i]->Command(kCmdRead1);
            AddressSend(fpga, i, second, cycles);
            if ((config & kSmCfgTwoByteRead) != 0) {
                fpga.m_duts[i]->Command(kCmdRead2);
            }
        }
        timedOut = WaitReady(fpga, duts);
        // A bit counts only if it is set in switch mask 1, clear in the compare mask and inside
        // the bus width. On the narrow bus, 0xFFFF with compare mask 0x00F0 leaves 0x0F.
        const u32 care = fpga.Ctl(kSmSwitchMask1) & ~static_cast<u32>(fpga.m_compareMask) & (wide ? 0xFFFFu : 0xFFu);
        u32 differed = 0;
        u32 bitErrors = 0;
        std::vector<u16> read;
        for (int i = 0; i < 4; ++i) {
            // A timed-out DUT is not compared, so its result bits stay 0 and only the status shows
            // it.
            if ((duts & ~timedOut & (1u << i)) == 0) {
                continue;
            }
            NandDevice& dev = *fpga.m_duts[i];
            dev.Command(kCmdRead1);
            // Compared in the page register itself when it holds every word of the transfer.
            const u16* words = nullptr;
            u32 valid = 0;
            if (dev.DataOutPeek(words, valid) && valid >= count) {
                dev.DataOutSkip(count);
            } else {
                read.resize(count);
                dev.DataOutBurst(read.data(), count);
                words = read.data();
            }
            u32 errors = 0;
            for (u32 k = 0; k < count; ++k) {
                if (const u32 diff = (words[k] ^ page[k]) & care; diff != 0) {
                    errors += static_cast<u32>(std::popcount(diff));
                }
            }
            if (errors != 0) {
                differed |= 1u << i;
                // Four bits per DUT hold the count, capped at 15 so that it can't spill into the
                // next DUT's field: 20 errors on DUT 2 give 0xF00.
                bitErrors |= std::min(errors, kMaxBitErrors) << (4 * i);
            }
        }
        fpga.m_ctl[kSmCompareResult / 4] = differed;
        fpga.m_ctl[kSmBitError / 4] = bitErrors;
    }
    // Time-outs land in status bits 4-7: DUTs 1 and 3 give 0xA0.
    fpga.m_status |= timedOut << 4;
    // The transfer is already complete here; the busy count only makes the next status reads show
    // it as running.
    fpga.m_busyReads = fpga.m_settings.sequencerBusyReads;
}
