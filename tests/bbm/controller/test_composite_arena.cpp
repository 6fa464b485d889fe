// The arena with a composite scheme in it: the engine, its NAND hardware layer, the composite and
// its two inner schemes, as the engine's Initialize builds them, within the thirteen blocks and
// the bytes of the controller's arena, and all of them given back when the engine goes.
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr u32 kDeviceBlocks = 256;
constexpr u32 kBlockWords = 64 * 1056;

class CompositeArenaTest : public EngineFixture {
protected:
    CompositeArenaTest() : EngineFixture(SmallDevices(kDeviceBlocks)) {}
};

TEST_F(CompositeArenaTest, EngineHardwareLayerCompositeAndInnerSchemesFitTheArena)
{
    const struct {
        u32 scheme;
        std::vector<std::pair<std::string, u32>> options;
    } cases[] = {
        {236, {{"MON: Number of Reserved blocks", 8}}},
        {279,
         {{"QMP Max Partitions", 2},
          {"QMP Data Offset", 1 * kBlockWords},
          {"QMP Partition 0 Start", 0},
          {"QMP Partition 0 End", 99},
          {"QMP Partition 0 Length", 90},
          {"QMP Partition 1 Start", 100},
          {"QMP Partition 1 End", kDeviceBlocks - 1},
          {"QMP Partition 1 Length", 150}}},
    };
    // On the controller the arena holds 14,336 bytes; a host with wider pointers scales it.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(LM_ARENA_BYTES, 14336u);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        for (const auto& [name, value] : c.options) {
            Host().OptionSet(name, value);
        }
        Host().OptionSet("Bad block handling type", c.scheme);
        Create();
        const u32 engineBytes = LM_Phapi::AlignedBufBytesUsed();
        nand->Initialize();
        // The engine, the hardware layer, the composite, the inner schemes.
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 5u);
        const u32 bytes = LM_Phapi::AlignedBufBytesUsed();
        EXPECT_LE(bytes, LM_ARENA_BYTES);
        EXPECT_LE(LM_Phapi::AlignedBufCount(), LM_ARENA_MAX_BLOCKS);
        std::cout << "scheme " << c.scheme << ": " << LM_Phapi::AlignedBufCount() << " arena blocks, " << bytes
                  << " of " << LM_ARENA_BYTES << " bytes (engine " << engineBytes << ", " << sizeof(void*) * 8
                  << "-bit pointers)\n";
        RecordProperty("arena_bytes_" + std::to_string(c.scheme), static_cast<int>(bytes));
        Destroy();
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
        EXPECT_EQ(LM_Phapi::AlignedBufBytesUsed(), 0u);
    }
}

} // namespace
