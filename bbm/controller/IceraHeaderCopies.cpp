#include "IceraHeaderCopies.h"

#include "ByteFields.h"
#include "ecc/IceraEcc.h"

#include <cstring>

namespace {
constexpr u32 kChecksumAt = 0;
constexpr u32 kChecksumFrom = 4;
constexpr u32 kChecksumBytes = 56;  // bytes 4-59
constexpr u32 kDevBlocksAt = 16;
constexpr u32 kCopyAt = 20;
constexpr u32 kCopyPadBytes = 3;
constexpr u32 kLocationsAt = 24;
constexpr u32 kLastBootBlockAt = 56;
constexpr u32 kBlocksPerByte = 8;
} // namespace

namespace IceraHeaderCopies {

void HeaderFieldsWrite(u8* page, u32 devBlocks, u32 copy, const u32 locations[BOOT_COPY_LOCATIONS],
                       const u32* lastBootBlock)
{
    ByteFields::PutLE32(page + kDevBlocksAt, devBlocks);
    page[kCopyAt] = static_cast<u8>(copy);
    std::memset(page + kCopyAt + 1, 0x00, kCopyPadBytes);
    for (u32 k = 0; k < BOOT_COPY_LOCATIONS; ++k) {
        ByteFields::PutLE32(page + kLocationsAt + 4 * k, locations[k]);
    }
    if (lastBootBlock != nullptr) {
        ByteFields::PutLE32(page + kLastBootBlockAt, *lastBootBlock);
    }
    ByteFields::PutLE32(page + kChecksumAt, CalculateChecksumI4(page + kChecksumFrom, kChecksumBytes));
}

void BitmapPageBuild(u8* page, u32 mainBytes, u32 pageBytes, const BadBlockMgr::BadBlkTable* list, u32 listed)
{
    std::memset(page, 0x00, mainBytes);
    std::memset(page + mainBytes, 0xFF, pageBytes - mainBytes);
    for (u32 k = 0; k < listed; ++k) {
        const u32 block = list[k].bad_blk;
        if (block / kBlocksPerByte < mainBytes) {
            page[block / kBlocksPerByte] = static_cast<u8>(page[block / kBlocksPerByte] | (1u << (block % kBlocksPerByte)));
        }
    }
}

void BitmapDecode(const u8* page, u32 mainBytes, u32 devBlocks, u8 dutBit, u8* info)
{
    for (u32 i = 0; i < mainBytes && kBlocksPerByte * i < devBlocks; ++i) {
        for (u32 k = 0; k < kBlocksPerByte; ++k) {
            const u32 block = kBlocksPerByte * i + k;
            // A device whose block count is no multiple of 8 has no blocks for the last bits.
            if (((page[i] >> k) & 1u) && block < devBlocks) {
                info[block] = static_cast<u8>(info[block] | dutBit);
            }
        }
    }
}

} // namespace IceraHeaderCopies
