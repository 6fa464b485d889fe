#include "AdiHamming.h"

#include "SectorParity.h"

#include <iterator>

namespace {
using namespace SectorParity;

constexpr CodeBit kLayout[] = {
    Lp(6, 1), Lp(6, 0), Lp(5, 1), Lp(5, 0), Lp(4, 1), Lp(4, 0), Lp(3, 1), Lp(3, 0),
    Cp2(1),   Cp2(0),   Cp1(1),   Cp1(0),   Lp(8, 1), Lp(8, 0), Lp(7, 1), Lp(7, 0),
    Lp(2, 1), Lp(2, 0), Lp(1, 1), Lp(1, 0), Lp(0, 1), Lp(0, 0), Cp4(1),   Cp4(0),
};
static_assert(std::size(kLayout) == ADI_ECC_BYTES * 8);
} // namespace

void GetECC(const u8* sector, u8* ecc)
{
    ComplementedCode(sector, ADI_ECC_SECTOR_BYTES, 0, kLayout, ADI_ECC_BYTES * 8, ecc);
}
