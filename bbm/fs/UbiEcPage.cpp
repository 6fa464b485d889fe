#include "UbiEcPage.h"

#include "ByteFields.h"
#include "ecc/BrcmBch4.h"
#include "ecc/Crc32Ieee.h"

#include <cstring>

namespace {
// The header's 32-bit words, by offset.
constexpr u32 kMagic = 0x55424923;  // "UBI#"
constexpr u32 kVersionWord = 0x01000000;  // version 1 in the word's first byte, three padding bytes
constexpr u32 kVidHeaderOffset = 0x800;
constexpr u32 kDataOffset = 0x1000;
constexpr struct {
    u32 at;
    u32 value;
} kHeaderWords[] = {{0, kMagic}, {4, kVersionWord}, {16, kVidHeaderOffset}, {20, kDataOffset}};
constexpr u32 kCrcAt = 60;
} // namespace

bool UbiEcPageBuild(u8* page, u32 mainBytes, u32 spareBytes, const u8 imageSeq[UBI_IMAGE_SEQ_BYTES])
{
    std::memset(page, 0xFF, mainBytes + spareBytes);
    std::memset(page, 0x00, UBI_EC_HEADER_BYTES);
    for (const auto& word : kHeaderWords) {
        ByteFields::PutLE32(page + word.at, word.value);
    }
    std::memcpy(page + UBI_IMAGE_SEQ_AT, imageSeq, UBI_IMAGE_SEQ_BYTES);
    // UBI's CRC-32 has no final inversion: the IEEE figure complemented. It covers the header
    // in its own (big-endian) form.
    u8 header[UBI_EC_HEADER_BYTES];
    ByteFields::Groups32Reverse(page, header, UBI_EC_HEADER_BYTES);
    ByteFields::PutLE32(page + kCrcAt, ~Crc32Ieee(header, kCrcAt));
    return CalculateSpareData(page, mainBytes, page + mainBytes, spareBytes);
}
