#include "FlashFx41Spare.h"

namespace FlashFx41 {

namespace {
constexpr u32 kLineHighShift = 14;
constexpr u32 kLineLowShift = 6;
constexpr u32 kColumnShift = 2;
constexpr u32 kColumnFill = 3;  // the two low bits of the column byte are always set
} // namespace

void StoredEccPut(u8* at, u32 code)
{
    at[0] = static_cast<u8>(code >> kLineHighShift);
    at[1] = static_cast<u8>(code >> kLineLowShift);
    at[2] = static_cast<u8>(code << kColumnShift | kColumnFill);
}

} // namespace FlashFx41
