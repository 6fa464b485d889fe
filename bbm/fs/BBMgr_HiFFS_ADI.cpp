// "ADI With HiFFS System" (ID 163): the HiFFS replacement table for ADI targets. The first eight
// blocks are the boot area, whose boot-code blocks go to the good blocks from block 0 on; the
// user area keeps its block numbers; the reserved area of X + N blocks at the device top
// (N = "HiFFS Version" map blocks, X = the bad blocks allowed) holds the map blocks at its
// bottom and, from the top down, one replacement for every bad block of the user area. Each map
// block carries the map pages of the socket's reserved table, 120 entries a page, with the
// driver's software ECC in the spare area.
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "HiffsMap.h"
#include "HostBuffer.h"
#include "TextFormat.h"
#include "ecc/AdiHamming.h"
#include "LM_Phapi.h"
#include "platform/Ose.h"

#include <bit>
#include <cstring>
#include <string>

namespace {
constexpr const char* kFile = "..\\BBMgr_HiFFS_ADI.cpp";
const char* const kOptMapBlocks = "HiFFS Version";
const char* const kOptBootCode = "BootCode SizeBlock";
const char* const kBootCodeRefused = "'BootCode SizeBlock' has bad value";
const char* const kMapBlocksRefused = "'HiFFS Version' has bad value";
const char* const kImageTooLarge = "Image blks exceed device blks";
// The map pages lie at the image's end, the map blocks at the device's: only an image that
// spans the device puts both in one place.
const char* const kImageNotDevice = "Image blks differ from device blks";
const char* const kReservedTooLarge = "RBA area exceeds device size.";
const char* const kMainAreaTooSmall = "Main area smaller than the map sector";
const char* const kNoMemory = "No enough memory for the HiFFS tables";
const char* const kMapCopyAssert = "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0";
const char* const kTooManyBad = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";
const char* const kTooManyInBoot =
    "There are too many bad blocks in boot partition on the device need:%d blocks of padding on DUT%d \n";
const char* const kNoRoom = "Reserved block array too small, need:%d blocks on DUT%d \n";

constexpr u32 kBootAreaBlocks = 8;
constexpr u32 kBootMapEntries = kBootAreaBlocks - 1;  // the last boot block has no translation
constexpr u32 kDefaultMapBlocks = 2;                  // "HiFFS Version" 0
constexpr u32 kHostFlagImageLowByteFirst = 8;

// Map page spare bytes: 0-7 erased, 8-10 the sector code, 11-12 the spare code of bytes 2-5
// (high byte first), 13 erased, 14 the zero bits of bytes 2-7, 15 erased.
constexpr u32 kSpareSetBytes = 16;
constexpr u32 kSpareEccAt = 8;
constexpr u32 kSpareCodeAt = 11;
constexpr u32 kSpareCodeFrom = 2;
constexpr u32 kZeroCountAt = 14;
constexpr u32 kZeroCountFrom = 2;
constexpr u32 kZeroCountBytes = 6;
} // namespace

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    BBMgr_ADI_HiFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) { dbgprintf("BBMgr_ADI_HiFFS::ctor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ADI_HiFFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_FirstMapLogBlk + m_MapBlocks; }
    u32 NumBlocksReadGet() override { return m_FirstMapLogBlk + m_MapBlocks; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_ADI_HiFFS() override;

    // Added after the destructor: every DUT's map blocks and reserved table; true = a DUT had to
    // be failed and no socket is left.
    virtual bool BMPBufferGenerate();

private:
    void OptionsCheck();
    void BuffersTake();
    void BootLoaderBlockMapGenerate();
    // The map page `page` of the c-th map block of one DUT into its page buffer.
    void MapPageBuild(u32 dut, u32 copy, u32 page);
    void SetSpareAreaValues(u8* page);
    u32 MapPagesPerBlock() const;

    u32* ReservedTable(u32 dut) const { return reinterpret_cast<u32*>(m_ReservedTable_p[dut]); }
    u32* BootMap(u32 dut) const { return reinterpret_cast<u32*>(m_BootMap_p[dut]); }
    u32* MapBlk(u32 dut) const { return reinterpret_cast<u32*>(m_MapBlk_p[dut]); }

    u32 m_MapBlocks = 0;       // N
    u32 m_BootCodeBlocks = 0;  // B
    u32 m_ReservedCount = 0;   // T = X + N
    u32 m_ReservedStart = 0;   // R0 = D - T
    u32 m_FirstMapLogBlk = 0;  // F = I - T
    DutHostBuffers m_ReservedTable_p;  // T entries: entry e describes block R0 + e
    DutHostBuffers m_BootMap_p;        // 8 entries
    DutHostBuffers m_MapBlk_p;         // N map blocks
    DutHostBuffers m_Page_p;           // one map page
    HostBuffer m_BlankPage_p;          // 0xFF, the map pages past the table
};

BB_SCHEME_REGISTER("ADI With HiFFS System", kFile, 163, BBMgr_ADI_HiFFS::Construct)

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS()
{
    dbgprintf("BBMgr_ADI_HiFFS: dtor\n");
    m_ReservedTable_p.Release();
    m_BootMap_p.Release();
    m_MapBlk_p.Release();
    m_Page_p.Release();
    m_BlankPage_p.Release();
}

void BBMgr_ADI_HiFFS::Initialize()
{
    dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
    BadBlockMgr::Initialize();
    SFValueGetPrivate(kOptMapBlocks, &m_MapBlocks, __LINE__, kFile);
    SFValueGetPrivate(kOptBootCode, &m_BootCodeBlocks, __LINE__, kFile);
    for (u32& listed : m_bad_blk_listed) {
        listed = 0;
    }
    OptionsCheck();
    BuffersTake();
    for (u32 block = m_BootCodeBlocks; block < kBootAreaBlocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
    for (u32 block = m_ReservedStart; block < m_ReservedStart + m_MapBlocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        m_api_p->BlockOpMapSet(MAP_ERASE, block, true);
        dbgprintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(block));
    }
    m_api_p->BlockOpMapCommit();
}

// The boot code within the boot area; the reserved area above the boot area and its map pages
// within one block each; the map pages on the map blocks.
void BBMgr_ADI_HiFFS::OptionsCheck()
{
    if (m_BootCodeBlocks >= kBootAreaBlocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBootCodeRefused);
    }
    if (m_MapBlocks == 0) {
        m_MapBlocks = kDefaultMapBlocks;
    }
    if (m_img_blocks > m_dev_blocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kImageTooLarge);
    }
    if (m_img_blocks != m_dev_blocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kImageNotDevice);
    }
    const u64 reserved = u64{m_blk_bad_max} + m_MapBlocks;
    if (reserved + kBootAreaBlocks > m_dev_blocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kReservedTooLarge);
    }
    m_ReservedCount = static_cast<u32>(reserved);
    m_ReservedStart = m_dev_blocks - m_ReservedCount;
    m_FirstMapLogBlk = m_img_blocks - m_ReservedCount;
    if (MapPagesPerBlock() > m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kMapBlocksRefused);
    }
    if (m_mainarea_sz_bytes < hiffs::MAP_SECTOR_BYTES || m_spare_sz_bytes < kSpareSetBytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kMainAreaTooSmall);
    }
}

void BBMgr_ADI_HiFFS::BuffersTake()
{
    m_ReservedTable_p.Take(m_api_p, m_ReservedCount * sizeof(u32), 0xFF, __LINE__, kFile, kNoMemory);
    m_BootMap_p.Take(m_api_p, kBootAreaBlocks * sizeof(u32), 0xFF, __LINE__, kFile, kNoMemory);
    m_MapBlk_p.Take(m_api_p, m_MapBlocks * sizeof(u32), 0xFF, __LINE__, kFile, kNoMemory);
    m_Page_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_BlankPage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
}

u32 BBMgr_ADI_HiFFS::MapPagesPerBlock() const
{
    return (m_ReservedCount + hiffs::MAP_SECTOR_ENTRIES - 1) / hiffs::MAP_SECTOR_ENTRIES;
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    const u32 bootRoom = kBootAreaBlocks - m_BootCodeBlocks;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!IsDutActive(dut)) {
            continue;
        }
        const int socket = static_cast<int>(SocketNumChange(dut + 1));
        const u32 listed = m_bad_blk_listed[dut];
        std::string failure;
        if (listed > m_blk_bad_max) {
            failure = TextFormat(kTooManyBad, static_cast<int>(listed), socket, static_cast<int>(m_blk_bad_max));
        } else {
            u32 inBoot = 0;
            for (u32 k = 0; k < listed; ++k) {
                const u32 bad = m_bad_blk_list[dut][k].bad_blk;
                inBoot += bad >= 1 && bad < kBootAreaBlocks ? 1 : 0;
            }
            if (inBoot > bootRoom) {
                failure = TextFormat(kTooManyInBoot, static_cast<int>(bootRoom), socket);
            }
        }
        if (!failure.empty() && DutFail(dut, failure.c_str())) {
            noSocketLeft = true;
        }
    }
    if (noSocketLeft) {
        return true;
    }
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32* map = BootMap(dut);
        for (u32 logical = 0; logical < kBootMapEntries; ++logical) {
            map[logical] = SkipTranslateDut(dut, logical, 0);
        }
        map[kBootMapEntries] = NO_BLOCK;
    }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
    const hiffs::ReservedArea area{m_dev_blocks, m_ReservedStart, m_ReservedCount, m_MapBlocks, kBootAreaBlocks};
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 listed = m_bad_blk_listed[dut];
        if (!hiffs::ReservedTableBuild(area, m_bad_blk_list[dut], listed, ReservedTable(dut), MapBlk(dut)) &&
            IsDutActive(dut)) {
            const std::string text = TextFormat(kNoRoom, static_cast<int>(listed), static_cast<int>(dut + 1));
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
        }
    }
    return noSocketLeft;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (logical < kBootAreaBlocks) {
            physical[dut] = BootMap(dut)[logical];
        } else if (logical >= m_ReservedStart && logical - m_ReservedStart < m_MapBlocks) {
            physical[dut] = MapBlk(dut)[logical - m_ReservedStart];
            dbgprintf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(logical),
                      static_cast<int>(physical[dut]));
        } else {
            physical[dut] = hiffs::ReplacementOf(m_bad_blk_list[dut], m_bad_blk_listed[dut], logical);
            if (physical[dut] != logical) {
                dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n",
                          static_cast<int>(SocketNumChange(dut + 1)), static_cast<int>(logical),
                          static_cast<int>(physical[dut]));
            }
        }
    }
}

u32 BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(u32 block, u32)
{
    return m_mainarea_sz_words + (m_spare_prog_enabled || block >= m_FirstMapLogBlk ? m_spare_sz_words : 0);
}

void BBMgr_ADI_HiFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    if (block < m_FirstMapLogBlk) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    const u32 copy = block - m_FirstMapLogBlk;
    if (copy >= m_MapBlocks) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, kMapCopyAssert);
        return;
    }
    if (page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    if (u64{hiffs::MAP_SECTOR_ENTRIES} * page >= m_ReservedCount) {
        mode = DATA_MODE_GANG;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = m_BlankPage_p.Get();
        }
        return;
    }
    dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(block),
              static_cast<int>(page + copy * MapPagesPerBlock()));
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        MapPageBuild(dut, copy, page);
        data[dut] = m_Page_p[dut];
    }
}

void BBMgr_ADI_HiFFS::MapPageBuild(u32 dut, u32 copy, u32 page)
{
    u8* buffer = m_Page_p[dut];
    std::memset(buffer, 0xFF, m_page_sz_bytes);
    const u32 first = hiffs::MAP_SECTOR_ENTRIES * page;
    const u32 count = m_ReservedCount - first < hiffs::MAP_SECTOR_ENTRIES ? m_ReservedCount - first
                                                                          : hiffs::MAP_SECTOR_ENTRIES;
    hiffs::MapSectorWrite(buffer, page + copy * MapPagesPerBlock(), page, ReservedTable(dut) + first, count);
    SetSpareAreaValues(buffer);
    if (m_dev_width == 16 && !m_api_p->HostFlagGet(kHostFlagImageLowByteFirst)) {
        BBMgr_SwapEndian(buffer, m_page_sz_bytes, nullptr, 16);
    }
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(u8* page)
{
    u8* spare = page + m_mainarea_sz_bytes;
    std::memset(spare, 0xFF, kSpareSetBytes);
    MakeECC(page, spare + kSpareEccAt);
    const u16 code = ECC_SpareGen(spare + kSpareCodeFrom);
    spare[kSpareCodeAt] = static_cast<u8>(code >> 8);
    spare[kSpareCodeAt + 1] = static_cast<u8>(code);
    u32 zeros = 0;
    for (u32 k = kZeroCountFrom; k < kZeroCountFrom + kZeroCountBytes; ++k) {
        zeros += 8u - static_cast<u32>(std::popcount(spare[k]));
    }
    spare[kZeroCountAt] = static_cast<u8>(zeros);
}
