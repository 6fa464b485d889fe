#include "Gbbm22Tables.h"

#include "TextFormat.h"
#include "ecc/HammingEcc.h"

#include <algorithm>
#include <cstring>

using namespace gbbm;

namespace {
// Two LPCB blocks from the device end; two RBA heads and two UPCB blocks from the RBA start.
constexpr PcbCounts kCounts{2, 4, 0};
constexpr u32 kAllKinds = (1u << KIND_COUNT) - 1;
constexpr u32 kMapSectors = 4;
// Listed bad blocks a DUT may have: two sectors of map entries.
constexpr u32 kMapListLimit = 2 * kMapSectorEntries;

const char* const kOptPartitionCount = "NumOfPartEntry";
const char* const kPartitionCountBad = "'NumOfPartEntry' has bad value";
const char* const kOptPartitionFields[] = {"Partition %d ID", "Partition %d Attribute", "Partition %d Start",
                                           "Partition %d Length"};
const char* const kOptEpiaId = "EPIAID";
const char* const kOptEpiaSize = "EPIASize";
const char* const kOptEpiaTexts[] = {"EPIAInf1", "EPIAInf2"};
constexpr u32 kEpiaTextBytes = 252;
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";

// Small-page PCB blocks 2 and 4: PCB page on pages 0 and 1, blank or partition page on 2 and 3,
// the map from page 4 on. On a 16-bit bus: PCB page on page 0, blank or partition page on 1,
// the map on 2 and 3, nothing after.
constexpr u32 kSmallPcbPages = 2;
constexpr u32 kSmallMapFirstPage = 4;
constexpr u32 kWideMapFirstPage = 2;
constexpr u32 kWideMapPages = 2;

// Slot bytes that take the complemented EccGen3 of their sector.
constexpr u32 kSlotEccAt = 8;
constexpr u8 kSwapWidth = 16;

// The sectors of a composed large page: a built page's 512 bytes from `offset`, or erased.
constexpr u32 kErased = KIND_COUNT;
struct SectorSource {
    u32 kind;
    u32 offset;
};
struct ComposedPage {
    u32 mainWords;
    u32 pcb;
    u32 page;
    SectorSource sectors[kComposedSectors];
};
constexpr SectorSource kBlank{kErased, 0};
constexpr SectorSource Page(u32 kind) { return {kind, 0}; }
constexpr SectorSource Umap(u32 offset) { return {KIND_UNLOCKED_MAP, offset}; }
constexpr SectorSource Lmap(u32 offset) { return {KIND_LOCKED_MAP, offset}; }
constexpr ComposedPage kComposedPages[] = {
    {1024, 2, 0, {Page(KIND_UNLOCKED_PCB), Page(KIND_UNLOCKED_PCB), kBlank, kBlank}},
    {1024, 2, 1, {Umap(0), Umap(0), Umap(512), Umap(512)}},
    {1024, 4, 0, {Page(KIND_LOCKED_PCB), Page(KIND_LOCKED_PCB), Page(KIND_PARTITION), Page(KIND_PARTITION)}},
    {1024, 4, 1, {Lmap(0), Lmap(0), Lmap(512), Lmap(512)}},
    {2048, 2, 0, {Page(KIND_UNLOCKED_PCB), Page(KIND_UNLOCKED_PCB), Page(KIND_EPIA), Page(KIND_EPIA)}},
    {2048, 3, 0, {Page(KIND_UNLOCKED_PCB2), Page(KIND_UNLOCKED_PCB2), Page(KIND_EPIA), Page(KIND_EPIA)}},
    {2048, 2, 1, {Umap(0), Umap(0), Umap(512), Umap(512)}},
    {2048, 3, 1, {Umap(0), Umap(0), Umap(512), Umap(512)}},
    {2048, 2, 2, {Umap(1024), Umap(1024), Umap(1536), Umap(1536)}},
    {2048, 3, 2, {Umap(1024), Umap(1024), Umap(1536), Umap(1536)}},
    {2048, 4, 0, {Page(KIND_LOCKED_PCB), Page(KIND_LOCKED_PCB), Page(KIND_PARTITION), Page(KIND_PARTITION)}},
    {2048, 4, 1, {Lmap(0), Lmap(0), Lmap(512), Lmap(512)}},
    {2048, 4, 2, {Lmap(1024), Lmap(1024), Lmap(1536), Lmap(1536)}},
};
} // namespace

Gbbm22Tables::Gbbm22Tables(BadBlockMgr& mgr, const char* file) : m_mgr(mgr), m_file(file) {}

void Gbbm22Tables::Initialize()
{
    PartitionOptionsRead();
    m_areas.LimitsRead(m_mgr, PCB_BLOCKS, m_file);
    m_mgr.BadBlockMgr::Initialize();
    if (!LargePageFits(m_mgr)) {
        m_mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kPageRefused);
    }
    WorkSpaceTake();
    m_areas.AreasRead(m_mgr, m_file);
    m_areas.UnlockedPost(m_mgr.m_api_p);
    EpiaRead();
    m_areas.Check(m_mgr, m_file);
    // The six blocks from the RBA start: the PCB blocks' logical numbers when the UBA starts at
    // block 0 and the image has the device's size.
    for (u32 block = m_areas.rbaStart; block < m_areas.rbaStart + PCB_BLOCKS; ++block) {
        m_mgr.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, true);
        m_mgr.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, true);
    }
    m_mgr.m_api_p->BlockOpMapCommit();
}

void Gbbm22Tables::PartitionOptionsRead()
{
    m_mgr.SFValueGetPrivate(kOptPartitionCount, &m_NumOfPartEntry, __LINE__, m_file);
    if (m_NumOfPartEntry > kPartitions) {
        m_mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, m_file, kPartitionCountBad);
    }
    m_part_options.assign(kPartitions, PartitionEntry{});
    for (u32 k = 0; k < m_NumOfPartEntry; ++k) {
        PartitionEntry& entry = m_part_options[k];
        u32* fields[] = {&entry.id, &entry.attribute, &entry.start, &entry.length};
        for (u32 f = 0; f < std::size(fields); ++f) {
            const std::string name = TextFormat(kOptPartitionFields[f], static_cast<int>(k + 1));
            m_mgr.SFValueGetPrivate(name.c_str(), fields[f], __LINE__, m_file);
        }
    }
}

void Gbbm22Tables::WorkSpaceTake()
{
    const u32 pageBytes = m_mgr.m_page_sz_bytes;
    void* workSpace = nullptr;
    const u32 size = m_mgr.m_api_p->WorkSpaceGet(&workSpace);
    if (workSpace == nullptr || size < PageSet::Bytes(pageBytes, kAllKinds)) {
        m_mgr.m_api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, m_file, kWorkSpaceSmall);
    }
    m_pages.Place(static_cast<u8*>(workSpace), pageBytes, kAllKinds);
    m_storage.assign((MAX_SOCKET_NUM + 1) * pageBytes, 0xFF);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_out_p[dut] = m_storage.data() + dut * pageBytes;
    }
    m_blank_p = m_storage.data() + MAX_SOCKET_NUM * pageBytes;
    m_PartTable.assign(kPartitions, PartitionEntry{});
}

void Gbbm22Tables::EpiaRead()
{
    m_mgr.SFValueGetPrivate(kOptEpiaId, &m_EPIAID, __LINE__, m_file);
    m_mgr.SFValueGetPrivate(kOptEpiaSize, &m_EPIASize, __LINE__, m_file);
    // Each text up to its end, at most 252 bytes, 0xFF behind; 8 bytes 0xFF close the block.
    m_EPIAInf.assign(kEpiaInfoBytes, 0xFF);
    for (u32 k = 0; k < std::size(kOptEpiaTexts); ++k) {
        const char* text = nullptr;
        if (m_mgr.m_api_p->SpecialFeatureTextGet(kOptEpiaTexts[k], &text) && text != nullptr) {
            std::memcpy(m_EPIAInf.data() + k * kEpiaTextBytes, text, strnlen(text, kEpiaTextBytes));
        }
    }
}

void Gbbm22Tables::PartitionTableFill()
{
    std::copy(m_part_options.begin(), m_part_options.end(), m_PartTable.begin());
}

bool Gbbm22Tables::ReplacementsChoose(const DutFailFn& fail)
{
    return gbbm::ReplacementsChoose(m_mgr, m_areas, kCounts, m_pcb, true, fail, __LINE__, m_file);
}

u32 Gbbm22Tables::MapEntriesHandedOut() const
{
    return std::min(kMapSectors, m_mgr.m_mainarea_sz_words / kSectorBytes) * kMapSectorEntries;
}

bool Gbbm22Tables::PagesBuild(const DutFailFn& fail)
{
    bool noSocketLeft = false;
    const u32 mainBytes = m_mgr.m_mainarea_sz_bytes;
    const u32 rbaStart = m_areas.rbaStart;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 kind = 0; kind < KIND_COUNT; ++kind) {
            m_pages.Clear(dut, kind);
        }
        const u32 listed = m_mgr.m_bad_blk_listed[dut];
        if (listed > kMapListLimit) {
            noSocketLeft = fail(dut, MapTooSmallText(m_mgr, dut).c_str()) || noSocketLeft;
            continue;
        }
        const BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_list[dut];
        const PcbBlocks& pcb = m_pcb[dut];
        auto page = [&](u32 kind) { return m_pages.Page(dut, kind); };
        PcbPageWrite(page(KIND_UNLOCKED_PCB), kUnlockedPcbSignature, pcb.up[PCB_SECOND_UPCB]);
        PartitionPageWrite(page(KIND_PARTITION), mainBytes, kXsrPartitionPage, m_NumOfPartEntry, m_PartTable.data(),
                           kPartitions);
        PcbPageWrite(page(KIND_LOCKED_PCB), kLockedPcbSignature, pcb.down[1]);
        const u32 unlockedEntries = MapPageWrite(page(KIND_UNLOCKED_MAP), mainBytes, kMapHeader, kMapSectors, list,
                                                 listed, {m_areas.unlockedStart, rbaStart}, rbaStart);
        const u32 lockedEntries = MapPageWrite(page(KIND_LOCKED_MAP), mainBytes, kMapHeader, kMapSectors, list, listed,
                                               {0, m_areas.unlockedStart}, rbaStart);
        PcbPageWrite(page(KIND_UNLOCKED_PCB2), kUnlockedPcbSignature, pcb.up[PCB_FIRST_UPCB]);
        EpiaPageWrite(page(KIND_EPIA), m_EPIAID, m_EPIASize, m_EPIAInf.data());
        for (u32 kind = 0; kind < KIND_COUNT; ++kind) {
            PageFinish(m_mgr, page(kind), kind, rbaStart, SmallPageWideSpare::MARKS, m_file);
        }
        // A map that the pages of this geometry cannot hand out whole would hide replacements.
        if (std::max(unlockedEntries, lockedEntries) > MapEntriesHandedOut()) {
            noSocketLeft = fail(dut, MapTooSmallText(m_mgr, dut).c_str()) || noSocketLeft;
        }
    }
    return noSocketLeft;
}

void Gbbm22Tables::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    if (logical >= ProgBlocks()) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
    }
    if (logical < m_areas.userBlocks) {
        UserBlockTranslate(m_mgr, m_areas, logical, physical, m_file);
        return;
    }
    const u32 pcb = logical - m_areas.userBlocks;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // Upward blocks first, then the two downward ones.
        physical[dut] = pcb < PCB_FIRST_LPCB ? m_pcb[dut].up[pcb] : m_pcb[dut].down[pcb - PCB_FIRST_LPCB];
    }
}

void Gbbm22Tables::PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& image)
{
    if (block >= ProgBlocks() || page >= m_mgr.m_pages_per_blk) {
        m_mgr.m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
    }
    if (block < m_areas.userBlocks) {
        m_mgr.BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    const auto pcb = static_cast<Pcb>(block - m_areas.userBlocks);
    if (pcb < PCB_FIRST_UPCB) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_GANG, mode, data);
        return;
    }
    switch (SpareLayoutOf(m_mgr.m_mainarea_sz_words, m_mgr.m_dev_width)) {
    case SpareLayout::SMALL_PAGE:
        SmallPageDataGet(pcb, page, mode, data);
        return;
    case SpareLayout::SMALL_PAGE_WIDE:
        WideSmallPageDataGet(pcb, page, mode, data);
        return;
    case SpareLayout::LARGE_PAGE:
        LargePageDataGet(pcb, page, mode, data);
        return;
    default:
        UnsupportedPageRaise(m_mgr.m_api_p, m_mgr.m_mainarea_sz_words, __LINE__, m_file);
    }
}

// Whole pages as built.
void Gbbm22Tables::SmallPageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    const bool upcb = pcb == PCB_FIRST_UPCB;
    if ((pcb != PCB_FIRST_UPCB && pcb != PCB_FIRST_LPCB) ||
        (upcb && page >= kSmallPcbPages && page < kSmallMapFirstPage)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    u32 kind = upcb ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP;
    if (page < kSmallPcbPages) {
        kind = upcb ? KIND_UNLOCKED_PCB : KIND_LOCKED_PCB;
    } else if (page < kSmallMapFirstPage) {
        kind = KIND_PARTITION;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_pages.Page(dut, kind);
    }
}

// The built page with its first 512 main bytes written again behind them.
void Gbbm22Tables::WideSmallPageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    const bool upcb = pcb == PCB_FIRST_UPCB;
    if ((pcb != PCB_FIRST_UPCB && pcb != PCB_FIRST_LPCB) || (upcb && page == 1)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    if (page >= kWideMapFirstPage + kWideMapPages) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_GANG, mode, data);
        return;
    }
    u32 kind = upcb ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP;
    if (page == 0) {
        kind = upcb ? KIND_UNLOCKED_PCB : KIND_LOCKED_PCB;
    } else if (page == 1) {
        kind = KIND_PARTITION;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* out = m_out_p[dut];
        std::memcpy(out, m_pages.Page(dut, kind), m_mgr.m_page_sz_bytes);
        std::memcpy(out + kSectorBytes, out, kSectorBytes);
        data[dut] = out;
    }
}

// Four sectors of built pages (or erased), each slot the first 16 spare bytes of its sector's
// page with the complemented EccGen3 of the sector; the code is taken over the sector's bytes
// before their pair exchange, and then exchanged with the rest of the page.
void Gbbm22Tables::LargePageDataGet(Pcb pcb, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    const u32 mainWords = m_mgr.m_mainarea_sz_words;
    const ComposedPage* composed = std::find_if(std::begin(kComposedPages), std::end(kComposedPages),
                                                [&](const ComposedPage& c) {
                                                    return c.mainWords == mainWords && c.pcb == pcb && c.page == page;
                                                });
    if (composed == std::end(kComposedPages)) {
        EveryDutPage(m_blank_p, BadBlockMgr::DATA_MODE_PER_DUT, mode, data);
        return;
    }
    const u32 pageBytes = m_mgr.m_page_sz_bytes;
    const bool swapped = PagesSwapped(m_mgr);
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* out = m_out_p[dut];
        u8* spare = out + m_mgr.m_mainarea_sz_bytes;
        std::memcpy(out, m_blank_p, pageBytes);
        SectorCopy sectors[kComposedSectors] = {};
        const u8* slots[kComposedSectors] = {};
        for (u32 s = 0; s < kComposedSectors; ++s) {
            const SectorSource& source = composed->sectors[s];
            if (source.kind != kErased) {
                const u8* built = m_pages.Page(dut, source.kind);
                sectors[s] = {built + source.offset, kSectorBytes};
                slots[s] = built + m_mgr.m_mainarea_sz_bytes;
            }
        }
        PageCompose(out, spare, sectors, slots);
        if (swapped) {
            m_mgr.BBMgr_SwapEndian(out, pageBytes, nullptr, kSwapWidth);
        }
        for (u32 s = 0; s < kComposedSectors; ++s) {
            if (composed->sectors[s].kind != kErased) {
                EccGen3(out + s * kSectorBytes, true);
                std::memcpy(spare + s * kSlotBytes + kSlotEccAt, ecc_gen, ECC_CODE_BYTES);
            }
        }
        if (swapped) {
            m_mgr.BBMgr_SwapEndian(out, pageBytes, nullptr, kSwapWidth);
        }
        data[dut] = out;
    }
}
