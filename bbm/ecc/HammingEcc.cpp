#include "HammingEcc.h"

#include <array>
#include <cstring>

unsigned char ecc_gen[3];

namespace {
constexpr std::array<u8, 256> MakeParityTable()
{
    std::array<u8, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned p = 0;
        for (unsigned b = v; b != 0; b >>= 1) {
            p ^= b & 1u;
        }
        table[v] = static_cast<u8>(p);
    }
    return table;
}
constexpr std::array<u8, 256> kParity = MakeParityTable();

// Data bits whose bit index has bit j clear (CP(j,0)) and set (CP(j,1)).
constexpr u8 kColumnMask[3][2] = {{0x55, 0xAA}, {0x33, 0xCC}, {0x0F, 0xF0}};

// Line and column parity code of `bytes` bytes (512: nine line-parity pairs, the ninth in the
// low bits of code byte 2; 256: eight pairs, code byte 2 bits 1-0 set). Byte n is read from
// data[n ^ swizzle], so that 3 reads the block as little-endian 32-bit words.
void LineColumnCode(const unsigned char* data, u32 bytes, u32 swizzle, unsigned char code[3])
{
    // XOR of the indices of the odd-parity bytes gives every LP(k,1); their count's parity
    // gives LP(k,0) = total ^ LP(k,1).
    u32 oddIndexXor = 0;
    u32 total = 0;
    u32 column = 0;
    for (u32 n = 0; n < bytes; ++n) {
        const u8 value = data[n ^ swizzle];
        column ^= value;
        const u32 p = kParity[value];
        total ^= p;
        oddIndexXor ^= n & (0u - p);
    }
    auto lp = [&](u32 k, u32 side) -> u32 {
        const u32 one = (oddIndexXor >> k) & 1u;
        return side ? one : total ^ one;
    };
    auto cp = [&](u32 j, u32 side) -> u32 { return kParity[column & kColumnMask[j][side]]; };
    for (u32 b = 0; b < 2; ++b) {
        u32 v = 0;
        for (u32 k = 0; k < 4; ++k) {
            v |= lp(4 * b + k, 0) << (2 * k) | lp(4 * b + k, 1) << (2 * k + 1);
        }
        code[b] = static_cast<u8>(v);
    }
    u32 v = bytes == ECC_SECTOR_BYTES ? (lp(8, 0) | lp(8, 1) << 1) : 0x03u;
    for (u32 j = 0; j < 3; ++j) {
        v |= cp(j, 0) << (2 * j + 2) | cp(j, 1) << (2 * j + 3);
    }
    code[2] = static_cast<u8>(v);
}

constexpr u32 kStreamBytes = 256;
} // namespace

void EccGen3(const unsigned char* data, bool complement)
{
    LineColumnCode(data, ECC_SECTOR_BYTES, 0, ecc_gen);
    if (complement) {
        for (auto& b : ecc_gen) {
            b = static_cast<unsigned char>(~b);
        }
    }
}

void make_ecc_512(const unsigned char* data) { LineColumnCode(data, ECC_SECTOR_BYTES, 3, ecc_gen); }

u32 HammingPair(const unsigned char code[ECC_CODE_BYTES], u32 addressBit)
{
    constexpr u32 kPairsPerByte = 4;
    constexpr u32 kLastLinePair = 8;
    if (addressBit < kLastLinePair) {
        return (code[addressBit / kPairsPerByte] >> (2 * (addressBit % kPairsPerByte))) & 3u;
    }
    if (addressBit == kLastLinePair) {
        return code[2] & 3u;
    }
    return (code[2] >> (2 * (addressBit - HAMMING_PAIR_CP1) + 2)) & 3u;
}

void EccGen_S(const unsigned char* data, unsigned char* out)
{
    LineColumnCode(data, ECC_SECTOR_BYTES, 0, out);
    for (u32 k = 0; k < ECC_CODE_BYTES; ++k) {
        out[k] = static_cast<unsigned char>(~out[k]);
    }
}

void stream_split(unsigned short* words, unsigned char* a, unsigned char* b)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    for (u32 i = 0; i < kStreamBytes; ++i) {
        const u32 w = bytes[2 * i] | u32{bytes[2 * i + 1]} << 8;
        u32 odd = 0;
        u32 even = 0;
        for (u32 k = 0; k < 8; ++k) {
            odd |= ((w >> (2 * k + 1)) & 1u) << k;
            even |= ((w >> (2 * k)) & 1u) << k;
        }
        a[i] = static_cast<unsigned char>(odd);
        b[i] = static_cast<unsigned char>(even);
    }
}

void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* spare)
{
    unsigned char codeA[3];
    unsigned char codeB[3];
    LineColumnCode(a, kStreamBytes, 0, codeA);
    LineColumnCode(b, kStreamBytes, 0, codeB);
    std::memset(spare, 0xFF, 16);
    // Code byte k of both streams as one 16-bit value, stream a in the odd bits, high byte first.
    for (u32 k = 0; k < 3; ++k) {
        u32 v = 0;
        for (u32 bit = 0; bit < 8; ++bit) {
            v |= ((codeA[k] >> bit) & 1u) << (2 * bit + 1) | ((codeB[k] >> bit) & 1u) << (2 * bit);
        }
        spare[8 + 2 * k] = static_cast<unsigned char>(v >> 8);
        spare[9 + 2 * k] = static_cast<unsigned char>(v);
    }
}

void EccGen_IMI6B(unsigned short* words, unsigned char* spare)
{
    unsigned char a[kStreamBytes];
    unsigned char b[kStreamBytes];
    stream_split(words, a, b);
    yaffs_ECCCalculate(a, b, spare);
}
