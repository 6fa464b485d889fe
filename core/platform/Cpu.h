// Processor primitives of the controller: special-purpose registers, interrupt masking,
// cache flushing, counted spins and the run-time clock.
#pragma once

#include "platform/Types.h"

// Special-purpose register 638 holds the internal memory map base.
constexpr int SPR_IMMR = 638;

u32 CpuSprRead(int spr);

// Masks external interrupts and returns the previous state for CpuIrqRestore.
u32 CpuIrqDisable();
void CpuIrqRestore(u32 previous);

// Writes back the data cache over a range before the FPGA reads memory behind it.
void CpuCacheFlush(const void* start, u32 bytes);

// Busy loop of the given number of rounds.
void CpuSpin(u32 rounds);

// The 32-bit run-time clock in microseconds (wraps).
u32 CpuMicroseconds();
