// "Skip BBT": skip bad blocks, and replace image block 0 on each socket by that socket's
// translation table: for every logical block the physical block it uses, 16-bit, most
// significant byte first, filling the main areas of block 0's pages.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBT.cpp";
const char* const kOptEndBlock = "Special partition end block";
const char* const kNoMemory = "No enough memory for the Skip BBT tables";

constexpr u32 kTableBlock = 0;
constexpr u32 kEntryBytes = 2;
// Room the page buffers keep behind the page.
constexpr u32 kPageSlack = 100;
} // namespace

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    BBMgr_Skip_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_BBT>(params); }

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    ~BBMgr_Skip_BBT() override;

private:
    int mapblock();
    void TablePageBuild(u32 dut, u32 page);

    u16 m_end_block = 0;
    u32 m_entries = 0;  // N: one per logical block a device with the most bad blocks holds
    DutHostBuffers m_table;
    DutHostBuffers m_page;
};

BB_SCHEME_REGISTER("Skip BBT", kFile, 247, BBMgr_Skip_BBT::Construct)

BBMgr_Skip_BBT::~BBMgr_Skip_BBT()
{
    m_page.Release();
    m_table.Release();
    dbgprintf("BBMgr_Skip: dtor\n");
}

void BBMgr_Skip_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_entries = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    u32 endBlock = m_dev_blocks;
    m_api_p->SpecialFeatureGet(kOptEndBlock, &endBlock);
    m_end_block = static_cast<u16>(endBlock);
    for (u32 block = m_end_block; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapSet(MAP_PROGRAM, kTableBlock, true);
    m_api_p->BlockOpMapCommit();
    m_table.Take(m_api_p, kEntryBytes * m_entries + kEntryBytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_page.Take(m_api_p, m_page_sz_bytes2 + kPageSlack, 0xFF, __LINE__, kFile, kNoMemory);
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify()
{
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return noSocketLeft;
}

// Each DUT's table: the skip translation of every logical block, as native 16-bit values.
int BBMgr_Skip_BBT::mapblock()
{
    for (u32 logical = 0; logical < m_entries; ++logical) {
        u32 physical[MAX_SOCKET_NUM];
        BBMgr_Skip::BlockNumTranslate(logical, physical, 0);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            const u16 entry = static_cast<u16>(physical[dut]);
            std::memcpy(m_table[dut] + kEntryBytes * logical, &entry, sizeof(entry));
        }
    }
    return 1;
}

void BBMgr_Skip_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& image)
{
    if (block != kTableBlock) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    if (page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        TablePageBuild(dut, page);
        data[dut] = m_page[dut];
    }
}

// Page p < G holds entries pE to pE + E - 1; page G the rest, less the DUT's L last entries
// (blank when L reaches R); later pages are blank.
void BBMgr_Skip_BBT::TablePageBuild(u32 dut, u32 page)
{
    u8* buffer = m_page[dut];
    const u32 bufferBytes = m_page.Bytes();
    std::memset(buffer, 0xFF, bufferBytes);
    const u32 perPage = m_mainarea_sz_bytes / kEntryBytes;  // E
    const u32 fullPages = m_entries / perPage;              // G
    const u32 lastPageEntries = m_entries % perPage;        // R
    const u32 listed = m_bad_blk_listed[dut];               // L

    u32 first = page * perPage;
    u32 end = first;
    if (page < fullPages) {
        end = first + perPage;
    } else if (page == fullPages && listed < lastPageEntries) {
        end = m_entries - listed;
    }
    for (u32 k = first; k < end; ++k) {
        u16 entry;
        std::memcpy(&entry, m_table[dut] + kEntryBytes * k, sizeof(entry));
        ByteFields::PutBE16(buffer + kEntryBytes * (k - first), entry);
    }
    // A full page also gets a blank stretch when L reaches R, from 2 × page bytes - 4L for
    // page bytes - 2L bytes; only the part of it inside the buffer is blanked.
    if (page < fullPages && listed >= lastPageEntries) {
        const std::int64_t pageBytes = m_page_sz_bytes2;
        const std::int64_t start = 2 * pageBytes - 4 * std::int64_t{listed};
        const std::int64_t from = std::max<std::int64_t>(start, 0);
        const std::int64_t to = std::min<std::int64_t>(start + pageBytes - 2 * std::int64_t{listed}, bufferBytes);
        if (from < to) {
            std::memset(buffer + from, 0xFF, static_cast<std::size_t>(to - from));
        }
    }
}
