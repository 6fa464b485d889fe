// "Datalight FlashFX Pro 4.1" (210) and "FlashFX Pro 4.1 with OMAP" (212): the FlashFX Pro 3.0
// layout they keep, the spare patches of their map pages over the settings and geometries, the
// stored sector code with its vectors, the OMAP on-chip ECC blocks, their messages and traces.
#include "FlashFxSchemeTest.h"
#include "fs/BBMgr_Datalight_v3.h"
#include "fs/FlashFx41Spare.h"
#include "ose/OseKernel.h"
#include "support/Fx41Formats.h"
#include "support/Fx41SchemeChecks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace flashfx_format;
using fx41_format::V41Spare;

constexpr u32 kV41 = 210;
constexpr u32 kOmap = 212;

struct Setting {
    const char* name;
    u32 value;
};

struct PageGeometry {
    const char* name;
    u32 mainWords;
    u32 spareWords;
    u8 width;
    u32 blockSizeCode;  // 64 pages of the main area
};
const PageGeometry kModule{"x16 1024+32 words", 1024, 32, 16, 17};
const PageGeometry kX8{"x8 2048+64", 2048, 64, 8, 17};
const PageGeometry kX8Large{"x8 4096+224", 4096, 224, 8, 18};

// Bad blocks that give every DUT its own map: none, the top block, two user-area blocks, and
// reserved-area blocks that move the BMP pair.
const std::vector<BadSet> kBad = {{}, {8191}, {5, 9}, {100, 8000, 8190}};

class FlashFx41Test : public FlashFxSchemeTest {
protected:
    void GeometrySet(const PageGeometry& g)
    {
        geometry = Geometry{};
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
    }
    u32 Reserved() const { return geometry.devBlocks * 24 / 1024; }
    u32 BmpLogical() const { return geometry.imgBlocks - Reserved(); }

    // The FlashFX Pro 3.0 map page of DUT `dut`, copy `copy`, in the buffer's order.
    Bytes V3Page(int dut, u32 copy, u32 blockSizeCode) const
    {
        const MapLayout layout = V3Map(geometry.devBlocks, Reserved(), MapEntries(MainBytes()), kBad[dut]);
        const BmpHeader header{geometry.devBlocks - Reserved(), blockSizeCode, Reserved()};
        return BmpPage(MainBytes(), SpareBytes(), Wide(), header, layout.map, copy);
    }

    void BuildWith(u32 id, const std::vector<Setting>& options)
    {
        for (const Setting& o : options) {
            Option(o.name, o.value);
        }
        BadSets(kBad);
        Build(id);
        ASSERT_FALSE(PowerUp());
    }

    // Both copies of every DUT's map page, asked twice: the patches of a repeated request give
    // the same bytes.
    template <typename Expected>
    void ExpectMapPages(Expected&& expected)
    {
        for (int round = 0; round < 2; ++round) {
            for (u32 copy = 0; copy < 2; ++copy) {
                const std::vector<Bytes> pages = BmpPages(BmpLogical(), copy);
                for (int dut = 0; dut < 4; ++dut) {
                    EXPECT_EQ(pages[dut], expected(dut, copy)) << "DUT " << dut << " copy " << copy << " round " << round;
                }
            }
        }
    }
};

// The code's 3 bytes as the map page stores them, by hand from the definition: no bit set leaves
// every complemented parity 1; one bit at index 0 or 511 makes every clear-side (resp. set-side)
// line parity and three column parities odd.
TEST_F(FlashFx41Test, StoredSectorCodeVectors)
{
    const struct {
        const char* name;
        u32 at;
        u8 value;
        std::array<u8, 3> stored;
    } cases[] = {
        {"all zero", 0, 0x00, {0xFF, 0xFF, 0xFF}},
        {"bit 0 of byte 0", 0, 0x01, {0xAA, 0xAA, 0xAB}},
        {"bit 7 of byte 511", 511, 0x80, {0x55, 0x55, 0x57}},
        {"bit 4 of byte 0x0F0", 0xF0, 0x10, {0x55, 0xAA, 0x6B}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sector(512, 0x00);
        sector[c.at] = c.value;
        EXPECT_EQ(fx41_format::StoredEcc(sector.data()), c.stored);
        std::array<u8, 3> stored{};
        FlashFx41::StoredEccPut(stored.data(), BBMgrDatalight_v3::DclEccGenerate(sector.data(), 512));
        EXPECT_EQ(stored, c.stored);
    }
}

// ---- 210 ----

TEST_F(FlashFx41Test, KeepsTheFlashFx30LayoutWithItsMessagesAndTraces)
{
    sim.host.BlockOpMapSet(1, 8000, false);
    BuildWith(kV41, {});
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8002u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8000u);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 8000));
    EXPECT_EQ(SpecialMarkTable(7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
    ExpectTranslations({{5, {5, 5, 8189, 5}}, {8000, {8190, 8189, 8190, 8188}}, {8001, {8191, 8190, 8191, 8189}}});
    EXPECT_TRUE(Logged("Two copies of ECC result stored from #12 and #8 of spare area, 0 based."));
    EXPECT_TRUE(Logged("Block Status is stored at #7th byte of spare area, 0 based. will be updated"));
    // Image pages below the map blocks and the other pages of the map blocks are untouched.
    ImageWindow(7999, 1);
    EXPECT_EQ(DutPage(PageDataGet(7999, 0), 0), ImagePage(7999, 0));
    EXPECT_EQ(DutPage(PageDataGet(8000, 1), 3), Bytes(2112, 0xFF));
    const HostException e = ExpectRaise([&] { PageDataGet(8002, 0); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: bmp_copy<2 && bmp_copy>=0");
    Destroy();
    ExpectTracedInOrder({"BBMgrDatalight_v41 construct\n", "BBMgrDatalight_v41 Initialize()\n",
                         "BBMgrDatalight_v41 Destruct()\n", "BBMgrDatalight_v3: dtor\n"});
}

struct V41Case {
    const char* name;
    const PageGeometry& geometry;
    std::vector<Setting> options;
    V41Spare spare;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

void PrintTo(const V41Case& c, std::ostream* os) { *os << c.name; }

class FlashFx41SpareTest : public FlashFx41Test, public ::testing::WithParamInterface<V41Case> {};

TEST_P(FlashFx41SpareTest, MapPagesCarryTheSpareBytesOfTheSettings)
{
    const V41Case& c = GetParam();
    GeometrySet(c.geometry);
    BuildWith(kV41, c.options);
    ExpectMapPages([&](int dut, u32 copy) {
        return fx41_format::V41MapPage(V3Page(dut, copy, c.geometry.blockSizeCode), MainBytes(), Wide(), c.spare);
    });
    for (const std::string& line : c.logged) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    for (const std::string& line : c.notLogged) {
        EXPECT_FALSE(Logged(line)) << line;
    }
}

const char* const kStatusAt7 = "Block Status is stored at #7th byte of spare area, 0 based. will be updated";

INSTANTIATE_TEST_SUITE_P(
    Settings, FlashFx41SpareTest,
    ::testing::Values(
        // Distance 4: sector 0 alone, at spare 12-14 and 8-10; the status byte at 7.
        V41Case{"Defaults", kModule, {}, {}, {kStatusAt7}, {}},
        V41Case{"DefaultsX8", kX8, {}, {}, {kStatusAt7}, {}},
        V41Case{"DefaultsX8Large", kX8Large, {}, {}, {kStatusAt7}, {}},
        // Distance 12: all four sectors of the page, the copies side by side.
        V41Case{"FourSectors",
                kModule,
                {{"ECC1 store from", 20}},
                {true, false, 20, 8, 7},
                {"Two copies of ECC result stored from #20 and #8 of spare area, 0 based."},
                {}},
        // Distance 32 on a page of eight sectors: every sector, and the status byte after ECC2.
        V41Case{"EightSectors", kX8Large, {{"ECC1 store from", 8}, {"ECC2 store from", 40}}, {true, false, 8, 40, 39}, {}, {}},
        // Distance 0: no code at all, the status byte still.
        V41Case{"SamePlaces", kModule, {{"ECC1 store from", 8}}, {true, false, 8, 8, 7}, {kStatusAt7}, {}},
        // 62 does not leave 3 bytes of a 64-byte spare area: dropped; 61 is taken, and of its copy
        // only sector 0 fits, the other copy holding all four sectors.
        V41Case{"Ecc1Dropped",
                kModule,
                {{"ECC1 store from", 62}},
                {},
                {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based."},
                {}},
        V41Case{"Ecc1AtTheEnd", kModule, {{"ECC1 store from", 61}}, {true, false, 61, 8, 7}, {}, {}},
        // ECC2 at 0: the status position wraps to 0xFFFF, outside the spare area.
        V41Case{"NoStatusByte",
                kModule,
                {{"ECC2 store from", 0}, {"ECC1 store from", 9}},
                {true, false, 9, 0, 0xFFFF},
                {},
                {"Block Status is stored at #65535th byte of spare area, 0 based. will be updated"}},
        V41Case{"StatusPosition", kModule, {{"Block Status Position", 30}}, {true, false, 12, 8, 30}, {}, {}},
        V41Case{"StatusOutsideSpare", kModule, {{"Block Status Position", 64}}, {true, false, 12, 8, 64}, {}, {}},
        // Hardware ECC: the status byte at 3, or where the option puts it, and no code.
        V41Case{"HardwareEcc",
                kModule,
                {{"Hardware ECC", 1}},
                {true, true, 12, 8, 3},
                {"HW ECC will be used for the header.",
                 "Block Status is stored at #3th byte of spare area, 0 based. will be updated"},
                {}},
        V41Case{"HardwareEccStatusPosition", kX8, {{"Hardware ECC", 1}, {"Block Status Position", 5}}, {true, true, 12, 8, 5}, {}, {}},
        V41Case{"HardwareEccNotOne", kModule, {{"Hardware ECC", 2}}, {}, {}, {"HW ECC will be used for the header."}},
        // No header code: the map pages of FlashFX Pro 3.0.
        V41Case{"HeaderEccOff", kModule, {{"FlashFX: Header ECC", 0}, {"Hardware ECC", 1}}, {false}, {}, {}},
        V41Case{"HeaderEccOn", kModule, {{"FlashFX: Header ECC", 1}}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- 212 ----

TEST_F(FlashFx41Test, OmapClearsSpareByte3InTheTargetsOrder)
{
    for (const PageGeometry* g : {&kModule, &kX8}) {
        SCOPED_TRACE(g->name);
        GeometrySet(*g);
        BuildWith(kOmap, {});
        ExpectMapPages([&](int dut, u32 copy) {
            return fx41_format::OmapMapPage(V3Page(dut, copy, g->blockSizeCode), MainBytes(), Wide());
        });
        EXPECT_EQ(scheme->NumBlocksProgGet(), 8002u);
        ExpectTranslations({{9, {9, 9, 8188, 9}}});
        NextDevices();
    }
}

TEST_F(FlashFx41Test, OmapOnChipEccBlocksAndTheStorePosition)
{
    const struct {
        const char* name;
        std::vector<Setting> options;
        u32 lastOff;  // the last block with on-chip ECC off, +1
        std::vector<std::string> logged;
    } cases[] = {
        {"defaults", {}, 4, {"OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
        // 64 spare bytes less 3 for each of the 4 sectors: below 52 is taken.
        {"taken", {{"OMAP ECC Block Cnt", 10}, {"ECC store from", 51}}, 10,
         {"OMAP ECC result store from #51 byte of spare area, 0 based.\n"}},
        {"too large", {{"OMAP ECC Block Cnt", 0}, {"ECC store from", 52}}, 0,
         {"WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n",
          "OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWith(kOmap, c.options);
        for (u32 block : {0u, 3u, 4u, 9u, 10u, 8001u}) {
            EXPECT_EQ(scheme->QueryExpOnChipECCState(static_cast<int>(block)), block < c.lastOff ? 0 : 15) << block;
        }
        for (const std::string& line : c.logged) {
            EXPECT_TRUE(Logged(line)) << line;
        }
        NextDevices();
        for (const Setting& o : c.options) {
            sim.host.OptionClear(o.name);
        }
    }
    ExpectTracedInOrder({"BBMgrDatalight_v41_OMAP construct\n", "BBMgrDatalight_v41_OMAP Initialize()\n",
                         "BBMgrDatalight_v41_OMAP Destruct()\n", "BBMgrDatalight_v3: dtor\n"});
}

} // namespace
