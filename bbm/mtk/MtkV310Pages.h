// The pages of the version-3.10 WCT/SE2/CS5 layout that carry per-DUT block and page numbers:
// the boot-region layout (BRLYT), CBR, list, space and mapping table pages of the boot and code
// area, the re-mark page, and the NFC sector layout (512 main and 16 spare bytes a sector) with
// its 4-bit BCH code in which every page goes to the device. Free functions over one page in
// the target's byte order (numbers little-endian).
#pragma once

#include "MtkImFile.h"
#include "platform/Types.h"

namespace MtkV310Pages {

constexpr u32 SECTOR_MAIN = 512;
constexpr u32 SECTOR_SPARE = 16;
constexpr u32 SECTOR_BYTES = SECTOR_MAIN + SECTOR_SPARE;
constexpr u32 BI_OFFSET = 512;  // the mark word of page 0
constexpr u32 SPACE_PAGE_BYTES = 272;

// One image's pages on one DUT.
struct PageRec {
    u32 first;
    u32 limit;
    u32 last;
};

// What the per-DUT pages of the boot and code area say.
struct Plan {
    const MtkImFile& im;
    const PageRec* boot;  // BootCount() records
    const PageRec* code;  // CodeCount() records
    u32 pagesPerBlock;
    u32 lastBootBlock;
    u32 firstCodeBlock;
    u32 codeLimitBlock;
};

// Sector s: main bytes 512 s .. 512 s + 511, then spare bytes 16 s .. 16 s + 15.
void ConvertFormat(const u8* page, u32 mainBytes, u8* sectors);
// The BCH parity of each sector of a page in sector layout.
void SectorEccPut(u8* sectors, u32 mainBytes);

void BrlytPatch(u8* main, const Plan& plan);
void CbrPatch(u8* main, const Plan& plan);
void ListPatch(u8* main, const Plan& plan);
void SpacePatch(u8* main, const Plan& plan);
// Table page `tablePage` of code image `image`: the positions of its blocks after the first;
// false when the page lies past the table.
bool MappingPatch(u8* main, u32 mainBytes, const MtkImImage& image, u32 tablePage, const u32* idxMap, u32 mapBlocks);
// The re-mark page: 0xFF, `text` at byte 0, `mark` at the mark word.
void RemarkPage(u8* page, u32 pageBytes, const char* text, u32 textBytes, u32 mark);

} // namespace MtkV310Pages
