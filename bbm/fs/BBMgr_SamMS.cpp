// "Samsung Windows CE style": the image starts with one header page, and every later image page
// is programmed one page earlier than its place in the file. Each device gets a bad-block
// replacement table, the BBFI, in its last good block: page 0 holds the header page, the pages
// after it the table, with spare areas copied from the header page and a 3-byte code.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "TextFormat.h"
#include "ecc/HammingEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_SamMS.cpp";

const char* const kBadTable = "Bad pBFFI";
const char* const kNoHeaderMemory = "No enough memory for the header page";
const char* const kNoReadAheadMemory = "No enough memory for the read-ahead page";
const char* const kNoSpareMemory = "No enough memory for the spare template";
const char* const kNoTableMemory = "No enough memory for the BBFI tables";
const char* const kNoHeader = "Image header page missing";
const char* const kTableTooLarge = "Device does not fit the BBFI table";

constexpr u32 kEntryBytes = 2;
constexpr u32 kGoodEntry = 0xFFFF;
constexpr u32 kMaxEntry = 0xFFFF;
// Spare bytes 8-10 of a full table page: the code of its main area's first 512 bytes.
constexpr u32 kSpareCodeAt = 8;
} // namespace

class BBMgr_SamMS : public BadBlockMgr {
public:
    BBMgr_SamMS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SamMS>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SamMS() override;

    // Where block b's entry lies in a table: halfword 1 + b, moved past the spare area of every
    // page before it.
    u8* GetPointerToBlockInBBFI(u8* table, u32 block) const;

    struct DutRecord {
        u32 m_bbfi_blk;    // the BBFI block
        u32 m_bad_count;   // bad blocks counted while building the table
        u32 m_next_repl;   // the first replacement candidate
    };
    DutRecord m_dut[MAX_SOCKET_NUM] = {};
    DutHostBuffers m_bbfi_p;  // per DUT the table: pages 1 to P - 1 of the BBFI block
    u8* m_header_page_p = nullptr;
    u8* m_next_page_p = nullptr;
    u8* m_spare_tmpl_p = nullptr;
    u32 m_bbfi_bytes = 0;
    u32 m_spare_bytes = 0;

private:
    // The logical block that goes to the BBFI block.
    u32 BbfiLogical() const { return m_dev_blocks - m_blk_bad_max - 1; }
    u64 EntryOffset(u32 block) const;
    void HostBufferTake(u8*& buffer, u32 bytes, const char* failText);
    void HostBufferRelease(u8*& buffer);
    bool TableFits() const;
    bool TableBuild(u32 dut);
    void TableSparesWrite(u8* table) const;
};

BB_SCHEME_REGISTER("Samsung Windows CE style", kFile, 16, BBMgr_SamMS::Construct)

BBMgr_SamMS::~BBMgr_SamMS()
{
    dbgprintf("BBMgr_SamMS: dtor\n");
    m_bbfi_p.Release();
    HostBufferRelease(m_header_page_p);
    HostBufferRelease(m_next_page_p);
    HostBufferRelease(m_spare_tmpl_p);
}

void BBMgr_SamMS::HostBufferTake(u8*& buffer, u32 bytes, const char* failText)
{
    if (buffer == nullptr) {
        buffer = static_cast<u8*>(m_api_p->MemAlloc(bytes));
        if (buffer == nullptr) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, failText);
            return;
        }
    }
    std::memset(buffer, 0xFF, bytes);
}

void BBMgr_SamMS::HostBufferRelease(u8*& buffer)
{
    if (buffer != nullptr) {
        m_api_p->MemFree(buffer);
        buffer = nullptr;
    }
}

void BBMgr_SamMS::Initialize()
{
    m_spare_bytes = m_spare_sz_bytes;
    HostBufferTake(m_header_page_p, m_page_sz_bytes, kNoHeaderMemory);
    HostBufferTake(m_next_page_p, m_page_sz_bytes, kNoReadAheadMemory);
    HostBufferTake(m_spare_tmpl_p, m_spare_bytes, kNoSpareMemory);
    void* header = m_header_page_p;
    if (m_api_p->ImageDataRead(0, &header, m_page_sz_bytes) == 0) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoHeader);
        return;
    }
    std::memcpy(m_spare_tmpl_p, m_header_page_p + m_mainarea_sz_bytes, m_spare_bytes);
    m_bbfi_bytes = m_page_sz_bytes * (m_pages_per_blk - 1);
    if (!TableFits()) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kTableTooLarge);
        return;
    }
    m_bbfi_p.Take(m_api_p, m_bbfi_bytes, 0xFF, __LINE__, kFile, kNoTableMemory);
    BadBlockMgr::Initialize();
}

u64 BBMgr_SamMS::EntryOffset(u32 block) const
{
    const u32 mainWords = m_mainarea_sz_words;
    const u64 halfword = block < mainWords - 1 ? u64{block} + 1
                                               : u64{block} + 1 + u64{(block + 1) / mainWords} * m_spare_sz_words;
    return kEntryBytes * halfword;
}

u8* BBMgr_SamMS::GetPointerToBlockInBBFI(u8* table, u32 block) const { return table + EntryOffset(block); }

// The count and every block's entry must lie in the main areas of the table's pages, and the
// entries' 16 bits must hold every block number.
bool BBMgr_SamMS::TableFits() const
{
    if (m_dev_blocks > kMaxEntry + 1 || m_bbfi_bytes < kEntryBytes || m_mainarea_sz_bytes < kEntryBytes) {
        return false;
    }
    for (u32 block = 0; block < m_dev_blocks; ++block) {
        const u64 at = EntryOffset(block);
        if (at + kEntryBytes > m_bbfi_bytes || at % m_page_sz_bytes + kEntryBytes > m_mainarea_sz_bytes) {
            return false;
        }
    }
    return true;
}

void BBMgr_SamMS::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (logical == BbfiLogical()) {
            physical[dut] = m_dut[dut].m_bbfi_blk;
            continue;
        }
        const u32 entry = ByteFields::GetLE16(GetPointerToBlockInBBFI(m_bbfi_p[dut], logical));
        physical[dut] = entry == kGoodEntry ? logical : entry;
    }
}

void BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image)
{
    mode = DATA_MODE_GANG;
    if (block == BbfiLogical()) {
        if (m_bbfi_bytes < m_page_sz_bytes) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadTable);
            return;
        }
        if (page >= m_pages_per_blk) {
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = page == 0 ? m_header_page_p : m_bbfi_p[dut] + u64{page - 1} * m_page_sz_bytes;
        }
        return;
    }
    // Image page p + 1 goes to page p: the header page is not part of the blocks.
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, image);
        return;
    }
    if (block != image.beg_blk + image.num_blks - 1) {
        BadBlockMgr::PageDataGet(block + 1, 0, mode, data, image);
        return;
    }
    // The window ends here: the next block's first page comes straight from the image, erased
    // past its end.
    std::memset(m_next_page_p, 0xFF, m_page_sz_bytes);
    void* next = m_next_page_p;
    m_api_p->ImageDataRead(u64{block + 1} * m_pages_per_blk * m_page_sz_bytes, &next, m_page_sz_bytes);
    std::fill(data, data + MAX_SOCKET_NUM, m_next_page_p);
}

bool BBMgr_SamMS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        noSocketLeft = TableBuild(dut) || noSocketLeft;
    }
    return noSocketLeft;
}

// True when the DUT was failed and no socket is left.
bool BBMgr_SamMS::TableBuild(u32 dut)
{
    const u32 reserved = m_blk_bad_max;
    const std::string tooMany = TextFormat("Number of bad blocks exceeds maximum on dut%d",
                                           static_cast<int>(SocketNumChange(dut + 1)));
    DutRecord& record = m_dut[dut];
    record = {};
    u8* table = m_bbfi_p[dut];
    std::memset(table, 0xFF, m_bbfi_bytes);
    std::vector<bool> badBlocks(m_dev_blocks, false);
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        badBlocks[m_bad_blk_list[dut][k].bad_blk] = true;
    }
    auto bad = [&](u32 block) { return block < m_dev_blocks && badBlocks[block]; };

    u32 bbfi = m_dev_blocks - 1;
    while (bbfi > m_dev_blocks - 1 - reserved && bad(bbfi)) {
        ++record.m_bad_count;
        --bbfi;
    }
    record.m_bbfi_blk = bbfi;
    if (record.m_bad_count >= reserved) {
        return DutFail(dut, tooMany.c_str());
    }

    u16 candidate = static_cast<u16>(bbfi - 1);
    record.m_next_repl = candidate;
    for (u32 block = 0; block < m_dev_blocks; ++block) {
        u32 entry = kGoodEntry;
        if (bad(block)) {
            ++record.m_bad_count;
            while (bad(candidate) && record.m_bad_count <= reserved) {
                --candidate;
                ++record.m_bad_count;
            }
            entry = candidate--;
        }
        ByteFields::PutLE16(GetPointerToBlockInBBFI(table, block), entry);
    }
    bool noSocketLeft = false;
    if (record.m_bad_count >= reserved) {
        noSocketLeft = DutFail(dut, tooMany.c_str());
    }
    ByteFields::PutLE16(table, record.m_bad_count);
    // After the count: the code of the first page covers it.
    TableSparesWrite(table);
    return noSocketLeft;
}

// Every page whose main area the table fills gets the header page's spare area with the code of
// its first 512 main bytes; the page where the table ends and those after it stay erased.
void BBMgr_SamMS::TableSparesWrite(u8* table) const
{
    const u64 end = EntryOffset(m_dev_blocks - 1) + kEntryBytes;
    if (m_spare_bytes < kSpareCodeAt + ECC_CODE_BYTES || m_page_sz_bytes < ECC_SECTOR_BYTES) {
        return;
    }
    for (u32 k = 0; k + 1 < m_pages_per_blk && u64{k} * m_page_sz_bytes + m_mainarea_sz_bytes <= end; ++k) {
        u8* page = table + u64{k} * m_page_sz_bytes;
        u8* spare = page + m_mainarea_sz_bytes;
        std::memcpy(spare, m_spare_tmpl_p, m_spare_bytes);
        make_ecc_512(page);
        std::memcpy(spare + kSpareCodeAt, ecc_gen, ECC_CODE_BYTES);
    }
}
