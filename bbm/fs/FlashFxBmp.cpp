#include "FlashFxBmp.h"

#include "ByteFields.h"
#include "LM_Phapi.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "ecc/HammingEcc.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace FlashFx {

namespace {
constexpr u32 kMapHeaderBytes = 32;
constexpr u32 kEntryBytes = 4;
// The BMP pair needs two entries of the map and two blocks of the reserved area.
constexpr u32 kBmpBlocks = 2;

constexpr u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
constexpr u32 kBlocksBelowAt = 8;
constexpr u32 kBlockSizeAt = 12;
constexpr u32 kCopyFlagAt = 14;
constexpr u32 kBlocksBelowCopyAt = 16;
constexpr u32 kBlockSizeCopyAt = 20;
constexpr u32 kPageSizeAt = 22;
constexpr u32 kReservedAt = 26;
constexpr u32 kReservedCopyAt = 28;
constexpr u32 kCopyFlag[BMP_COPIES] = {0x0000, 0xFFFF};
// The page-size field knows two sizes.
constexpr u32 kSmallPageBytes = 512;
constexpr u32 kLargePageBytes = 2048;

constexpr u32 kParityBit32 = 31;
constexpr u32 kParityBit16 = 15;
constexpr u32 kField16 = 0xFFFF;

// Block sizes written as their base-2 logarithm (codes 15 to 21).
constexpr u32 kFirstCodedLog = 15;
constexpr u32 kLastCodedLog = 21;

constexpr u8 kPlaceholderBase = 0x50;

// The mark table of a 16-bit device: low bytes of spare words 0 and 2, both marked (AND).
constexpr u32 kMarkTableCodes = 9;
constexpr u32 kMarkTableEnd = 6;
constexpr u32 kMarkWords[] = {0, 2};

constexpr u32 kSpareCodeAt = 13;

const char* const kImageTooLarge = "Image blks exceed device blks";
const char* const kUbaOutside = "UBA area exceeds device size.";
const char* const kRbaOutside = "RBA area exceeds device size.";
const char* const kUbaInRba = "UBA start block is in RBA area.";
const char* const kRbaTooSmall = "RBA area too small for the two BMP blocks.";
const char* const kImageTooSmall = "Image blks fewer than RBA area blks";
const char* const kEightBitMark = "should not be calculating special BBMark if device has 8 bit words!?";
const char* const kParityBitInvalid = "parity bit location invalid";
const char* const kBmpCopyAssert = "assert failed: bmp_copy<2 && bmp_copy>=0";

[[noreturn]] void Raise(FlashProgAPI* api, u16 line, const char* file, const char* text)
{
    api->ExceptionThrow(EXC_OPERATION_ERROR, line, file, text);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

u32 Parity32(u32 value)
{
    InsertParityBit(value, PARITY_ODD, kParityBit32, 32);
    return value;
}
u32 Parity16(u32 value)
{
    value &= kField16;
    InsertParityBit(value, PARITY_ODD, kParityBit16, 16);
    return value;
}
} // namespace

u32 MapEntries(u32 mainBytes) { return mainBytes > kMapHeaderBytes ? (mainBytes - kMapHeaderBytes) / kEntryBytes : 0; }

bool InsertParityBit(u32& value, u32 mode, u32 bit, u32 width)
{
    if (bit >= width) {
        return false;
    }
    const u32 fieldMask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const u32 mask = 1u << bit;
    const u32 others = static_cast<u32>(std::popcount(value & fieldMask & ~mask));
    value &= ~mask;
    const bool odd = others % 2 == 1;
    if (mode == PARITY_ODD ? !odd : odd) {
        value |= mask;
    }
    return true;
}

u32 InsertParityBitChecked(FlashProgAPI* api, const char* file, u32 value, u32 mode, u32 bit, u32 width)
{
    if (!InsertParityBit(value, mode, bit, width)) {
        Raise(api, __LINE__, file, kParityBitInvalid);
    }
    return value;
}

u32 BlockSizeCode(u32 blockBytes)
{
    for (u32 log = kFirstCodedLog; log <= kLastCodedLog; ++log) {
        if (blockBytes == 1u << log) {
            return log;
        }
    }
    return blockBytes;
}

void BmpPageWrite(u8* page, u32 mainBytes, u32 spareBytes, u32 wordSize, const BmpFields& fields, const u32* map,
                  u32 copy)
{
    using namespace ByteFields;
    const u32 pageBytes = mainBytes + spareBytes;
    std::memset(page, 0xFF, pageBytes);
    std::memcpy(page, kSignature, sizeof kSignature);
    const u32 blocksBelow = Parity32(fields.blocks_below);
    const u32 blockSize = Parity16(fields.block_size);
    PutLE32(page + kBlocksBelowAt, blocksBelow);
    PutLE16(page + kBlockSizeAt, blockSize);
    PutLE16(page + kCopyFlagAt, kCopyFlag[copy]);
    PutLE32(page + kBlocksBelowCopyAt, blocksBelow);
    PutLE16(page + kBlockSizeCopyAt, blockSize);
    PutLE16(page + kPageSizeAt, mainBytes <= kSmallPageBytes ? kSmallPageBytes : kLargePageBytes);
    PutLE16(page + kReservedAt, Parity16(fields.reserved));
    PutLE16(page + kReservedCopyAt, Parity16(fields.reserved));
    const u32 entries = MapEntries(mainBytes);
    for (u32 k = 0; k < entries; ++k) {
        PutLE32(page + kMapHeaderBytes + kEntryBytes * k, map[k]);
    }
    if (wordSize == 2) {
        for (u32 at = 0; at + 1 < pageBytes; at += 2) {
            std::swap(page[at], page[at + 1]);
        }
    }
}

Area AreaSet(FlashProgAPI* api, const char* file, u32 devBlocks, u32 imgBlocks, u32 reserved)
{
    Area area;
    area.rba_num_blks = reserved;
    area.rba_start_blk = devBlocks > reserved ? devBlocks - reserved : 0;
    area.uba_start_blk = 0;
    if (imgBlocks > devBlocks) {
        Raise(api, __LINE__, file, kImageTooLarge);
    }
    if (area.uba_start_blk >= devBlocks) {
        Raise(api, __LINE__, file, kUbaOutside);
    }
    if (u64{area.rba_start_blk} + area.rba_num_blks > devBlocks) {
        Raise(api, __LINE__, file, kRbaOutside);
    }
    if (area.rba_start_blk <= area.uba_start_blk && area.uba_start_blk <= area.rba_start_blk + area.rba_num_blks) {
        Raise(api, __LINE__, file, kUbaInRba);
    }
    // The two BMP copies must lie on logical blocks below the device end, after the image's
    // remaining blocks.
    if (area.rba_num_blks < kBmpBlocks) {
        Raise(api, __LINE__, file, kRbaTooSmall);
    }
    const u32 below = area.rba_num_blks + area.uba_start_blk;
    if (imgBlocks < below) {
        Raise(api, __LINE__, file, kImageTooSmall);
    }
    area.bmp_logical_blk = imgBlocks - below;
    api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, area.bmp_logical_blk, true);
    api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, area.bmp_logical_blk + 1, true);
    api->BlockOpMapCommit();
    return area;
}

void PageBuffersTake(u8* (&bmp)[MAX_SOCKET_NUM][BMP_COPIES], u8*& blank, u32 pageBytes)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 copy = 0; copy < BMP_COPIES; ++copy) {
            if (bmp[dut][copy] == nullptr) {
                bmp[dut][copy] = new u8[pageBytes];
            }
            std::memset(bmp[dut][copy], kPlaceholderBase + 2 * dut + copy, pageBytes);
        }
    }
    if (blank == nullptr) {
        blank = new u8[pageBytes];
    }
    std::memset(blank, 0xFF, pageBytes);
}

void PageBuffersRelease(u8* (&bmp)[MAX_SOCKET_NUM][BMP_COPIES], u8*& blank)
{
    for (auto& copies : bmp) {
        for (u8*& page : copies) {
            delete[] page;
            page = nullptr;
        }
    }
    delete[] blank;
    blank = nullptr;
}

u16* MarkTableTake(FlashProgAPI* api, u32 wordSize, const char* file)
{
    u16* table = SpecialBBmark::TableTake(api, kMarkTableCodes);
    if (table == nullptr) {
        return nullptr;
    }
    if (wordSize != SpecialBBmark::WORD_SIZE_16BIT) {
        SpecialBBmark::TableRelease(api, table);
        Raise(api, __LINE__, file,
              wordSize == SpecialBBmark::WORD_SIZE_8BIT ? kEightBitMark : SpecialBBmark::kWidthUnsupported);
    }
    for (u32 word : kMarkWords) {
        table[word] = SpecialBBmark::CODE_LOW_AND;
    }
    table[kMarkTableEnd] = SpecialBBmark::CODE_END;
    return table;
}

void MaxUserDataPost(const BadBlockMgr& scheme, u32 logicalBlocks)
{
    const u32 words = scheme.m_mainarea_sz_words + (scheme.m_spare_prog_enabled ? scheme.m_spare_sz_words : 0);
    const u64 bytes = u64{words} * scheme.m_dev_word_size * logicalBlocks * scheme.m_pages_per_blk;
    scheme.m_api_p->EventLogPost(TextFormat("Max user data size = %d bytes", static_cast<int>(bytes)).c_str());
}

std::vector<std::string> CapacityFailures(u32 listed, u32 dut, u32 reserved, u32 mainBytes)
{
    std::vector<std::string> lines;
    const int position = static_cast<int>(dut + 1);
    if (u64{listed} + kBmpBlocks > reserved) {
        lines.push_back(TextFormat("Reserved block array too small, need:%d blocks on DUT%d \n",
                                   static_cast<int>(listed), position));
    }
    if (u64{listed} + kBmpBlocks > MapEntries(mainBytes)) {
        lines.push_back(
            TextFormat("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(listed), position));
    }
    return lines;
}

std::string BelowReservedAreaText(u32 block, u32 dut)
{
    return TextFormat("Replacement block %d lies below the reserved area on DUT%d \n", static_cast<int>(block),
                      static_cast<int>(dut + 1));
}

u32 WordsProgPerPage(const BadBlockMgr& scheme, u32 block, u32 bmpLogical)
{
    const bool spare = scheme.m_spare_prog_enabled != 0 || block >= bmpLogical;
    return scheme.m_mainarea_sz_words + (spare ? scheme.m_spare_sz_words : 0);
}

u32 WordsReadPerPage(const BadBlockMgr& scheme)
{
    return scheme.m_mainarea_sz_words + (scheme.m_spare_prog_enabled ? scheme.m_spare_sz_words : 0);
}

u32 BlockTranslate(const BadBlockMgr& scheme, const Area& area, const u32 (&bmpPhys)[MAX_SOCKET_NUM], u32 dut,
                   u32 block)
{
    if (block - area.bmp_logical_blk < BMP_COPIES) {
        return bmpPhys[dut] + (block - area.bmp_logical_blk);
    }
    u32 physical = block + area.uba_start_blk;
    if (area.uba_start_blk <= area.rba_start_blk && physical >= area.rba_start_blk) {
        physical += area.rba_num_blks;
    }
    const BadBlockMgr::BadBlkTable* list = scheme.m_bad_blk_list[dut];
    for (u32 k = 0; k < scheme.m_bad_blk_listed[dut]; ++k) {
        if (list[k].bad_blk == physical) {
            return list[k].replace_blk;
        }
    }
    return physical;
}

void PageDataGet(BadBlockMgr& scheme, const Area& area, u8* const (&bmp)[MAX_SOCKET_NUM][BMP_COPIES], u8* blank,
                 u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image,
                 const char* file)
{
    if (block < area.bmp_logical_blk) {
        scheme.BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    if (page != 0) {
        mode = BadBlockMgr::DATA_MODE_GANG;
        std::fill(data, data + MAX_SOCKET_NUM, blank);
        return;
    }
    const u32 copy = block - area.bmp_logical_blk;
    if (copy >= BMP_COPIES) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, file, kBmpCopyAssert);
        return;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = bmp[dut][copy];
    }
}

void SpareAreaValuesSet(const u8* main, u8* spare)
{
    EccGen3(main, false);
    std::memset(spare, 0xFF, kSpareCodeAt);
    std::memcpy(spare + kSpareCodeAt, ecc_gen, ECC_CODE_BYTES);
}

} // namespace FlashFx
