#include "LexmarkCheckRecord.h"

#include "ByteFields.h"

#include <array>

namespace {
constexpr u16 kReflectedPolynomial = 0x8408;  // x^16 + x^12 + x^5 + 1
constexpr u16 kPreset = 0xFFFF;
constexpr u32 kAddressMask = 0xFFF;  // 4096 message bits
constexpr u32 kCheckShift = 16;
constexpr u32 kCopies = 3;

constexpr std::array<u16, 256> MakeCrcTable()
{
    std::array<u16, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1u) ? (r >> 1) ^ kReflectedPolynomial : r >> 1;
        }
        table[i] = static_cast<u16>(r);
    }
    return table;
}
constexpr std::array<u16, 256> crctbl = MakeCrcTable();
} // namespace

LexmarkCheck GenerateECCandCRC_512(const u8* stretch)
{
    // The message: the stretch's groups of four taken last byte first.
    u8 message[LEXMARK_STRETCH_BYTES];
    ByteFields::Groups32Reverse(stretch, message, LEXMARK_STRETCH_BYTES);
    u32 crc = kPreset;
    u32 addresses = 0;
    u32 ones = 0;
    for (u32 k = 0; k < LEXMARK_STRETCH_BYTES; ++k) {
        const u8 byte = message[k];
        crc = crctbl[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
        for (u32 bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1u) {
                addresses ^= 8 * k + bit;
                ++ones;
            }
        }
    }
    const u32 check = (ones % 2 == 0) ? addresses : ~addresses & kAddressMask;
    return {static_cast<u16>(crc), check << kCheckShift | addresses};
}

void LexmarkCheckRecordStore(const u8* stretch, u8* record)
{
    const LexmarkCheck check = GenerateECCandCRC_512(stretch);
    record[0] = 0x00;
    for (u32 copy = 0; copy < kCopies; ++copy) {
        record[1 + copy] = static_cast<u8>(check.crc);
        ByteFields::PutLE32(record + 4 + 4 * copy, check.parity);
    }
}
