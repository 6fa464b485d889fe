// Settings of the simulated processor.
#pragma once

#include "platform/Types.h"

void SimCpuSetSpr(int spr, u32 value);
// Nesting depth of masked interrupts (0 = enabled).
u32 SimCpuIrqDepth();
