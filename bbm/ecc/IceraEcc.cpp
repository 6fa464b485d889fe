#include "IceraEcc.h"

#include "ByteFields.h"

#include <array>
#include <bit>
#include <iterator>

namespace {
constexpr u32 kGroupBytes = 4;
constexpr u32 kLow16 = 0xFFFF;

// Code bits 0-3 from the XOR of all bytes: bit k is the parity of these bits of it.
constexpr u8 kXorMasks[] = {
    0xE3,  // X0 X1 X5 X6 X7
    0x9A,  // X1 X3 X4 X7
    0x57,  // X0 X1 X2 X4 X6
    0x2D,  // X0 X2 X3 X5
};
constexpr u32 kIndexShift = 4;
constexpr u32 kIndexMask = 0x3FF;  // bits 4-13

constexpr u64 kParityMask = (u64{1} << ICERA_PARITY_BITS) - 1;
// Chunk 3 of the 52-bit code stops before its own 8 parity bytes, the page's last.
constexpr u32 kLastChunkAt = 3 * ICERA_CHUNK_BYTES;
constexpr u32 kLastChunkBytes = ICERA_PAGE_BYTES - kLastChunkAt - 8;

// The shift register run over the eight bits of every byte value, least significant first.
constexpr std::array<u64, 256> FeedbackTable()
{
    std::array<u64, 256> table{};
    for (u32 value = 0; value < 256; ++value) {
        u64 s = value;
        for (int bit = 0; bit < 8; ++bit) {
            s = (s & 1) ? (s >> 1) ^ ICERA_FEEDBACK : s >> 1;
        }
        table[value] = s;
    }
    return table;
}
constexpr std::array<u64, 256> kFeedbackTable = FeedbackTable();
} // namespace

u32 CalculateChecksumI4(const u8* data, int length)
{
    u32 sum = 0;
    for (int at = 0; at + static_cast<int>(kGroupBytes) <= length; at += kGroupBytes) {
        sum += u32{data[at + 1]} * 65536u + u32{data[at]} * 256u + data[at + 2];
    }
    while (sum & ~kLow16) {
        sum = (sum & kLow16) | (sum >> 16);
    }
    return ~sum;
}

u16 mphalnand_ECCCalculate(const u8* data, u32 length)
{
    const u32 bytes = length - length % kGroupBytes;
    u32 x = 0;
    u32 indices = 0;
    for (u32 at = 0; at < bytes; ++at) {
        x ^= data[at];
        if (std::popcount(u32{data[at]}) & 1) {
            indices ^= at;
        }
    }
    u32 code = (indices & kIndexMask) << kIndexShift;
    for (u32 k = 0; k < std::size(kXorMasks); ++k) {
        code |= static_cast<u32>(std::popcount(x & kXorMasks[k]) & 1) << k;
    }
    return static_cast<u16>(code);
}

void CalculateParity(const u8* data, int length, u32 parity[2])
{
    u64 s = 0;
    for (int at = 0; at < length; ++at) {
        s = (s >> 8) ^ kFeedbackTable[(s ^ data[at]) & 0xFF];
    }
    s &= kParityMask;
    parity[0] = static_cast<u32>(s);
    parity[1] = static_cast<u32>(s >> 32);
}

void IceraPageCodeWrite(u8* page)
{
    for (u32 chunk = 0; chunk < ICERA_CHUNKS; ++chunk) {
        u8* code = page + IceraChunkCodeAt(chunk);
        ByteFields::PutLE16(code, 0);
        ByteFields::PutLE16(code, mphalnand_ECCCalculate(page + chunk * ICERA_CHUNK_BYTES, ICERA_CHUNK_BYTES));
    }
}

bool IceraPageCodeCheck(u8* page, IceraCodeMismatch& mismatch)
{
    for (u32 chunk = 0; chunk < ICERA_CHUNKS; ++chunk) {
        u8* code = page + IceraChunkCodeAt(chunk);
        const u16 stored = static_cast<u16>(ByteFields::GetLE16(code));
        ByteFields::PutLE16(code, 0);
        const u16 computed = mphalnand_ECCCalculate(page + chunk * ICERA_CHUNK_BYTES, ICERA_CHUNK_BYTES);
        ByteFields::PutLE16(code, computed);
        if (computed != stored) {
            mismatch = {chunk, computed, stored};
            return false;
        }
    }
    return true;
}

void Icera4bitPageParityWrite(u8* page)
{
    for (u32 chunk = 0; chunk < ICERA_CHUNKS; ++chunk) {
        const u32 at = chunk * ICERA_CHUNK_BYTES;
        const u32 length = chunk + 1 < ICERA_CHUNKS ? ICERA_CHUNK_BYTES : kLastChunkBytes;
        u32 parity[2];
        CalculateParity(page + at, static_cast<int>(length), parity);
        u8* code = page + IceraChunkCodeAt(chunk);
        ByteFields::PutLE32(code, parity[0]);
        ByteFields::PutLE32(code + 4, parity[1]);
    }
}
