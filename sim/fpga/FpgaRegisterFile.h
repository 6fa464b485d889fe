// Plain read/write cells over the FPGA's register page: what the facade's own registers need
// (socket select, control, address mode, version, oscillator). The controller model builds on it.
#pragma once

#include "fpga/FpgaAddressPlan.h"
#include "hw/SimBus.h"

#include <vector>

class FpgaRegisterFile : public BusDevice {
public:
    static constexpr u32 kPageBytes = 0x10000u;

    FpgaRegisterFile() : m_cells(kPageBytes / 4, 0) {}

    void Attach(SimBus& bus) { bus.Map(fpga_plan::kBase, kPageBytes, this); }

    u32 Reg(u32 id, unsigned width) const
    {
        const BusAddr addr = fpga_plan::RegisterAddr(id);
        return RegisterCells::Extract(m_cells[(addr - fpga_plan::kBase) / 4], addr, width);
    }
    void RegSet(u32 id, unsigned width, u32 value)
    {
        const BusAddr addr = fpga_plan::RegisterAddr(id);
        u32& cell = m_cells[(addr - fpga_plan::kBase) / 4];
        cell = RegisterCells::Insert(cell, addr, width, value);
    }

    u32 Read(BusAddr addr, unsigned width) override
    {
        return RegisterCells::Extract(m_cells[(addr - fpga_plan::kBase) / 4], addr, width);
    }
    void Write(BusAddr addr, unsigned width, u32 value) override
    {
        u32& cell = m_cells[(addr - fpga_plan::kBase) / 4];
        cell = RegisterCells::Insert(cell, addr, width, value);
    }

private:
    std::vector<u32> m_cells;
};
