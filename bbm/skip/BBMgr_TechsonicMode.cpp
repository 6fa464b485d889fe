#include "BBMgr_TechsonicMode.h"

#include "ByteFields.h"

#include <algorithm>
#include <cstring>

namespace {
// Table page: signature, a 0 byte, FF FF, then the count field, two 0 bytes and the entries.
constexpr u32 kSignatureBytes = 13;
constexpr u32 kSignatureEnd = 13;  // the 0 byte after the signature
constexpr u32 kCountAt = 16;
constexpr u32 kCountPadBytes = 2;
constexpr u32 kEntryBytes = 2;
} // namespace

const char* const BBMgr_TechsonicMode::m_spec_func_offset = "device blocks offset";

BBMgr_TechsonicMode::BBMgr_TechsonicMode(const MODE_FORMAT& format, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_format(format), m_blocks_offset(0), m_no_room_duts(0)
{
}

void BBMgr_TechsonicMode::Initialize()
{
    BadBlockMgr::Initialize();
    for (auto& page : m_table_page) {
        page.assign(m_page_sz_bytes, 0xFF);
    }
    u32 offset = 0;
    m_blocks_offset = m_api_p->SpecialFeatureGet(m_spec_func_offset, &offset) ? offset : 0;
    // With nothing to program there is no last block to switch on.
    if (m_format.tableBlockMapsOn && NumBlocksProgGet() != 0) {
        const u32 tableBlock = NumBlocksProgGet() - 1;
        m_api_p->BlockOpMapSet(MAP_PROGRAM, tableBlock, true);
        m_api_p->BlockOpMapSet(MAP_ERASE, tableBlock, true);
        m_api_p->BlockOpMapCommit();
    }
}

// Image blocks a device with the most bad blocks allowed holds after the offset; none when the
// offset leaves no room at all.
u32 BBMgr_TechsonicMode::Capacity() const
{
    const u64 reserved = u64{m_blocks_offset} + m_blk_bad_max;
    return reserved < m_dev_blocks ? static_cast<u32>(m_dev_blocks - reserved) : 0;
}

u32 BBMgr_TechsonicMode::NumBlocksReadGet() { return std::min(m_img_blocks, Capacity()); }

// The table block follows the image blocks in the logical numbering.
u32 BBMgr_TechsonicMode::NumBlocksProgGet() { return NumBlocksReadGet() + (m_blocks_offset == 0 ? 1 : 0); }

bool BBMgr_TechsonicMode::IsTableBlock(u32 logical) { return m_blocks_offset == 0 && logical + 1 == NumBlocksProgGet(); }

void BBMgr_TechsonicMode::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    // The table takes the first good block; the image starts after it, or after the offset.
    const u32 value = IsTableBlock(logical) ? 0 : logical + m_blocks_offset + 1;
    SkipTranslateAnyDut(value, physical, 0, __LINE__, m_format.file, m_no_room_duts);
}

void BBMgr_TechsonicMode::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_format.file, nullptr);
    }
    if (!IsTableBlock(block)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_table_page[dut].data();
    }
}

bool BBMgr_TechsonicMode::BadBlocksReadNotify()
{
    m_no_room_duts = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        TablePageBuild(dut);
    }
    // A socket with exactly the most bad blocks allowed has one good block too few for the
    // table and the whole image: it is failed here rather than the job at its last block.
    const u32 imageBlocks = NumBlocksReadGet();
    return imageBlocks != 0 && DutsWithoutRoomFail(imageBlocks + m_blocks_offset, m_dev_blocks, m_no_room_duts);
}

void BBMgr_TechsonicMode::TablePageBuild(u32 dut)
{
    std::vector<u8>& page = m_table_page[dut];
    std::fill(page.begin(), page.end(), 0xFF);
    std::memcpy(page.data(), m_format.signature, kSignatureBytes);
    page[kSignatureEnd] = 0x00;
    const u32 listed = m_bad_blk_listed[dut];
    const u32 count = listed + 1;
    for (u32 k = 0; k < m_format.countBytes + kCountPadBytes; ++k) {
        page[kCountAt + k] = k < m_format.countBytes ? static_cast<u8>(count >> (8 * k)) : 0x00;
    }
    // Entries that would run past the page are left out rather than written beyond it.
    const u32 entriesAt = kCountAt + m_format.countBytes + kCountPadBytes;
    for (u32 k = 0; k < listed && entriesAt + kEntryBytes * (k + 1) <= page.size(); ++k) {
        ByteFields::PutLE16(&page[entriesAt + kEntryBytes * k], m_bad_blk_list[dut][k].bad_blk);
    }
}
