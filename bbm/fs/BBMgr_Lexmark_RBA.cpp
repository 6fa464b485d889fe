// "Lexmark RBA style": a reserved block area at the device top gives each socket's bad blocks
// their replacements, handed out downwards below "Lex: Next Block of Reserved Area". The
// replacement table goes into block 0: its header fields are patched into the image's page 0, its
// (bad, replacement) entries into the table-copy page (page 30 of 512-byte pages, page 63 from
// byte 1024 of 2048-byte pages), each page with its check record in the spare area. At power-up
// with table-style detection the entries of the table-copy page already on each device give the
// bad blocks, so replacements recorded earlier stay where they are.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "LexmarkCheckRecord.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Lexmark_RBA.cpp";

const char* const kOptManufId = "Lex: Manufactory ID";
const char* const kOptDeviceId = "Lex: Device ID";
const char* const kOptReserved = "Lex: Number of Reserved blocks";
const char* const kOptNextReserved = "Lex: Next Block of Reserved Area";
const char* const kOptSwapMode = "Lex: Data Swap Mode";
const char* const kOptMaxErrBits = "Max Error Bits Per Block";
const char* const kOptNoErrStart = "No Error Bits Area: Start Block";
const char* const kOptNoErrNum = "No Error Bits Area: Num Blocks";

const char* const kNoMemory = "No Enough memory allocated\n";
const char* const kReservedOverRange = "the value of 'Lex: Number of Reserved blocks' is over range!";

constexpr u32 kDefaultSwapMode = 2;
constexpr u32 kIdMax = 0xFF;

// Table header: 32-bit fields at these offsets of the table page; entries from byte 176.
constexpr u32 kIdsAt = 68;
constexpr u32 kBlockWordsAt = 72;
constexpr u32 kDeviceWordsAt = 76;
constexpr u32 kBadMaxAt = 104;
constexpr u32 kCopyAddrAt = 108;
constexpr u32 kMainBytesAt = 132;
constexpr u32 kEntriesAt = 176;
constexpr u32 kEntryBytes = 4;
constexpr u32 kEntryBlankHalf = 0xFFFF;  // the bad-block half of an erased entry
// The stretches of the table page that page 0 takes from the table: [from, to).
constexpr struct {
    u32 from, to;
} kHeaderRuns[] = {{68, 80}, {104, 112}, {132, 136}};

// The target reads back this many entry slots of the table-copy page.
constexpr u32 kTableSlots = 64;

// Where the table goes on each main-area size the target knows.
struct TableLayout {
    u32 mainBytes;
    u32 copyPage;       // the table-copy page of block 0
    u32 entriesAt;      // its byte of the first entry; also the start of its checked stretch
    u32 copyRecordAt;   // its spare byte of the check record
    u32 copyAddr;       // the location word of the header
};
constexpr TableLayout kLayouts[] = {
    {512, 30, 0, 0, 15360},
    {2048, 63, 1024, 32, 130048},
};
constexpr u32 kTableBlock = 0;
constexpr u32 kHeaderPage = 0;
constexpr u32 kHeaderStretchAt = 0;
constexpr u32 kHeaderRecordAt = 0;

// A 32-bit table word in the byte order of "Lex: Data Swap Mode".
void TableWordPut(u8* at, u32 value, u32 swapMode)
{
    switch (swapMode) {
    case 2:
        ByteFields::PutLE32(at, value);
        return;
    case 1:
        ByteFields::PutLE16(at, value >> 16);
        ByteFields::PutLE16(at + 2, value);
        return;
    default:
        ByteFields::PutBE32(at, value);
        return;
    }
}

u32 TableWordGet(const u8* at, u32 swapMode)
{
    switch (swapMode) {
    case 2:
        return ByteFields::GetLE32(at);
    case 1:
        return ByteFields::GetLE16(at) << 16 | ByteFields::GetLE16(at + 2);
    default:
        return ByteFields::GetBE32(at);
    }
}
} // namespace

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrLexmarkRBA>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override;
    int BB_TableGetNumPages() override { return m_layout != nullptr ? 1 : 0; }
    bool BB_GetBadBlockInfo(u8* badBlockInfo) override;
    u32 ErrorBitsAllowedPerSector(int block) override;
    u32 TotallyErrorBitsAllowedInBlock(int) override { return m_MaxErrBitsPerBlock; }
    ~BBMgrLexmarkRBA() override;

    // Added after the destructor: each DUT's listed bad blocks replaced, and their replacements
    // followed, until the block is not a listed one.
    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start);

private:
    u32 OptionGet(const char* name, u32 fallback);
    u32 MandatoryOptionGet(const char* name);
    void Refuse(u16 line, const char* text) const;
    // Replacements the DUTs may take: the reserved area below the next reserved block, and no
    // more entries than the target reads back.
    u32 ReplacementRoom() const;
    void TableBuild(u32 dut);
    // The read words of one table-copy page as the page buffer holds them.
    void ReadPageStore(const u16* words, u8* page) const;
    u32 TableEntries(u32 dut) const { return std::min(m_bad_blk_listed[dut], ReplacementRoom()); }
    void HeaderPagePatch(u32 dut, u8* page) const;
    void CopyPagePatch(u32 dut, u8* page) const;

    u32 m_ManufID = kIdMax;
    u32 m_DeviceID = kIdMax;
    u32 m_ReservedBlocks;
    u32 m_NextReservedBlock;
    u32 m_SwapMode = kDefaultSwapMode;
    u32 m_MaxErrBitsPerBlock = 0xFFFFFFFFu;
    u32 m_NoErrBitsStart = 0;
    u32 m_NoErrBitsNum = 0;
    u32 m_TableCopyAddr = 0;
    const TableLayout* m_layout = nullptr;  // none: no table on this main-area size
    DutHostBuffers m_TablePage_p;
    DutHostBuffers m_PatchPage_p;
    u8* m_BadBlockInfo_p = nullptr;
    bool m_TableRead[MAX_SOCKET_NUM] = {};
};

BBMgrLexmarkRBA::BBMgrLexmarkRBA(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_ReservedBlocks(blk_bad_max), m_NextReservedBlock(dev_blocks)
{
    dbgprintf("BBMgrLexmarkRBA: ctor\n");
}

BB_SCHEME_REGISTER("Lexmark RBA style", kFile, 222, BBMgrLexmarkRBA::Construct)

BBMgrLexmarkRBA::~BBMgrLexmarkRBA()
{
    dbgprintf("BBMgrLexmarkRBA: dtor\n");
    m_TablePage_p.Release();
    m_PatchPage_p.Release();
    if (m_BadBlockInfo_p != nullptr) {
        m_api_p->MemFree(m_BadBlockInfo_p);
        m_BadBlockInfo_p = nullptr;
    }
}

void BBMgrLexmarkRBA::Refuse(u16 line, const char* text) const
{
    m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, kFile, text);
}

u32 BBMgrLexmarkRBA::OptionGet(const char* name, u32 fallback)
{
    u32 value = fallback;
    m_api_p->SpecialFeatureGet(name, &value);
    return value;
}

u32 BBMgrLexmarkRBA::MandatoryOptionGet(const char* name)
{
    u32 value = 0;
    if (!m_api_p->SpecialFeatureGet(name, &value)) {
        Refuse(__LINE__, TextFormat("Missed Special Feature '%s'", name).c_str());
    }
    return value;
}

void BBMgrLexmarkRBA::Initialize()
{
    BadBlockMgr::Initialize();
    m_ManufID = MandatoryOptionGet(kOptManufId);
    m_DeviceID = MandatoryOptionGet(kOptDeviceId);
    m_ReservedBlocks = MandatoryOptionGet(kOptReserved);
    m_NextReservedBlock = OptionGet(kOptNextReserved, m_dev_blocks);
    m_SwapMode = OptionGet(kOptSwapMode, kDefaultSwapMode);
    m_MaxErrBitsPerBlock = OptionGet(kOptMaxErrBits, 0xFFFFFFFFu);
    m_NoErrBitsStart = OptionGet(kOptNoErrStart, 0);
    m_NoErrBitsNum = OptionGet(kOptNoErrNum, 0);

    // The IDs share one table word, a byte each.
    if (m_ManufID > kIdMax) {
        Refuse(__LINE__, TextFormat("'%s' has bad value", kOptManufId).c_str());
    }
    if (m_DeviceID > kIdMax) {
        Refuse(__LINE__, TextFormat("'%s' has bad value", kOptDeviceId).c_str());
    }
    if (m_ReservedBlocks > m_dev_blocks) {
        Refuse(__LINE__, kReservedOverRange);
    }
    // Replacements are handed out below the next reserved block: it must bound the reserved area.
    if (m_NextReservedBlock > m_dev_blocks || m_NextReservedBlock < m_dev_blocks - m_ReservedBlocks) {
        Refuse(__LINE__, TextFormat("'%s' has bad value", kOptNextReserved).c_str());
    }
    if (m_NoErrBitsStart > m_dev_blocks) {
        Refuse(__LINE__, TextFormat("'%s' has bad value", kOptNoErrStart).c_str());
    }
    if (u64{m_NoErrBitsStart} + m_NoErrBitsNum > m_dev_blocks) {
        Refuse(__LINE__, TextFormat("'%s' has bad value", kOptNoErrNum).c_str());
    }

    const std::string allowed = TextFormat("Only #%d error-bits allowed at maximum per block\n",
                                           static_cast<int>(m_MaxErrBitsPerBlock));
    MgrLogMsg(allowed.c_str(), static_cast<int>(allowed.size()));
    const std::string area = TextFormat("#%d Block(s) from #%d DO NOT allow error-bits\n", static_cast<int>(m_NoErrBitsNum),
                                        static_cast<int>(m_NoErrBitsStart));
    MgrLogMsg(area.c_str(), static_cast<int>(area.size()));

    for (const TableLayout& layout : kLayouts) {
        if (layout.mainBytes == m_mainarea_sz_bytes && layout.copyPage < m_pages_per_blk) {
            m_layout = &layout;
            m_TableCopyAddr = layout.copyAddr;
        }
    }

    for (u32 block = m_dev_blocks - m_ReservedBlocks; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();

    m_TablePage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_PatchPage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) {
            m_api_p->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
        }
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
}

u32 BBMgrLexmarkRBA::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - m_ReservedBlocks;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

void BBMgrLexmarkRBA::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const BadBlkTable* list = m_bad_blk_list[dut];
        const u32 listed = list != nullptr ? m_bad_blk_listed[dut] : 0;
        u32 block = logical;
        // Each step lands on a different replacement, so the walk ends within the listed count.
        for (u32 step = 0; step < listed; ++step) {
            const BadBlkTable* hit = std::find_if(list, list + listed, [block](const BadBlkTable& e) { return e.bad_blk == block; });
            if (hit == list + listed || hit->replace_blk == block) {
                break;
            }
            block = hit->replace_blk;
        }
        physical[dut] = block;
        if (block >= m_dev_blocks && IsDutActive(dut)) {
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
    }
}

u32 BBMgrLexmarkRBA::ReplacementRoom() const
{
    const u32 belowNext = m_NextReservedBlock - (m_dev_blocks - m_ReservedBlocks);
    return std::min({m_ReservedBlocks, belowNext, kTableSlots});
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    const u32 room = ReplacementRoom();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!IsDutActive(dut)) {
            continue;
        }
        const u32 listed = m_bad_blk_listed[dut];
        if (listed > room) {
            const std::string text = TextFormat("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                                static_cast<int>(listed), static_cast<int>(SocketNumChange(dut + 1)),
                                                static_cast<int>(room));
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
            continue;
        }
        for (u32 j = 0; j < listed; ++j) {
            m_bad_blk_list[dut][j].replace_blk = m_NextReservedBlock - (j + 1);
        }
        TableBuild(dut);
    }
    return noSocketLeft;
}

void BBMgrLexmarkRBA::TableBuild(u32 dut)
{
    u8* table = m_TablePage_p[dut];
    std::memset(table, 0xFF, m_page_sz_bytes);
    const u32 blockWords = m_mainarea_sz_words * m_pages_per_blk;
    TableWordPut(table + kIdsAt, m_DeviceID << 8 | m_ManufID, m_SwapMode);
    TableWordPut(table + kBlockWordsAt, blockWords, m_SwapMode);
    TableWordPut(table + kDeviceWordsAt, m_dev_blocks * blockWords, m_SwapMode);
    TableWordPut(table + kBadMaxAt, m_blk_bad_max, m_SwapMode);
    TableWordPut(table + kCopyAddrAt, m_TableCopyAddr, m_SwapMode);
    TableWordPut(table + kMainBytesAt, m_mainarea_sz_bytes, m_SwapMode);
    for (u32 j = 0; j < TableEntries(dut); ++j) {
        const BadBlkTable& entry = m_bad_blk_list[dut][j];
        TableWordPut(table + kEntriesAt + kEntryBytes * j, entry.bad_blk << 16 | entry.replace_blk, m_SwapMode);
    }
}

void BBMgrLexmarkRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (m_layout == nullptr || block != kTableBlock || (page != kHeaderPage && page != m_layout->copyPage)) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* patch = m_PatchPage_p[dut];
        std::memcpy(patch, data[dut], m_page_sz_bytes);
        if (page == kHeaderPage) {
            HeaderPagePatch(dut, patch);
        } else {
            CopyPagePatch(dut, patch);
        }
        data[dut] = patch;
    }
}

void BBMgrLexmarkRBA::HeaderPagePatch(u32 dut, u8* page) const
{
    const u8* table = m_TablePage_p[dut];
    for (const auto& run : kHeaderRuns) {
        std::memcpy(page + run.from, table + run.from, run.to - run.from);
    }
    LexmarkCheckRecordStore(page + kHeaderStretchAt, page + m_mainarea_sz_bytes + kHeaderRecordAt);
}

void BBMgrLexmarkRBA::CopyPagePatch(u32 dut, u8* page) const
{
    // All the slots the target reads back: the entries, then erased slots, so that image bytes
    // there are not taken for entries.
    std::memcpy(page + m_layout->entriesAt, m_TablePage_p[dut] + kEntriesAt, kEntryBytes * kTableSlots);
    LexmarkCheckRecordStore(page + m_layout->entriesAt, page + m_mainarea_sz_bytes + m_layout->copyRecordAt);
}

void BBMgrLexmarkRBA::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGetRead(block, page, data, image);
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark()
{
    for (bool& read : m_TableRead) {
        read = false;
    }
    if (m_BadBlockInfo_p != nullptr) {
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index != 0 || m_layout == nullptr) {
        return 0;
    }
    block = static_cast<int>(kTableBlock);
    page = static_cast<int>(m_layout->copyPage);
    return 1;
}

void BBMgrLexmarkRBA::ReadPageStore(const u16* words, u8* page) const
{
    // Buffer byte 2k is the high half of device word k on the 16-bit bus, as the page was
    // programmed; on the 8-bit bus each word carries one byte.
    for (u32 k = 0; k < m_page_sz_words; ++k) {
        if (m_dev_word_size == 2) {
            ByteFields::PutBE16(page + 2 * k, words[k]);
        } else {
            page[k] = static_cast<u8>(words[k]);
        }
    }
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM])
{
    if (index != 0 || m_layout == nullptr || m_BadBlockInfo_p == nullptr) {
        return 0;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!IsDutActive(dut) || data[dut] == nullptr) {
            continue;
        }
        u8* table = m_TablePage_p[dut];
        std::memset(table, 0xFF, m_page_sz_bytes);
        ReadPageStore(data[dut], table);
        for (u32 slot = 0; slot < kTableSlots; ++slot) {
            const u32 offset = kEntryBytes * slot;
            const u8* entry = table + m_layout->entriesAt + offset;
            const u32 bad = TableWordGet(entry, m_SwapMode) >> 16;
            if (bad == kEntryBlankHalf) {
                continue;
            }
            std::memmove(table + kEntriesAt + offset, entry, kEntryBytes);
            if (bad < m_dev_blocks) {
                m_BadBlockInfo_p[bad] = static_cast<u8>(m_BadBlockInfo_p[bad] | (1u << dut));
            } else {
                dbgprintf("BBMgrLexmarkRBA: DUT%d table entry %d names block %d past the device\n",
                          static_cast<int>(SocketNumChange(dut + 1)), static_cast<int>(slot), static_cast<int>(bad));
            }
        }
        m_TableRead[dut] = true;
    }
    return 1;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    if (badBlockInfo == nullptr || m_BadBlockInfo_p == nullptr) {
        return false;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (IsDutActive(dut) && !m_TableRead[dut]) {
            return false;
        }
    }
    std::memcpy(badBlockInfo, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}

u32 BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block)
{
    const u64 b = static_cast<u32>(block);
    return b >= m_NoErrBitsStart && b < u64{m_NoErrBitsStart} + m_NoErrBitsNum ? 0 : 0xFFFFFFFFu;
}
