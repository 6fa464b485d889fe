#include "BrcmBch4.h"

#include "ecc/BinaryBch.h"

namespace {
constexpr u32 kFieldPoly = 0x5803;  // x^14 + x^12 + x^11 + x + 1
constexpr const auto& kCode = kBinaryBch<14, 4, kFieldPoly, BchBitOrder::MsbFirst>;
static_assert(kCode.PARITY_BITS == 8 * BRCM_BCH_PARITY_BYTES);

constexpr u8 kErasedFreeBytes[BRCM_BCH_FREE_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool FitsPage(u32 mainBytes, u32 spareBytes)
{
    return mainBytes != 0 && mainBytes % BRCM_BCH_SECTOR_BYTES == 0 &&
           mainBytes / BRCM_BCH_SECTOR_BYTES * BRCM_BCH_SLICE_BYTES <= spareBytes;
}

// The parity of each sector with its free bytes taken from the slice or the erased pattern.
bool EncodeSectors(const u8* main, u32 mainBytes, u8* spare, u32 spareBytes, bool protectFreeBytes)
{
    if (!FitsPage(mainBytes, spareBytes)) {
        return false;
    }
    for (u32 s = 0; s < mainBytes / BRCM_BCH_SECTOR_BYTES; ++s) {
        u8* slice = spare + BRCM_BCH_SLICE_BYTES * s;
        BchRegister<decltype(kCode)> r{};
        kCode.Update(r, main + BRCM_BCH_SECTOR_BYTES * s, BRCM_BCH_SECTOR_BYTES);
        kCode.Update(r, protectFreeBytes ? slice : kErasedFreeBytes, BRCM_BCH_FREE_BYTES);
        for (int i = 0; i < BRCM_BCH_PARITY_BYTES; ++i) {
            slice[BRCM_BCH_FREE_BYTES + i] = kCode.RegisterByte(r, i);
        }
    }
    return true;
}
} // namespace

bool nand_calculate_ecc_BRCM_bch(const u8* msg, u8* parity, int /*m*/, int n, int k, int /*t*/, int msgBytes,
                                 int parityBytes)
{
    if (n - k != kCode.PARITY_BITS || msgBytes < 0 || k != 8LL * msgBytes ||
        parityBytes != BRCM_BCH_PARITY_BYTES) {
        return false;
    }
    kCode.Encode(msg, static_cast<std::size_t>(msgBytes), parity, parityBytes);
    return true;
}

bool SetSpareAreaValues(const u8* main, u32 mainBytes, u8* spare, u32 spareBytes)
{
    return EncodeSectors(main, mainBytes, spare, spareBytes, true);
}

bool CalculateSpareData(const u8* main, u32 mainBytes, u8* spare, u32 spareBytes)
{
    return EncodeSectors(main, mainBytes, spare, spareBytes, false);
}
