#include "IceraBootLayout.h"

#include "IceraHeaderCopies.h"
#include "LM_Phapi.h"
#include "TextFormat.h"
#include "ecc/IceraEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
const char* const kOptHeaderCopies = "ICERA: Header Copies";
const char* const kOptBootBlocks = "ICERA: Boot Code Blocks";
const char* const kOptBootCopies = "ICERA: Boot Code Copies";
const char* const kOptFSStart = "ICERA: Filesystem Start Block";
const char* const kOptMaxHeaderBB = "ICERA: Max BB in Header Area";
// Partitions 1-4 start where their option says; partitions 0-4 hold as many data blocks.
const char* const kOptPartStart[IceraBootLayout::PARTITIONS] = {
    nullptr,
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const kOptPartBlocks[IceraBootLayout::PARTITIONS] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

constexpr u32 kDefaultHeaderCopies = 4;
constexpr u32 kDefaultBootBlocks = 1;
constexpr u32 kDefaultBootCopies = 4;
constexpr u32 kDefaultFSStart = 16;
constexpr u32 kDefaultMaxHeaderBB = 0;
// Fewer than two header copies leave no good copy once one is allowed bad.
constexpr u32 kLeastHeaderCopies = 2;

const char* const kPageSizeOnly = "Only 2048 page devices supportted by this BBM now";
const char* const kNoPageMemory = "No enough memory for the ICERA header copy pages";
} // namespace

IceraBootLayout::IceraBootLayout(BadBlockMgr& scheme, const char* className, const char* file, bool lastBootBlockField)
    : m_dwNumHeaderCpy(kDefaultHeaderCopies),
      m_dwMaxBBallowedWithinHeaderArea(kDefaultMaxHeaderBB),
      m_dwBootCodeBlocks(kDefaultBootBlocks),
      m_dwBootCodeCopies(kDefaultBootCopies),
      m_dwImageFSStartBlock(kDefaultFSStart),
      m_FSPartStart{},
      m_FSPartBlocks{},
      m_FSPartBBMax{},
      m_BootAreaBBMax(0),
      m_LastTablePage(-1),
      m_BadBlockInfo_p(nullptr),
      m_scheme(scheme),
      m_className(className),
      m_file(file),
      m_lastBootBlockField(lastBootBlockField)
{
}

void IceraBootLayout::Raise(u32 code, u16 line, const char* text) const
{
    m_scheme.m_api_p->ExceptionThrow(code, line, m_file, text);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

void IceraBootLayout::Initialize()
{
    dbgprintf("%s::Initialize ()\n", m_className);
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
              static_cast<int>(m_scheme.m_mainarea_sz_bytes), static_cast<int>(m_scheme.m_spare_sz_bytes),
              static_cast<int>(m_scheme.m_page_sz_bytes));
    m_scheme.BadBlockMgr::Initialize();
    // The header copy pages and their codes are laid out for pages of 2048 + 64 bytes.
    if (m_scheme.m_mainarea_sz_bytes != ICERA_PAGE_MAIN_BYTES || m_scheme.m_spare_sz_bytes != ICERA_PAGE_SPARE_BYTES) {
        Raise(EXC_OPERATION_ERROR, __LINE__, kPageSizeOnly);
    }
    OptionsRead();
    PartitionsRead();
    AllowancesSet();
    const u64 bootEnd = u64{m_dwNumHeaderCpy} + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < bootEnd) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "Filesystem start block error");
    }
    m_BootAreaBBMax = m_dwImageFSStartBlock - static_cast<u32>(bootEnd);
    FlashProgAPI* api = m_scheme.m_api_p;
    const u32 pageBytes = m_scheme.m_page_sz_bytes;
    m_HeaderPage_p.Take(api, pageBytes, 0xFF, __LINE__, m_file, kNoPageMemory);
    m_BitmapPage_p.Take(api, pageBytes, 0xFF, __LINE__, m_file, kNoPageMemory);
    m_ECCPage_p.Take(api, pageBytes, 0xFF, __LINE__, m_file, kNoPageMemory);
    MapSet();
    AreaChecks();
    api->BlockOpMapCommit();
    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<u8*>(api->MemAlloc(m_scheme.m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, m_file, "assert failed: m_BadBlockInfo_p");
            return;
        }
        std::memset(m_BadBlockInfo_p, 0, m_scheme.m_dev_blocks);
    }
    dbgprintf("%s:\n", m_className);
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", static_cast<int>(m_dwNumHeaderCpy),
              static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
              static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
              static_cast<int>(m_dwImageFSStartBlock));
    for (u32 i = 0; i < PARTITIONS; ++i) {
        if (IsPresent(i)) {
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", static_cast<int>(i),
                      static_cast<int>(m_FSPartStart[i]), static_cast<int>(m_FSPartBlocks[i]),
                      static_cast<int>(m_FSPartBBMax[i]));
        }
    }
}

void IceraBootLayout::OptionsRead()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    m_dwNumHeaderCpy = kDefaultHeaderCopies;
    m_dwBootCodeBlocks = kDefaultBootBlocks;
    m_dwBootCodeCopies = kDefaultBootCopies;
    m_dwImageFSStartBlock = kDefaultFSStart;
    m_dwMaxBBallowedWithinHeaderArea = kDefaultMaxHeaderBB;
    api->SpecialFeatureGet(kOptHeaderCopies, &m_dwNumHeaderCpy);
    api->SpecialFeatureGet(kOptBootBlocks, &m_dwBootCodeBlocks);
    api->SpecialFeatureGet(kOptBootCopies, &m_dwBootCodeCopies);
    api->SpecialFeatureGet(kOptFSStart, &m_dwImageFSStartBlock);
    api->SpecialFeatureGet(kOptMaxHeaderBB, &m_dwMaxBBallowedWithinHeaderArea);
    if (m_dwNumHeaderCpy < kLeastHeaderCopies) {
        Raise(EXC_OPERATION_ERROR, __LINE__, TextFormat("'%s' has bad value", kOptHeaderCopies).c_str());
    }
    // At least one header copy block stays good.
    if (m_dwMaxBBallowedWithinHeaderArea > m_dwNumHeaderCpy - 1) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "Too many BB allowed in header area!");
    }
    if (m_dwImageFSStartBlock > m_scheme.m_dev_blocks) {
        Raise(EXC_OPERATION_ERROR, __LINE__, TextFormat("'%s' has bad value", kOptFSStart).c_str());
    }
    // The header names four boot copies, whatever the copy count: all four lie on the device.
    if (u64{m_dwNumHeaderCpy} + u64{IceraHeaderCopies::BOOT_COPY_LOCATIONS} * m_dwBootCodeBlocks >
        m_scheme.m_dev_blocks) {
        Raise(EXC_OPERATION_ERROR, __LINE__, TextFormat("'%s' has bad value", kOptBootBlocks).c_str());
    }
}

void IceraBootLayout::PartitionsRead()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    const u32 np = ProgCount();
    for (u32 i = 0; i < PARTITIONS; ++i) {
        u32 start = np;
        if (i == 0) {
            start = m_dwImageFSStartBlock;
        } else if (u32 value = 0; api->SpecialFeatureGet(kOptPartStart[i], &value) && value > m_FSPartStart[i - 1] &&
                                  value < np) {
            start = value;
        }
        m_FSPartStart[i] = start;
        const u32 room = start < np ? np - start : 0;
        u32 blocks = room;
        if (u32 value = 0; api->SpecialFeatureGet(kOptPartBlocks[i], &value) && value != 0 && value < room) {
            blocks = value;
        }
        m_FSPartBlocks[i] = blocks;
    }
}

bool IceraBootLayout::IsPresent(u32 partition) const
{
    return m_FSPartStart[partition] < ProgCount() && m_FSPartBlocks[partition] != 0;
}

// A partition absorbs the bad blocks up to the next partition's start; the last one the most a
// device may have.
void IceraBootLayout::AllowancesSet()
{
    const u32 np = ProgCount();
    for (u32 i = 0; i < PARTITIONS; ++i) {
        m_FSPartBBMax[i] = m_scheme.m_blk_bad_max;
        if (!IsPresent(i)) {
            continue;
        }
        for (u32 j = 0; j < PARTITIONS; ++j) {
            if (m_FSPartStart[j] >= np || m_FSPartStart[j] <= m_FSPartStart[i]) {
                continue;
            }
            const s64 allowance = s64{m_FSPartStart[j]} - m_FSPartStart[i] - m_FSPartBlocks[i];
            if (allowance < 0) {
                dbgprintf("ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                          static_cast<int>(i), static_cast<int>(m_FSPartStart[i]), static_cast<int>(m_FSPartBlocks[i]),
                          static_cast<int>(allowance));
                dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(j),
                          static_cast<int>(m_FSPartStart[j]));
                Raise(EXC_OPERATION_ERROR, __LINE__, "FS partition settings overlapped!");
            }
            m_FSPartBBMax[i] = static_cast<u32>(allowance);
            break;
        }
    }
}

// Programming off for the spare blocks of the boot area and for the blocks from F on that no
// partition holds.
void IceraBootLayout::MapSet()
{
    FlashProgAPI* api = m_scheme.m_api_p;
    const u32 bootEnd = m_dwNumHeaderCpy + m_dwBootCodeBlocks * m_dwBootCodeCopies;
    for (u32 block = bootEnd; block < m_dwImageFSStartBlock; ++block) {
        api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
    }
    for (u32 block = m_dwImageFSStartBlock; block < ProgCount(); ++block) {
        if (FindFSPartition(block) < 0) {
            api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
        }
    }
}

// The family's replacement-area checks, with the user area from block 0 and the reserved area
// the last m_blk_bad_max blocks.
void IceraBootLayout::AreaChecks() const
{
    const u32 devBlocks = m_scheme.m_dev_blocks;
    const u32 userStart = 0;
    const u64 reservedStart = u64{devBlocks} - std::min<u64>(devBlocks, m_scheme.m_blk_bad_max);
    if (m_scheme.m_img_blocks > devBlocks) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "Image blks exceed device blks");
    }
    if (userStart >= devBlocks) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "UBA area exceeds device size.");
    }
    if (m_scheme.m_blk_bad_max > devBlocks) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "RBA area exceeds device size.");
    }
    if (userStart >= reservedStart) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "UBA start block is in RBA area.");
    }
}

u32 IceraBootLayout::ProgCount() const
{
    const u32 devBlocks = m_scheme.m_dev_blocks;
    const u32 capacity = devBlocks > m_scheme.m_blk_bad_max ? devBlocks - m_scheme.m_blk_bad_max : 0;
    return std::min(m_scheme.m_img_blocks, capacity);
}

int IceraBootLayout::FindFSPartition(u32 block) const
{
    for (u32 i = 0; i < PARTITIONS; ++i) {
        if (IsPresent(i) && block >= m_FSPartStart[i] && u64{block} < u64{m_FSPartStart[i]} + m_FSPartBlocks[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void IceraBootLayout::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    std::fill(physical, physical + MAX_SOCKET_NUM, logical);
    if (logical < m_dwNumHeaderCpy) {
        return;
    }
    if (logical < m_dwImageFSStartBlock) {
        m_scheme.BlockNumTranslate_Skip(logical, physical, m_dwNumHeaderCpy);
        return;
    }
    const int partition = FindFSPartition(logical);
    m_scheme.BlockNumTranslate_Skip(logical, physical, partition >= 0 ? m_FSPartStart[partition] : m_dwImageFSStartBlock);
}

u32 IceraBootLayout::ListedIn(u32 dut, u64 from, u64 to) const
{
    u32 count = 0;
    for (u32 k = 0; k < m_scheme.m_bad_blk_listed[dut]; ++k) {
        const u32 block = m_scheme.m_bad_blk_list[dut][k].bad_blk;
        count += block >= from && block < to ? 1 : 0;
    }
    return count;
}

std::vector<std::string> IceraBootLayout::AreaFailures(u32 dut, bool noSocketLeft) const
{
    const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1));
    const u32 listed = m_scheme.m_bad_blk_listed[dut];
    if (listed > m_scheme.m_blk_bad_max) {
        return {TextFormat("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(listed),
                           socket, static_cast<int>(m_scheme.m_blk_bad_max))};
    }
    if (noSocketLeft) {
        return {};
    }
    const u32 header = ListedIn(dut, 0, m_dwNumHeaderCpy);
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
        return {TextFormat("There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                           static_cast<int>(header), socket, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea))};
    }
    const u32 boot = ListedIn(dut, m_dwNumHeaderCpy, m_dwImageFSStartBlock);
    if (boot > m_BootAreaBBMax) {
        return {TextFormat("There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed\n",
                           static_cast<int>(boot), socket, static_cast<int>(m_BootAreaBBMax))};
    }
    std::vector<std::string> texts;
    for (u32 l = 0; l < PARTITIONS; ++l) {
        if (!IsPresent(l)) {
            continue;
        }
        const u64 end = u64{m_FSPartStart[l]} + m_FSPartBlocks[l] + m_FSPartBBMax[l];
        const u32 count = ListedIn(dut, m_FSPartStart[l], end);
        if (count > m_FSPartBBMax[l]) {
            texts.push_back(TextFormat(
                "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                static_cast<int>(count), static_cast<int>(l), socket, static_cast<int>(m_FSPartBBMax[l])));
        }
    }
    return texts;
}

void IceraBootLayout::BootLocationsGet(u32 logical, u32 locations[MAX_SOCKET_NUM])
{
    std::fill(locations, locations + MAX_SOCKET_NUM, logical);
    m_scheme.BlockNumTranslate_Skip(logical, locations, m_dwNumHeaderCpy);
}

u8* IceraBootLayout::CopyPageBuild(u32 dut, u32 block, u32 page, const u8* imagePage)
{
    const u32 pageBytes = m_scheme.m_page_sz_bytes;
    u8* built = nullptr;
    if (page == HEADER_PAGE) {
        built = m_HeaderPage_p[dut];
        m_scheme.BBMgr_SwapEndian(const_cast<u8*>(imagePage), pageBytes, built, 0);
        u32 locations[IceraHeaderCopies::BOOT_COPY_LOCATIONS];
        for (u32 k = 0; k < IceraHeaderCopies::BOOT_COPY_LOCATIONS; ++k) {
            u32 physical[MAX_SOCKET_NUM];
            BootLocationsGet(m_dwNumHeaderCpy + k * m_dwBootCodeBlocks, physical);
            locations[k] = physical[dut];
        }
        u32 lastBoot[MAX_SOCKET_NUM];
        if (m_lastBootBlockField) {
            BootLocationsGet(m_dwNumHeaderCpy + IceraHeaderCopies::BOOT_COPY_LOCATIONS * m_dwBootCodeBlocks - 1,
                             lastBoot);
        }
        IceraHeaderCopies::HeaderFieldsWrite(built, m_scheme.m_dev_blocks, block, locations,
                                             m_lastBootBlockField ? &lastBoot[dut] : nullptr);
    } else {
        built = m_BitmapPage_p[dut];
        IceraHeaderCopies::BitmapPageBuild(built, m_scheme.m_mainarea_sz_bytes, pageBytes, m_scheme.m_bad_blk_list[dut],
                                           m_scheme.m_bad_blk_listed[dut]);
    }
    u8* copy = m_ECCPage_p[dut];
    std::memcpy(copy, built, pageBytes);
    return copy;
}

u8* IceraBootLayout::BufferOrderHandOut(u8* page)
{
    m_scheme.BBMgr_SwapEndian(page, m_scheme.m_page_sz_bytes, nullptr, 0);
    return page;
}

void IceraBootLayout::BadHeaderBlockSkip(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]) const
{
    if (m_dwMaxBBallowedWithinHeaderArea == 0) {
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (ListedIn(dut, block, u64{block} + 1) != 0) {
            mode = BadBlockMgr::DATA_MODE_PER_DUT;
            data[dut] = nullptr;
        }
    }
}

int IceraBootLayout::InitialHandleBBMark()
{
    m_LastTablePage = -1;
    if (m_BadBlockInfo_p != nullptr) {
        std::memset(m_BadBlockInfo_p, 0, m_scheme.m_dev_blocks);
    }
    return 1;
}

int IceraBootLayout::TableQueryPage(int index, int& block, int& page) const
{
    if (!IsTablePage(index)) {
        return 0;
    }
    block = index;
    page = static_cast<int>(BITMAP_PAGE);
    return 1;
}

bool IceraBootLayout::GetBadBlockInfo(u8* info) const
{
    if (info == nullptr || m_BadBlockInfo_p == nullptr || m_LastTablePage != static_cast<s32>(m_dwNumHeaderCpy) - 1) {
        return false;
    }
    std::memcpy(info, m_BadBlockInfo_p, m_scheme.m_dev_blocks);
    return true;
}

bool IceraBootLayout::DutActive(u32 dut) { return (LM_Phapi::ActiveDUTMaskGet() >> dut) & 1u; }

void IceraBootLayout::WordsToBuffer(const u16* words, u8* page) const
{
    const u32 count = m_scheme.m_page_sz_words;
    if (m_scheme.m_dev_word_size == 2) {
        for (u32 k = 0; k < count; ++k) {
            page[2 * k] = static_cast<u8>(words[k] >> 8);
            page[2 * k + 1] = static_cast<u8>(words[k]);
        }
        return;
    }
    for (u32 k = 0; k < count; ++k) {
        page[k] = static_cast<u8>(words[k]);
    }
}

void IceraBootLayout::BitmapCollect(u32 dut, u8* page)
{
    m_scheme.BBMgr_SwapEndian(page, m_scheme.m_page_sz_bytes, nullptr, 0);
    IceraHeaderCopies::BitmapDecode(page, m_scheme.m_mainarea_sz_bytes, m_scheme.m_dev_blocks,
                                    static_cast<u8>(1u << dut), m_BadBlockInfo_p);
}

void IceraBootLayout::Release()
{
    m_HeaderPage_p.Release();
    m_BitmapPage_p.Release();
    m_ECCPage_p.Release();
    if (m_BadBlockInfo_p != nullptr) {
        m_scheme.m_api_p->MemFree(m_BadBlockInfo_p);
        m_BadBlockInfo_p = nullptr;
    }
}
