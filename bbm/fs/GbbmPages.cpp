#include "GbbmPages.h"

#include "ByteFields.h"
#include "ecc/HammingEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace gbbm {

namespace {
// PCB page fields.
constexpr u32 kPcbVersionAt = 8;
constexpr u32 kPcbVersion = 1;
constexpr u32 kPcbBlockAt = 10;
constexpr u32 kPcbZerosAt = 12;
constexpr u32 kPcbZeros = 8;

constexpr u32 kMapEntryBytes = 4;

// Partition info page fields.
constexpr u32 kPartitionVersionAt = 8;
constexpr u32 kPartitionCountAt = 12;

// EPIA page fields.
constexpr u32 kEpiaSizeAt = 4;
constexpr u32 kEpiaInfoAt = 8;

// 16-byte spare of a 512-byte page: with a page number, or without.
constexpr u32 kSmallSpareBytes = 16;
constexpr u8 kSpareMarks[3] = {0xFE, 0xFF, 0xFF};
constexpr u32 kNumberedMarksAt = 3;
constexpr u32 kNumberedEccAt = 6;
constexpr u32 kNumberedZerosAt = 9;
constexpr u32 kPlainEccAt = 3;
constexpr u32 kPlainZerosAt = 6;
constexpr u32 kSpareZeros = 2;
// Pages past the RBA start's first page that the unlocked map page's number names.
constexpr u32 kUnlockedMapPageOffset = 2;

// 512-word page on a 16-bit bus: 0xFE at these spare bytes, 0xFF at the others up to the last.
constexpr u32 kWideMarkAt[] = {5, 21};
constexpr u32 kWideMarkBytes = 22;

constexpr u8 kLargeSpare[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};

constexpr u32 kSmallPageWords = 512;
constexpr u32 kUnderDevelopmentWords = 256;
constexpr u32 kLargePageWords[] = {1024, 2048};
constexpr u32 kNarrowBus = 8;

// Host flag: 16-bit values lie low byte first in the image.
constexpr u32 kHostFlagImageLowByteFirst = 8;
constexpr u32 kWideWordBytes = 2;
constexpr u8 kSwapWidth = 16;

const char* const kUnderDevelopment = "Under development.";
const char* const kNotDefined = "Not defined spare area.";
} // namespace

void PcbPageWrite(u8* main, const char* signature, u32 block)
{
    std::memcpy(main, signature, kSignatureBytes);
    ByteFields::PutLE16(main + kPcbVersionAt, kPcbVersion);
    ByteFields::PutLE16(main + kPcbBlockAt, block);
    std::memset(main + kPcbZerosAt, 0x00, kPcbZeros);
}

u32 MapPageWrite(u8* main, u32 mainBytes, const u8* header, u32 sectors, const BadBlockMgr::BadBlkTable* list,
                 u32 listed, MapArea area, u32 rbaStart)
{
    sectors = std::min(sectors, mainBytes / kSectorBytes);
    for (u32 s = 0; s < sectors; ++s) {
        std::memcpy(main + s * kSectorBytes, header, kMapHeaderBytes);
    }
    const u32 room = sectors * kMapSectorEntries;
    u32 entries = 0;
    for (u32 k = 0; k < listed; ++k) {
        const u32 bad = list[k].bad_blk;
        if (bad < area.from || bad >= area.below) {
            continue;
        }
        if (entries < room) {
            u8* at = main + (entries / kMapSectorEntries) * kSectorBytes + kMapHeaderBytes +
                     (entries % kMapSectorEntries) * kMapEntryBytes;
            ByteFields::PutLE16(at, bad);
            ByteFields::PutLE16(at + 2, list[k].replace_blk - rbaStart);
        }
        ++entries;
    }
    return entries;
}

void PartitionPageWrite(u8* main, u32 mainBytes, const PartitionPageFormat& format, u32 count,
                        const PartitionEntry* entries, u32 held)
{
    std::memset(main, format.padding, mainBytes);
    std::memcpy(main, format.signature, kSignatureBytes);
    ByteFields::PutLE32(main + kPartitionVersionAt, format.version);
    ByteFields::PutLE32(main + kPartitionCountAt, count);
    const u32 fits = mainBytes > kPartitionEntriesAt ? (mainBytes - kPartitionEntriesAt) / kPartitionEntryBytes : 0;
    const u32 written = std::min({count, held, fits});
    for (u32 k = 0; k < written; ++k) {
        u8* at = main + kPartitionEntriesAt + k * kPartitionEntryBytes;
        ByteFields::PutLE32(at, entries[k].id);
        ByteFields::PutLE32(at + 4, entries[k].attribute);
        ByteFields::PutLE32(at + 8, entries[k].start);
        ByteFields::PutLE32(at + 12, entries[k].length);
    }
}

void EpiaPageWrite(u8* main, u32 id, u32 size, const u8* info)
{
    ByteFields::PutLE32(main, id);
    ByteFields::PutLE32(main + kEpiaSizeAt, size);
    std::memcpy(main + kEpiaInfoAt, info, kSectorBytes - kEpiaInfoAt);
}

SpareLayout SpareLayoutOf(u32 mainWords, u32 width)
{
    if (mainWords == kSmallPageWords) {
        return width == kNarrowBus ? SpareLayout::SMALL_PAGE : SpareLayout::SMALL_PAGE_WIDE;
    }
    if (std::find(std::begin(kLargePageWords), std::end(kLargePageWords), mainWords) != std::end(kLargePageWords)) {
        return SpareLayout::LARGE_PAGE;
    }
    return mainWords == kUnderDevelopmentWords ? SpareLayout::UNDER_DEVELOPMENT : SpareLayout::NOT_DEFINED;
}

void SmallPageSpareWrite(u8* spare, const u8* main, u32 kind, const SpareNumbers& numbers)
{
    if (kind == KIND_PARTITION) {
        return;
    }
    EccGen3(main, false);
    const u32 rbaPage = numbers.rbaStart * numbers.pagesPerBlock;
    u32 eccAt = kPlainEccAt;
    u32 zerosAt = kPlainZerosAt;
    u8* marks = spare;
    if (kind == KIND_UNLOCKED_PCB || kind == KIND_LOCKED_PCB || kind == KIND_UNLOCKED_MAP) {
        const u32 page = kind == KIND_UNLOCKED_PCB ? rbaPage
                         : kind == KIND_LOCKED_PCB ? (numbers.devBlocks - 1) * numbers.pagesPerBlock
                                                   : rbaPage + kUnlockedMapPageOffset;
        ByteFields::PutLE24(spare, page);
        marks = spare + kNumberedMarksAt;
        eccAt = kNumberedEccAt;
        zerosAt = kNumberedZerosAt;
    }
    std::memcpy(marks, kSpareMarks, sizeof(kSpareMarks));
    std::memcpy(spare + eccAt, ecc_gen, ECC_CODE_BYTES);
    std::memset(spare + zerosAt, 0x00, kSpareZeros);
    std::memset(spare + zerosAt + kSpareZeros, 0xFF, kSmallSpareBytes - zerosAt - kSpareZeros);
}

void SmallPageWideMarksWrite(u8* spare)
{
    std::memset(spare, 0xFF, kWideMarkBytes);
    for (u32 at : kWideMarkAt) {
        spare[at] = 0xFE;
    }
}

void LargePageSpareWrite(u8* spare) { std::memcpy(spare, kLargeSpare, sizeof(kLargeSpare)); }

void UnderDevelopmentRaise(FlashProgAPI* api, u16 line, const char* file)
{
    api->ExceptionThrow(EXC_CONFIG_ERROR, line, file, kUnderDevelopment);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

void UnsupportedPageRaise(FlashProgAPI* api, u32 mainWords, u16 line, const char* file)
{
    if (mainWords == kUnderDevelopmentWords) {
        UnderDevelopmentRaise(api, line, file);
    }
    dbgprintf("m_page_size = %d\n", static_cast<int>(mainWords));
    api->ExceptionThrow(EXC_CONFIG_ERROR, line, file, kNotDefined);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

bool LargePageFits(const BadBlockMgr& mgr)
{
    return SpareLayoutOf(mgr.m_mainarea_sz_words, mgr.m_dev_width) != SpareLayout::LARGE_PAGE ||
           (mgr.m_mainarea_sz_bytes >= kComposedMainBytes && mgr.m_spare_sz_bytes >= kComposedSpareBytes);
}

bool PagesSwapped(const BadBlockMgr& mgr)
{
    return mgr.m_dev_word_size == kWideWordBytes && !mgr.m_api_p->HostFlagGet(kHostFlagImageLowByteFirst);
}

void PageFinish(BadBlockMgr& mgr, u8* page, u32 kind, u32 rbaStart, SmallPageWideSpare wideSpare, const char* file)
{
    u8* spare = page + mgr.m_mainarea_sz_bytes;
    const SpareNumbers numbers{rbaStart, mgr.m_dev_blocks, mgr.m_pages_per_blk};
    switch (SpareLayoutOf(mgr.m_mainarea_sz_words, mgr.m_dev_width)) {
    case SpareLayout::SMALL_PAGE:
        SmallPageSpareWrite(spare, page, kind, numbers);
        break;
    case SpareLayout::SMALL_PAGE_WIDE:
        if (wideSpare == SmallPageWideSpare::SMALL_PAGE) {
            SmallPageSpareWrite(spare, page, kind, numbers);
        } else if (wideSpare == SmallPageWideSpare::MARKS) {
            SmallPageWideMarksWrite(spare);
        }
        break;
    case SpareLayout::LARGE_PAGE:
        LargePageSpareWrite(spare);
        break;
    default:
        UnsupportedPageRaise(mgr.m_api_p, mgr.m_mainarea_sz_words, __LINE__, file);
    }
    if (PagesSwapped(mgr)) {
        mgr.BBMgr_SwapEndian(page, mgr.m_page_sz_bytes, nullptr, kSwapWidth);
    }
}

void PageCompose(u8* main, u8* spare, const SectorCopy (&sectors)[kComposedSectors],
                 const u8* const (&slots)[kComposedSectors])
{
    for (u32 s = 0; s < kComposedSectors; ++s) {
        if (sectors[s].from != nullptr) {
            std::memcpy(main + s * kSectorBytes, sectors[s].from, sectors[s].bytes);
        }
        if (slots[s] != nullptr) {
            std::memcpy(spare + s * kSlotBytes, slots[s], kSlotBytes);
        }
    }
}

void EveryDutPage(u8* page, BadBlockMgr::DATA_MODE_E mode, BadBlockMgr::DATA_MODE_E& modeOut, u8* data[MAX_SOCKET_NUM])
{
    modeOut = mode;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = page;
    }
}

u32 PageSet::Bytes(u32 pageBytes, u32 kinds)
{
    u32 count = 0;
    for (u32 kind = 0; kind < KIND_COUNT; ++kind) {
        count += (kinds >> kind) & 1u;
    }
    return count * MAX_SOCKET_NUM * pageBytes;
}

void PageSet::Place(u8* storage, u32 pageBytes, u32 kinds)
{
    m_page_bytes = pageBytes;
    std::memset(storage, 0xFF, Bytes(pageBytes, kinds));
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 kind = 0; kind < KIND_COUNT; ++kind) {
            m_page_p[dut][kind] = nullptr;
            if ((kinds >> kind) & 1u) {
                m_page_p[dut][kind] = storage;
                storage += pageBytes;
            }
        }
    }
}

void PageSet::Clear(u32 dut, u32 kind) const { std::memset(m_page_p[dut][kind], 0xFF, m_page_bytes); }

} // namespace gbbm
