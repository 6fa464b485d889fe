#include "support/HostFixture.h"

#include <string>
#include <vector>

namespace {

using LmPhapiTest = HostFixture;

TEST_F(LmPhapiTest, ArenaZeroSizeTakesOneAlignmentUnit)
{
    u8* a = static_cast<u8*>(LM_Phapi::AlignedBufGet(0));
    u8* b = static_cast<u8*>(LM_Phapi::AlignedBufGet(1));
    EXPECT_EQ(static_cast<u32>(b - a), LM_ARENA_ALIGN);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 4, 0u);
    LM_Phapi::AlignedBufFree();
    LM_Phapi::AlignedBufFree();
}

} // namespace
