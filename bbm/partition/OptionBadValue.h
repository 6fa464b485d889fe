// The refusal of an option whose value is out of range: error 553 "'<option>' has bad value".
#pragma once

#include "ProgAPI.h"

// `format` is the option's name, with at most one %d that `number` fills.
[[noreturn]] void OptionBadValueRaise(FlashProgAPI* api_p, u16 line, const char* file, const char* format,
                                      u32 number = 0);
