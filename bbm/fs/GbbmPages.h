// The pages of the GBBM replacement schemes, the vocabulary their targets read from the
// partition-control (PCB) blocks: the PCB pages "ULOCKPCH" and "LOCKPCHD", the PCB map pages,
// the partition info page, the EPIA page, their spare areas by page geometry, and the page a
// large-page PCB block gets, composed of the first sectors of built pages. Every multi-byte field
// is little-endian whatever the controller's byte order. The writers fill only their own fields:
// the page they write into holds 0xFF (PageSet::Clear) unless a writer says otherwise.
#pragma once

#include "BadBlockMgr.h"
#include "ProgAPI.h"
#include "platform/Types.h"

namespace gbbm {

constexpr u32 kSectorBytes = 512;
constexpr u32 kSlotBytes = 16;
// A composed large page: four 512-byte sectors and, in the spare, four 16-byte slots.
constexpr u32 kComposedSectors = 4;
constexpr u32 kComposedMainBytes = kComposedSectors * kSectorBytes;
constexpr u32 kComposedSpareBytes = kComposedSectors * kSlotBytes;
// Map entries one 512-byte sector holds behind its 4-byte header.
constexpr u32 kMapSectorEntries = 127;

// The page kinds, numbered as the spare rules know them (the schemes' page types).
enum PageKind : u32 {
    KIND_UNLOCKED_PCB = 0,
    KIND_PARTITION = 1,
    KIND_LOCKED_PCB = 2,
    KIND_UNLOCKED_MAP = 3,
    KIND_LOCKED_MAP = 4,
    KIND_UNLOCKED_PCB2 = 5,
    KIND_EPIA = 6,
    KIND_COUNT = 7,
};

inline constexpr char kUnlockedPcbSignature[] = "ULOCKPCH";
inline constexpr char kLockedPcbSignature[] = "LOCKPCHD";
constexpr u32 kSignatureBytes = 8;
constexpr u32 kMapHeaderBytes = 4;
inline constexpr u8 kMapHeader[kMapHeaderBytes] = {0xFE, 0xFC, 0x01, 0x00};

// Main area of a PCB page: the 8-character signature, 1, the low 16 bits of `block` (the PCB
// block the page names) and eight 0 bytes.
void PcbPageWrite(u8* main, const char* signature, u32 block);

// The listed bad blocks b with from <= b < below.
struct MapArea {
    u32 from;
    u32 below;
};

// Main area of a PCB map page: `sectors` sectors of 512 bytes (clipped to those the main area
// holds), each opening with `header`; the entries (bad block, replacement - `rbaStart`, 16 bits
// each) of the list's blocks in `area` follow in list order and run on from sector to sector,
// 127 a sector. Answers how many listed blocks lie in the area, written or not.
u32 MapPageWrite(u8* main, u32 mainBytes, const u8* header, u32 sectors, const BadBlockMgr::BadBlkTable* list,
                 u32 listed, MapArea area, u32 rbaStart);

// One record of the partition info page.
struct PartitionEntry {
    u32 id;
    u32 attribute;
    u32 start;
    u32 length;
};
constexpr u32 kPartitionEntryBytes = 16;
constexpr u32 kPartitionEntriesAt = 16;

struct PartitionPageFormat {
    const char* signature;  // 8 bytes, no terminator written
    u32 version;
    u8 padding;  // the main area's filler
};
inline constexpr PartitionPageFormat kXsrPartitionPage{"XSRPARTI", 0x00011000u, 0xFF};

// Main area of the partition info page, filled with the format's padding first: signature,
// version, `count`, then the first `count` entries of `entries` (at most `held`, and as many as
// the main area holds).
void PartitionPageWrite(u8* main, u32 mainBytes, const PartitionPageFormat& format, u32 count,
                        const PartitionEntry* entries, u32 held);

// The EPIA information block the EPIA page carries 504 bytes of.
constexpr u32 kEpiaInfoBytes = 512;
// Main area of the EPIA page: ID, size, then the first 504 bytes of `info`.
void EpiaPageWrite(u8* main, u32 id, u32 size, const u8* info);

// ---- spare areas ----

// How a page geometry's spare area is written.
enum class SpareLayout {
    SMALL_PAGE,       // 512 main words, 8-bit bus: page number and EccGen3 in 16 bytes
    SMALL_PAGE_WIDE,  // 512 main words, 16-bit bus: the scheme's rule (SmallPageWideSpare)
    LARGE_PAGE,       // 1024 or 2048 main words
    UNDER_DEVELOPMENT,
    NOT_DEFINED,
};
SpareLayout SpareLayoutOf(u32 mainWords, u32 width);

// What a scheme writes into the spare of a 512-word page on a 16-bit bus.
enum class SmallPageWideSpare {
    ERASED,      // nothing: the spare stays 0xFF
    SMALL_PAGE,  // the 8-bit bus rule
    MARKS,       // 0xFE at spare bytes 5 and 21, 0xFF around them
};

// The numbers the 8-bit small-page spare carries.
struct SpareNumbers {
    u32 rbaStart;
    u32 devBlocks;
    u32 pagesPerBlock;
};

// 16 spare bytes of a 512-byte page of `kind`, with EccGen3 (not complemented) of its main area:
// the unlocked PCB, locked PCB and unlocked map pages carry a 24-bit page number first, the
// partition info page nothing, every other kind no page number.
void SmallPageSpareWrite(u8* spare, const u8* main, u32 kind, const SpareNumbers& numbers);
void SmallPageWideMarksWrite(u8* spare);
// FF FF FF FF FF FE FF FF.
void LargePageSpareWrite(u8* spare);

// Raises 552 for a main area the pages have no layout for: "Under development." for 256 words;
// otherwise the debug line "m_page_size = %d\n" and "Not defined spare area.".
[[noreturn]] void UnderDevelopmentRaise(FlashProgAPI* api, u16 line, const char* file);
[[noreturn]] void UnsupportedPageRaise(FlashProgAPI* api, u32 mainWords, u16 line, const char* file);

// The schemes' refusal of a page geometry their PCB pages do not fit.
inline constexpr char kPageRefused[] = "PCB pages do not fit this page size and bus width";

// False for a large page (1024 or 2048 main words) that cannot take a composed page: fewer than
// 2048 main or 64 spare bytes.
bool LargePageFits(const BadBlockMgr& mgr);

// True when built pages go out with the bytes of every 16-bit word exchanged: a 2-byte bus and the
// host's flag 8 (16-bit image values lie low byte first) false.
bool PagesSwapped(const BadBlockMgr& mgr);

// A built page of `kind` finished: its spare by the scheme's page geometry (the 16-bit small
// page by `wideSpare`), then the whole page put in the image's byte order (PagesSwapped). A
// geometry without a layout raises 552, reported in `file`.
void PageFinish(BadBlockMgr& mgr, u8* page, u32 kind, u32 rbaStart, SmallPageWideSpare wideSpare, const char* file);

// ---- composition of a large page ----

// What one sector of a composed page gets: `bytes` bytes from `from` at the sector's start, the
// rest of the sector kept as the page was; none when `from` is null.
struct SectorCopy {
    const u8* from;
    u32 bytes;
};
// Copies the four sectors into the main area and, where `slots[s]` is not null, its first 16
// bytes into spare slot s (`spare` points at the page's spare area).
void PageCompose(u8* main, u8* spare, const SectorCopy (&sectors)[kComposedSectors],
                 const u8* const (&slots)[kComposedSectors]);

// One page for every DUT, handed out in `mode`.
void EveryDutPage(u8* page, BadBlockMgr::DATA_MODE_E mode, BadBlockMgr::DATA_MODE_E& modeOut, u8* data[MAX_SOCKET_NUM]);

// ---- page storage ----

// The built pages of the four DUTs, laid into storage the scheme owns (heap or the host's work
// space), one page per DUT and kind.
class PageSet {
public:
    // Bytes the kinds of `kinds` (bit k = kind k) take for four DUTs.
    static u32 Bytes(u32 pageBytes, u32 kinds);
    // Lays the pages into `storage` of Bytes(pageBytes, kinds), all 0xFF.
    void Place(u8* storage, u32 pageBytes, u32 kinds);
    void Clear(u32 dut, u32 kind) const;
    u8* Page(u32 dut, u32 kind) const { return m_page_p[dut][kind]; }

private:
    u8* m_page_p[MAX_SOCKET_NUM][KIND_COUNT] = {};
    u32 m_page_bytes = 0;
};

} // namespace gbbm
