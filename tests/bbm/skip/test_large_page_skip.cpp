// Large-page skip schemes: "Skip_Inventec" (ID 88) and "Skip with Required Good Blocks" (94)
// guard a block range, "Skip Bad Blocks within PrivateArea" (107) limits the image.
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <array>
#include <map>
#include <string>

namespace {

constexpr u32 kInventec = 88;
constexpr u32 kRgb = 94;
constexpr u32 kPrivateArea = 107;
const char* const kAreaStart = "Required good block area: Start block";
const char* const kAreaSize = "Required good block area: Number of blocks";
const char* const kPrivateBlocks = "Blocks of Private Area";
using Blocks = std::array<u32, 4>;

class LargePageSkipTest : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry = {1024, 1024, 64, 20, 2048, 64, 8};  // 8-bit large pages
        Option(kAreaStart, 100);
        Option(kAreaSize, 10);
        Option(kPrivateBlocks, 40);
    }
    static std::vector<u16> Table(const std::map<u32, u16>& codes)
    {
        std::vector<u16> table(64, 0);
        for (const auto& [entry, code] : codes) {
            table[entry] = code;
        }
        table[63] = 15;
        return table;
    }
};

TEST_F(LargePageSkipTest, ThisModulesSmallSpareAreaIsRefused)
{
    geometry = {};
    for (u32 id : {kInventec, kRgb, kPrivateArea}) {
        const HostException e = ExpectRaise([&] { Build(id); });
        EXPECT_EQ(e.code, 553u) << id;
        EXPECT_EQ(e.text, "Only Large page devices supportted by this BBM now") << id;
        Destroy();
    }
}

// A guarded bad block fails its socket at once, with its block and the spare column as address,
// and is not listed; a bad block outside the range is listed and skipped.
TEST_F(LargePageSkipTest, InventecFailsASocketWithABadBlockInTheFirstTen)
{
    BadBlocks(1, {9, 10});
    BadBlocks(2, {12});
    Build(kInventec);
    ose::DebugOutputClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    const auto& report = sim.host.MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(report.dutMask, 0x2u);
    EXPECT_EQ(report.address, 0x9800u);
    EXPECT_EQ(report.data, 0u);
    EXPECT_NE(ose::DebugOutput().find("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the "
                                      "block#0~#9 is not allowed\n"),
              std::string::npos);
    EXPECT_EQ(sim.host.ActiveDuts(), 0xDu);
    EXPECT_EQ(scheme->m_bad_blk_listed[1], 1u);
    EXPECT_EQ(scheme->m_bad_blk_found[1], 1u);
    EXPECT_EQ(Translate(9), (Blocks{9, 9, 9, 9}));
    EXPECT_EQ(Translate(10), (Blocks{10, 11, 10, 10}));
    EXPECT_EQ(Translate(12), (Blocks{12, 13, 13, 12}));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1004u);
}

TEST_F(LargePageSkipTest, RequiredGoodBlocksGuardTheOptionRangePerDut)
{
    BadBlocks(0, {99, 105});
    BadBlocks(3, {105, 110});
    Build(kRgb);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 2u) << "one report per DUT of the call";
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x1u);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x8u);
    EXPECT_EQ(sim.host.MisCompares()[1].address, (105u << 12) + 0x800);
    EXPECT_EQ(Translate(99), (Blocks{100, 99, 99, 99}));
    EXPECT_EQ(Translate(109), (Blocks{110, 109, 109, 109}));
    EXPECT_EQ(Translate(110), (Blocks{111, 110, 110, 111}));
    EXPECT_EQ(sim.host.EventLog().back(), "Skt1 bad blocks= <disabled>  110,") << "the guarded block is not shown";
}

TEST_F(LargePageSkipTest, EmptyRequiredAreaGuardsNothing)
{
    Option(kAreaSize, 0);
    BadBlocks(2, {100, 101});
    Build(kRgb);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    EXPECT_EQ(scheme->m_bad_blk_listed[2], 2u);
}

TEST_F(LargePageSkipTest, GuardedBlockOnTheLastSocketAnswersTrue)
{
    sim.host.ActiveDutsSet(0x3);
    Build(kInventec);
    scheme->NewDevicesNotify();
    EXPECT_EQ(scheme->ReportBadBlock(0x1, 4), 0);
    EXPECT_EQ(scheme->ReportBadBlock(0x2, 4), 1);
}

TEST_F(LargePageSkipTest, RequiredOptionsAreMandatory)
{
    const struct {
        u32 id;
        const char* missing;
        const char* text;
    } cases[] = {
        {kRgb, kAreaStart, "Missed Special Feature 'Required good block area: Start block'"},
        {kRgb, kAreaSize, "Missed Special Feature 'Required good block area: Number of blocks'"},
        {kPrivateArea, kPrivateBlocks, "Missed Special Feature 'Blocks of Private Area'"},
    };
    for (const auto& c : cases) {
        Option(kAreaStart, 100);
        Option(kAreaSize, 10);
        Option(kPrivateBlocks, 40);
        sim.host.OptionClear(c.missing);
        const HostException e = ExpectRaise([&] { Build(c.id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
}

TEST_F(LargePageSkipTest, MarkTablesDescribeTheTargetsMarksButAreNotUsed)
{
    const struct {
        u32 id;
        u8 width;
        std::map<u32, u16> codes;
    } cases[] = {
        {kInventec, 8, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}},
        {kInventec, 16, {{0, 1}}},
        {kRgb, 8, {{5, 3}}},
        {kRgb, 16, {{0, 1}}},
    };
    for (const auto& c : cases) {
        geometry.devWidth = c.width;
        Build(c.id);
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        EXPECT_EQ(SpecialMarkTable(64), Table(c.codes)) << c.id << " " << int{c.width};
        Destroy();
    }
    // Without host memory there is no table, and nothing else changes.
    sim.host.MemAllocFailAfter(0, 1);
    Build(kInventec);
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    Destroy();
    geometry.devWidth = 32;
    EXPECT_EQ(ExpectRaise([&] { Build(kRgb); }).text, "device data width specified niether 16 nor 8!?");
}

TEST_F(LargePageSkipTest, PrivateAreaLimitsTheImage)
{
    geometry.imgBlocks = 200;
    BadBlocks(0, {3});
    BadBlocks(3, {39, 40});
    Build(kPrivateArea);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(scheme->NumBlocksProgGet(), 40u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 40u);
    EXPECT_EQ(Translate(39), (Blocks{40, 39, 39, 41}));
    Destroy();

    geometry.imgBlocks = 30;
    Build(kPrivateArea);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 30u);
    Destroy();

    Option(kPrivateBlocks, 1024 - 20);
    EXPECT_NO_THROW(Build(kPrivateArea));
    Destroy();
    Option(kPrivateBlocks, 1024 - 20 + 1);
    const HostException e = ExpectRaise([&] { Build(kPrivateArea); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "the value of 'Blocks of Private Area' is over range!");
}

TEST_F(LargePageSkipTest, ReportBeforeInitializeRaises32)
{
    Option(BadBlockMgr::m_spec_func_BB_type, kRgb);
    BadBlockMgr::BB_SCHEME_PARAMS params = Params();
    scheme = BadBlockMgr::Construct(&params, nullptr);
    const HostException e = ExpectRaise([&] { scheme->ReportBadBlock(0x1, 105); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "not intialized");
    EXPECT_TRUE(sim.host.MisCompares().empty());
}

} // namespace
