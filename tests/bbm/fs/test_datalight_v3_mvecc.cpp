// "FlashFX Pro 3.0 with MarvelECC" (142): the block map walked from the top, and the Monahans
// code of every sector in the BMP pages' spare areas.
#include "FlashFxSchemeTest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace flashfx_format;

constexpr u32 kMvEcc = 142;
constexpr u32 kTop = 8191;
constexpr u32 kReserved = 192;
constexpr u32 kRbaStart = 8192 - kReserved;
constexpr u32 kBmpLogical = kRbaStart;

class MvEccTest : public FlashFxSchemeTest {
protected:
    void PowerUpWith(const std::vector<BadSet>& bad)
    {
        BadSets(bad);
        ASSERT_FALSE(PowerUp());
    }

    // Both copies of every DUT's BMP page, against the format's page of the map walked from the
    // top, with each sector's code in the spare.
    void ExpectBmpPages(const std::vector<BadSet>& bad)
    {
        const BmpHeader header{kRbaStart, 17, kReserved};
        for (u32 copy = 0; copy < 2; ++copy) {
            const std::vector<Bytes> pages = BmpPages(kBmpLogical, copy);
            for (int dut = 0; dut < 4; ++dut) {
                const MapLayout layout = TopWalkMap(8192, kReserved, MapEntries(MainBytes()), bad[dut], 0, false);
                EXPECT_EQ(pages[dut], MvEccBmpPage(MainBytes(), SpareBytes(), Wide(), header, layout.map, copy))
                    << "DUT " << dut << " copy " << copy;
            }
        }
    }

    std::vector<u32> MapOf(const Bytes& page, u32 entries) const
    {
        const Bytes device = Wide() ? PairsExchanged(page) : page;
        std::vector<u32> map;
        for (u32 k = 0; k < entries; ++k) {
            map.push_back(GetLe32(device, 32 + 4 * k));
        }
        return map;
    }
};

TEST_F(MvEccTest, TopWalkBmpPairsAndReplacements)
{
    Build(kMvEcc);
    // No bad block; top block bad; block top - 1 bad (the good top block is given up); blocks 5
    // and 9 in the user area.
    const std::vector<BadSet> first = {{}, {kTop}, {kTop - 1}, {5, 9}};
    PowerUpWith(first);
    EXPECT_EQ(Translate(kBmpLogical), (std::array<u32, 4>{kTop - 1, kTop - 2, kTop - 3, kTop - 1}));
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{5, 5, 5, kTop - 2}));
    EXPECT_EQ(Translate(9), (std::array<u32, 4>{9, 9, 9, kTop - 3}));
    const std::vector<Bytes> pages = BmpPages(kBmpLogical, 0);
    EXPECT_EQ(MapOf(pages[0], 3), (std::vector<u32>{kBmp, kBmp, kFree}));
    EXPECT_EQ(MapOf(pages[1], 4), (std::vector<u32>{kBad, kBmp, kBmp, kFree}));
    EXPECT_EQ(MapOf(pages[2], 5), (std::vector<u32>{kBad, kBad, kBmp, kBmp, kFree}));
    EXPECT_EQ(MapOf(pages[3], 5), (std::vector<u32>{kBmp, kBmp, kReplaces + 5, kReplaces + 9, kFree}));
    ExpectBmpPages(first);

    // A reserved bad block met by a candidate is marked and passed over; one below the last
    // candidate is left out of the map; the reserved area's first block takes a candidate but
    // gets no entry, so the block it takes stays free in the map; two bad blocks at the top.
    const std::vector<BadSet> second = {{5, kTop - 2}, {5, 8100}, {100, kRbaStart}, {kTop, kTop - 2}};
    PowerUpWith(second);
    const std::vector<Bytes> again = BmpPages(kBmpLogical, 1);
    EXPECT_EQ(MapOf(again[0], 5), (std::vector<u32>{kBmp, kBmp, kBad, kReplaces + 5, kFree}));
    EXPECT_EQ(MapOf(again[1], 4), (std::vector<u32>{kBmp, kBmp, kReplaces + 5, kFree}));
    EXPECT_EQ(MapOf(again[1], MapEntries(2048))[kTop - 8100], kFree);
    EXPECT_EQ(MapOf(again[2], 5), (std::vector<u32>{kBmp, kBmp, kReplaces + 100, kFree, kFree}));
    EXPECT_EQ(MapOf(again[2], MapEntries(2048))[kTop - kRbaStart], kFree);
    EXPECT_EQ(MapOf(again[3], 6), (std::vector<u32>{kBad, kBad, kBad, kBmp, kBmp, kFree}));
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{kTop - 3, kTop - 2, 5, 5}));
    EXPECT_EQ(Translate(100), (std::array<u32, 4>{100, 100, kTop - 2, 100}));
    EXPECT_EQ(Translate(kBmpLogical + 1), (std::array<u32, 4>{kTop, kTop, kTop, kTop - 3}));
    ExpectBmpPages(second);
}

TEST_F(MvEccTest, SectorCodesInTheSpareOnOtherGeometries)
{
    const struct {
        u32 mainWords;
        u32 spareWords;
        u8 width;
    } cases[] = {{2048, 64, 8}, {4096, 224, 8}, {2048, 64, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainWords * c.width / 8);
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        geometry.devWidth = c.width;
        Build(kMvEcc);
        const u32 block = (c.mainWords * c.width / 8) * 64;
        const std::vector<BadSet> bad = {{3, kTop}, {}, {kTop - 1, 40, 41}, {8150}};
        PowerUpWith(bad);
        const BmpHeader header{kRbaStart, block == 0x20000 ? 17u : 18u, kReserved};
        for (int dut = 0; dut < 4; ++dut) {
            const MapLayout layout = TopWalkMap(8192, kReserved, MapEntries(MainBytes()), bad[dut], 0, false);
            EXPECT_EQ(BmpPages(kBmpLogical, 0)[dut], MvEccBmpPage(MainBytes(), SpareBytes(), Wide(), header, layout.map, 0));
        }
        Destroy();
    }
    // On this device the last sector holds only free entries: all 0xFF bytes, a code of zeros.
    geometry = Geometry{};
    Build(kMvEcc);
    PowerUpWith({{}, {}, {}, {}});
    const Bytes page = BmpPages(kBmpLogical, 0)[0];
    EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2048 + 40), Bytes(40, 0xFF));
    EXPECT_EQ(Bytes(page.begin() + 2048 + 58, page.end()), Bytes(6, 0x00));
}

TEST_F(MvEccTest, SocketsWithoutRoomFailAlone)
{
    // More than R - 2 listed; every other block from the top bad, so that the BMP pair would go
    // below the reserved area.
    BadRange(1, 1, 191);
    BadRange(3, kRbaStart, 96, 2);
    Build(kMvEcc);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Reserved block array too small, need:191 blocks on DUT2 \n"));
    EXPECT_TRUE(Logged("Replacement block 7998 lies below the reserved area on DUT4 \n"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x2, 1}, {0x8, 1}}));
    // The full socket's replacements run out: the blocks left without one get none.
    const std::array<u32, 4> last = Translate(191);
    EXPECT_EQ(last[1], BadBlockMgr::NO_BLOCK);
    EXPECT_EQ(Translate(kBmpLogical)[3], kTop - 1);
    NextDevices();
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 8;
    geometry.pagesPerBlk = 32;
    BadRange(0, 1, 119);
    Build(kMvEcc);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Map table is too small for 119 blocks on DUT1 \n"));
    EXPECT_EQ(ReadFailures(), (std::vector<std::pair<u8, u16>>{{0x1, 1}}));
    // The small page's 16 spare bytes have no room for the sector code.
    const Bytes page = BmpPages(kBmpLogical, 0)[2];
    EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(16, 0xFF));
}

} // namespace
