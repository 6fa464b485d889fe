// The FlashFX 3.3 schemes (206, 208, 263): where each socket's blocks go (header blocks,
// replacements from the device top, the program map over the reserved area), their options,
// their notices, and each way a socket or the whole setup is refused.
#include "Fx33SchemeCases.h"

#include "TextFormat.h"
#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace fx33_test;
using fx33_format::Failure;
using fx33_format::Layout;

// Drives the three schemes through a build and a power-up against simulated sockets and compares
// the outcome with a reference layout or with numbers written out. A test sets geometry, options
// and bad blocks first, because Build reads the options and geometry, and PowerUp then lays out
// the blocks of the sockets taking part. Results come back through Translate, which gives one
// physical block per DUT for a logical block, through the host's block maps, and through its
// mis-compare reports and log. Host state outlives a scheme object, so loops that rebuild call
// Destroy and clear what the previous round left. The last fixture, which is not parameterized,
// checks registration and plain queries.
class Fx33Layout : public Fx33Fixture {};

TEST_P(Fx33Layout, BlocksOfEverySocketAndTheProgramMap)
{
    // Lies below both defaults (192, or 160 for Tera), so a scheme that took over this limit would
    // fail the m_blk_bad_max check below.
    geometry.blkBadMax = 100;  // the engine's own limit: the schemes keep theirs
    const u32 d = geometry.devBlocks;
    const u32 x = DefaultBadMax();
    // The reserved area is the bad-block limit plus two header blocks: 192 + 2 = 194 blocks, so it
    // starts at 7998 on 8192 blocks; with 160 it is 162 blocks from 8030.
    const u32 r = x + 2;
    const auto patterns = PatternsFor(d, x);
    ASSERT_FALSE(BuildWith(patterns));
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_EQ(scheme->m_blk_bad_max, x);
    // The block counts stay those of the full image. The reserved area is kept from programming by
    // the block map checked further down, not by a smaller count.
    EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.imgBlocks);
    EXPECT_EQ(scheme->NumBlocksReadGet(), geometry.imgBlocks);

    const u32 l = HeaderLogical();
    // Fixed probes sit on the edges: the header's logical block, the last block below the reserved
    // area (d - r - 1) and its first block (d - r). The bad blocks of all patterns join them, so a
    // block bad on one DUT is also checked on DUTs where it is good.
    std::set<u32> probes = {0, 5, 99, 100, 101, l, d - r - 1, d - r};
    for (const auto& bad : patterns) {
        probes.insert(bad.begin(), bad.end());
    }
    for (int dut = 0; dut < 4; ++dut) {
        const Layout e = Expected(x, patterns[static_cast<std::size_t>(dut)]);
        // A failed reference layout holds no usable expectation, so the test stops here before
        // comparing against it.
        ASSERT_EQ(e.failure, Failure::None);
        for (u32 logical : probes) {
            EXPECT_EQ(Translate(logical)[static_cast<std::size_t>(dut)], fx33_format::PhysicalOf(e, logical, l))
                << "DUT " << dut << " logical " << logical;
        }
    }
    // The worked example: bad block 100 goes to the highest free block, on that DUT alone.
    EXPECT_EQ(Translate(100), (std::array<u32, 4>{100, d - 3, 100, 100}));

    // Off over the whole reserved area but for the header block, on for the header block.
    for (u32 block = d - r - 2; block < d; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < d - r || block == l) << block;
        EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_ERASE, block)) << block;
    }
    // One commit serves the four sockets: the map belongs to the whole setup, not to a DUT.
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);

    // The next device set gets its own layout.
    ClearBadBlocks();
    // The same scheme object is powered up again without a rebuild. Block 100 must then stand for
    // itself on DUT 1, so a replacement from the previous devices may not survive.
    BadBlocks(2, {7, d - 1});
    ASSERT_FALSE(PowerUp());
    const Layout again = Expected(x, {7, d - 1});
    EXPECT_EQ(Translate(7)[2], again.replacement.at(7));
    EXPECT_EQ(Translate(100)[1], 100u);
    EXPECT_EQ(Translate(l)[2], again.header);
}

// The Parts' worked examples, with their numbers written out.
TEST_P(Fx33Layout, WorkedExamplesOfTheTopBlocks)
{
    // The two header blocks are the two highest good blocks. For {8191, 8190, 8188} the search
    // from the top meets 8189 first and 8187 next; Tera puts its header on the higher one, the
    // others on the lower one, and the remaining block is the one named in the header.
    const struct {
        std::vector<u32> bad;
        u32 header, named;  // FlashFX 3.3 and BCM5892; Tera has them the other way round
    } cases[] = {
        {{}, 8190, 8191},
        {{100}, 8190, 8191},
        {{8191}, 8189, 8190},
        {{8190}, 8189, 8191},
        {{8191, 8190, 8188}, 8187, 8189},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bad));
        ClearBadBlocks();
        Destroy();
        ASSERT_FALSE(BuildWith({c.bad}));
        const u32 header = S().headerOnHighest ? c.named : c.header;
        EXPECT_EQ(Translate(HeaderLogical())[0], header);
        for (u32 b : c.bad) {
            // The header's logical block is left out because it translates to the header block
            // even when the block of that number is bad, as for 8190 in the fourth case with the
            // non-Tera schemes.
            if (b > 8192 - DefaultBadMax() && b != HeaderLogical()) {
                EXPECT_EQ(Translate(b)[0], b) << "a bad block of the top area stands for itself";
            }
        }
    }
}

TEST_P(Fx33Layout, SocketWithTheMostBadBlocksAllowedKeepsEveryReplacementInTheReservedArea)
{
    const u32 d = geometry.devBlocks;
    const u32 x = DefaultBadMax();
    std::vector<u32> full;
    // The bad blocks are spread from 10 upwards and end at 10 + 3 * 191 = 583 for a limit of 192,
    // far below the reserved area. None of them uses up a reserved block, so x replacements and
    // two header blocks fill the x + 2 blocks exactly.
    for (u32 k = 0; k < x; ++k) {
        full.push_back(10 + 3 * k);
    }
    ASSERT_FALSE(BuildWith({full, {1, 2}}));
    EXPECT_TRUE(sim.host.MisCompares().empty());
    std::set<u32> used;
    for (u32 b : full) {
        const u32 replacement = Translate(b)[0];
        EXPECT_GE(replacement, d - x - 2) << b;
        EXPECT_TRUE(used.insert(replacement).second) << "one replacement per bad block";
    }
    EXPECT_EQ(*used.begin(), d - x - 2) << "the lowest reserved block is the last one taken";
}

// "BB: max allowed": the scheme's own default when absent, the option's value below D, the
// default again at D or above; a reserved area larger than the device is refused.
TEST_P(Fx33Layout, MaxAllowedOption)
{
    // The edges of the range: 0 still reserves the two header blocks, d - 2 makes the reserved
    // area exactly the whole device, and d is ignored in favour of the default.
    const u32 d = geometry.devBlocks;
    const struct {
        bool set;
        u32 value;
        u32 badMax;
    } cases[] = {{false, 0, DefaultBadMax()}, {true, 40, 40}, {true, 0, 0}, {true, d, DefaultBadMax()},
                 {true, d - 2, d - 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Destroy();
        if (c.set) {
            Option(kOptBadMax, c.value);
        } else {
            sim.host.OptionClear(kOptBadMax);
        }
        Build(S().id);
        EXPECT_EQ(scheme->m_blk_bad_max, c.badMax);
        EXPECT_NE(ose::DebugOutput().find(TextFormat("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", c.badMax,
                                                     c.badMax + 2)),
                  std::string::npos);
    }
    Destroy();
    // d - 1 is below D, so it is not swapped for the default, but with the two header blocks it
    // needs d + 1 blocks and the build raises.
    Option(kOptBadMax, d - 1);
    const HostException e = ExpectRaise([&] { Build(S().id); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "'BB: max allowed' has bad value");
}

// Absent, the option leaves the scheme at its own default, not at the engine's: as many bad
// blocks as the default allows pass, one more fails the socket.
TEST_P(Fx33Layout, WithoutTheOptionTheSchemesDefaultLimitsTheBadBlocks)
{
    // Below the schemes' defaults, so the first socket would fail if the engine's limit were
    // applied.
    geometry.blkBadMax = 50;
    const u32 x = DefaultBadMax();
    std::vector<u32> most;
    std::vector<u32> tooMany;
    // The loop runs to k == x inclusive: the first x blocks go to the first list and the last one
    // to the second, which becomes x + 1 blocks once the first list is inserted.
    for (u32 k = 0; k <= x; ++k) {
        (k < x ? most : tooMany).push_back(20 + 2 * k);
    }
    tooMany.insert(tooMany.begin(), most.begin(), most.end());
    ASSERT_FALSE(BuildWith({most, tooMany}));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    // DUT 1 appears as Skt3 since sockets are counted down from 4. The number printed is x + 2,
    // for example 194 for a limit of 192, not the x + 1 bad blocks of the socket.
    EXPECT_TRUE(Logged("To many bad blocks on Skt3, need:" + std::to_string(x + 2) + " blocks"));
}

TEST_P(Fx33Layout, NoticesAndDebugTexts)
{
    geometry.imgBlocks = 5000;
    Option("Serial Number", 0xAB12);
    Build(S().id);
    const u32 d = geometry.devBlocks;
    const u32 r = DefaultBadMax() + 2;
    const u32 l = HeaderLogical();
    EXPECT_TRUE(Logged("WARNNING!!!!Only #5000 blocks had been supported by the algo while this chips has #8192 "
                       "blocks, Please note the block#" +
                       std::to_string(l) + "th within your data file have to be empty, otherwise this BBM CANNOT work "
                                           "properly!\n"));
    EXPECT_TRUE(Logged("Please note the blocks from #" + std::to_string(d - r) + " to #8191 of data file will be "
                       "truncated as this is bad block reserved area!\n"));
    EXPECT_TRUE(Logged("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"));
    EXPECT_NE(ose::DebugOutput().find("Serial Number = 0xAB12\n"), std::string::npos);
    // With a smaller image the reserved area lies past it: only the header block is switched.
    EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, l));
    EXPECT_TRUE(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, d - r));
    ClearBadBlocks();
    BadBlocks(1, {l});
    ASSERT_FALSE(PowerUp());
    // The values are the header positions of a device whose top blocks are good. Bad block l
    // therefore lies outside the top area here and would get a replacement like 8189 if it were
    // treated as an ordinary bad block.
    EXPECT_EQ(Translate(l)[1], S().headerOnHighest ? 8191u : 8190u) << "the header block wins over the bad block";

    Destroy();
    // The log still holds the warning of the first build, so it has to be emptied before its
    // absence can be checked.
    sim.host.EventLogClear();
    geometry.imgBlocks = d;
    Build(S().id);
    EXPECT_EQ(sim.host.EventLogText().find("WARNNING!!!!Only"), std::string::npos);
}

TEST_P(Fx33Layout, ImageLargerThanTheDeviceIsRefused)
{
    geometry.imgBlocks = geometry.devBlocks + 1;
    const HostException e = ExpectRaise([&] { Build(S().id); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Image block count out of range for the dBBM header");
}

TEST_P(Fx33Layout, RefusedMemoryRaisesAndLeavesNothing)
{
    // The counts let the refusal hit different allocations during the build; the code and text
    // must be the same whichever one fails.
    for (u32 after : {0u, 3u, 5u}) {
        SCOPED_TRACE(after);
        Destroy();
        sim.host.MemAllocFailAfter(after);
        const HostException e = ExpectRaise([&] { Build(S().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "NO enough memory gotten\n");
    }
}

// One case per failure text; the other DUTs keep their blocks.
TEST_P(Fx33Layout, SocketsWithoutRoomInTheTopArea)
{
    // In the second case 8191 is found first, then 8190 down to 8188 are bad and the second search
    // fails. In the third, the headers take 8191 and 8190, which leaves 8189 as the one good
    // reserved block, too few for the replacements needed. In the fourth, 8188 is still accepted
    // as a header block. In the last, 8189 down to 8186 are used up exactly.
    const struct {
        std::vector<u32> bad;  // with X = 4: the top area's floor is 8188, the reserved area 8186-8191
        std::string text;
    } cases[] = {
        {{8188, 8189, 8190, 8191}, "FAILED to found m_HeaderPhyBlockNext at dut%d"},
        {{8188, 8189, 8190}, "FAILED to found m_HeaderPhyBlock at dut%d"},
        {{8185, 8186, 8187, 8188}, "Not enough good blocks in reserved area for replacements on Skt%d"},
        {{8100, 8189, 8190}, ""},  // the second search stops at the floor itself
        {{10, 20, 30, 40}, ""},    // the most bad blocks allowed, below the reserved area
    };
    Option(kOptBadMax, 4);
    for (int dut : {0, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.bad) + " on DUT " + std::to_string(dut));
            Destroy();
            ClearBadBlocks();
            sim.host.MisComparesClear();
            sim.host.EventLogClear();
            // Puts the four DUTs back into the operation, so a socket that failed in an earlier
            // round takes part again.
            sim.host.ActiveDutsSet(0xF);
            for (u32 b : c.bad) {
                BadBlocks(dut, {b});
            }
            // A neighbouring socket gets an ordinary bad block, which shows at the end of the
            // round that a failing socket does not disturb its layout.
            BadBlocks(dut == 0 ? 1 : 2, {100});
            Build(S().id);
            ASSERT_FALSE(PowerUp());
            // Checks the table against the reference model before the scheme's own reports are
            // looked at.
            const Layout e = Expected(4, c.bad);
            EXPECT_EQ(e.failure == Failure::None, c.text.empty()) << "the reference agrees";
            if (c.text.empty()) {
                EXPECT_TRUE(sim.host.MisCompares().empty());
                continue;
            }
            ASSERT_EQ(sim.host.MisCompares().size(), 1u);
            const auto& report = sim.host.MisCompares()[0];
            EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(report.dutMask, 1u << dut);
            EXPECT_EQ(report.address, 0u);
            EXPECT_EQ(report.data, 1u);
            // The texts number sockets differently: those with "Skt" count down from 4, so DUT 0
            // is Skt4 and DUT 3 is Skt1, while the "dut" texts print the index itself.
            const int named = c.text.find("Skt") != std::string::npos ? 4 - dut : dut;
            EXPECT_TRUE(Logged(TextFormat(c.text.c_str(), named))) << sim.host.EventLogText();
            EXPECT_EQ(Translate(100)[dut == 0 ? 1 : 2], 8189u);
        }
    }
}

TEST_P(Fx33Layout, LastSocketWithoutRoomStopsThePowerUp)
{
    Option(kOptBadMax, 4);
    sim.host.ActiveDutsSet(0x4);
    BadBlocks(2, {8188, 8189, 8190, 8191});
    BadBlocks(3, {8188, 8189, 8190, 8191});  // not in the operation: not looked at
    Build(S().id);
    // Set again after the build, so the power-up runs with DUT 2 alone whatever the build did to
    // the mask.
    sim.host.ActiveDutsSet(0x4);
    // True means stop. With other sockets still running, a failing socket leaves the result false;
    // here none is left.
    EXPECT_TRUE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
}

TEST_P(Fx33Layout, DestructorTexts)
{
    Build(S().id);
    ose::DebugOutputClear();
    Destroy();
    // Destructors run from the derived class to the base, so the order of the lines shows the
    // inheritance: the BCM5892 scheme passes through the v33 class, while Tera sits directly on
    // BadBlockMgr.
    const char* chain = S().pages == HeaderPages::Tera      ? "BBMgr_Datalight_FlashFX_Tera: dtor\nBadBlockMgr: dtor\n"
                        : S().pages == HeaderPages::Bcm5892 ? "BBMgrDatalight_v33_BCM5892 Destruct()\n"
                                                              "BBMgrDatalight_v33: dtor\nBadBlockMgr: dtor\n"
                                                            : "BBMgrDatalight_v33: dtor\nBadBlockMgr: dtor\n";
    EXPECT_EQ(ose::DebugOutput(), chain);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Fx33Layout, ::testing::ValuesIn(kAllSchemes),
                         [](const auto& info) { return SchemeLabel(info.param); });

class Fx33Registration : public SchemeFixture {};

TEST_F(Fx33Registration, NamesAndFiles)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
    } cases[] = {{206, "Datalight FlashFX Pro 3.3", "..\\BBMgr_Datalight_v33.cpp"},
                 {208, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892.cpp"},
                 {263, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera.cpp"}};
    BadBlockMgr::GetAllBBSchemes();
    for (const auto& c : cases) {
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query)) << c.id;
        const char* text = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &text));
        EXPECT_STREQ(text, c.name);
        ASSERT_TRUE(BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &text));
        EXPECT_STREQ(text, c.file);
    }
    ose::DebugOutputClear();
    Build(208);
    EXPECT_NE(ose::DebugOutput().find("BBMgrDatalight_v33_BCM5892 construct\n"), std::string::npos);
    EXPECT_NE(ose::DebugOutput().find("BBMgrDatalight_v33_BCM5892 Initialize()\n"), std::string::npos);
    EXPECT_EQ(scheme->GetBadBlockMarkOffset(), 0u);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(0), 0);
    // A page counts main and spare words together: 1024 + 32.
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(0, 0), 1056u);
}

} // namespace
