// "Datalight FlashFX Pro 3.0" (76), and what it shares with "FlashFX Pro 3.0 with MarvelECC"
// (142): the reserved area, the BMP logical blocks, the special mark table and the page data.
#include "fs/BBMgr_Datalight_v3.h"
#include "FlashFxSchemeTest.h"
#include "ecc/SmartMediaEcc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using namespace flashfx_format;

constexpr u32 kV3 = 76;
constexpr u32 kMvEcc = 142;
constexpr u32 kTop = 8191;
constexpr u32 kReserved = 192;  // 8192 * 24 / 1024
constexpr u32 kBmpLogical = 8192 - kReserved;

// ---- shared by 76 and 142 ----

class FlashFx30Test : public FlashFxSchemeTest, public ::testing::WithParamInterface<u32> {};

TEST_P(FlashFx30Test, ReservedAreaBmpBlocksAndMarkTableOnThisDevice)
{
    sim.host.BlockOpMapSet(1, kBmpLogical, false);
    sim.host.BlockOpMapSet(1, kBmpLogical + 1, false);
    Build(GetParam());
    EXPECT_EQ(scheme->m_blk_bad_max, kReserved);
    EXPECT_EQ(scheme->NumBlocksProgGet(), kBmpLogical + 2);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kBmpLogical);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, kBmpLogical));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, kBmpLogical + 1));
    EXPECT_GE(sim.host.BlockOpMapCommits(), 1u);
    EXPECT_TRUE(Logged("Max user data size = 1081344000 bytes"));  // 2112 * 8000 * 64
    ASSERT_TRUE(scheme->HasSpecialBBmark());
    EXPECT_EQ(SpecialMarkTable(7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
}

TEST_P(FlashFx30Test, NoMarkTableOnAnEightBitDeviceNorWithoutHostMemory)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    Build(GetParam());
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    Destroy();

    geometry = Geometry{};
    sim.host.MemAllocFailAfter(0);  // the table is the first host memory taken
    Build(GetParam());
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
}

TEST_P(FlashFx30Test, ImagePagesBelowTheBmpBlocksMapPagesOnPage0BlankPagesElsewhere)
{
    Build(GetParam());
    ASSERT_FALSE(PowerUp());
    ImageWindow(7999, 1);
    const PageData imagePage = PageDataGet(7999, 5);
    EXPECT_EQ(imagePage.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(imagePage, 2), ImagePage(7999, 5));
    for (u32 copy = 0; copy < 2; ++copy) {
        const std::vector<Bytes> pages = BmpPages(kBmpLogical, copy);
        for (const Bytes& page : pages) {
            // The signature, pairs exchanged on this 16-bit device, and the copy flag.
            EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
            EXPECT_EQ(page[14], copy == 0 ? 0x00 : 0xFF);
        }
        for (u32 p : {1u, 63u}) {
            const PageData blank = PageDataGet(kBmpLogical + copy, p);
            EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(blank, 1), Bytes(2112, 0xFF));
        }
    }
    const HostException e = ExpectRaise([&] { PageDataGet(kBmpLogical + 2, 0); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: bmp_copy<2 && bmp_copy>=0");
    // The BMP blocks are programmed with their spare area whatever the spare setting.
    scheme->m_spare_prog_enabled = 0;
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(7999, 0), 1024u);
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(kBmpLogical + 1, 0), 1056u);
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(7999, 0), 1024u);
    scheme->m_spare_prog_enabled = 1;
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(7999, 0), 1056u);
}

TEST_P(FlashFx30Test, AreaErrors)
{
    const struct {
        u32 devBlocks;
        u32 imgBlocks;
        const char* text;
    } cases[] = {
        {8192, 8193, "Image blks exceed device blks"},
        {0, 0, "UBA area exceeds device size."},
        {64, 64, "RBA area too small for the two BMP blocks."},  // 64 * 24 / 1024 = 1
        {8192, 100, "Image blks fewer than RBA area blks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        geometry.devBlocks = c.devBlocks;
        geometry.imgBlocks = c.imgBlocks;
        const HostException e = ExpectRaise([&] { Build(GetParam()); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, FlashFx30Test, ::testing::Values(kV3, kMvEcc),
                         [](const auto& info) { return info.param == kV3 ? "Plain" : "MarvelECC"; });

// ---- 76 ----

class DatalightV3Test : public FlashFxSchemeTest {
protected:
    BBMgrDatalight_v3& V3() { return *static_cast<BBMgrDatalight_v3*>(scheme); }

    // Both copies of every DUT's BMP page are the format's page of the map built from its bad blocks.
    void ExpectBmpPages(const std::vector<BadSet>& bad, u32 blockSizeCode)
    {
        const u32 devBlocks = geometry.devBlocks;
        const u32 reserved = static_cast<u32>(u64{devBlocks} * 24 / 1024);
        const BmpHeader header{devBlocks - reserved, blockSizeCode, reserved};
        for (u32 copy = 0; copy < 2; ++copy) {
            const std::vector<Bytes> pages = BmpPages(devBlocks - reserved, copy);
            for (int dut = 0; dut < 4; ++dut) {
                const MapLayout layout = V3Map(devBlocks, reserved, MapEntries(MainBytes()), bad[dut]);
                EXPECT_EQ(pages[dut], BmpPage(MainBytes(), SpareBytes(), Wide(), header, layout.map, copy))
                    << "DUT " << dut << " copy " << copy;
            }
        }
    }
};

TEST_F(DatalightV3Test, BlockMapsReplacementsAndBmpPagesPerSocket)
{
    const std::vector<BadSet> bad = {{}, {kTop}, {5, 9}, {100, kBmpLogical, 8190}};
    BadSets(bad);
    Build(kV3);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    // No bad blocks: the BMP in the two top blocks. Top block bad: one lower. Blocks 5 and 9:
    // the next free blocks from the top. The reserved area's first block is one of its bad
    // blocks (entry 191); with block 8190 bad the BMP pair moves to entries 2 and 3 and block
    // 100 takes the free top block.
    EXPECT_EQ(V3().m_bmp_phys_blk[0], 8190u);
    EXPECT_EQ(V3().m_bmp_phys_blk[1], 8189u);
    EXPECT_EQ(V3().m_bmp_phys_blk[2], 8190u);
    EXPECT_EQ(V3().m_bmp_phys_blk[3], 8188u);
    ExpectTranslations({
        {5, {5, 5, 8189, 5}},
        {9, {9, 9, 8188, 9}},
        {100, {100, 100, 100, kTop}},
        {kBmpLogical - 1, {7999, 7999, 7999, 7999}},
        {kBmpLogical, {8190, 8189, 8190, 8188}},
        {kBmpLogical + 1, {8191, 8190, 8191, 8189}},
    });
    EXPECT_TRUE(Logged("RBA area bad blocks - Skt:1 Index:0"));
    EXPECT_TRUE(Logged("RBA area bad blocks - Skt:3 Index:1"));
    EXPECT_TRUE(Logged("RBA area bad blocks - Skt:3 Index:BF"));
    ExpectBmpPages(bad, 17);

    // Hand-worked fields of DUT 2's copy 0 (device order in pairs exchanged): D - R = 8000 has six
    // ones, so bit 31 is set; code 17 has two, bit 15 set; R = 192 has two, bit 15 set; entries 2
    // and 3 replace 5 and 9.
    const Bytes page = BmpPages(kBmpLogical, 0)[2];
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 32),
              (Bytes{0x1F, 0x40, 0x80, 0x00, 0x80, 0x11, 0x00, 0x00, 0x1F, 0x40, 0x80, 0x00, 0x80, 0x11, 0x08, 0x00,
                     0xFF, 0xFF, 0x80, 0xC0, 0x80, 0xC0, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(page.begin() + 32, page.begin() + 48),
              (Bytes{0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x05, 0x80, 0x00, 0x00, 0x09, 0x80, 0x00}));
    EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), Bytes(64, 0xFF));
}

TEST_F(DatalightV3Test, BmpPagesOnOtherGeometries)
{
    const struct {
        u32 mainWords;
        u32 spareWords;
        u8 width;
        u32 pages;
        u32 blockSizeCode;
        u32 pageSizeField;
    } cases[] = {
        {2048, 64, 8, 64, 17, 2048},     // 128 KiB blocks
        {4096, 224, 8, 64, 18, 2048},    // 4096-byte pages are written as 2048
        {2048, 64, 16, 64, 18, 2048},    // 16-bit, 4096 main bytes
        {512, 16, 8, 32, 16384, 512},    // 16 KiB blocks: no code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainWords * c.width / 8);
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        geometry.devWidth = c.width;
        geometry.pagesPerBlk = c.pages;
        // On the small page the map has 120 entries for 192 reserved blocks: 8041 lies past it.
        const std::vector<BadSet> bad = {{5, kTop}, {8041, 7}, {}, {8190, 8189, 3}};
        BadSets(bad);
        Build(kV3);
        ASSERT_FALSE(PowerUp());
        ExpectBmpPages(bad, c.blockSizeCode);
        const Bytes page = BmpPages(kBmpLogical, 0)[0];
        const std::size_t sizeAt = Wide() ? 23 : 22;
        EXPECT_EQ(page[sizeAt] | page[sizeAt ^ 1] << 8, c.pageSizeField);
        Destroy();
    }
}

TEST_F(DatalightV3Test, SocketsWithoutRoomFailAloneWithoutAMapBuild)
{
    BadRange(1, 1, 191);          // more than R - 2
    BadRange(0, 8001, 96, 2);     // every other reserved block bad: no two free side by side
    BadBlocks(3, {0, 7});         // block 0 bad: failed by the base check
    BadBlocks(2, {5});
    Build(kV3);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Block 0 is bad on Skt1"));
    EXPECT_TRUE(Logged("Reserved block array too small, need:191 blocks on DUT2 \n"));
    EXPECT_TRUE(Logged("No room for the BMP blocks on DUT1 \n"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x8, 1}, {0x1, 1}, {0x2, 1}}));
    // The failed sockets keep translations inside the device or none at all; the good one its map.
    EXPECT_EQ(Translate(7), (std::array<u32, 4>{7, BadBlockMgr::NO_BLOCK, 7, BadBlockMgr::NO_BLOCK}));
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{5, BadBlockMgr::NO_BLOCK, 8189, 5}));
    EXPECT_EQ(Translate(kBmpLogical), (std::array<u32, 4>{8190, 8190, 8190, 8190}));
    // Built for the full socket, the map runs out of reserved blocks.
    std::vector<u32> map(MapEntries(2048));
    const HostException e = ExpectRaise([&] { V3().BlockMapGenerate(1, map.data(), true); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "BlockMapGenerate found too many blocks!\n");
}

TEST_F(DatalightV3Test, MapTooSmallOnSmallPagesAndNoSocketLeft)
{
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 8;
    geometry.pagesPerBlk = 32;
    BadRange(2, 1, 119);  // the map holds 118 beside the BMP pair
    Build(kV3);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Map table is too small for 119 blocks on DUT3 \n"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x4, 1}}));
    NextDevices();
    geometry = Geometry{};
    for (int dut = 0; dut < 4; ++dut) {
        BadRange(dut, 1, 191);
    }
    Build(kV3);
    EXPECT_TRUE(PowerUp());
}

TEST_F(DatalightV3Test, MapBufferRefusedAndParityBitOutOfRange)
{
    Build(kV3);
    sim.host.MemAllocFailAfter(0);
    HostException e = ExpectRaise([&] { PowerUp(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Malloc is not successful.");
    e = ExpectRaise([&] { V3().InsertParityBit(u16{1}, 1, 16); });
    EXPECT_EQ(e.text, "parity bit location invalid");
    e = ExpectRaise([&] { V3().InsertParityBit(u32{1}, 1, 32); });
    EXPECT_EQ(e.text, "parity bit location invalid");
}

TEST_F(DatalightV3Test, ParityBitsCodesAndSpareValues)
{
    Build(kV3);
    const struct {
        u32 value;
        u32 mode;
        u32 bit;
        bool wide;
        u32 result;
    } parities[] = {
        {35, 1, 31, true, 35},                  // three ones: already odd
        {36, 1, 31, true, 0x80000024u},         // two ones
        {0x8003, 1, 15, false, 0x8003},         // the bit itself does not count
        {0x0003, 0, 15, false, 0x0003},         // even parity
        {0x0007, 0, 0, false, 0x0006},          // bit 0 chosen: two other ones, even
    };
    for (const auto& p : parities) {
        const u32 got = p.wide ? V3().InsertParityBit(p.value, p.mode, p.bit)
                               : V3().InsertParityBit(static_cast<u16>(p.value), p.mode, p.bit);
        EXPECT_EQ(got, p.result) << p.value;
    }
    Bytes sector(512, 0);
    EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(sector.data(), 512), 0xFFFFFFFFu);
    sector[0] = 1;
    EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(sector.data(), 512), DclEccGenerate(sector.data(), 512));
    Bytes spare(16, 0);
    BBMgrDatalight_v3::SetSpareAreaValues(sector.data(), spare.data());
    Bytes expected(16, 0xFF);
    std::fill(expected.begin() + 13, expected.end(), 0x55);  // byte 0 bit 0: the plain code
    EXPECT_EQ(spare, expected);
}

} // namespace
