#include "CompositeScheme.h"

#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Composite {

const u8 kMapPageStamp[STAMP_BYTES] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

namespace {
const char* const kNotConstructed = "Error, BBM not contructed";
const char* const k2048PageOnly = "Only 2048 page devices supportted by this BBM now";
const char* const kPageOverRange = "PageDataGet() block_num over range!";
constexpr u32 kMainBytes = 2048;
const char* const kUnsupported = "Unsupported ";
constexpr u32 kMapBlocks = 2;
} // namespace

BadBlockMgr* InnerConstruct(BadBlockMgr::BB_SCHEME_PARAMS* params, int id, const char* file)
{
    FlashProgAPI* api = params->api_p;
    BadBlockMgr::BB_QUERY_FP query = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(id, &query)) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                            TextFormat("%s ID=0x%2X", kUnsupported, static_cast<unsigned>(id)).c_str());
    }
    const char* name = nullptr;
    if (!BadBlockMgr::BBSchemeGetName(query, &name)) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kNotConstructed);
    }
    api->EventLogPost((std::string("Bad blocking scheme = ") + name).c_str());
    BadBlockMgr* inner = nullptr;
    if (!BadBlockMgr::BBSchemeContruct(query, params, &inner)) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kNotConstructed);
    }
    return inner;
}

void InitializeBase(BadBlockMgr& outer, const char* className, const char* file)
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", className, static_cast<int>(outer.m_dev_word_size));
    outer.BadBlockMgr::Initialize();
    if (outer.m_mainarea_sz_bytes != kMainBytes) {
        outer.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, k2048PageOnly);
    }
}

BadBlockMgr::BB_SCHEME_PARAMS InnerFigures(const BadBlockMgr& outer, u32 devBlocks, u32 imgBlocks)
{
    return {devBlocks,
            imgBlocks,
            outer.m_pages_per_blk,
            outer.m_blk_bad_max,
            outer.m_mainarea_sz_words,
            outer.m_spare_sz_words,
            outer.m_api_p,
            static_cast<u8>(outer.m_dev_width),
            outer.m_die_avail_beg,
            outer.m_die_img_beg,
            outer.m_die_avail_end,
            outer.m_die_img_end,
            outer.m_dev_avail_size};
}

BadBlockMgr& InnerOf(BadBlockMgr* inner, const BadBlockMgr& outer, const char* missingText, const char* file)
{
    if (inner == nullptr) {
        outer.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, missingText);
    }
    return *inner;
}

void InnerStart(BadBlockMgr* inner, const BadBlockMgr& outer, const char* missingText, const char* file)
{
    BadBlockMgr& scheme = InnerOf(inner, outer, missingText, file);
    scheme.Initialize();
    scheme.NewImageDataNotify();
}

void InnerDestroy(BadBlockMgr*& inner)
{
    if (inner != nullptr) {
        inner->DeleteObj();
        inner = nullptr;
    }
}

u32 MapBlockBoundary(BadBlockMgr& flashFx, u32 areaStart) { return flashFx.NumBlocksProgGet() - kMapBlocks + areaStart; }

u32 ProgCount(BadBlockMgr& flashFx, u32 areaStart, u32 devBlocks, u32 imgBlocks)
{
    const u64 areaEnd = u64{flashFx.NumBlocksProgGet()} + areaStart;
    return static_cast<u32>(std::min<u64>({areaEnd, devBlocks, imgBlocks}));
}

void FlashFxTranslate(BadBlockMgr& flashFx, u32 innerLogical, u32 areaStart, u32 innerDevBlocks,
                      u32 physical[MAX_SOCKET_NUM])
{
    flashFx.BlockNumTranslate(innerLogical, physical);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = physical[dut] < innerDevBlocks ? physical[dut] + areaStart : BadBlockMgr::NO_BLOCK;
    }
}

void MapBlockTrace(u32 logical, const u32 physical[MAX_SOCKET_NUM])
{
    dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(logical),
              static_cast<int>(physical[0]));
}

void PageRoute::Get(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                    ImagePageInfo& image) const
{
    if (block >= outer.NumBlocksProgGet() || page >= outer.m_pages_per_blk) {
        outer.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, file, nullptr);
    }
    mode = BadBlockMgr::DATA_MODE_GANG;
    outer.BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block < MapBlockBoundary(flashFx, areaStart) || page != 0) {
        first.PageDataGet(block, page, mode, data, image);
    } else if (block < areaEnd) {
        flashFx.PageDataGet(block - areaStart, 0, mode, data, image);
        MapPagesStamp(data, outer.m_mainarea_sz_bytes, outer.m_spare_sz_bytes);
    } else {
        outer.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kPageOverRange);
    }
}

void MapPagesStamp(u8* const data[MAX_SOCKET_NUM], u32 mainBytes, u32 spareBytes)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (data[dut] != nullptr) {
            std::memcpy(data[dut] + mainBytes, kMapPageStamp, std::min(STAMP_BYTES, spareBytes));
        }
    }
}

} // namespace Composite
