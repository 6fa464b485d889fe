#include "XsrPcbTables.h"

#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace gbbm;

namespace xsr {

namespace {
constexpr u32 kBuiltKinds = (1u << KIND_UNLOCKED_PCB) | (1u << KIND_PARTITION) | (1u << KIND_LOCKED_PCB) |
                            (1u << KIND_UNLOCKED_MAP) | (1u << KIND_LOCKED_MAP);
constexpr u32 kBuiltKindCount = KIND_LOCKED_MAP + 1;
// The maps hold one sector of entries.
constexpr u32 kMapSectors = 1;

// 512-word pages on an 8-bit bus: the PCB page on pages 0 and 1, the 0xFF page (unlocked) or the
// partition info page (locked) on 2 and 3, the map from page 4 on. On a 16-bit bus: the PCB page
// on page 0, the 0xFF page or the partition info page on 1, the map on 2 and 3, nothing after.
constexpr u32 kSmallPcbPages = 2;
constexpr u32 kSmallMapFirstPage = 4;
constexpr u32 kWideMapFirstPage = 2;
constexpr u32 kWidePagesCarried = 4;

// The block the target's tools trace when asked for its page.
constexpr u32 kTracedBlock = 511;

// The sectors of a composed large page: `bytes` of a page image from its start, or erased; the
// spare slots: the first 16 spare bytes of a page image, or erased.
constexpr u32 kErased = KIND_COUNT;
struct SectorFrom {
    u32 kind;
    u32 bytes;
};
struct ComposedPage {
    PcbRole role;
    u32 page;
    SectorFrom sectors[kComposedSectors];
    u32 slots[kComposedSectors];
};
constexpr SectorFrom Whole(u32 kind) { return {kind, kSectorBytes}; }
constexpr SectorFrom HeaderOf(u32 kind) { return {kind, kMapHeaderBytes}; }
constexpr SectorFrom kNone{kErased, 0};

// Page 0: the PCB page twice, behind it erased sectors (unlocked) or the partition info page twice
// (locked); page 1: the map's sector twice, then twice its header alone or the empty map.
constexpr ComposedPage kComposed[] = {
    {PcbRole::UNLOCKED, 0, {Whole(KIND_UNLOCKED_PCB), Whole(KIND_UNLOCKED_PCB), kNone, kNone},
     {KIND_UNLOCKED_PCB, KIND_UNLOCKED_PCB, kErased, kErased}},
    {PcbRole::UNLOCKED, 1,
     {Whole(KIND_UNLOCKED_MAP), Whole(KIND_UNLOCKED_MAP), HeaderOf(KIND_UNLOCKED_MAP), HeaderOf(KIND_UNLOCKED_MAP)},
     {KIND_UNLOCKED_MAP, KIND_UNLOCKED_MAP, KIND_UNLOCKED_MAP, KIND_UNLOCKED_MAP}},
    {PcbRole::LOCKED, 0, {Whole(KIND_LOCKED_PCB), Whole(KIND_LOCKED_PCB), Whole(KIND_PARTITION), Whole(KIND_PARTITION)},
     {KIND_LOCKED_PCB, KIND_LOCKED_PCB, KIND_PARTITION, KIND_PARTITION}},
    {PcbRole::LOCKED, 1,
     {Whole(KIND_LOCKED_MAP), Whole(KIND_LOCKED_MAP), HeaderOf(KIND_LOCKED_MAP), HeaderOf(KIND_LOCKED_MAP)},
     {KIND_LOCKED_MAP, KIND_LOCKED_MAP, KIND_LOCKED_MAP, KIND_LOCKED_MAP}},
};
constexpr ComposedPage kComposedWithEmptyMap[] = {
    kComposed[0],
    {PcbRole::UNLOCKED, 1,
     {Whole(KIND_UNLOCKED_MAP), Whole(KIND_UNLOCKED_MAP), Whole(KIND_EMPTY_MAP), Whole(KIND_EMPTY_MAP)},
     {KIND_UNLOCKED_MAP, KIND_UNLOCKED_MAP, KIND_EMPTY_MAP, KIND_EMPTY_MAP}},
    kComposed[2],
    {PcbRole::LOCKED, 1,
     {Whole(KIND_LOCKED_MAP), Whole(KIND_LOCKED_MAP), Whole(KIND_EMPTY_MAP), Whole(KIND_EMPTY_MAP)},
     {KIND_LOCKED_MAP, KIND_LOCKED_MAP, KIND_EMPTY_MAP, KIND_EMPTY_MAP}},
};
} // namespace

PcbTables::PcbTables(BadBlockMgr& mgr, const Format& format, LargeSpareFn largeSpare)
    : m_mgr(mgr), m_format(format), m_large_spare(std::move(largeSpare))
{
}

void PcbTables::AreasInitialize()
{
    m_areas.LimitsRead(m_mgr, PcbBlocks(), m_format.file);
    m_mgr.BadBlockMgr::Initialize();
    BuffersTake();
    m_areas.AreasRead(m_mgr, m_format.file);
    m_areas.UnlockedPost(m_mgr.m_api_p);
    m_areas.Check(m_mgr, m_format.file);
}

void PcbTables::BuffersTake()
{
    if (!LargePageFits(m_mgr)) {
        m_mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_format.file, kPageRefused);
    }
    const u32 pageBytes = m_mgr.m_page_sz_bytes;
    const u32 builtBytes = PageSet::Bytes(pageBytes, kBuiltKinds);
    // Behind the page images: the output pages, the 0xFF page, the empty map.
    m_storage.assign(builtBytes + (MAX_SOCKET_NUM + 2) * pageBytes, 0xFF);
    m_pages.Place(m_storage.data(), pageBytes, kBuiltKinds);
    u8* next = m_storage.data() + builtBytes;
    for (u8*& out : m_out_p) {
        out = next;
        next += pageBytes;
    }
    m_blank_p = next;
    m_empty_map_p = next + pageBytes;
}

bool PcbTables::ReplacementsChoose(const DutFailFn& fail)
{
    return gbbm::ReplacementsChoose(m_mgr, m_areas, m_format.counts, m_pcb, m_format.traceAssignment, fail, __LINE__,
                                    m_format.file);
}

void PcbTables::PageFinish(u8* page, u32 kind)
{
    if (SpareLayoutOf(m_mgr.m_mainarea_sz_words, m_mgr.m_dev_width) == SpareLayout::LARGE_PAGE) {
        m_large_spare(page, page + m_mgr.m_mainarea_sz_bytes, kind);
    }
    // The rest of the spare rules, then the image's byte order.
    gbbm::PageFinish(m_mgr, page, kind, m_areas.rbaStart, SmallPageWideSpare::MARKS, m_format.file);
}

bool PcbTables::BufferGenerate(XsrPartitionList& partitions, const std::function<bool()>& replacementsChoose,
                               const DutFailFn& fail)
{
    const PartitionEntry* table = partitions.TableFill();
    if (replacementsChoose()) {
        return true;
    }
    return PagesBuild(table, partitions.Count(), fail);
}

bool PcbTables::PagesBuild(const PartitionEntry* partitions, u32 count, const DutFailFn& fail)
{
    const u32 mainBytes = m_mgr.m_mainarea_sz_bytes;
    const u32 rbaStart = m_areas.rbaStart;
    if (m_format.emptyMap) {
        std::memset(m_empty_map_p, 0xFF, m_mgr.m_page_sz_bytes);
        MapPageWrite(m_empty_map_p, mainBytes, kMapHeader, kMapSectors, nullptr, 0, {0, 0}, rbaStart);
        PageFinish(m_empty_map_p, KIND_EMPTY_MAP);
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 kind = 0; kind < kBuiltKindCount; ++kind) {
            m_pages.Clear(dut, kind);
        }
        const u32 listed = m_mgr.m_bad_blk_listed[dut];
        if (listed > kMapSectorEntries) {
            noSocketLeft = fail(dut, MapTooSmallText(m_mgr, dut).c_str()) || noSocketLeft;
            continue;
        }
        const BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_list[dut];
        const gbbm::PcbBlocks& pcb = m_pcb[dut];
        PcbPageWrite(Built(dut, KIND_UNLOCKED_PCB), kUnlockedPcbSignature, pcb.up[m_format.unlockedNames]);
        PartitionPageWrite(Built(dut, KIND_PARTITION), mainBytes, m_format.partitionPage, count, partitions, count);
        PcbPageWrite(Built(dut, KIND_LOCKED_PCB), kLockedPcbSignature, pcb.down[m_format.lockedNames]);
        MapPageWrite(Built(dut, KIND_UNLOCKED_MAP), mainBytes, kMapHeader, kMapSectors, list, listed,
                     {m_areas.unlockedStart, rbaStart}, rbaStart);
        MapPageWrite(Built(dut, KIND_LOCKED_MAP), mainBytes, m_format.lockedMapHeader, kMapSectors, list, listed,
                     {m_format.counts.lockedFrom, m_areas.unlockedStart}, rbaStart);
        for (u32 kind = 0; kind < kBuiltKindCount; ++kind) {
            PageFinish(Built(dut, kind), kind);
        }
    }
    return noSocketLeft;
}

u8* PcbTables::Built(u32 dut, u32 kind) const { return kind == KIND_EMPTY_MAP ? m_empty_map_p : m_pages.Page(dut, kind); }

void PcbTables::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    if (logical >= ProgBlocks()) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_format.file, nullptr);
    }
    if (logical < DataBlocks()) {
        UserBlockTranslate(m_mgr, m_areas, logical, physical, m_format.file);
        return;
    }
    PcbTranslate(logical - DataBlocks(), physical);
}

void PcbTables::PcbTranslate(u32 k, u32 physical[MAX_SOCKET_NUM]) const
{
    if (k >= PcbBlocks()) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_format.file, nullptr);
    }
    const u32 up = m_format.counts.up;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = k < up ? m_pcb[dut].up[k] : m_pcb[dut].down[k - up];
    }
}

void PcbTables::PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                            ImagePageInfo& image)
{
    if (block >= ProgBlocks() || page >= m_mgr.m_pages_per_blk) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_format.file, nullptr);
    }
    if (block < DataBlocks()) {
        m_mgr.BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    const u32 k = block - DataBlocks();
    if (block == kTracedBlock) {
        dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
    }
    const PcbRole role = m_format.roles[k];
    const u32 mainWords = m_mgr.m_mainarea_sz_words;
    switch (SpareLayoutOf(mainWords, m_mgr.m_dev_width)) {
    case SpareLayout::SMALL_PAGE:
        SmallPageDataGet(role, page, mode, data);
        return;
    case SpareLayout::SMALL_PAGE_WIDE:
        WideSmallPageDataGet(role, page, mode, data);
        return;
    case SpareLayout::LARGE_PAGE:
        if (mainWords > m_format.largestComposedWords) {
            UnderDevelopmentRaise(m_mgr.m_api_p, __LINE__, m_format.file);
        }
        LargePageDataGet(role, page, mode, data);
        return;
    default:
        UnsupportedPageRaise(m_mgr.m_api_p, mainWords, __LINE__, m_format.file);
    }
}

// Whole page images, each DUT its own.
void PcbTables::SmallPageDataGet(PcbRole role, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    const bool unlocked = role == PcbRole::UNLOCKED;
    if (role == PcbRole::GANG_BLANK) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_GANG, mode, data);
        return;
    }
    if (role == PcbRole::BLANK || (unlocked && page >= kSmallPcbPages && page < kSmallMapFirstPage)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    u32 kind = unlocked ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP;
    if (page < kSmallPcbPages) {
        kind = unlocked ? KIND_UNLOCKED_PCB : KIND_LOCKED_PCB;
    } else if (page < kSmallMapFirstPage) {
        kind = KIND_PARTITION;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = Built(dut, kind);
    }
}

// The page image with its first 512 main bytes written again behind them.
void PcbTables::WideSmallPageDataGet(PcbRole role, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                                     u8* data[MAX_SOCKET_NUM])
{
    const bool unlocked = role == PcbRole::UNLOCKED;
    if (role == PcbRole::GANG_BLANK ||
        (role != PcbRole::BLANK && page >= kWidePagesCarried)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_GANG, mode, data);
        return;
    }
    if (role == PcbRole::BLANK || (unlocked && page == 1)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    u32 kind = unlocked ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP;
    if (page == 0) {
        kind = unlocked ? KIND_UNLOCKED_PCB : KIND_LOCKED_PCB;
    } else if (page < kWideMapFirstPage) {
        kind = KIND_PARTITION;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* out = m_out_p[dut];
        std::memcpy(out, Built(dut, kind), m_mgr.m_page_sz_bytes);
        std::memcpy(out + kSectorBytes, out, kSectorBytes);
        data[dut] = out;
    }
}

// The first sectors and spare slots of page images, composed into each DUT's output page.
void PcbTables::LargePageDataGet(PcbRole role, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (role == PcbRole::GANG_BLANK) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_GANG, mode, data);
        return;
    }
    const ComposedPage* table = m_format.emptyMap ? std::begin(kComposedWithEmptyMap) : std::begin(kComposed);
    const ComposedPage* end = m_format.emptyMap ? std::end(kComposedWithEmptyMap) : std::end(kComposed);
    const ComposedPage* composed =
        std::find_if(table, end, [&](const ComposedPage& c) { return c.role == role && c.page == page; });
    if (composed == end) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    const u32 mainBytes = m_mgr.m_mainarea_sz_bytes;
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* out = m_out_p[dut];
        std::memcpy(out, m_blank_p, m_mgr.m_page_sz_bytes);
        SectorCopy sectors[kComposedSectors] = {};
        const u8* slots[kComposedSectors] = {};
        for (u32 s = 0; s < kComposedSectors; ++s) {
            const SectorFrom& from = composed->sectors[s];
            if (from.kind != kErased) {
                sectors[s] = {Built(dut, from.kind), from.bytes};
            }
            if (composed->slots[s] != kErased) {
                slots[s] = Built(dut, composed->slots[s]) + mainBytes;
            }
        }
        PageCompose(out, out + mainBytes, sectors, slots);
        data[dut] = out;
    }
}

} // namespace xsr
