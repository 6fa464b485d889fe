/*
 * Answers bus accesses to the memory controller from a map of 32-bit cells, and those to the timer
 * from a counter. Cells never written read as 0.
 */
#include "BoardModel.h"

#include "hw/SimCpu.h"
#include "platform/Cpu.h"

namespace {
constexpr u32 kFpgaBase = 0xFA400000u;
constexpr u32 kOtherBase = 0x40000000u;
constexpr u32 kBaseValid = 0x1u;
constexpr u32 kOptionMask = 0xFFFF0000u;
} // namespace

BoardModel::BoardModel(FpgaChipSelect cs, u32 waitStates)
{
    const u32 fpga = kFpgaBase | kBaseValid;
    const u32 other = kOtherBase | kBaseValid;
    // The wait states go into bits 4 to 7, so 3 gives 0xFFFF0030. Only the FPGA's chip select gets
    // this value.
    const u32 option = kOptionMask | ((waitStates & 0xFu) << 4);
    MemCtlSet(kBR0, cs == FpgaChipSelect::CS0 ? fpga : other);
    MemCtlSet(kOR0, cs == FpgaChipSelect::CS0 ? option : kOptionMask);
    MemCtlSet(kBR3, cs == FpgaChipSelect::CS3 ? fpga : other);
    MemCtlSet(kOR3, cs == FpgaChipSelect::CS3 ? option : kOptionMask);
}

void BoardModel::Attach(SimBus& bus)
{
    bus.Map(kImmrBase, kImmrSize, this);
    bus.Map(kTimerAddr & ~3u, 4, this);
    SimCpuSetSpr(SPR_IMMR, kImmrBase);
}

u32 BoardModel::MemCtl(u32 offset) const
{
    auto it = m_cells.find(kImmrBase + offset);
    return it == m_cells.end() ? 0 : it->second;
}

void BoardModel::MemCtlSet(u32 offset, u32 value) { m_cells[kImmrBase + offset] = value; }

u32 BoardModel::Read(BusAddr addr, unsigned width)
{
    if ((addr & ~3u) == (kTimerAddr & ~3u)) {
        // The timer counts on with every read, so that spins on it always end.
        ++m_timer;
        // The count is placed in both halves of the cell, so a 16-bit read gets it from either
        // lane.
        return RegisterCells::Extract(static_cast<u32>(m_timer) << 16 | m_timer, addr, width);
    }
    return RegisterCells::Extract(m_cells[addr & ~3u], addr, width);
}

void BoardModel::Write(BusAddr addr, unsigned width, u32 value)
{
    if ((addr & ~3u) == (kTimerAddr & ~3u)) {
        // Writes to the timer are dropped, and its count is left as it is.
        return;
    }
    u32& cell = m_cells[addr & ~3u];
    cell = RegisterCells::Insert(cell, addr, width, value);
}
