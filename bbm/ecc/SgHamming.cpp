#include "SgHamming.h"

#include <array>

namespace {

constexpr u32 kBitIndexBits = 3;

// Per byte value: the XOR of the indices of its 1 bits, and the parity of their count.
struct ByteTerms {
    std::array<u8, 256> indexXor{};
    std::array<u8, 256> parity{};
};

constexpr ByteTerms MakeByteTerms()
{
    ByteTerms t;
    for (u32 v = 0; v < 256; ++v) {
        for (u32 b = 0; b < 8; ++b) {
            if ((v >> b) & 1u) {
                t.indexXor[v] = static_cast<u8>(t.indexXor[v] ^ b);
                t.parity[v] = static_cast<u8>(t.parity[v] ^ 1u);
            }
        }
    }
    return t;
}

constexpr ByteTerms kTerms = MakeByteTerms();

constexpr u32 ParityOf(u32 v)
{
    v ^= v >> 8;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

u16 ChunkWord(const u8* chunk)
{
    u32 address = 0;  // A
    u32 parity = 0;   // p
    for (u32 j = 0; j < SG_ECC_CHUNK_BYTES; ++j) {
        const u8 v = chunk[j];
        // Each 1 bit adds its byte index in the high address bits; an odd count leaves it in.
        address ^= kTerms.indexXor[v] ^ (kTerms.parity[v] ? j << kBitIndexBits : 0u);
        parity ^= kTerms.parity[v];
    }
    const u32 word = address | (parity ^ (address & 1u)) << 12 | (parity ^ ((address >> 1) & 1u)) << 13 |
                     (parity ^ ParityOf(address >> 2)) << 15;
    return static_cast<u16>(word);
}

} // namespace

void NAND_m_Ecc1Calculate(const u8* data, u16* out, u32 length)
{
    for (u32 k = 0; k + SG_ECC_CHUNK_BYTES <= length; k += SG_ECC_CHUNK_BYTES) {
        out[k / SG_ECC_CHUNK_BYTES] = ChunkWord(data + k);
    }
}
