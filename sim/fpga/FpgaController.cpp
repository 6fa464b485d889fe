/*
 * Models the NAND controller as seen from the bus: Read and Write sort an address into block RAM,
 * registers and ports, control registers or page RAM. Port accesses become cycles on up to four
 * attached devices, and SelectedDuts decides from registers and outside lines which of them take
 * part. Setting a start bit in the status register passes control to m_sequencer, which works on
 * this controller. The run functions near the end do many cycles in one call and return false or 0
 * when they cannot take the run.
 */
#include "fpga/FpgaController.h"

#include <algorithm>
#include <bit>

using namespace nand_hw;

namespace {
// Meant for planned ids only: RegisterAddr gives 0 for others, and the subtraction would wrap.
constexpr u32 Off(u32 id) { return fpga_plan::RegisterAddr(id) - fpga_plan::kBase; }
constexpr u32 kOffVersion = Off(kRegVersion) & ~3u;
constexpr u32 kOffReadFirst = Off(kRegDutRead[0]) & ~3u;
constexpr u32 kOffReadLast = Off(kRegDutRead[3]) & ~3u;
static_assert(Off(kRegDutRead[1]) == Off(kRegDutRead[0]) + 2 && Off(kRegDutRead[3]) == Off(kRegDutRead[0]) + 6,
              "the per-DUT read registers are consecutive u16 registers");

constexpr u32 kRegBytes = 0x80;
constexpr u32 kCtlBytes = 0x260;
constexpr u32 kBramFirst = 0x10000, kBramEnd = 0x18000;
constexpr u32 kPageRamWin1 = 0x18000, kPageRamWin2 = kKelvPageRam - fpga_plan::kBase;

constexpr u16 kActiveShift = 12;
constexpr u32 kAddrModeLegacy = 0x0010 | 0x0100;
constexpr u32 kLegacyCle = 0x10, kLegacyAle = 0x20, kLegacyCeMask = 0xF;
// Pin-register bits that can carry CLE and ALE once routed (A17/A29 and A18/A28/A30).
constexpr u32 kCleBits = 1u << 29 | 1u << 17;
constexpr u32 kAleBits = 1u << 28 | 1u << 18 | 1u << 30;
constexpr u32 kSktReadShift = 8;
constexpr u32 kAddrModePerDutCompare = 1u << 3;  // register 26: each DUT against its address register

// The controller owns the low eight status bits; a bus write can clear them through reset but not
// set them.
constexpr u32 kStatusReadOnly = 0xFF;
// These two levels stay as written. Start bits are acted on but not stored.
constexpr u32 kStatusKept = kSmReset | kSmDataFromMassStorage;
constexpr u32 kStarts = kSmStartProgram | kSmStartBlank | kSmStartCompare;
} // namespace

FpgaController::FpgaController(FpgaSettings settings)
    : m_settings(settings), m_bram((kBramEnd - kBramFirst) / 4, 0), m_pageRam(kKelvPageRamBytes / 4, 0),
      m_massStorage(m_settings, m_pageRam)
{
}

u32 FpgaController::Reg(u32 id, unsigned width) const
{
    const BusAddr addr = fpga_plan::RegisterAddr(id);
    if (id == kRegVersion) {
        // The settings are the source here, not a stored cell: revision 5 with version 0x12 reads
        // as 0x05000012.
        return static_cast<u32>(m_settings.revision) << 24 | m_settings.version;
    }
    return RegisterCells::Extract(m_regs[(addr - fpga_plan::kBase) / 4], addr, width);
}

void FpgaController::RegSet(u32 id, unsigned width, u32 value)
{
    const BusAddr addr = fpga_plan::RegisterAddr(id);
    u32& cell = m_regs[(addr - fpga_plan::kBase) / 4];
    cell = RegisterCells::Insert(cell, addr, width, value);
}

bool FpgaController::LegacyCe() const { return (Reg(kRegAddrMode, 16) & kAddrModeLegacy) != 0; }

// A DUT takes part if it is active in bits 12 to 15 of register 6, the supplies are on and its
// chip enable is low. In legacy mode each DUT has its own enable in the pin register: with all
// four active, a low nibble of 0xE selects DUT 0 alone. Otherwise the common line enables all of
// them or none.
u32 FpgaController::SelectedDuts() const
{
    if (m_lines != nullptr && !m_lines->SuppliesOn()) {
        return 0;
    }
    u32 duts = (Reg(6, 16) >> kActiveShift) & 0xF;
    if (LegacyCe()) {
        duts &= ~Reg(kRegPin, 32) & kLegacyCeMask;
    } else if (m_lines != nullptr && !m_lines->CommonCeLow()) {
        duts = 0;
    }
    return duts;
}

// Puts a run of words on the bus of the selected DUTs as commands, addresses or data, depending on
// the CLE and ALE pin bits. The pins are sampled once, as they cannot change within a run.
void FpgaController::GangWrite(const u16* values, u32 count)
{
    const u32 pin = Reg(kRegPin, 32);
    const bool legacy = LegacyCe();
    const bool cle = (pin & (legacy ? kLegacyCle : kCleBits)) != 0;
    const bool ale = (pin & (legacy ? kLegacyAle : kAleBits)) != 0;
    const u16 perDut = static_cast<u16>(Reg(kRegPerDutSelect, 16));
    const u32 duts = SelectedDuts();
    // Counts CPU cycles issued while one of these switch masks is set, when the bus belongs to the
    // sequencer. They still reach the devices.
    if (Ctl(kSmSwitchMask2) != 0 || Ctl(kSmSwitchMask3) != 0) {
        m_cpuCyclesWhileSequencerOwns += count;
    }
    // The DUTs do not see each other's cycles: each takes the whole run in turn.
    for (int i = 0; i < 4; ++i) {
        if ((duts & (1u << i)) == 0 || m_duts[i] == nullptr) {
            continue;
        }
        NandDevice& dev = *m_duts[i];
        // Plain data that is equal for all DUTs can go to the device in one burst.
        if (!cle && !ale && perDut == 0) {
            dev.DataInBurst(values, count);
            continue;
        }
        const u16 own = static_cast<u16>(Reg(kRegDutAddr[i], 16) & perDut);
        for (u32 k = 0; k < count; ++k) {
            // Bits set in perDut come from the DUT's own address register, the others from the
            // common word. With perDut 0x00FF, the word 0x1200 and a register of 0x0034 give
            // 0x1234.
            const u16 v = static_cast<u16>((values[k] & ~perDut) | own);
            // If both lines are high, the cycle counts as a command.
            if (cle) {
                dev.Command(static_cast<u8>(v));
            } else if (ale) {
                dev.Address(static_cast<u8>(v));
            } else {
                dev.DataIn(v);
            }
        }
    }
}

// One read cycle on all active DUTs. It moves the selected devices on by a word, latches what each
// active DUT showed and returns a bit for each one that differs from its expected word. Inactive
// DUTs are neither latched nor flagged.
u16 FpgaController::GangRead()
{
    const u32 active = (Reg(6, 16) >> kActiveShift) & 0xF;
    const u32 duts = SelectedDuts();
    const bool perDut = (Reg(kRegAddrMode, 16) & kAddrModePerDutCompare) != 0;
    u16 mismatch = 0;
    for (int i = 0; i < 4; ++i) {
        if ((active & (1u << i)) == 0) {
            continue;
        }
        const u16 expected = perDut ? static_cast<u16>(Reg(kRegDutAddr[i], 16)) : m_compareData;
        // An active DUT that is not selected floats high.
        u16 word = 0xFFFF;
        if ((duts & (1u << i)) != 0 && m_duts[i] != nullptr) {
            word = m_duts[i]->DataOut();
        }
        RegSet(kRegDutRead[i], 16, word);
        // Set mask bits are ignored. With a mask of 0xFF00, 0xFF5A matches an expected 0x005A.
        if (((word ^ expected) & ~m_compareMask) != 0) {
            mismatch |= static_cast<u16>(1u << i);
        }
    }
    return mismatch;
}

NandDevice* FpgaController::SingleSocketDevice() const
{
    // Bits 8 and 9 of register 6 choose the socket: 0xF200 means DUT 2. The result is null if that
    // DUT is not selected or has no device, and the port then reads high.
    const int dut = static_cast<int>((Reg(6, 16) >> kSktReadShift) & 3);
    return (SelectedDuts() & (1u << dut)) != 0 ? m_duts[dut] : nullptr;
}

u16 FpgaController::SingleSocketRead()
{
    NandDevice* device = SingleSocketDevice();
    return device != nullptr ? device->DataOut() : 0xFFFF;
}

u32 FpgaController::RegRead(u32 offset, unsigned width, BusAddr addr)
{
    switch (offset & ~3u) {
    case fpga_plan::kGangPort:
        // Port values sit in the high half of their cell. This read has side effects: it clocks
        // the devices and renews the latched words.
        return RegisterCells::Extract(static_cast<u32>(GangRead()) << 16, addr, width);
    case fpga_plan::kSingleSktPort:
        return RegisterCells::Extract(static_cast<u32>(SingleSocketRead()) << 16, addr, width);
    case fpga_plan::kComparePort:
        return RegisterCells::Extract(static_cast<u32>(m_compareData) << 16, addr, width);
    case fpga_plan::kCompareMaskPort:
        return RegisterCells::Extract(static_cast<u32>(m_compareMask) << 16, addr, width);
    case kOffVersion:
        return RegisterCells::Extract(Reg(kRegVersion, 32), addr, width);
    default:
        return RegisterCells::Extract(m_regs[offset / 4], addr, width);
    }
}

void FpgaController::RegWrite(u32 offset, unsigned width, BusAddr addr, u32 value)
{
    // A 32-bit write carries the port's value in its upper half, a narrower one carries just the
    // value.
    const u16 port = static_cast<u16>(width == 32 ? value >> 16 : value);
    switch (offset & ~3u) {
    case fpga_plan::kGangPort:
        GangWrite(&port, 1);
        return;
    case fpga_plan::kComparePort:
        m_compareData = port;
        return;
    case fpga_plan::kCompareMaskPort:
        m_compareMask = port;
        return;
    case fpga_plan::kSingleSktPort:
    case fpga_plan::kAuxPort:
    case kOffVersion:
        return;
    default:
        if ((offset & ~3u) >= kOffReadFirst && (offset & ~3u) <= kOffReadLast) {
            return;  // latched by reads of the gang port only
        }
        m_regs[offset / 4] = RegisterCells::Insert(m_regs[offset / 4], addr, width, value);
    }
}

void FpgaController::StatusWrite(u32 value)
{
    // Start bits are not kept in m_status, so a start takes effect once per write.
    m_status = (m_status & kStatusReadOnly) | (value & kStatusKept);
    if ((value & kSmReset) != 0) {
        // The reset level clears busy, time-outs and both results.
        m_status &= ~kStatusReadOnly;
        m_busyReads = 0;
        m_ctl[kSmCompareResult / 4] = 0;
        m_ctl[kSmBitError / 4] = 0;
        // While reset is written as set, start bits in the same write have no effect.
        return;
    }
    if ((value & kStarts) != 0) {
        m_sequencer.Start(*this, value & kStarts);
    }
}

u32 FpgaController::CtlRead(u32 offset)
{
    switch (offset) {
    case kSmStatus: {
        u32 status = m_status;
        // Busy shows for a set number of status reads and then goes away, so a polling loop comes
        // to an end. With m_busyReads at 2, the third read no longer reports it.
        if (m_busyReads > 0) {
            status |= kSmBusy;
            --m_busyReads;
        }
        return status;
    }
    case kSmCompareResult: {
        // Taken by the result fetch: the next fetch sees only a newer compare.
        const u32 result = m_ctl[offset / 4];
        m_ctl[offset / 4] = 0;
        return result;
    }
    case kMassStorageCtl - fpga_plan::kBase:
        return m_massStorage.ControlRead();
    case kKelvPageRamAddr:
        return m_massStorage.AddrRead();
    default:
        return m_ctl[offset / 4];
    }
}

void FpgaController::CtlWrite(u32 offset, u32 value)
{
    switch (offset) {
    case kSmStatus:
        StatusWrite(value);
        return;
    // Results are read-only on the bus; they are cleared by reset, and the compare result also by
    // reading it.
    case kSmCompareResult:
    case kSmBitError:
        return;
    case kMassStorageCtl - fpga_plan::kBase:
        m_massStorage.ControlWrite(value);
        return;
    case kKelvPageRamAddr:
        // The address is rounded down to a multiple of 8: 0x1235 becomes 0x1230.
        m_massStorage.AddrWrite(value & ~7u);
        return;
    default:
        m_ctl[offset / 4] = value;
    }
}

// Forces the stuck bits into a value on its way to the bus. The stored cells keep what was
// written, so the controller's own use of its registers through Reg is not affected.
u32 FpgaController::ApplyStuck(BusAddr addr, unsigned width, u32 value) const
{
    for (const FpgaStuckBit& bit : m_stuck) {
        if (bit.cell == (addr & ~3u)) {
            const u32 shift = RegisterCells::LaneShift(addr, width);
            // Brings the cell's mask into the lane being read. A mask of 0x00010000 hits bit 0 of
            // a 16-bit read of the high half and leaves the low half alone.
            const u32 mask = (bit.mask >> shift) & RegisterCells::LaneMask(width);
            value = (value & ~mask) | ((bit.value >> shift) & mask);
        }
    }
    return value;
}

u32 FpgaController::Read(BusAddr addr, unsigned width)
{
    const u32 offset = addr - fpga_plan::kBase;
    // Addresses outside the ranges below read as all ones.
    u32 value = RegisterCells::LaneMask(width);
    // The subtraction is unsigned, so an offset below the range wraps to a large number and one
    // comparison checks both ends. The page RAM tests work the same way.
    if (offset - kBramFirst < kBramEnd - kBramFirst) {
        value = RegisterCells::Extract(m_bram[(offset - kBramFirst) / 4], addr, width);
    } else if (offset < kRegBytes) {
        value = RegRead(offset, width, addr);
    } else if (offset < kCtlBytes) {
        // Controller registers are 32 bits wide; narrower reads see their lanes.
        value = RegisterCells::Extract(CtlRead(offset & ~3u), addr, width);
    } else if (offset - kPageRamWin1 < kKelvPageRamBytes) {
        value = RegisterCells::Extract(m_pageRam[(offset - kPageRamWin1) / 4], addr, width);
    } else if (offset - kPageRamWin2 < kKelvPageRamBytes) {
        value = RegisterCells::Extract(m_pageRam[(offset - kPageRamWin2) / 4], addr, width);
    }
    return m_stuck.empty() ? value : ApplyStuck(addr, width, value);
}

void FpgaController::Write(BusAddr addr, unsigned width, u32 value)
{
    const u32 offset = addr - fpga_plan::kBase;
    // Sorts the address as Read does; the two page RAM windows write to the same cells, and a
    // write outside the ranges is dropped.
    if (offset - kBramFirst < kBramEnd - kBramFirst) {
        u32& cell = m_bram[(offset - kBramFirst) / 4];
        cell = width == 32 ? value : RegisterCells::Insert(cell, addr, width, value);
    } else if (offset < kRegBytes) {
        RegWrite(offset, width, addr, value);
    } else if (offset < kCtlBytes) {
        const u32 aligned = offset & ~3u;
        CtlWrite(aligned, width == 32 ? value : RegisterCells::Insert(m_ctl[aligned / 4], addr, width, value));
    } else if (offset - kPageRamWin1 < kKelvPageRamBytes) {
        u32& cell = m_pageRam[(offset - kPageRamWin1) / 4];
        cell = RegisterCells::Insert(cell, addr, width, value);
    } else if (offset - kPageRamWin2 < kKelvPageRamBytes) {
        u32& cell = m_pageRam[(offset - kPageRamWin2) / 4];
        cell = RegisterCells::Insert(cell, addr, width, value);
    }
}

// Copies a page's expected units, bytes or 16-bit words, out of the RAM that the build uses: page
// RAM from a start register, or one of two page buffers in block RAM.
void FpgaController::PageUnits(u16* units, u32 count, bool second, bool wide) const
{
    const u32 unitBytes = wide ? 2 : 1;
    const auto unitAt = [wide](const std::vector<u32>& ram, u32 byte) {
        return static_cast<u16>(RegisterCells::Extract(ram[byte / 4], byte, wide ? 16 : 8));
    };
    if (m_settings.version == FPGA_BUILD_KELVORY) {
        // Unit k sits at ((start + k) * unit bytes) modulo the page RAM, in 32-bit arithmetic.
        const u32 start = m_ctl[kKelvPageRamStart / 4];
        // Taken if the end of the page goes past 32 bits, where the unit address has to wrap first
        // and the modulo follows. The quicker loop below relies on that not happening.
        if (static_cast<u64>(start + u64{count}) * unitBytes > 0xFFFFFFFFu) {
            for (u32 k = 0; k < count; ++k) {
                units[k] = unitAt(m_pageRam, ((start + k) * unitBytes) % kKelvPageRamBytes);
            }
            return;
        }
        u32 byte = (start * unitBytes) % kKelvPageRamBytes;
        for (u32 k = 0; k < count; ++k) {
            units[k] = unitAt(m_pageRam, byte);
            byte += unitBytes;
            // An equality test is enough, as the position moves by one unit at a time and starts
            // on a unit boundary.
            byte = byte == kKelvPageRamBytes ? 0 : byte;
        }
        return;
    }
    u32 first = 0;  // bytes from the page buffer
    if (second) {
        // The second buffer's place depends on the revision: from 4 on it is at kBram3, below that
        // at its low-revision offset.
        first = m_settings.revision > 3 ? kBram3 - kBram : kBramLowRevSecondPage;
    }
    const u32 ramBytes = static_cast<u32>(m_bram.size()) * 4;
    // Only units that lie wholly in block RAM are read; the rest of the page is filled with 0xFFFF
    // at the end.
    const u32 inRam = first >= ramBytes ? 0 : std::min(count, (ramBytes - first) / unitBytes);
    u32 k = 0;
    if (wide && first % 4 == 0) {
        // Two units a cell, high lane first.
        const u32* cells = m_bram.data() + first / 4;
        // A cell of 0x11223344 gives 0x1122 and then 0x3344. With an odd count the last unit is
        // left to the next loop.
        for (; k + 1 < inRam; k += 2) {
            const u32 cell = cells[k / 2];
            units[k] = static_cast<u16>(cell >> 16);
            units[k + 1] = static_cast<u16>(cell);
        }
    }
    for (; k < inRam; ++k) {
        units[k] = unitAt(m_bram, first + k * unitBytes);
    }
    std::fill(units + inRam, units + count, static_cast<u16>(0xFFFF));
}

u32 FpgaController::AddrWord(bool second, u32 j) const
{
    return m_bram[(kAddrBram - kBram + (second ? kAddrBramSet2 : 0u)) / 4 + j];
}

// Finds the cells behind a run of bytes. A run has to fit into a single RAM window, otherwise the
// result is null and WriteBlock32 writes nothing.
u32* FpgaController::RamCells(u32 offset, u32 bytes)
{
    const struct {
        u32 first;
        u32 size;
        std::vector<u32>& cells;
    } rams[] = {{kBramFirst, kBramEnd - kBramFirst, m_bram},
                {kPageRamWin1, kKelvPageRamBytes, m_pageRam},
                {kPageRamWin2, kKelvPageRamBytes, m_pageRam}};
    for (const auto& ram : rams) {
        if (offset - ram.first < ram.size) {
            return bytes <= ram.size - (offset - ram.first) ? ram.cells.data() + (offset - ram.first) / 4 : nullptr;
        }
    }
    return nullptr;
}

bool FpgaController::WriteBlock32(BusAddr addr, const u32* values, u32 count)
{
    const u32 offset = addr - fpga_plan::kBase;
    u32* cells = offset % 4 == 0 ? RamCells(offset, 4 * count) : nullptr;
    if (cells == nullptr) {
        return false;
    }
    std::copy(values, values + count, cells);
    return true;
}

bool FpgaController::WriteRepeat16(BusAddr addr, const u16* values, u32 count)
{
    // Only the gang port can take a whole run; for other addresses nothing is written.
    if (((addr - fpga_plan::kBase) & ~3u) != fpga_plan::kGangPort) {
        return false;
    }
    GangWrite(values, count);
    return true;
}

bool FpgaController::ReadRepeat16(BusAddr addr, u16* values, u32 count)
{
    // The port's value sits in the high lane of its cell.
    if (addr - fpga_plan::kBase != fpga_plan::kSingleSktPort || !m_stuck.empty()) {
        // Stuck bits rule out the shortcut, because it does not pass through ApplyStuck.
        return false;
    }
    NandDevice* device = SingleSocketDevice();
    if (device == nullptr) {
        std::fill(values, values + count, static_cast<u16>(0xFFFF));
        return true;
    }
    return device->DataOutRun(values, count);
}

u32 FpgaController::WriteReadUntil16(BusAddr writeAddr, const u16* values, u32 count, BusAddr readAddr, u16& read)
{
    // The gang port's value sits in the high lane of its cell.
    if (((writeAddr - fpga_plan::kBase) & ~3u) != fpga_plan::kComparePort ||
        readAddr - fpga_plan::kBase != fpga_plan::kGangPort || !m_stuck.empty()) {
        // 0 means that no pair was done. The run needs the compare port as its target, the gang
        // port as its source and no stuck bits.
        return 0;
    }
    return GangCompareRun(values, count, read);
}

namespace {
// The first k whose data cycle differs from its expected word in the cared-for bits, or `count`.
// Cycles past the `valid` register words float high.
u32 FirstMismatch(const u16* words, u32 valid, const u16* expected, u16 fixed, u32 count, u16 care)
{
    // Only this many cycles have a real word to compare; a device that gave no words has none.
    const u32 held = std::min(valid, count);
    const auto differs = [&](u32 k, u16 word) {
        return ((word ^ (expected != nullptr ? expected[k] : fixed)) & care) != 0;
    };
    u32 k = 0;
    if (expected != nullptr) {
        while (k < held && ((words[k] ^ expected[k]) & care) == 0) {
            ++k;
        }
    } else {
        while (k < held && ((words[k] ^ fixed) & care) == 0) {
            ++k;
        }
    }
    if (k < held) {
        return k;
    }
    // With two valid words, a third expected word of 0x00FF still matches if only the low byte is
    // cared for, since the floating bus shows 0xFFFF.
    while (k < count && !differs(k, 0xFFFF)) {
        ++k;
    }
    return k;
}
} // namespace

// Does the work of writing an expected word and reading the gang port, pair after pair, up to and
// including the first mismatch. It first peeks at the devices to find the stopping point and only
// then moves them on, so that registers and devices end up as after single cycles.
u32 FpgaController::GangCompareRun(const u16* values, u32 count, u16& read)
{
    const u32 active = (Reg(6, 16) >> kActiveShift) & 0xF;
    const u32 duts = SelectedDuts();
    const bool perDut = (Reg(kRegAddrMode, 16) & kAddrModePerDutCompare) != 0;
    const u16 care = static_cast<u16>(~m_compareMask);
    const u16* words[4] = {};
    u32 valid[4] = {};
    u32 first[4] = {};
    u32 stop = count;
    for (int i = 0; i < 4; ++i) {
        if ((active & (1u << i)) == 0) {
            continue;
        }
        // An active DUT that is not selected floats high.
        if ((duts & (1u << i)) != 0 && m_duts[i] != nullptr && !m_duts[i]->DataOutPeek(words[i], valid[i])) {
            // A device that cannot be peeked ends the attempt while registers and device positions
            // are still unchanged.
            return 0;
        }
        const u16 fixed = static_cast<u16>(Reg(kRegDutAddr[i], 16));
        // In per-DUT mode the expected word comes from the address register, so it stays the same
        // for the whole run.
        first[i] = FirstMismatch(words[i], valid[i], perDut ? nullptr : values, fixed, count, care);
        stop = std::min(stop, first[i]);
    }
    // The mismatching pair counts as done: a first mismatch at index 5 makes 6 pairs, while 8
    // matching pairs stay 8.
    const u32 pairs = stop < count ? stop + 1 : count;
    const u32 last = pairs - 1;
    u16 mismatch = 0;
    for (int i = 0; i < 4; ++i) {
        if ((active & (1u << i)) == 0) {
            continue;
        }
        if ((duts & (1u << i)) != 0 && m_duts[i] != nullptr) {
            // Selected devices move on by the same number of words, also those whose own mismatch
            // would come later.
            m_duts[i]->DataOutSkip(pairs);
        }
        // Latches the word of the last cycle, as GangRead would; past the valid words, or for a
        // DUT that is not selected, that is 0xFFFF.
        RegSet(kRegDutRead[i], 16, last < valid[i] ? words[i][last] : 0xFFFFu);
        // Only DUTs that differ in this last cycle are flagged. If all pairs matched, stop equals
        // count and the mask stays 0.
        if (first[i] == last && stop < count) {
            mismatch |= static_cast<u16>(1u << i);
        }
    }
    // Leaves the compare port with the last expected word written, not with the end of the
    // caller's array.
    m_compareData = values[last];
    read = mismatch;
    return pairs;
}
