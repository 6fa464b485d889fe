#include "MonahansTableEcc.h"

#include "ecc/Monahans_AtmelECC.h"
#include "ecc/Monahans_BCH.h"

#include <cstring>

namespace {
constexpr u32 kSectorBytes = 512;
constexpr u32 kSectorCodeAt = 40;  // spare byte of sector 0's code
constexpr u32 kOnChipRoomAt = 8;   // spare byte of sector 0's room, then every 16 bytes
constexpr u32 kOnChipRoomStride = 16;
constexpr u32 kOnChipRoomBytes = 8;
constexpr u32 kParityAt = 32;

constexpr u32 kWordSize8 = 1;
constexpr u32 kWordSize16 = 2;
} // namespace

namespace MonahansTableEcc {

void AtmelEccStore(u8* page, u32 mainBytes, u32 wordSize, bool inOrder)
{
    if (wordSize != kWordSize8 && wordSize != kWordSize16) {
        return;
    }
    const u32 exchange = wordSize == kWordSize16 && !inOrder ? 1u : 0u;
    for (u32 j = 0; j < mainBytes / kSectorBytes; ++j) {
        u8 ecc[ATMEL_ECC_BYTES];
        ECC_Monahans_2_3BByte(page + j * kSectorBytes, ecc);
        u8* at = page + mainBytes + kSectorCodeAt + ATMEL_ECC_BYTES * j;
        for (u32 m = 0; m < ATMEL_ECC_BYTES; ++m) {
            at[m ^ exchange] = ecc[m];
        }
    }
}

void OnChipEccRoomFill(u8* page, u32 mainBytes)
{
    for (u32 j = 0; j < mainBytes / kSectorBytes; ++j) {
        std::memset(page + mainBytes + kOnChipRoomAt + kOnChipRoomStride * j, 0xFF, kOnChipRoomBytes);
    }
}

void BootRomBchStore(const u8* message, u8* page, u32 mainBytes, u32 wordSize)
{
    u8 parity[BCH::PARITY_BYTES];
    CalBootRomEcc(message, parity);
    BootRomParityStore(parity, page, mainBytes, wordSize);
}

void BootRomParityStore(const u8* parity, u8* page, u32 mainBytes, u32 wordSize)
{
    if (wordSize != kWordSize8 && wordSize != kWordSize16) {
        return;
    }
    const u32 exchange = wordSize == kWordSize16 ? 1u : 0u;
    u8* at = page + mainBytes + kParityAt;
    for (u32 m = 0; m < BCH::PARITY_BYTES; ++m) {
        at[m ^ exchange] = parity[BCH::PARITY_BYTES - 1 - m];
    }
}

} // namespace MonahansTableEcc
