// The spare area that MediaTek boot code and NAND drivers expect on the pages the MTK schemes
// build themselves: the three page codes and their two placements. Layout 1 carries a 4-byte code
// per 512-byte sector and, on control pages, a 16-bit sum over the spare; layout 2 carries a
// 3-byte code per 256-byte half sector and, on file-system pages, a 2-byte code over the 8 spare
// bytes before them. Every routine takes the page in the target's byte order.
#pragma once

#include "platform/Types.h"

namespace MtkSpare {

constexpr u32 SECTOR_BYTES = 512;
constexpr u32 HALF_SECTOR_BYTES = 256;
constexpr u32 SPARE_CODE_DATA_BYTES = 8;
constexpr u32 SECTOR_ECC_BYTES = 4;       // layout 1
constexpr u32 HALF_SECTOR_ECC_BYTES = 3;  // layout 2
constexpr u32 SPARE_ECC_BYTES = 2;        // layout 2, file-system pages
// Main-area size that selects the large-page placement.
constexpr u32 LARGE_PAGE_MAIN = 2048;

// Parity of a byte: 1 when it has an odd number of one bits.
inline u32 Parity(u8 value)
{
    u32 v = value;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// Layout-1 sector code: 12 + 12 line and column parities of 512 bytes, not complemented.
void GetECCVal(const u8* data, u8* ecc);
// Layout-2 half-sector code: 22 parities of 256 bytes, complemented.
void make_ecc_256_ECC2(u8* ecc, const u8* data);
// Layout-2 spare code: 14 parities of 8 bytes, complemented.
void make_ecc_8_ECC2(u8* ecc, const u8* data);

enum class Layout { One, Two };

// How one scheme places the codes: the page-size switch of its family and the counts and value
// word of its file-system pages.
struct Rules {
    bool largePage;
    u32 mainBytes;
    u32 spareBytes;
    u32 fsSectorsLayout1;  // sectors with a code on a large file-system page, layout 1
    u32 fsSectorsLayout2;  // the same, layout 2
    bool fsValueWord;      // layout 1 file-system pages carry the value word
};

// "MTK File Trans format" and "MTK NAND FDM 4.5": large pages are those of 2048 bus words, and
// large file-system pages code their first two sectors.
Rules MtkRules(u32 mainWords, u32 mainBytes, u32 spareBytes);
// The WCT family: large pages are those of 2048 bytes, every sector is coded, and FMD 5 pages
// ("FMD Version" 0x500) carry no value word.
Rules WctRules(u32 mainBytes, u32 spareBytes, u32 fmdVersion);
// True when the page is large enough for every place the rules write.
bool Fits(const Rules& rules);

// Layout 1: the sector codes, then the value word (file-system page) or the spare sum (control page).
void SetSpareAreaValues(const Rules& rules, const u8* main, u8* spare, bool fsPage, u32 value);
// Layout 2: two half-sector codes per sector and, on file-system pages, the spare code.
void SetSpareAreaValues_Ver2(const Rules& rules, const u8* main, u8* spare, bool fsPage);
// The one of the two that `layout` names; layout 2 ignores `value`.
void Finish(const Rules& rules, Layout layout, u8* page, bool fsPage, u32 value);

} // namespace MtkSpare
