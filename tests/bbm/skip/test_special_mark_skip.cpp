// Skip schemes with a special bad-block mark table: "Skip with Specail Bad Block Mark" (ID 60),
// "Magellan Navigation large blocks" (150), "Thales Navigation Skip" (23) and "EMP File System
// for SDKR2A" (146).
#include "support/SchemeFixture.h"

#include <array>
#include <map>
#include <string>

namespace {

constexpr u32 kSkipBBMark = 60;
constexpr u32 kMagellan = 150;
constexpr u32 kThales = 23;
constexpr u32 kEmp = 146;
constexpr u16 kEnd = 15;
using Blocks = std::array<u32, 4>;

class SpecialMarkSkipTest : public SchemeFixture {
protected:
    // A table of `entries` codes: all 0 but `codes`, the last entry the end code.
    static std::vector<u16> Table(u32 entries, const std::map<u32, u16>& codes)
    {
        std::vector<u16> table(entries, 0);
        for (const auto& [entry, code] : codes) {
            table[entry] = code;
        }
        table[entries - 1] = kEnd;
        return table;
    }
};

// Entries 0, 5 and the marker offset carry the code that the bus width and the masks choose.
TEST_F(SpecialMarkSkipTest, MarkTableFromMarkerOffsetAndMasks)
{
    const struct {
        u8 width;
        int masks;  // -1 = option absent
        u32 offset;
        std::map<u32, u16> codes;
    } cases[] = {
        {8, 0, 2, {{0, 3}, {2, 3}, {5, 3}}},
        {8, 7, 0, {{0, 3}, {5, 3}}},
        {16, 2, 7, {{0, 5}, {5, 5}, {7, 5}}},
        {16, 9, 7, {}},
        {16, 0, 3, {{0, 1}, {3, 1}, {5, 1}}},
        {16, -1, 4, {{0, 1}, {4, 1}, {5, 1}}},
        {16, 1, 30, {{0, 3}, {5, 3}, {30, 3}}},
        {16, 1, 31, {{0, 3}, {5, 3}}},  // the end code wins
    };
    for (const auto& c : cases) {
        geometry.devWidth = c.width;
        Option("Bad Block Marker Offset", c.offset);
        sim.host.OptionClear("Bad Block Mark Masks");
        if (c.masks >= 0) {
            Option("Bad Block Mark Masks", static_cast<u32>(c.masks));
        }
        Build(kSkipBBMark);
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        EXPECT_EQ(SpecialMarkTable(32), Table(32, c.codes)) << int{c.width} << " " << c.masks << " " << c.offset;
        Destroy();
    }
}

TEST_F(SpecialMarkSkipTest, SkipBBMarkKeepsItsFirstTable)
{
    Option("Bad Block Marker Offset", 2);
    Build(kSkipBBMark);
    Option("Bad Block Marker Offset", 9);
    scheme->Initialize();
    EXPECT_EQ(SpecialMarkTable(32), Table(32, {{0, 1}, {2, 1}, {5, 1}}));
    EXPECT_EQ(sim.host.MemLiveBlocks(), 1u);
}

TEST_F(SpecialMarkSkipTest, InitializeErrors)
{
    const struct {
        u32 id;
        u8 width;
        bool offsetGiven;
        u32 offset;
        u32 memFailures;
        const char* text;
    } cases[] = {
        {kSkipBBMark, 16, false, 0, 0, "Missing parameter: Bad Block Marker Offset"},
        {kSkipBBMark, 16, true, 32, 0, "'Bad Block Marker Offset' has bad value"},
        {kSkipBBMark, 32, true, 2, 0, "device data width specified niether 16 nor 8!?"},
        {kSkipBBMark, 16, true, 2, 1, "No enough memory for the special bad block mark table"},
        {kMagellan, 16, false, 0, 0, "device data width specified niether 16 nor 8!?"},
        {kMagellan, 8, false, 0, 1, "No enough memory for the special bad block mark table"},
        {kEmp, 32, false, 0, 0, "device\tdata width specified niether 16\tnor\t8!?"},
        {kEmp, 8, false, 0, 1, "No enough memory for the special bad block mark table"},
    };
    for (const auto& c : cases) {
        geometry.devWidth = c.width;
        sim.host.OptionClear("Bad Block Marker Offset");
        if (c.offsetGiven) {
            Option("Bad Block Marker Offset", c.offset);
        }
        sim.host.MemAllocFailAfter(0, c.memFailures);
        const HostException e = ExpectRaise([&] { Build(c.id); });
        EXPECT_EQ(e.code, 553u) << c.id;
        EXPECT_EQ(e.text, c.text) << c.id;
        EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr) << "no table handed out after a refusal";
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
        Destroy();
        sim.host.MemAllocFailAfter(0, 0);
    }
}

// This module's 16-bit device is refused before the base Initialize has read any option.
TEST_F(SpecialMarkSkipTest, MagellanRefusesA16BitBusBeforeTheBaseInitialize)
{
    const HostException e = ExpectRaise([&] { Build(kMagellan); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(sim.host.OptionsAsked().count("Required good block area: Start block"), 0u);
    EXPECT_EQ(scheme->m_init_done, 0u);
}

TEST_F(SpecialMarkSkipTest, FixedTables)
{
    geometry.devWidth = 8;
    Build(kMagellan);
    EXPECT_TRUE(scheme->HasSpecialBBmark());
    EXPECT_EQ(SpecialMarkTable(64), Table(64, {{5, 3}}));
    Destroy();

    for (u8 width : {u8{8}, u8{16}}) {
        geometry.devWidth = width;
        Build(kEmp);
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        EXPECT_EQ(SpecialMarkTable(7), (std::vector<u16>{3, 3, 0, 0, 0, 3, 15})) << int{width};
        Destroy();
    }

    Build(kThales);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
}

// All four skip each socket's bad blocks from block 0 and program only what a device with the
// most bad blocks allowed can hold.
TEST_F(SpecialMarkSkipTest, SkipTranslationAndCounts)
{
    geometry = {256, 300, 64, 20, 2048, 64, 8};
    Option("Bad Block Marker Offset", 0);
    BadBlocks(0, {3, 4});
    BadBlocks(1, {2});
    BadBlocks(3, {250, 251, 252, 253, 254, 255});
    for (u32 id : {kSkipBBMark, kMagellan, kThales, kEmp}) {
        Build(id);
        EXPECT_FALSE(PowerUp()) << id;
        EXPECT_EQ(scheme->NumBlocksProgGet(), 236u) << id;
        EXPECT_EQ(scheme->NumBlocksReadGet(), 236u) << id;
        EXPECT_EQ(Translate(2), (Blocks{2, 3, 2, 2})) << id;
        EXPECT_EQ(Translate(3), (Blocks{5, 4, 3, 3})) << id;
        EXPECT_EQ(Translate(235), (Blocks{237, 236, 235, 235})) << id;
        ImageWindow(10, 1);
        const PageData page = PageDataGet(10, 1);
        EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(page.data[0], image.beg_data_p + PageBytes());
        Destroy();
    }
    geometry.imgBlocks = 256;
    BadBlocks(2, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119});
    for (u32 id : {kSkipBBMark, kMagellan, kThales, kEmp}) {
        Build(id);
        PowerUp();
        sim.host.ActiveDutsSet(0xB);  // even with DUT 2 out of the job
        EXPECT_EQ(ExpectRaise([&] { Translate(236); }).code, 40u) << id;
        sim.host.ActiveDutsSet(0xF);
        Destroy();
    }
}

TEST_F(SpecialMarkSkipTest, EmpFailsASocketWithBadBootBlocks)
{
    geometry.devWidth = 8;
    BadBlocks(1, {1});  // DUT 2 in the message numbering from 1 is DUT index 1
    Build(kEmp);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    const auto& report = sim.host.MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(report.dutMask, 0x2u);
    EXPECT_EQ(report.address, 0u);
    EXPECT_EQ(report.data, 0u);
    EXPECT_EQ(sim.host.EventLog().back(), "\tIFBS block of DUT2\tis bad\n");
    EXPECT_EQ(sim.host.ActiveDuts(), 0xDu) << "the other sockets go on";
}

TEST_F(SpecialMarkSkipTest, EmpReportsABadBlockZeroTwice)
{
    geometry.devWidth = 8;
    BadBlocks(2, {0, 1});
    Build(kEmp);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 3u);
    EXPECT_EQ(sim.host.MisCompares()[0].data, 1u);  // the base: "Block 0 is bad on Skt2"
    EXPECT_EQ(sim.host.MisCompares()[1].data, 0u);
    EXPECT_EQ(sim.host.MisCompares()[2].data, 0u);
    const auto& log = sim.host.EventLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "Block 0 is bad on Skt2");
    EXPECT_EQ(log[log.size() - 2], "\tMBBS block of DUT3\tis bad\n");
    EXPECT_EQ(log[log.size() - 1], "\tIFBS block of DUT3\tis bad\n");
}

TEST_F(SpecialMarkSkipTest, EmpAnswersTrueWhenNoSocketIsLeft)
{
    geometry.devWidth = 8;
    sim.host.ActiveDutsSet(0x8);
    BadBlocks(3, {1});
    Build(kEmp);
    EXPECT_TRUE(PowerUp());
}

} // namespace
