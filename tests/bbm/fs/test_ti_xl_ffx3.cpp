// "TI X-Loader and FFX3.0" (141): two boot images skip-mapped in their partitions, a FlashFX
// file-system region with replacements from the top and its BMP pages, the partition options.
#include "FlashFxSchemeTest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace flashfx_format;

constexpr u32 kTi = 141;
constexpr u32 kTop = 8191;
constexpr u32 kReserved = 160;                // the engine's most bad blocks per device
constexpr u32 kBmpLogical = 8192 - kReserved;  // 8032
constexpr u32 kFsStart = 165;

const char* const kFirstStart = "TI Parition: 1st Image Start Block";
const char* const kSecondStart = "TI Partition: 2nd Image Start Block";
const char* const kFsStartOption = "TI Partition: FS Image Start Block";
const char* const kFirstSize = "TI Partition: 1st Image Code Size (blocks)";
const char* const kSecondSize = "TI Partition: 2nd Image Code Size (blocks)";

class TiXlFfx3Test : public FlashFxSchemeTest {
protected:
};

TEST_F(TiXlFfx3Test, DefaultPartitionsBootMapsAndFileSystemReplacements)
{
    sim.host.BlockOpMapSet(1, kBmpLogical, false);
    const std::vector<BadSet> bad = {{10}, {200, 201}, {60}, {kTop, 20, 170}};
    BadSets(bad);
    Build(kTi);
    EXPECT_TRUE(Logged("1st ptn, start at blk #0, total #52 blks\n"));
    EXPECT_TRUE(Logged("2nd ptn, start at blk #53, total #56 blks\n"));
    EXPECT_TRUE(Logged("FFX ptn, start at blk #165\n"));
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBmpLogical + 2);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kBmpLogical);
    // The blocks between the images are not programmed; the BMP blocks are.
    for (u32 block : {51u, 52u, 53u, 108u, 109u, 164u, 165u, kBmpLogical, kBmpLogical + 1}) {
        const bool on = block != 52 && (block < 109 || block > 164);
        EXPECT_EQ(sim.host.BlockOpMapGet(1, block), on) << block;
    }
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    ExpectTranslations({
        {9, {9, 9, 9, 9}},
        {10, {11, 10, 10, 10}},
        {20, {21, 20, 20, 21}},
        {51, {52, 51, 51, 52}},
        {52, {0, 0, 0, 0}},  // between the images: entry 0, never programmed
        {53, {53, 53, 53, 53}},
        {60, {60, 60, 61, 60}},
        {108, {108, 108, 109, 108}},
        {109, {0, 0, 0, 0}},
        {165, {165, 165, 165, 165}},
        {170, {170, 170, 170, kTop - 3}},
        {200, {200, kTop - 2, 200, 200}},
        {201, {201, kTop - 3, 201, 201}},
        {kBmpLogical, {kTop - 1, kTop - 1, kTop - 1, kTop - 2}},
        {kBmpLogical + 1, {kTop, kTop, kTop, kTop - 1}},
    });

    // F = 8027 blocks from the file-system start, Rf = 3F / 128 = 188; the block size is
    // 1024 words x 64 pages, kept to 16 bits: 0.
    const BmpHeader header{8027 - 188, 0, 188};
    for (u32 copy = 0; copy < 2; ++copy) {
        const std::vector<Bytes> pages = BmpPages(kBmpLogical, copy);
        for (int dut = 0; dut < 4; ++dut) {
            const MapLayout layout = TopWalkMap(8192, kReserved, MapEntries(2048), bad[dut], kFsStart, true);
            EXPECT_EQ(pages[dut], BmpPage(2048, 64, true, header, layout.map, copy)) << "DUT " << dut;
        }
    }
    // Hand-worked, device order: 7839 has ten ones (bit 31 set), 0 none (bit 15 set), 188 five
    // (bit 15 clear); block 200 - 165 = 35 has three ones, 201 - 165 = 36 two; block 170 - 165 = 5
    // two, behind DUT 3's bad top block and its BMP pair.
    const Bytes dut1 = PairsExchanged(BmpPages(kBmpLogical, 0)[1]);
    EXPECT_EQ(Bytes(dut1.begin() + 8, dut1.begin() + 14), (Bytes{0x9F, 0x1E, 0x00, 0x80, 0x00, 0x80}));
    EXPECT_EQ(Bytes(dut1.begin() + 26, dut1.begin() + 30), (Bytes{0xBC, 0x00, 0xBC, 0x00}));
    EXPECT_EQ(GetLe32(dut1, 32 + 8), 35u);
    EXPECT_EQ(GetLe32(dut1, 32 + 12), 0x80000024u);
    const Bytes dut3 = PairsExchanged(BmpPages(kBmpLogical, 0)[3]);
    EXPECT_EQ(GetLe32(dut3, 32), kBad);
    EXPECT_EQ(GetLe32(dut3, 32 + 12), 0x80000005u);
}

TEST_F(TiXlFfx3Test, PartitionOptionsThatOverlapAreRefused)
{
    const struct {
        const char* option;
        u32 value;
        const char* text;
    } cases[] = {
        {kSecondStart, 0, "Image 1 followed by 2 then File System"},
        {kFsStartOption, 53, "Image 1 followed by 2 then File System"},
        {kFirstSize, 54, "'TI Partition: 1st Image Code Size (blocks)' has bad value"},
        {kSecondSize, 113, "'TI Partition: 2nd Image Code Size (blocks)' has bad value"},
        {kFsStartOption, kBmpLogical + 1, "'TI Partition: FS Image Start Block' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Option(c.option, c.value);
        const HostException e = ExpectRaise([&] { Build(kTi); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
        sim.host.OptionClear(c.option);
    }
}

TEST_F(TiXlFfx3Test, SocketsWhosePartitionsOverflowFailAlone)
{
    // Two bad blocks at or below the second start with one block of padding; 57 bad blocks
    // between the second start and the file-system start with 56 of padding; a bad second start
    // with 56 bad blocks behind it passes both counts, but image 2 would reach block 165.
    std::vector<BadSet> bad = {{3, 53}, {}, {53}, {}};
    for (u32 b = 100; b < 157; ++b) {
        bad[1].insert(b);
    }
    for (u32 b = 54; b < 110; ++b) {
        bad[2].insert(b);
    }
    BadSets(bad);
    Build(kTi);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT4 \n"));
    EXPECT_TRUE(Logged("There are too many bad blocks in Image 2 on the device need:56 blocks of padding on DUT3 \n"));
    EXPECT_TRUE(Logged("Image 2 does not fit below block 165 on DUT2 \n"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x1, 1}, {0x2, 1}, {0x4, 1}}));

    // With image 1 from block 5, a bad block below it pushes the blocks before image 1 into it;
    // more file-system bad blocks than the reserved area holds beside the BMP pair.
    Option(kFirstStart, 5);
    Option(kFirstSize, 47);
    bad = {{2}, {}, {}, {}};
    for (u32 b = 1000; b < 1159; ++b) {
        bad[1].insert(b);
    }
    NextDevices();
    BadSets(bad);
    Build(kTi);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("1st ptn, start at blk #5, total #47 blks\n"));
    EXPECT_TRUE(Logged("Image 0 does not fit below block 5 on DUT4 \n"));
    EXPECT_TRUE(Logged("Reserved block array too small, need:159 blocks on DUT2 \n"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x1, 1}, {0x2, 1}}));
    // Logical 4 and 5 on the same block of socket 4: why it is failed.
    EXPECT_EQ(Translate(4), (std::array<u32, 4>{5, 4, 4, 4}));
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{5, 5, 5, 5}));
}

} // namespace
