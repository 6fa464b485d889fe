// BCH code correcting 4 bit errors over GF(2^14) (x^14 + x^12 + x^11 + x + 1) of the spare-area
// ECC that the replacement-table targets' NAND controller checks on 2 KB pages. Each 512-byte
// sector of the main area is protected together with nine further bytes: the 521-byte message
// enters first byte first, each from bit 7 down, and the 7 parity bytes hold the 56-bit remainder
// of x^56 * m(x) from x^55 down, most significant bit first. In the page's spare area, sector s
// owns bytes 16s to 16s + 15: bytes 0 to 8 of that slice are free bytes, bytes 9 to 15 the parity.
#pragma once

#include "platform/Types.h"

constexpr int BRCM_BCH_SECTOR_BYTES = 512;
constexpr int BRCM_BCH_FREE_BYTES = 9;
constexpr int BRCM_BCH_MESSAGE_BYTES = BRCM_BCH_SECTOR_BYTES + BRCM_BCH_FREE_BYTES;  // 521
constexpr int BRCM_BCH_PARITY_BYTES = 7;
constexpr int BRCM_BCH_SLICE_BYTES = BRCM_BCH_FREE_BYTES + BRCM_BCH_PARITY_BYTES;  // 16

// The parity of one message (m and t name the code: 14 and 4): n - k must be the generator's
// 56 bits, k the message's msgBytes * 8 bits (4168 for the full sector and its free bytes) and
// parityBytes 7. Answers false, with nothing written, when the figures do not fit the code.
bool nand_calculate_ecc_BRCM_bch(const u8* msg, u8* parity, int m, int n, int k, int t, int msgBytes,
                                 int parityBytes);

// For each 512-byte sector of the main area (mainBytes a non-zero multiple of 512), the parity of
// the sector followed by the nine free bytes of its spare slice, into bytes 9 to 15 of the slice.
// The spare area needs 16 bytes per sector. Answers false, with nothing written, for a main area
// that is not a whole number of sectors or a spare area too small for it.
bool SetSpareAreaValues(const u8* main, u32 mainBytes, u8* spare, u32 spareBytes);
// The same with nine bytes 0xFF in place of the free bytes, whatever the slice holds there.
bool CalculateSpareData(const u8* main, u32 mainBytes, u8* spare, u32 spareBytes);
