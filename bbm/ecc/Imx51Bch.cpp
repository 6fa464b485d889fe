#include "Imx51Bch.h"

#include "ecc/BinaryBch.h"

namespace {
constexpr const auto& kCode8Errors = kBinaryBch<13, 8, BCH_GF8192_POLY, BchBitOrder::MsbFirst>;
constexpr const auto& kCode4Errors = kBinaryBch<13, 4, BCH_GF8192_POLY, BchBitOrder::MsbFirst>;

// The complemented parity and the 1 fill bits take the first `invertedBytes` output bytes
// (the remainder's zero fill complemented), the rest are 0.
template <class Code>
void EncodeChunk(const Code& code, const u8* chunk, int chunkBytes, u8* out, int invertedBytes, int outBytes)
{
    typename Code::Register r{};
    for (int i = 0; i < chunkBytes; i += 2) {
        code.Step(r, static_cast<u8>(~chunk[i + 1]));
        code.Step(r, static_cast<u8>(~chunk[i]));
    }
    const auto outByte = [&](int j) { return j < invertedBytes ? static_cast<u8>(~Code::RegisterByte(r, j)) : u8{0}; };
    for (int i = 0; i < outBytes; i += 2) {
        out[i] = outByte(i + 1);
        out[i + 1] = outByte(i);
    }
}
} // namespace

void ECC_Skip_MX51_14BYTE(const u8* chunk, u8* out)
{
    constexpr int kParityAndFillBytes = 14;  // 104 parity bits and eight 1 bits
    static_assert(kCode8Errors.PARITY_BITS == 104 && kCode8Errors.REGISTER_BYTES == IMX51_BCH14_OUT_BYTES);
    EncodeChunk(kCode8Errors, chunk, IMX51_BCH14_CHUNK_BYTES, out, kParityAndFillBytes, IMX51_BCH14_OUT_BYTES);
}

void ECC_Skip_iMX51_8BYTE(const u8* chunk, u8* out)
{
    static_assert(kCode4Errors.PARITY_BITS == 52 && kCode4Errors.REGISTER_BYTES == IMX51_BCH8_OUT_BYTES);
    EncodeChunk(kCode4Errors, chunk, IMX51_BCH8_CHUNK_BYTES, out, IMX51_BCH8_OUT_BYTES, IMX51_BCH8_OUT_BYTES);
}
