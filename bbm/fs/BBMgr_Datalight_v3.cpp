#include "BBMgr_Datalight_v3.h"

#include "BBSchemeRegistration.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "ecc/SmartMediaEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v3.cpp";
const char* const kNoMapMemory = "Malloc is not successful.";
const char* const kTooManyBlocks = "BlockMapGenerate found too many blocks!\n";

// The reserved area: 24 blocks of every 1024.
constexpr u32 kReservedPer1024 = 24;
constexpr u32 kReservedUnit = 1024;
// The BMP pair sits at entries k and k + 1 for some k up to R - 3.
constexpr u32 kBmpSearchMargin = 3;

u32 ReservedBlocks(u32 devBlocks) { return static_cast<u32>(u64{devBlocks} * kReservedPer1024 / kReservedUnit); }
} // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgrDatalight_v3::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgrDatalight_v3>(params);
}

BB_SCHEME_REGISTER("Datalight FlashFX Pro 3.0", kFile, 76, BBMgrDatalight_v3::Construct)

BBMgrDatalight_v3::~BBMgrDatalight_v3()
{
    dbgprintf("BBMgrDatalight_v3: dtor\n");
    FlashFx::PageBuffersRelease(m_bmp_page_p, m_blank_page_p);
    SpecialBBmark::TableRelease(m_api_p, m_bbmark_table_p);
}

void BBMgrDatalight_v3::Initialize()
{
    m_blk_bad_max = ReservedBlocks(m_dev_blocks);
    BadBlockMgr::Initialize();
    std::fill(std::begin(m_bad_blk_listed), std::end(m_bad_blk_listed), 0u);

    m_page_buf_bytes = m_page_sz_bytes;
    FlashFx::PageBuffersTake(m_bmp_page_p, m_blank_page_p, m_page_buf_bytes);
    const FlashFx::Area area = FlashFx::AreaSet(m_api_p, kFile, m_dev_blocks, m_img_blocks, m_blk_bad_max);
    m_rba_start_blk = area.rba_start_blk;
    m_rba_num_blks = area.rba_num_blks;
    m_uba_start_blk = area.uba_start_blk;
    m_bmp_logical_blk = area.bmp_logical_blk;

    if (m_bbmark_table_p == nullptr && SpecialBBmarkWanted()) {
        m_bbmark_table_p = FlashFx::MarkTableTake(m_api_p, m_dev_word_size, kFile);
    }
    FlashFx::MaxUserDataPost(*this, m_bmp_logical_blk);
}

FlashFx::Area BBMgrDatalight_v3::AreaOf() const
{
    return {m_rba_start_blk, m_rba_num_blks, m_uba_start_blk, m_bmp_logical_blk};
}

void BBMgrDatalight_v3::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = FlashFx::BlockTranslate(*this, AreaOf(), m_bmp_phys_blk, dut, logical);
    }
}

u32 BBMgrDatalight_v3::NumWordsProgPerPageGet(u32 block, u32)
{
    return FlashFx::WordsProgPerPage(*this, block, m_bmp_logical_blk);
}

u32 BBMgrDatalight_v3::NumWordsReadPerPageGet(u32, u32) { return FlashFx::WordsReadPerPage(*this); }

void BBMgrDatalight_v3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& image)
{
    FlashFx::PageDataGet(*this, AreaOf(), m_bmp_page_p, m_blank_page_p, block, page, mode, data, image, kFile);
}

bool BBMgrDatalight_v3::BadBlocksReadNotify()
{
    m_failed_duts = 0;
    if (BadBlockListsCheck(true, &m_failed_duts)) {
        return true;
    }
    return BMPBufferGenerate();
}

bool BBMgrDatalight_v3::BMPBufferGenerate()
{
    const u32 entries = FlashFx::MapEntries(m_mainarea_sz_bytes);
    auto* map = static_cast<u32*>(m_api_p->MemAlloc(entries * sizeof(u32)));
    if (map == nullptr) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoMapMemory);
        return true;
    }
    const u32 top = m_dev_blocks - 1;
    bool noSocketLeft = false;
    auto fail = [&](u32 dut, const std::string& text) {
        m_failed_duts = static_cast<u8>(m_failed_duts | (1u << dut));
        noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
    };
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::fill(map, map + entries, FlashFx::MAP_FREE);
        for (const std::string& text :
             FlashFx::CapacityFailures(m_bad_blk_listed[dut], dut, m_rba_num_blks, m_mainarea_sz_bytes)) {
            fail(dut, text);
        }
        // A socket already failed gets no map: one full device must not end the run for all.
        m_bmp_phys_blk[dut] = top - 1;
        if (m_failed_duts & (1u << dut)) {
            for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
                m_bad_blk_list[dut][k].replace_blk = NO_BLOCK;
            }
        } else {
            const u32 upper = BlockMapGenerate(dut, map, true);
            if (map[top - upper] == FlashFx::MAP_BMP) {
                m_bmp_phys_blk[dut] = upper - 1;
            } else {
                // No two free blocks side by side: the BMP copies would land on bad blocks.
                fail(dut, TextFormat("No room for the BMP blocks on DUT%d \n", static_cast<int>(dut + 1)));
            }
        }
        BmpPagesWrite(dut, map);
    }
    m_api_p->MemFree(map);
    return noSocketLeft;
}

u32 BBMgrDatalight_v3::BlockMapGenerate(u32 dut, u32* map, bool fromTop)
{
    const u32 entries = FlashFx::MapEntries(m_mainarea_sz_bytes);
    const u32 top = m_dev_blocks - 1;
    BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    std::fill(map, map + entries, FlashFx::MAP_FREE);

    for (u32 k = listed; k > 0 && list[k - 1].bad_blk >= m_rba_start_blk; --k) {
        const u32 index = top - list[k - 1].bad_blk;
        if (index < entries) {
            map[index] = FlashFx::MAP_BAD;
        }
        m_api_p->EventLogPost(TextFormat("RBA area bad blocks - Skt:%X Index:%X", dut, index).c_str());
    }

    u32 upper = top;
    for (u32 k = 0; k + kBmpSearchMargin <= m_rba_num_blks && k + 1 < entries; ++k) {
        if (map[k] == FlashFx::MAP_FREE && map[k + 1] == FlashFx::MAP_FREE) {
            map[k] = FlashFx::MAP_BMP;
            map[k + 1] = FlashFx::MAP_BMP;
            upper = top - k;
            break;
        }
    }

    // Replacements stay inside the reserved area and the blocks the map describes.
    const s64 lowest = std::max<s64>(m_rba_start_blk, s64{top} + 1 - entries);
    s64 cursor = fromTop ? s64{top} : s64{upper} - 2;
    for (u32 k = 0; k < listed && list[k].bad_blk < m_rba_start_blk; ++k) {
        while (cursor >= lowest && map[top - cursor] != FlashFx::MAP_FREE) {
            --cursor;
        }
        if (cursor < lowest) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kTooManyBlocks);
            return upper;
        }
        list[k].replace_blk = static_cast<u32>(cursor);
        map[top - cursor] = FlashFx::MAP_REPLACEMENT + list[k].bad_blk;
        --cursor;
    }
    return upper;
}

void BBMgrDatalight_v3::BmpPagesWrite(u32 dut, const u32* map)
{
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    const FlashFx::BmpFields fields{m_rba_start_blk, FlashFx::BlockSizeCode(blockBytes), m_rba_num_blks};
    for (u32 copy = 0; copy < FlashFx::BMP_COPIES; ++copy) {
        FlashFx::BmpPageWrite(m_bmp_page_p[dut][copy], m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size, fields,
                              map, copy);
    }
}

u16 BBMgrDatalight_v3::InsertParityBit(u16 value, u32 mode, u32 bit)
{
    return static_cast<u16>(FlashFx::InsertParityBitChecked(m_api_p, kFile, value, mode, bit, 16));
}

u32 BBMgrDatalight_v3::InsertParityBit(u32 value, u32 mode, u32 bit)
{
    return FlashFx::InsertParityBitChecked(m_api_p, kFile, value, mode, bit, 32);
}

u32 BBMgrDatalight_v3::DclEccGenerate(const u8* data, u32 length) { return ::DclEccGenerate(data, length); }
