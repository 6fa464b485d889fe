// "Skip with DPS" (84): the last four image blocks on the four highest good blocks, and their
// descriptor pages patched per socket with recomputed sector codes.
#include "support/SchemeFixture.h"
#include "support/SchemeFormats.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr u32 kDps = 84;
constexpr u32 kPageBytes = 2112;

class SkipDpsTest : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry.mainWords = 2048;  // 8-bit large page: four 528-byte sectors
        geometry.spareWords = 64;
        geometry.devWidth = 8;
        geometry.imgBlocks = 100;
    }
};

using namespace scheme_format;

TEST(DpsReferenceEcc, MatchesTheWorkedValues)
{
    std::vector<u8> sector(512, 0);
    EXPECT_EQ(DpsEcc(sector.data()), 0xFFFFFFu);
    sector[0] = 1;
    EXPECT_EQ(DpsEcc(sector.data()), 0xAAAAAAu);
    sector[0] = 0;
    sector[2] = 1;
    EXPECT_EQ(DpsEcc(sector.data()), 0xAAAAA9u);
}

TEST_F(SkipDpsTest, LastFourBlocksOnTheHighestGoodBlocks)
{
    BadBlocks(1, {8191});
    BadBlocks(2, {8189, 8190, 40});
    Build(kDps);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 100u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 96u);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(99), (std::array<u32, 4>{8191, 8190, 8191, 8191}));
    EXPECT_EQ(Translate(98), (std::array<u32, 4>{8190, 8189, 8188, 8190}));
    EXPECT_EQ(Translate(97), (std::array<u32, 4>{8189, 8188, 8187, 8189}));
    EXPECT_EQ(Translate(96), (std::array<u32, 4>{8188, 8187, 8186, 8188}));
    EXPECT_EQ(Translate(95), (std::array<u32, 4>{95, 95, 96, 95}));
    EXPECT_EQ(Translate(40), (std::array<u32, 4>{40, 40, 41, 40}));
}

TEST_F(SkipDpsTest, DescriptorPagesPatchedPerSocket)
{
    const std::vector<std::vector<u32>> bad = {{}, {4, 8, 8191}, {2, 3, 60, 7000, 8100}, {1, 5, 6, 7}};
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 b : bad[dut]) {
            BadBlocks(dut, {b});
        }
    }
    Build(kDps);
    ASSERT_FALSE(PowerUp());
    ImageWindow(96, 4);
    const struct {
        u32 block;
        std::vector<u32> entries;
        u32 run;
    } cases[] = {
        {96, {3, 7, 9, 2, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 8100}, 3},
        {97, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 8191}, 14},
        {98, {9, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 8000}, 1},
        {99, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 2, 100}, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        u8* descriptor = WindowPage(c.block, 0);
        PutLE32(descriptor + 52, 5);
        PutLE32(descriptor + 68, 0xDEADBEEF);
        for (u32 j = 0; j < 16; ++j) {
            PutLE32(descriptor + DpsEntryAt(j), c.entries[j]);
        }
        const std::vector<u8> imagePage(descriptor, descriptor + kPageBytes);
        const PageData data = PageDataGet(c.block, 0);
        ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(data, dut), DpsDescriptor(imagePage, bad[dut], c.run)) << "DUT " << dut;
        }
        // The image's own page is left as it was, and read back unpatched.
        EXPECT_TRUE(std::equal(imagePage.begin(), imagePage.end(), descriptor));
        u8* readData = nullptr;
        scheme->PageDataGetRead(c.block, 0, readData, image);
        EXPECT_EQ(readData, descriptor);
    }
    // Hand-worked fields of block 96 on DUT 2 (bad 2, 3, 60, 7000, 8100): 5 -> 7, entries
    // 3 -> 5, 7 -> 9, 9 -> 11, entry 3 (2) untouched, entry 15 8100 -> 8099, count 5.
    const std::vector<u8> page = DutPage(PageDataGet(96, 0), 2);
    EXPECT_EQ(GetLE32(page, 52), 7u);
    EXPECT_EQ(GetLE32(page, 68), 5u);
    EXPECT_EQ(GetLE32(page, 104), 5u);
    EXPECT_EQ(GetLE32(page, 152), 9u);
    EXPECT_EQ(GetLE32(page, 200), 11u);
    EXPECT_EQ(GetLE32(page, 248), 2u);
    EXPECT_EQ(GetLE32(page, 840), 8099u);
}

TEST_F(SkipDpsTest, SocketWithoutBadBlocksGetsOnlyCountAndCodes)
{
    Build(kDps);
    ASSERT_FALSE(PowerUp());
    ImageWindow(96, 4);
    u8* descriptor = WindowPage(97, 0);
    std::fill(descriptor, descriptor + kPageBytes, 0);
    descriptor[0] = 1;  // sector 0: bit 0 of word 0
    descriptor[528 + 2] = 1;  // sector 1: bit 0 of word 1
    PutLE32(descriptor + 68, 77);
    const std::vector<u8> page = DutPage(PageDataGet(97, 0), 0);
    std::vector<u8> expected(kPageBytes, 0);
    expected[0] = 1;
    expected[528 + 2] = 1;
    const std::vector<u8> codes = {0xAA, 0xAA, 0xAA, 0xA9, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (u32 k = 0; k < 4; ++k) {
        std::copy(codes.begin() + 3 * k, codes.begin() + 3 * k + 3, expected.begin() + 528 * k + 518);
    }
    EXPECT_EQ(page, expected);
}

TEST_F(SkipDpsTest, OtherPagesAreTheImageInGangMode)
{
    Build(kDps);
    ASSERT_FALSE(PowerUp());
    ImageWindow(95, 5);
    for (auto [block, page] : {std::pair{95u, 0u}, {96u, 1u}, {99u, 63u}}) {
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(data, 3), ImagePage(block, page));
    }
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(100, 0); }).code, 40u);
}

TEST_F(SkipDpsTest, SpecialMarkTable)
{
    Build(kDps);
    ASSERT_TRUE(scheme->HasSpecialBBmark());
    const u16* table = scheme->GetSpecialBBmark();
    std::vector<u16> expected(56, 0);
    expected[0] = 3;
    expected[53] = 3;
    expected[54] = 15;
    EXPECT_EQ(std::vector<u16>(table, table + 56), expected);
}

TEST_F(SkipDpsTest, ImageOfFewerThanFourBlocksLiesAtTheDeviceEnd)
{
    geometry.imgBlocks = 3;
    BadBlocks(0, {8190});
    Build(kDps);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 0u);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(2), (std::array<u32, 4>{8191, 8191, 8191, 8191}));
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{8188, 8189, 8189, 8189}));
}

TEST_F(SkipDpsTest, RefusedSettings)
{
    geometry.devWidth = 16;
    geometry.mainWords = 1024;
    geometry.spareWords = 32;
    HostException e = ExpectRaise([&] { Build(kDps); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
    Destroy();

    geometry.devWidth = 8;
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    sim.host.MemAllocFailAfter(2);
    e = ExpectRaise([&] { Build(kDps); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Allocation of DPS Failed.");
    Destroy();

    geometry.mainWords = 512;
    geometry.spareWords = 16;
    e = ExpectRaise([&] { Build(kDps); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "DPS descriptor needs pages of four 528 byte sectors");
}

} // namespace
