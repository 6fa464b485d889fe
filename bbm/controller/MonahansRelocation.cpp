#include "MonahansRelocation.h"

#include "ByteFields.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
const char* const kOptReservedBlocks = "MON: Number of Reserved blocks";
const char* const kOptForceFillFF = "MON: Force filling FF to reserved bad block tables";
const char* const kOptNextReservedBlock = "MON: Next Block of Reserved Area";
const char* const kOptDirection = "Reserved block direction";

const char* const kLargePageOnly = "Only Large page devices supportted by this BBM now";
const char* const k2048PageOnly = "Only 2048 page devices supportted by this BBM now";
const char* const kNoTableSpace = "No Enough space for the BB table\n";
const char* const kNoMemory = "No Enough memory allocated\n";
const char* const kWordSizeUnsupported = "Not Supportted A\n";

constexpr u32 kMonahansDefaultReserved = 16;
constexpr u32 kRbaDefaultPercent = 2;
constexpr u32 kSpareBytes = 64;
constexpr u32 kCodedMainBytes = 2048;
constexpr u32 kForceFillValue = 1;
constexpr u32 kDownwardValue = 1;

// The table: tag and count, then one (bad block, replacement) pair per listed block.
constexpr u32 kTag = 0x524E;
constexpr u32 kTagAt = 0;
constexpr u32 kCountAt = 2;
constexpr u32 kEntriesAt = 4;
constexpr u32 kEntryBytes = 4;
constexpr u32 kReplacementAt = 2;  // within an entry
constexpr u32 kNoReplacement = 0xFFFF;
// The pages below the table page that "MON: Force filling FF ..." leaves erased, with it.
constexpr u32 kForceFillPages = 24;

constexpr u32 kWordSize8 = 1;
constexpr u32 kWordSize16 = 2;
} // namespace

MonahansRelocation::MonahansRelocation(BadBlockMgr& scheme, RESERVE_OPTIONS_E options, TABLE_CODE_E code,
                                       const char* file)
    : m_ReservedBlocks(options == RESERVE_RBA ? scheme.m_dev_blocks * kRbaDefaultPercent / 100
                                              : kMonahansDefaultReserved),
      m_NextReservedBlock(scheme.m_dev_blocks),
      m_RBAStartBlock(scheme.m_dev_blocks - std::min(scheme.m_dev_blocks, m_ReservedBlocks)),
      m_UpdateECC(options == RESERVE_RBA ? 1 : 0),
      m_ForceFillFF(0),
      m_ReserveDownward(1),
      m_scheme(scheme),
      m_options(options),
      m_code(code),
      m_file(file),
      m_tableDuts(0)
{
}

void MonahansRelocation::Initialize(const char* className)
{
    InitializeBase(className);
    OptionsRead();
    AreaSetUp();
}

void MonahansRelocation::InitializeBase(const char* className)
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", className, static_cast<int>(m_scheme.m_dev_word_size));
    m_scheme.BadBlockMgr::Initialize();
}

void MonahansRelocation::OptionsRead()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    if (m_scheme.m_spare_sz_words * m_scheme.m_dev_word_size != kSpareBytes) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kLargePageOnly);
    }
    if (m_options == RESERVE_MONAHANS) {
        MonahansOptionsRead();
    } else {
        RbaOptionsRead();
    }
    if (m_UpdateECC) {
        CodedMainAreaCheck();
    }
}

void MonahansRelocation::ReservedCountRead(const char* option)
{
    FlashProgAPI* api = m_scheme.m_api_p;
    u32 value = 0;
    if (!api->SpecialFeatureGet(option, &value)) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file,
                            TextFormat("Missed Special Feature '%s'", option).c_str());
    }
    if (value > m_scheme.m_dev_blocks) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file,
                            TextFormat("the value of '%s' is over range!", option).c_str());
    }
    // The table lies in the main area, tag and count first.
    if (u64{kEntryBytes} * value + kEntriesAt >= m_scheme.m_mainarea_sz_bytes) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kNoTableSpace);
    }
    m_ReservedBlocks = value;
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_ReservedBlocks));
}

void MonahansRelocation::MonahansOptionsRead()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    ReservedCountRead(kOptReservedBlocks);
    m_UpdateECC = 0;
    u32 value = 0;
    if (api->SpecialFeatureGet(BadBlockMgr::m_spec_func_spare_area_type, &value) && value != 0) {
        m_UpdateECC = 1;
        dbgprintf("Need to Update ECC field\n");
    }
    value = 0;
    if (api->SpecialFeatureGet(kOptForceFillFF, &value) && value == kForceFillValue) {
        m_ForceFillFF = 1;
    }
    value = m_scheme.m_dev_blocks;
    api->SpecialFeatureGet(kOptNextReservedBlock, &value);
    // Replacements are taken from the reserved blocks below the next block: that stretch must
    // lie inside the device and above the blocks the image programs.
    if (value > m_scheme.m_dev_blocks || u64{value} < u64{m_ReservedBlocks} + ProgCount()) {
        BadValue(__LINE__, kOptNextReservedBlock);
    }
    m_NextReservedBlock = value;
}

void MonahansRelocation::RbaOptionsRead()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    ReservedCountRead(BadBlockMgr::m_spec_func_RBA_size);
    u32 value = 0;
    if (api->SpecialFeatureGet(kOptDirection, &value)) {
        m_ReserveDownward = value == kDownwardValue ? 1 : 0;
    }
    const u32 devBlocks = m_scheme.m_dev_blocks;
    u32 start = devBlocks - m_ReservedBlocks;
    api->SpecialFeatureGet(BadBlockMgr::m_spec_func_RBA_start, &start);
    // The reserved area [start, start + size) must lie inside the device and above the blocks
    // the image programs.
    if (u64{start} + m_ReservedBlocks > devBlocks || start < ProgCount()) {
        BadValue(__LINE__, BadBlockMgr::m_spec_func_RBA_start);
    }
    m_RBAStartBlock = start;
    m_NextReservedBlock = start + m_ReservedBlocks < devBlocks ? start + m_ReservedBlocks : devBlocks;
}

void MonahansRelocation::CodedMainAreaCheck() const
{
    const u32 mainBytes = m_scheme.m_mainarea_sz_bytes;
    if (mainBytes > kCodedMainBytes || (m_code == CODE_PER_PAGE && mainBytes != kCodedMainBytes)) {
        m_scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, k2048PageOnly);
    }
}

void MonahansRelocation::BadValue(u16 line, const char* option) const
{
    m_scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, m_file, TextFormat("'%s' has bad value", option).c_str());
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

void MonahansRelocation::AreaSetUp()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    for (u32 block = m_scheme.m_dev_blocks - m_ReservedBlocks; block < m_scheme.m_dev_blocks; ++block) {
        api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
    }
    api->BlockOpMapCommit();
    // A later Initialize may have read another size.
    Release();
    m_tableDuts = 0;
    m_ReplaceBlk_p.Take(api, sizeof(u32) * std::max<u32>(m_ReservedBlocks, 1), 0xFF, __LINE__, m_file, kNoMemory);
    m_TablePage_p.Take(api, m_scheme.m_page_sz_bytes, 0xFF, __LINE__, m_file, kNoMemory);
}

void MonahansRelocation::Release()
{
    m_ReplaceBlk_p.Release();
    m_TablePage_p.Release();
}

u32 MonahansRelocation::ProgCount() const
{
    return std::min(m_scheme.m_img_blocks, m_scheme.m_dev_blocks - m_ReservedBlocks);
}

u32* MonahansRelocation::ReplaceList(u32 dut) const { return reinterpret_cast<u32*>(m_ReplaceBlk_p[dut]); }

std::string MonahansRelocation::TooManyText(u32 dut) const
{
    return TextFormat("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(m_scheme.m_bad_blk_listed[dut]),
                      static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)), static_cast<int>(m_ReservedBlocks));
}

bool MonahansRelocation::TableBuild(u32 dut)
{
    if (m_options == RESERVE_RBA) {
        dbgprintf("m_usBadBlkFound[skt] %d", static_cast<int>(m_scheme.m_bad_blk_found[dut]));
    }
    const u32 bit = 1u << dut;
    m_tableDuts = static_cast<u8>(m_tableDuts & ~bit);
    const u32 listed = m_scheme.m_bad_blk_listed[dut];
    if (listed > m_ReservedBlocks) {
        return false;
    }
    const BadBlockMgr::BadBlkTable* list = m_scheme.m_bad_blk_list[dut];
    for (u32 j = 0; j < listed; ++j) {
        ReplaceList(dut)[j] = Replacement(dut, ListedIn(dut, 0, list[j].bad_blk));
    }
    TableWrite(dut);
    m_tableDuts = static_cast<u8>(m_tableDuts | bit);
    return true;
}

u32 MonahansRelocation::ListedIn(u32 dut, s64 from, s64 to) const
{
    const BadBlockMgr::BadBlkTable* list = m_scheme.m_bad_blk_list[dut];
    u32 count = 0;
    for (u32 k = 0; k < m_scheme.m_bad_blk_listed[dut]; ++k) {
        count += (list[k].bad_blk >= from && list[k].bad_blk <= to) ? 1 : 0;
    }
    return count;
}

// The c-th block not in the DUT's list, counting down from the next reserved block - 1 or up
// from the start block.
u32 MonahansRelocation::Replacement(u32 dut, u32 c) const
{
    if (m_ReserveDownward) {
        const s64 top = m_NextReservedBlock;
        s64 r = top - c;
        for (;;) {
            const s64 next = top - c - ListedIn(dut, r, top - 1);
            if (next == r) {
                break;
            }
            r = next;
        }
        // Only a reserved-area bad block's entry, never used, can run below block 0.
        return r < 0 ? BadBlockMgr::NO_BLOCK : static_cast<u32>(r);
    }
    const s64 base = m_RBAStartBlock;
    s64 r = base + c - 1;
    for (;;) {
        const s64 next = base + c - 1 + ListedIn(dut, base, r);
        if (next == r) {
            break;
        }
        r = next;
    }
    return static_cast<u32>(r);
}

void MonahansRelocation::TableWrite(u32 dut)
{
    u8* page = m_TablePage_p[dut];
    std::memset(page, 0xFF, m_scheme.m_page_sz_bytes);
    void (*put)(u8*, u32) = nullptr;
    if (m_scheme.m_dev_word_size == kWordSize8) {
        put = ByteFields::PutLE16;
    } else if (m_scheme.m_dev_word_size == kWordSize16) {
        put = ByteFields::PutBE16;  // one device word, most significant byte first in the buffer
    } else if (m_options == RESERVE_RBA) {
        m_scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kWordSizeUnsupported);
    } else {
        dbgprintf("%s", kWordSizeUnsupported);
        return;
    }
    const u32 listed = m_scheme.m_bad_blk_listed[dut];
    const u32 reservedFrom = m_NextReservedBlock - m_ReservedBlocks;
    put(page + kTagAt, kTag);
    put(page + kCountAt, listed);
    for (u32 j = 0; j < listed; ++j) {
        const u32 bad = m_scheme.m_bad_blk_list[dut][j].bad_blk;
        u8* entry = page + kEntriesAt + kEntryBytes * j;
        put(entry, bad);
        put(entry + kReplacementAt, bad >= reservedFrom ? kNoReplacement : ReplaceList(dut)[j]);
    }
}

void MonahansRelocation::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical;
        // Only a DUT with a table has replacements; a failed one keeps the block itself.
        if (m_tableDuts & (1u << dut)) {
            const BadBlockMgr::BadBlkTable* list = m_scheme.m_bad_blk_list[dut];
            for (u32 j = 0; j < m_scheme.m_bad_blk_listed[dut]; ++j) {
                if (list[j].bad_blk == logical) {
                    physical[dut] = ReplaceList(dut)[j];
                    break;
                }
            }
        }
        if (physical[dut] >= m_scheme.m_dev_blocks) {
            m_scheme.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
        }
    }
}

bool MonahansRelocation::ImagePageGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      ImagePageInfo& image)
{
    if (block >= m_scheme.NumBlocksProgGet() || page >= m_scheme.m_pages_per_blk) {
        m_scheme.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
    }
    mode = BadBlockMgr::DATA_MODE_GANG;
    m_scheme.BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != 0) {
        return false;
    }
    if (page + 1 == m_scheme.m_pages_per_blk) {
        return true;
    }
    if (m_ForceFillFF && page + kForceFillPages >= m_scheme.m_pages_per_blk) {
        mode = BadBlockMgr::DATA_MODE_GANG;
        std::fill(data, data + MAX_SOCKET_NUM, nullptr);
    }
    return false;
}

u8* MonahansRelocation::TablePageFill(u32 dut, const u8* imagePage)
{
    if (!(m_tableDuts & (1u << dut))) {
        return nullptr;
    }
    u8* table = m_TablePage_p[dut];
    const u32 behind = kEntriesAt + kEntryBytes * m_ReservedBlocks;
    std::memcpy(table + behind, imagePage + behind, m_scheme.m_page_sz_bytes - behind);
    return table;
}
