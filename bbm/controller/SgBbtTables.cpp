#include "SgBbtTables.h"

#include "ByteFields.h"
#include "TopGoodBlock.h"
#include "ecc/SgHamming.h"

#include <cstring>

namespace {
const char* const kBadGeometry = "Not supported NAND GEOMETRY ";
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";

// Header page: "BBT", the copy number, a 2 and the DUT's listed count, the first 31 bytes.
constexpr u8 kHeaderTag[] = {0x42, 0x42, 0x54};
constexpr u32 kHeaderCopyAt = 8;
constexpr u32 kHeaderTwoAt = 13;
constexpr u8 kHeaderTwo = 2;
constexpr u32 kHeaderCountAt = 16;
constexpr u32 kHeaderBytes = 31;

// Eight code words a page, each over the 256 bytes at the start of its eighth of the main area.
constexpr u32 kCodeWords = 8;
constexpr u32 kCodeBytes = kCodeWords * 2;
constexpr u32 kBlocksPerBitmapByte = 4;
constexpr u32 kCodeBits = 2;
constexpr u32 kCodeMask = 3;
} // namespace

SgBbtTables::SgBbtTables(BadBlockMgr& scheme, const char* file)
    : m_main_bytes(scheme.m_mainarea_sz_words * scheme.m_dev_word_size),
      m_page_bytes(scheme.m_page_sz_bytes),
      m_file(file)
{
    const bool fits = scheme.m_mainarea_sz_words == kMainWords && scheme.m_spare_sz_bytes >= kCodeBytes &&
                      scheme.m_dev_blocks <= u64{m_main_bytes} * kBlocksPerBitmapByte;
    if (!fits) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kBadGeometry);
    }
    scheme.m_bb_mark_offset = kMarkOffset;
}

void SgBbtTables::Take(const BadBlockMgr& scheme)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    for (u32 copy = 0; copy < kCopies; ++copy) {
        api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, scheme.m_dev_blocks - 1 - copy, true);
    }
    api_p->BlockOpMapCommit();
    void* space = nullptr;
    const u32 size = api_p->WorkSpaceGet(&space);
    if (space == nullptr || size < MAX_SOCKET_NUM * kDutPages * m_page_bytes) {
        api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, m_file, kWorkSpaceSmall);
    }
    m_work_space_p = static_cast<u8*>(space);
}

u8* SgBbtTables::Page(u32 dut, u32 copy, u32 page) const
{
    return m_work_space_p + (dut * kDutPages + copy * kCopyPages + page) * m_page_bytes;
}

void SgBbtTables::PreFill() const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 copy = 0; copy < kCopies; ++copy) {
            u8* first = Page(dut, copy, 0);
            std::memset(first, 0x00, kHeaderBytes);
            std::memset(first + kHeaderBytes, 0xFF, kCopyPages * m_page_bytes - kHeaderBytes);
        }
    }
}

void SgBbtTables::TableBlocksPlace(const BadBlockMgr& scheme, const PartitionBlockTables& map) const
{
    for (u32 copy = 0; copy < kCopies; ++copy) {
        const u32 logical = scheme.m_dev_blocks - 1 - copy;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            map[dut][logical] = TopGoodBlock::Search(scheme, dut, logical);
        }
    }
}

void SgBbtTables::SetMarkerInBBT0_and_BBT1(u32 dut, u32 code, u32 block) const
{
    const u32 at = block / kBlocksPerBitmapByte;
    const u32 shift = kCodeBits * (block % kBlocksPerBitmapByte);
    if (at >= m_main_bytes) {
        return;
    }
    for (u32 copy = 0; copy < kCopies; ++copy) {
        u8& byte = Page(dut, copy, 1)[at];
        byte = static_cast<u8>((byte & ~(kCodeMask << shift)) | (code & kCodeMask) << shift);
    }
}

void SgBbtTables::HeaderWrite(u8* header, u32 copy, u32 listed) const
{
    std::memcpy(header, kHeaderTag, sizeof(kHeaderTag));
    header[kHeaderCopyAt] = static_cast<u8>(copy);
    header[kHeaderTwoAt] = kHeaderTwo;
    ByteFields::PutLE32(header + kHeaderCountAt, listed);
}

void SgBbtTables::CodesWrite(u8* page) const
{
    for (u32 m = 0; m < kCodeWords; ++m) {
        u16 word = 0;
        NAND_m_Ecc1Calculate(page + m * m_main_bytes / kCodeWords, &word, SG_ECC_CHUNK_BYTES);
        ByteFields::PutLE16(page + m_main_bytes + 2 * m, word);
    }
}

void SgBbtTables::PagesBuild(const BadBlockMgr& scheme) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 listed = scheme.m_bad_blk_listed[dut];
        for (u32 copy = 0; copy < kCopies; ++copy) {
            HeaderWrite(Page(dut, copy, 0), copy, listed);
        }
        for (u32 k = 0; k < listed; ++k) {
            SetMarkerInBBT0_and_BBT1(dut, kCodeBad, scheme.m_bad_blk_list[dut][k].bad_blk);
        }
        for (u32 copy = 0; copy < kCopies; ++copy) {
            for (u32 page = 0; page < kCopyPages; ++page) {
                CodesWrite(Page(dut, copy, page));
            }
        }
    }
}

bool SgBbtTables::TablePageGet(const BadBlockMgr& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                               u8* data[MAX_SOCKET_NUM]) const
{
    const u32 copy = scheme.m_dev_blocks - 1 - block;
    if (block >= scheme.m_dev_blocks || copy >= kCopies || page >= kCopyPages) {
        return false;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = Page(dut, copy, page);
    }
    return true;
}
