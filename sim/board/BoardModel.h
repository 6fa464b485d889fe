// The controller board: the processor's memory controller (chip-select base and option
// registers, found through the internal memory map) and the 16-bit board timer.
#pragma once

#include "hw/SimBus.h"

#include <map>

class BoardModel : public BusDevice {
public:
    enum class FpgaChipSelect { CS3, CS0, None };

    static constexpr u32 kImmrBase = 0xFF000000u;
    static constexpr u32 kImmrSize = 0x10000u;
    static constexpr BusAddr kTimerAddr = 0xFA20099Cu;
    static constexpr u32 kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;

    explicit BoardModel(FpgaChipSelect cs = FpgaChipSelect::CS3, u32 waitStates = 3);

    // Maps the memory controller and the timer on the bus and points the processor's
    // internal memory map register at them.
    void Attach(SimBus& bus);

    u32 MemCtl(u32 offset) const;
    void MemCtlSet(u32 offset, u32 value);

    u32 Read(BusAddr addr, unsigned width) override;
    void Write(BusAddr addr, unsigned width, u32 value) override;

private:
    std::map<u32, u32> m_cells;  // by aligned address
    u16 m_timer = 0;
};
