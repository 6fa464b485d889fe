#include "XsrEcc.h"

#include "SectorParity.h"

#include <iterator>

namespace {
using namespace SectorParity;

constexpr u8 kNarrowWidth = 8;
// The main code reads the sector as big-endian 32-bit words, least significant byte first.
constexpr u32 kWordByteOrder = 3;

constexpr CodeBit kMainNarrow[] = {
    Lp(3, 1), Lp(3, 0), Lp(2, 1), Lp(2, 0), Lp(1, 1), Lp(1, 0), Lp(0, 1), Lp(0, 0),
    Lp(7, 1), Lp(7, 0), Lp(6, 1), Lp(6, 0), Lp(5, 1), Lp(5, 0), Lp(4, 1), Lp(4, 0),
    Cp4(1),   Cp4(0),   Cp2(1),   Cp2(0),   Cp1(1),   Cp1(0),   Lp(8, 1), Lp(8, 0),
};
constexpr CodeBit kMainWide[] = {
    Lp(4, 1), Lp(4, 0), Lp(3, 1), Lp(3, 0), Lp(2, 1), Lp(2, 0), Lp(1, 1), Lp(1, 0),
    Lp(8, 1), Lp(8, 0), Lp(7, 1), Lp(7, 0), Lp(6, 1), Lp(6, 0), Lp(5, 1), Lp(5, 0),
    Lp(0, 1), Lp(0, 0), Cp4(1),   Cp4(0),   Cp2(1),   Cp2(0),   Cp1(1),   Cp1(0),
};
constexpr CodeBit kSpareNarrow[] = {
    Cp2(1),     Cp2(0),     Cp1(1),     Cp1(0),     Lp(1, 1),   Lp(1, 0), Lp(0, 1), Lp(0, 0),
    kAlwaysOne, kAlwaysOne, kAlwaysOne, kAlwaysOne, kAlwaysOne, kAlwaysOne, Cp4(1),  Cp4(0),
};
constexpr CodeBit kSpareWide[] = {
    Cp4(1),     Cp4(0),     Cp2(1),     Cp2(0),     Cp1(1),     Cp1(0),     Lp(1, 1), Lp(1, 0),
    kAlwaysOne, kAlwaysOne, kAlwaysOne, kAlwaysOne, kAlwaysOne, kAlwaysOne, Lp(0, 1), Lp(0, 0),
};
static_assert(std::size(kMainNarrow) == XSR_ECC_MAIN_BYTES * 8 && std::size(kMainWide) == XSR_ECC_MAIN_BYTES * 8);
static_assert(std::size(kSpareNarrow) == XSR_ECC_SPARE_BYTES * 8 && std::size(kSpareWide) == XSR_ECC_SPARE_BYTES * 8);
} // namespace

void ECC_GenM(u8* ecc, const u8* sector, u8 width)
{
    ComplementedCode(sector, XSR_ECC_SECTOR_BYTES, kWordByteOrder, width == kNarrowWidth ? kMainNarrow : kMainWide,
                     XSR_ECC_MAIN_BYTES * 8, ecc);
}

void ECC_GenS(u8* ecc, const u8* data, u8 width)
{
    ComplementedCode(data, XSR_ECC_SPARE_DATA_BYTES, 0, width == kNarrowWidth ? kSpareNarrow : kSpareWide,
                     XSR_ECC_SPARE_BYTES * 8, ecc);
}
