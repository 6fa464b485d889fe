#include "Gbbm2Tables.h"

#include <cstring>

using namespace gbbm;

namespace {
// One UPCB block and a second UPCB block from the RBA start, the LPCB block from the device end.
constexpr PcbCounts kCounts{1, 2, 0};
constexpr u32 kUpcbIndex = 0;
constexpr u32 kUpcb2Index = 1;
constexpr u32 kLpcbIndex = 0;

constexpr u32 kKinds =
    1u << KIND_UNLOCKED_PCB | 1u << KIND_LOCKED_PCB | 1u << KIND_UNLOCKED_MAP | 1u << KIND_LOCKED_MAP;
// The map pages hold one sector of entries.
constexpr u32 kMapSectors = 1;

// Small-page PCB blocks: pages 0 and 1 carry the PCB page, 2 and 3 the blank or image pages, the
// rest the map page.
constexpr u32 kSmallPcbPages = 2;
constexpr u32 kSmallMapFirstPage = 4;

const char* const kOptOsStart = "OS: Start block";
const char* const kOptOsBlocks = "OS: Number of blocks";
} // namespace

Gbbm2Tables::Gbbm2Tables(BadBlockMgr& mgr, const char* file, SmallPageWideSpare wideSpare, bool wideSmallPageRefused)
    : m_mgr(mgr), m_file(file), m_wide_spare(wideSpare), m_wide_small_page_refused(wideSmallPageRefused)
{
}

void Gbbm2Tables::AreasInitialize()
{
    m_areas.LimitsRead(m_mgr, PCB_BLOCKS, m_file);
    m_mgr.BadBlockMgr::Initialize();

    const bool wideSmallPage =
        SpareLayoutOf(m_mgr.m_mainarea_sz_words, m_mgr.m_dev_width) == SpareLayout::SMALL_PAGE_WIDE;
    if (!LargePageFits(m_mgr) || (m_wide_small_page_refused && wideSmallPage)) {
        m_mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kPageRefused);
    }

    const u32 pageBytes = m_mgr.m_page_sz_bytes;
    const u32 builtBytes = PageSet::Bytes(pageBytes, kKinds);
    m_storage.assign(builtBytes + (MAX_SOCKET_NUM + 1) * pageBytes, 0xFF);
    m_pages.Place(m_storage.data(), pageBytes, kKinds);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_out_p[dut] = m_storage.data() + builtBytes + dut * pageBytes;
    }
    m_blank_p = m_storage.data() + builtBytes + MAX_SOCKET_NUM * pageBytes;

    m_areas.AreasRead(m_mgr, m_file);
    // Mandatory, though their values are not used.
    u32 unused = 0;
    m_mgr.SFValueGetPrivate(kOptOsStart, &unused, __LINE__, m_file);
    m_mgr.SFValueGetPrivate(kOptOsBlocks, &unused, __LINE__, m_file);
    m_areas.UnlockedPost(m_mgr.m_api_p);
}

void Gbbm2Tables::LayoutCheck() { m_areas.Check(m_mgr, m_file); }

void Gbbm2Tables::PcbBlocksSwitchOn(u32 from)
{
    for (u32 block = from; block < ProgBlocks(); ++block) {
        m_mgr.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
        m_mgr.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, true);
    }
    m_mgr.m_api_p->BlockOpMapCommit();
}

bool Gbbm2Tables::ReplacementsChoose(const DutFailFn& fail)
{
    return gbbm::ReplacementsChoose(m_mgr, m_areas, kCounts, m_pcb, false, fail, __LINE__, m_file);
}

bool Gbbm2Tables::PagesBuild(const DutFailFn& fail)
{
    bool noSocketLeft = false;
    const u32 mainBytes = m_mgr.m_mainarea_sz_bytes;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_pages.Clear(dut, KIND_UNLOCKED_MAP);
        m_pages.Clear(dut, KIND_LOCKED_MAP);
        const u32 listed = m_mgr.m_bad_blk_listed[dut];
        if (listed > kMapSectorEntries) {
            noSocketLeft = fail(dut, MapTooSmallText(m_mgr, dut).c_str()) || noSocketLeft;
            continue;
        }
        const BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_list[dut];
        auto finish = [&](u32 kind) {
            PageFinish(m_mgr, m_pages.Page(dut, kind), kind, m_areas.rbaStart, m_wide_spare, m_file);
        };

        m_pages.Clear(dut, KIND_UNLOCKED_PCB);
        PcbPageWrite(m_pages.Page(dut, KIND_UNLOCKED_PCB), kUnlockedPcbSignature, m_pcb[dut].up[kUpcb2Index]);
        finish(KIND_UNLOCKED_PCB);
        m_pages.Clear(dut, KIND_LOCKED_PCB);
        PcbPageWrite(m_pages.Page(dut, KIND_LOCKED_PCB), kLockedPcbSignature, m_pcb[dut].down[kLpcbIndex]);
        finish(KIND_LOCKED_PCB);
        MapPageWrite(m_pages.Page(dut, KIND_UNLOCKED_MAP), mainBytes, kMapHeader, kMapSectors, list, listed,
                     {m_areas.unlockedStart, m_areas.rbaStart}, m_areas.rbaStart);
        finish(KIND_UNLOCKED_MAP);
        MapPageWrite(m_pages.Page(dut, KIND_LOCKED_MAP), mainBytes, kMapHeader, kMapSectors, list, listed,
                     {0, m_areas.unlockedStart}, m_areas.rbaStart);
        finish(KIND_LOCKED_MAP);
    }
    return noSocketLeft;
}

u32 Gbbm2Tables::PcbBlockOf(u32 dut, Pcb pcb) const
{
    switch (pcb) {
    case PCB_UPCB:
        return m_pcb[dut].up[kUpcbIndex];
    case PCB_UPCB2:
        return m_pcb[dut].up[kUpcb2Index];
    default:
        return m_pcb[dut].down[kLpcbIndex];
    }
}

void Gbbm2Tables::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    if (logical >= ProgBlocks()) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
    }
    if (logical < m_areas.userBlocks) {
        UserBlockTranslate(m_mgr, m_areas, logical, physical, m_file);
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = PcbBlockOf(dut, static_cast<Pcb>(logical - m_areas.userBlocks));
    }
}

void Gbbm2Tables::PageRangeCheck(u32 block, u32 page) const
{
    if (block >= ProgBlocks() || page >= m_mgr.m_pages_per_blk) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
    }
}

void Gbbm2Tables::SmallPageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& image)
{
    if (pcb == PCB_UPCB2 || (pcb == PCB_UPCB && page >= kSmallPcbPages && page < kSmallMapFirstPage)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    if (pcb == PCB_LPCB && page >= kSmallPcbPages && page < kSmallMapFirstPage) {
        m_mgr.BadBlockMgr::PageDataGet(m_areas.userBlocks + pcb, page, mode, data, image);
        return;
    }
    const bool unlocked = pcb == PCB_UPCB;
    const u32 kind = page < kSmallPcbPages ? (unlocked ? KIND_UNLOCKED_PCB : KIND_LOCKED_PCB)
                                           : (unlocked ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP);
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_pages.Page(dut, kind);
    }
}

u8* Gbbm2Tables::PcbPageCompose(u32 dut, u32 kind, const u8* start)
{
    u8* out = m_out_p[dut];
    std::memmove(out, start, m_mgr.m_page_sz_bytes);
    u8* built = m_pages.Page(dut, kind);
    const u8* slot = SpareOf(built);
    PageCompose(out, SpareOf(out), {{built, kSectorBytes}, {built, kSectorBytes}, {nullptr, 0}, {nullptr, 0}},
                {slot, slot, nullptr, nullptr});
    return out;
}

u8* Gbbm2Tables::MapPageCompose(u32 dut, u32 kind)
{
    u8* out = m_out_p[dut];
    std::memcpy(out, m_blank_p, m_mgr.m_page_sz_bytes);
    u8* map = m_pages.Page(dut, kind);
    const u8* slot = SpareOf(map);
    PageCompose(out, SpareOf(out),
                {{map, kSectorBytes}, {map, kSectorBytes}, {map, kMapHeaderBytes}, {map, kMapHeaderBytes}},
                {slot, slot, slot, slot});
    return out;
}

