#include "ImxNfcRs.h"

#include "ecc/ReedSolomon.h"
#include "platform/Ose.h"

namespace {
constexpr int kSymbolBits = 9;
constexpr u32 kSymbolMask = (1u << kSymbolBits) - 1;
constexpr ReedSolomon<kSymbolBits, 0x211, 1, 8> kCode;
using Parity = decltype(kCode)::Parity;

void Encode(const u8* data, const u8* freeBytes, u8* parity)
{
    Parity r{};
    u32 stream = 0;  // pending stream bits, the earliest in bit 0
    int pending = 0;
    const auto take = [&](u8 byte) {
        stream |= static_cast<u32>(static_cast<u8>(~byte)) << pending;
        pending += 8;
        if (pending >= kSymbolBits) {
            kCode.Step(r, static_cast<u16>(stream & kSymbolMask));
            stream >>= kSymbolBits;
            pending -= kSymbolBits;
        }
    };
    for (u32 i = 0; i < NFC_RS_DATA_BYTES; ++i) {
        take(data[i]);
    }
    for (u32 i = 0; i < NFC_RS_FREE_BYTES; ++i) {
        take(freeBytes[i]);
    }
    kCode.Step(r, static_cast<u16>(stream));  // the last 3 bits, zero-filled

    stream = 0;
    pending = 0;
    u32 out = 0;
    for (int j = static_cast<int>(r.size()) - 1; j >= 0; --j) {
        stream |= static_cast<u32>(r[static_cast<std::size_t>(j)]) << pending;
        for (pending += kSymbolBits; pending >= 8; pending -= 8) {
            parity[out++] = static_cast<u8>(~stream);
            stream >>= 8;
        }
    }
}
} // namespace

void ComputeNFC_ECC_IMX35(const u8* data, u8* ecc, u32 offset)
{
    Encode(data + offset, data + offset + NFC_RS_DATA_BYTES, ecc);
}

void ComputeNFC_ECC_IMX25(const u8* data, u8* ecc, u32 offset)
{
    ComputeNFC_ECC_IMX35(data, ecc, offset);
    dbgprintf("ECC : ");
    for (u32 i = 0; i < NFC_RS_PARITY_BYTES; ++i) {
        dbgprintf("%2X ", ecc[i]);
    }
    dbgprintf("\n");
}

void calc_ecc(const u8* data, u8* spare)
{
    Encode(data, spare, spare + NFC_RS_FREE_BYTES);
}
