// The codes that the Monahans family's table pages carry in their spare area, written into a
// page buffer (main and spare) in the buffer's order. On a 16-bit device each device word is
// held most significant byte first, so a code byte meant for the word's low half comes second.
#pragma once

#include "platform/Types.h"

namespace MonahansTableEcc {

// The Atmel 2 x 3-byte code of every 512-byte main-area sector j at spare bytes 40 + 6j to
// 45 + 6j: code bytes in order on an 8-bit bus; on a 16-bit bus in the order 1, 0, 3, 2, 5, 4,
// or in order when `inOrder`. Other word sizes store nothing.
void AtmelEccStore(u8* page, u32 mainBytes, u32 wordSize, bool inOrder);

// The room the device's on-chip ECC takes in the spare area, 0xFF: spare bytes 16j + 8 to
// 16j + 15 of every 512-byte main-area sector j.
void OnChipEccRoomFill(u8* page, u32 mainBytes);

// The 30 parity bytes of the boot ROM's BCH code at spare bytes 32-61, last parity byte first,
// so that device byte 32 + m holds parity byte 29 - m on either bus width. Other word sizes
// store nothing.
void BootRomParityStore(const u8* parity, u8* page, u32 mainBytes, u32 wordSize);
// The parity of the first 2080 bytes of `message` (CalBootRomEcc), stored into `page` so.
void BootRomBchStore(const u8* message, u8* page, u32 mainBytes, u32 wordSize);

} // namespace MonahansTableEcc
