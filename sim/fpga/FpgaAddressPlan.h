// Where the simulated programmer puts the FPGA's registers and ports on the bus. The controller
// block and the block-RAM windows sit at fixed offsets from the 64 KiB page of register 4, so the
// per-id registers and the ports stay below offset 0x80 of that page.
#pragma once

#include "platform/Types.h"

namespace fpga_plan {

constexpr BusAddr kBase = 0xFA800000u;

// Per-id registers: offsets from kBase (u16 registers share 32-bit cells by big-endian lanes).
struct RegisterSlot {
    u32 id;
    u32 offset;
    unsigned width;
};

constexpr RegisterSlot kRegisters[] = {
    {0, 0x00, 16},  {1, 0x02, 16},  {2, 0x04, 16},  {3, 0x06, 16},
    {4, 0x08, 32},
    {6, 0x0C, 16},  // its page | 0x000C is the scope pin register: bit 7 of this one
    {5, 0x0E, 16},
    {7, 0x10, 16},  {26, 0x12, 16},
    {8, 0x14, 32},  {9, 0x18, 32},  {12, 0x1C, 32},
    {13, 0x20, 16}, {14, 0x22, 16}, {15, 0x24, 16}, {16, 0x26, 16},
    {21, 0x28, 32},
};

constexpr u32 kGangPort = 0x40;
constexpr u32 kSingleSktPort = 0x44;
constexpr u32 kComparePort = 0x48;
constexpr u32 kCompareMaskPort = 0x4C;
constexpr u32 kAuxPort = 0x50;

constexpr BusAddr RegisterAddr(u32 id)
{
    for (const RegisterSlot& slot : kRegisters) {
        if (slot.id == id) {
            return kBase + slot.offset;
        }
    }
    return 0;
}

constexpr bool IsPlanned(u32 id) { return RegisterAddr(id) != 0; }

} // namespace fpga_plan
