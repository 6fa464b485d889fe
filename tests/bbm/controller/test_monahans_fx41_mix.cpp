// "Monahans_FX41_MIX" (236): the inner schemes it builds by ID and their figures, which inner
// scheme and number each logical block and each bad block goes to, the pages each area supplies
// (the Monahans table, the stamped FlashFX map pages), the program map, the on-chip ECC ranges,
// the refusals, and the arena blocks the three schemes take and give back.
#include "BBSchemeRegistration.h"
#include "TableCases.h"
#include "bbm/fs/FlashFxSchemeTest.h"
#include "controller/BBMgr_Monahans_FX41_MIX.h"
#include "controller/CompositeScheme.h"
#include "skip/BBMgr_Skip.h"
#include "ose/OseKernel.h"
#include "support/Fx41Formats.h"
#include "support/Fx41SchemeChecks.h"
#include "support/MonahansFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using flashfx_format::BadSet;
using flashfx_format::Bytes;
using fx41_format::FlashFxArea;
using fx41_format::Owner;

constexpr u32 kMix = 236;
const char* const kFile = "..\\BBMgr_Monahans_FX41_MIX.cpp";
const char* const kOptReserved = "MON: Number of Reserved blocks";
const char* const kOptMonahansBlocks = "MONFX41_MIX: Monahans blocks";

// This device with the defaults: M = 6, and R = 16 blocks for the Monahans replacements.
constexpr u32 kDev = 8192;
constexpr u32 kM = 6;
constexpr u32 kR = 16;
constexpr u32 kFxEnd = kDev - kR;           // 8176
const FlashFxArea kFx{kDev - kM - kR, kDev - kM - kR};  // 8170 blocks, 191 reserved
constexpr u32 kB = 8170 - 191 + kM;         // 7985: the first map block
const u32 kLastPage = 63;

// Per DUT: none; one in front and one in the FlashFX area; one in front, one in the FlashFX
// reserved area and one in the tail; the FlashFX area's top block, which moves its BMP pair.
const std::vector<BadSet> kBad = {{}, {3, 100}, {5, 8150, 8180}, {1, 50, 8175}};

// A scheme whose constructor raises through the host, as a scheme may when its figures do not
// suit it; registered under the FlashFX scheme's ID while a test runs.
class RaisingScheme : public BBMgr_Skip {
public:
    RaisingScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
    {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, "..\\Raising.cpp", "not to be built");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<RaisingScheme>(params); }
};
constexpr BBSchemeRecord kRaisingFlashFx{"Raising FlashFX", "..\\Raising.cpp", 210, RaisingScheme::Construct};

// The registry's entry of an ID replaced for the life of the object.
class RegistryEntryReplaced {
public:
    RegistryEntryReplaced(int id, BadBlockMgr::BB_QUERY_FP query)
    {
        BadBlockMgr::BB_QUERY_FP current = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &current));
        m_entry = std::find(BadBlockMgr::BBQ_Ptrs, BadBlockMgr::BBQ_Ptrs + BadBlockMgr::iNumBBQEntries, current);
        m_kept = *m_entry;
        *m_entry = query;
    }
    ~RegistryEntryReplaced() { *m_entry = m_kept; }
    RegistryEntryReplaced(const RegistryEntryReplaced&) = delete;
    RegistryEntryReplaced& operator=(const RegistryEntryReplaced&) = delete;

private:
    BadBlockMgr::BB_QUERY_FP* m_entry;
    BadBlockMgr::BB_QUERY_FP m_kept;
};

class MixTest : public FlashFxSchemeTest {
protected:
    void SetUp() override
    {
        FlashFxSchemeTest::SetUp();
        Option(kOptReserved, kR);
    }
    BBMgr_Monahans_FX41_MIX& Mix() { return *static_cast<BBMgr_Monahans_FX41_MIX*>(scheme); }
    static flashfx_format::MapLayout FxLayout(int dut) { return kFx.Layout(fx41_format::BadIn(kBad[dut], kM, kFxEnd), 2048); }

    // The block of DUT `dut` for a logical block, from the route and each area's own layout.
    static u32 Expected(int dut, u32 logical)
    {
        const fx41_format::Route route = fx41_format::MixRoute(logical, kM, kR, kDev);
        if (route.owner == Owner::FlashFx) {
            const u32 physical = kFx.Physical(FxLayout(dut), route.number);
            return physical == flashfx_format::kFree ? physical : physical + kM;
        }
        const monahans_format::Reserve reserve{kR, kDev};
        const std::vector<u32> replacements = reserve.Replacements(kBad[dut]);
        u32 j = 0;
        for (u32 b : kBad[dut]) {
            if (b == route.number) {
                return replacements[j];
            }
            ++j;
        }
        return route.number;
    }
};

TEST_F(MixTest, InnerSchemesBuiltByIdWithTheirFigures)
{
    sim.host.BlockOpMapSet(1, kB, false);
    sim.host.BlockOpMapSet(1, 7979, false);
    Build(kMix);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 3u);
    ASSERT_NE(Mix().m_MonahansBBM_p, nullptr);
    ASSERT_NE(Mix().m_FX41BBM_p, nullptr);
    EXPECT_EQ(Mix().m_MonahansBlocks, kM);
    EXPECT_EQ(Mix().m_ReservedBlocks, kR);
    const BadBlockMgr& monahans = *Mix().m_MonahansBBM_p;
    const BadBlockMgr& fx = *Mix().m_FX41BBM_p;
    EXPECT_EQ(monahans.m_dev_blocks, kDev);
    EXPECT_EQ(monahans.m_img_blocks, kDev);
    EXPECT_EQ(fx.m_dev_blocks, 8170u);
    EXPECT_EQ(fx.m_img_blocks, 8170u);
    for (const BadBlockMgr* inner : {&monahans, &fx}) {
        EXPECT_EQ(inner->m_pages_per_blk, 64u);
        EXPECT_EQ(inner->m_mainarea_sz_words, 1024u);
        EXPECT_EQ(inner->m_spare_sz_words, 32u);
        EXPECT_EQ(inner->m_dev_width, 16u);
        EXPECT_EQ(inner->m_api_p, &sim.host);
    }
    EXPECT_EQ(scheme->NumBlocksProgGet(), kB + 2);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kB + 2);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    const std::vector<std::string> expectedLog = {
        "Bad blocking scheme = Monahans_FX41_MIX",
        "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #16 blocks for BB(at the end "
        "of the chip)\n",
        "Bad blocking scheme = Monahans BBM",
        "Bad blocking scheme = Datalight FlashFX Pro 4.1",
    };
    for (const std::string& line : expectedLog) {
        EXPECT_TRUE(Logged(line)) << line;
    }
    // The map blocks on; what the inner schemes set stays: the Monahans tail off, the FlashFX
    // scheme's own map block numbers (image blocks here) on.
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, kB));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, kB + 1));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 7979));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, kFxEnd));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, kDev - 1));
    // The on-chip ECC: off in front, on from the FlashFX area.
    for (u32 block : {0u, 5u, 6u, kB, kFxEnd}) {
        EXPECT_EQ(scheme->QueryExpOnChipECCState(static_cast<int>(block)), block < kM ? 0 : 15) << block;
    }
    // A later Initialize builds nothing new.
    BadBlockMgr* monahansBefore = Mix().m_MonahansBBM_p;
    scheme->Initialize();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 3u);
    EXPECT_EQ(Mix().m_MonahansBBM_p, monahansBefore);

    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    // The composite's line, the Monahans scheme's chain, the FlashFX scheme's, the composite's base.
    ExpectTracedInOrder({"BBMgr_Monahans_FX41_MIX: dtor\n", "BBMgr_Monahans: dtor\n", "BadBlockMgr: dtor\n",
                         "BBMgrDatalight_v41 Destruct()\n", "BBMgrDatalight_v3: dtor\n", "BadBlockMgr: dtor\n",
                         "BadBlockMgr: dtor\n"});
}

TEST_F(MixTest, BadBlocksReachTheOwnersOfTheirRange)
{
    BadSets(kBad);
    Build(kMix);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const std::set<u32> all(kBad[dut].begin(), kBad[dut].end());
        EXPECT_EQ(ListedBlocks(*scheme, dut), all);
        EXPECT_EQ(ListedBlocks(*Mix().m_MonahansBBM_p, dut), all);
        const BadSet inFx = fx41_format::BadIn(kBad[dut], kM, kFxEnd);
        EXPECT_EQ(ListedBlocks(*Mix().m_FX41BBM_p, dut), std::set<u32>(inFx.begin(), inFx.end()));
    }
    // By hand: DUT 1's block 100 is the FlashFX scheme's 94; DUT 2's tail block 8180 reaches it not.
    EXPECT_EQ(ListedBlocks(*Mix().m_FX41BBM_p, 1), (std::set<u32>{94}));
    EXPECT_EQ(ListedBlocks(*Mix().m_FX41BBM_p, 2), (std::set<u32>{8144}));
}

TEST_F(MixTest, TranslationRoutedByRange)
{
    BadSets(kBad);
    Build(kMix);
    ASSERT_FALSE(PowerUp());
    for (u32 logical : {0u, 1u, 3u, 5u, kM, 50u, 100u, kB - 1, kB, kB + 1, kFxEnd - 1}) {
        const std::array<u32, 4> physical = Translate(logical);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(physical[dut], Expected(dut, logical)) << "logical " << logical << " DUT " << dut;
        }
    }
    // By hand: the Monahans replacement of DUT 1's block 3 from the top; the FlashFX scheme's
    // block 0 for logical 6; DUT 1's 100 on the free block under the FlashFX area's top pair
    // (8175 and 8174 hold the map); DUT 3's map pair one lower than the others', under its bad
    // top block.
    EXPECT_EQ(Translate(3)[1], 8191u);
    EXPECT_EQ(Translate(kM), (std::array<u32, 4>{kM, kM, kM, kM}));
    EXPECT_EQ(Translate(100)[1], 8173u);
    EXPECT_EQ(Translate(kB), (std::array<u32, 4>{8174, 8174, 8174, 8173}));
    EXPECT_NE(ose::DebugOutput().find("BlockNumTranslate blk = 7985 translated_block_nums[0] = 8174\n"),
              std::string::npos);
    for (u32 logical : {kFxEnd, kDev}) {
        ExpectRefused([&] { Translate(logical); }, "BlockNumTranslate() blk over range!", kFile);
    }
}

// A socket the FlashFX scheme fails has no block for its bad blocks there: moved into the
// composite's numbering, "no block" must not turn into a block of the front area.
TEST_F(MixTest, NoBlockOfASocketFailedInTheFlashFxAreaStaysNoBlock)
{
    geometry.blkBadMax = 200;
    for (u32 b = 10; b < 200; ++b) {
        BadBlocks(0, {b});
    }
    Build(kMix);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Reserved block array too small, need:190 blocks on DUT1 \n"));
    EXPECT_EQ(Translate(10), (std::array<u32, 4>{BadBlockMgr::NO_BLOCK, 10, 10, 10}));
}

TEST_F(MixTest, PagesOfEachArea)
{
    BadSets(kBad);
    Build(kMix);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    // The Monahans scheme's table page of every DUT on block 0's last page.
    const PageData table = PageDataGet(0, kLastPage);
    ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int dut = 0; dut < 4; ++dut) {
        const std::set<u32> bad(kBad[dut].begin(), kBad[dut].end());
        const std::vector<u8> device = monahans_format::TablePageDevice(
            monahans_format::DeviceOrder(ImagePage(0, kLastPage), 2), monahans_format::Reserve{kR, kDev}, bad);
        EXPECT_EQ(DutPage(table, dut), monahans_format::BufferOrder(device, 2)) << "DUT " << dut;
    }
    // Page 0 of both map blocks: each DUT's FlashFX 4.1 map page with the stamp.
    ImageWindow(kB - 1, 3);
    for (u32 copy = 0; copy < 2; ++copy) {
        const PageData map = PageDataGet(kB + copy, 0);
        ASSERT_EQ(map.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            const Bytes expected = fx41_format::Stamped(kFx.MapPage(FxLayout(dut), 2048, 64, true, 17, copy), 2048);
            EXPECT_EQ(DutPage(map, dut), expected) << "DUT " << dut << " copy " << copy;
            EXPECT_EQ(Bytes(expected.begin() + 2048, expected.begin() + 2056),
                      (Bytes{0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB}));
        }
    }
    // Every other page of the FlashFX area is the image's, from the Monahans scheme.
    for (const auto& [block, page] : {std::pair{kB, 1u}, std::pair{kB + 1, kLastPage}, std::pair{kB - 1, 0u}}) {
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(data.data[0], WindowPage(block, page)) << block << "/" << page;
    }
    // A read of a map page lands at the image page's place.
    EXPECT_EQ(PageDataGetRead(kB, 0), WindowPage(kB, 0));
    for (const auto& [block, page] : {std::pair{kB + 2, 0u}, std::pair{kB, 64u}}) {
        const HostException e = ExpectRaise([&] { PageDataGet(block, page); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file, kFile);
    }
}

// A true answer of the base check ends the chain: the inner schemes check nothing more.
TEST_F(MixTest, NoSocketLeftEndsTheNotificationChain)
{
    for (int dut = 0; dut < 4; ++dut) {
        BadBlocks(dut, {0});
    }
    Build(kMix);
    EXPECT_TRUE(PowerUp());
    u32 lines = 0;
    for (const std::string& posted : sim.host.EventLog()) {
        lines += posted == "Block 0 is bad on Skt1" ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u);
}

TEST_F(MixTest, Refusals)
{
    const struct {
        const char* name;
        OptionList options;
        const char* text;
        const char* file;
        u32 arenaBlocks;  // still taken after the refusal
    } cases[] = {
        {"reserved blocks missing", {{kOptReserved, ~0u}}, "Missed Special Feature 'MON: Number of Reserved blocks'",
         "..\\BBMgr_Monahans.cpp", 3},
        // The front area must leave a block; then the tail must leave the FlashFX area one.
        {"front covers the device", {{kOptMonahansBlocks, 8192}}, "'MONFX41_MIX: Monahans blocks' has bad value", kFile, 1},
        {"front and tail cover it", {{kOptMonahansBlocks, 8176}}, "'MON: Number of Reserved blocks' has bad value", kFile, 1},
        {"tail too large", {{kOptReserved, 8186}}, "'MON: Number of Reserved blocks' has bad value", kFile, 1},
        {"front too large, reserved absent", {{kOptReserved, ~0u}, {kOptMonahansBlocks, 4097}},
         "'MONFX41_MIX: Monahans blocks' has bad value", kFile, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptionList set;
        for (const auto& [name, value] : c.options) {
            if (value == ~0u) {
                sim.host.OptionClear(name);
            } else {
                set.emplace_back(name, value);
            }
        }
        const ScopedOptions scoped(sim.host, set);
        ExpectRefused([&] { Build(kMix); }, c.text, c.file);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), c.arenaBlocks);
        Destroy();
        Option(kOptReserved, kR);
    }
    // Pages other than 2048 bytes are refused before any inner scheme is built.
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 8;
    ExpectRefused([&] { Build(kMix); }, "Only 2048 page devices supportted by this BBM now", kFile);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    EXPECT_EQ(Mix().m_MonahansBBM_p, nullptr);
    // Asked before Initialize has built them, the routes name the inner scheme missing.
    ExpectRefused([&] { scheme->ReportBadBlock(1, 0); }, "Monahans not contructed", kFile);
    ExpectRefused([&] { scheme->NumBlocksProgGet(); }, "FX41 not contructed", kFile);
}

// The two-argument Construct builds by ID and keeps the registry's texts; an inner scheme that
// cannot be built takes no arena block.
TEST_F(MixTest, InnerConstructByIdAndArenaRefusal)
{
    BadBlockMgr::BB_SCHEME_PARAMS params = Params();
    BadBlockMgr* skip = BBMgr_Monahans_FX41_MIX::Construct(&params, 1);
    EXPECT_TRUE(Logged("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    skip->DeleteObj();
    ExpectRefused([&] { BBMgr_Monahans_FX41_MIX::Construct(&params, 999); }, "Unsupported  ID=0x3E7", kFile);
    // Below 0x10 the ID is padded with a space, as "%2X" writes it.
    ExpectRefused([&] { BBMgr_Monahans_FX41_MIX::Construct(&params, 5); }, "Unsupported  ID=0x 5", kFile);
    // The registry's own Construct, by option name, stays reachable beside it.
    Option("Other scheme", 1);
    BadBlockMgr* byOption = BadBlockMgr::Construct(&params, "Other scheme");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    byOption->DeleteObj();

    // Eleven blocks taken before: the composite and the Monahans scheme fill the arena's thirteen,
    // and the FlashFX scheme is refused with nothing taken.
    for (int k = 0; k < 11; ++k) {
        LM_Phapi::AlignedBufGet(4);
    }
    const HostException e = ExpectRaise([&] { Build(kMix); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 13u);
    EXPECT_NE(Mix().m_MonahansBBM_p, nullptr);
    EXPECT_EQ(Mix().m_FX41BBM_p, nullptr);
    Destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 11u);
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    for (int k = 0; k < 11; ++k) {
        LM_Phapi::AlignedBufFree();
    }
}

// An inner scheme whose constructor raises gives its arena block back at once: the composite
// keeps the Monahans scheme it built, and its destructor gives back that and itself.
TEST_F(MixTest, InnerSchemeRaisingInItsConstructorTakesNothing)
{
    const RegistryEntryReplaced raising(Composite::FLASHFX41_ID, &QueryBBScheme<kRaisingFlashFx>);
    BadBlockMgr::BB_SCHEME_PARAMS params = Params();
    ExpectRefused([&] { BBMgr_Monahans_FX41_MIX::Construct(&params, Composite::FLASHFX41_ID); }, "not to be built",
                  "..\\Raising.cpp");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);

    ExpectRefused([&] { Build(kMix); }, "not to be built", "..\\Raising.cpp");
    EXPECT_TRUE(Logged("Bad blocking scheme = Raising FlashFX"));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 2u);
    EXPECT_NE(Mix().m_MonahansBBM_p, nullptr);
    EXPECT_EQ(Mix().m_FX41BBM_p, nullptr);
    Destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufBytesUsed(), 0u);
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
}

} // namespace
