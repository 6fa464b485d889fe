// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, register preset to all ones, result
// complemented), as target file systems seal their on-flash records with it.
#pragma once

#include "platform/Types.h"

u32 Crc32Ieee(const u8* data, u32 bytes);
