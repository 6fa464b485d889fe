// Pin codes and levels of the programmer's pin driver, as the host and the NAND layer name them.
#pragma once

#include "platform/Types.h"

// Address-line pins A0-A31 are codes 160-191; the other codes are the programmer's own.
enum PIN_NAME_E : u32 {
    PIN_CE = 8,
    PIN_A0 = 160, PIN_A1, PIN_A2, PIN_A3, PIN_A4, PIN_A5, PIN_A6, PIN_A7,
    PIN_A8, PIN_A9, PIN_A10, PIN_A11, PIN_A12, PIN_A13, PIN_A14, PIN_A15,
    PIN_A16, PIN_A17, PIN_A18, PIN_A19, PIN_A20, PIN_A21, PIN_A22, PIN_A23,
    PIN_A24, PIN_A25, PIN_A26, PIN_A27, PIN_A28, PIN_A29, PIN_A30, PIN_A31,
};
static_assert(PIN_A31 == 191, "address-line pins are 160-191");

enum PIN_LEVEL_E : u32 {
    PIN_LEVEL_LOW = 0,
    PIN_LEVEL_HIGH = 1,
};
