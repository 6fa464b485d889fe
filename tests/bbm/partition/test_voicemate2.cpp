// The Voicemate2 management block schemes, both versions: translation of every logical block and
// the management pages per socket against the layout worked out from the region and slot tables,
// the relocated address tables in each socket's copies, the regions that run out of good blocks,
// and the refusals.
#include "ManagementPageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mgmt_format::BadSet;
using mgmt_format::Page;
using mgmt_format::PageShape;
using mgmt_format::Voicemate2Model;

constexpr const char* kLanguageCount = "Voicemate2 - language cnt";

struct VersionCase {
    const char* name;
    u32 id;
    bool v127;
    u32 groups;
};
void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }
const VersionCase kVersions[] = {{"V1", 51, false, 3}, {"V127x4", 65, true, 4}, {"V127x5", 65, true, 5}};

// Blocks of two pages of 512 + 16 bytes keep the device-sized image and the work space small;
// the layout counts blocks, so the regions are those of the full device.
class Voicemate2Test : public ManagementPageFixture {
protected:
    void SetUp() override
    {
        ManagementPageFixture::SetUp();
        geometry.pagesPerBlk = 2;
        geometry.mainWords = 256;
        geometry.spareWords = 8;
        geometry.blkBadMax = 40;
        sim.host.WorkSpaceResize(170 * BlockBytes());
    }
    u32 BlockBytes() const { return geometry.pagesPerBlk * PageBytes(); }

    void BuildVersion(const VersionCase& v)
    {
        if (v.v127) {
            Option(kLanguageCount, v.groups);
        }
        Build(v.id);
    }
    Voicemate2Model Model(const VersionCase& v, const BadSet& bad) const
    {
        return {v.v127, geometry.devBlocks, v.groups, bad};
    }
};

class Voicemate2Versions : public Voicemate2Test, public ::testing::WithParamInterface<VersionCase> {};

// Per socket a bad-block pattern: none, one in the run area (pair 0 moves up by two), a run of
// them that moves the triple or the quads, and bad blocks in the regions (region 1 to 64, a
// language group's pairs, the region behind them): those sockets have too few good blocks there
// and are failed, but their tables are built all the same.
TEST_P(Voicemate2Versions, TranslationAndManagementPageOfEverySocket)
{
    const VersionCase& v = GetParam();
    const Voicemate2Model none = Model(v, {});
    const u32 s0 = none.FirstGroup();
    const std::vector<BadSet> bad = {{}, {66}, {70, 79, 80, 81, 100}, {10, s0 + 1, s0 + 100}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[static_cast<std::size_t>(dut)]);
    }
    BuildVersion(v);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u) << sim.host.EventLogText();
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 1u << 3);
    EXPECT_EQ(sim.host.EventLog().back(), "Not enough good blocks in blocks 1 to 64 on Skt1");

    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const Voicemate2Model model = Model(v, bad[static_cast<std::size_t>(dut)]);
        const std::vector<u32> table = Table(dut);
        for (u32 logical = 0; logical < geometry.devBlocks; ++logical) {
            ASSERT_EQ(table[logical], model.Translate(logical)) << "logical " << logical;
        }
        const Page page = model.ManagementPage(Shape());
        EXPECT_EQ(DutPageOf(0, 0, dut), page);
        EXPECT_EQ(DutPageOf(65, 0, dut), page);
    }
    // The printed cases: without bad blocks the pairs start at 65, 67, ... and (version 1) the
    // triple at 79; group 0's pairs at its start; a bad block 66 moves logical block 65 to 67.
    const std::vector<u32> runs = none.Runs();
    EXPECT_EQ(runs[v.v127 ? 1 : 0], v.v127 ? 66u : 65u);
    EXPECT_EQ(runs.back(), v.v127 ? 84u : 79u);
    EXPECT_EQ(Translate(s0)[0], s0);
    EXPECT_EQ(Translate(s0 + 2)[0], s0 + 2);
    EXPECT_EQ(s0, v.v127 ? 8192u - 398 * v.groups : 6668u);
    if (!v.v127) {
        EXPECT_EQ(Translate(65)[1], 67u);
    }
}

TEST_P(Voicemate2Versions, FixedSlotsAreWrittenWhenNewDevicesAreAnnounced)
{
    const VersionCase& v = GetParam();
    BuildVersion(v);
    scheme->NewDevicesNotify();
    EXPECT_EQ(DutPageOf(0, 0, 2), Model(v, {}).ManagementPage(Shape(), false));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 65));
    ImageWindow(0, 1);
    EXPECT_EQ(PageDataGet(0, 1).mode, BadBlockMgr::DATA_MODE_GANG) << "the rest of block 0 is the image's";
}

// The address tables: in group g's blocks at offsets 0, 1 and 68 every word that addresses a
// device block moves to that socket's translation of the block, with its ECC word 2, 2 and 1
// blocks further on; in the fixed table block every address moves to the third block of the
// triple (version 1) or of its quad (1.27), its ECC word into the next block. All-ones words,
// words past the device and words already at their place stay; the spare area stays.
TEST_P(Voicemate2Versions, AddressTablesAreRelocatedInEachSocketsCopies)
{
    const VersionCase& v = GetParam();
    const Voicemate2Model none = Model(v, {});
    const u32 unit = Shape().AddressUnit();
    const u32 s1 = none.GroupStart(1);
    const std::vector<u32> tableBlocks = v.v127 ? std::vector<u32>{80, 84} : std::vector<u32>{79};
    std::vector<std::pair<u32, u32>> groupTables;  // table block, its ECC block
    for (u32 g = 0; g < v.groups; ++g) {
        const u32 sg = none.GroupStart(g);
        groupTables.insert(groupTables.end(), {{sg, sg + 2}, {sg + 1, sg + 3}, {sg + 68, sg + 69}});
    }
    // The image: ECC blocks of zeros, table blocks of all ones but a few words.
    std::vector<u8> image(static_cast<std::size_t>(geometry.devBlocks) * BlockBytes(), 0xFF);
    auto blockAt = [&](u32 block) { return image.begin() + static_cast<std::ptrdiff_t>(block * BlockBytes()); };
    auto put = [&](u32 block, u32 page, u32 offset, u32 value) {
        mgmt_format::PutBE(&*(blockAt(block) + page * PageBytes() + offset), value, 4);
    };
    for (const auto& [t, ecc] : groupTables) {
        std::fill_n(blockAt(ecc), BlockBytes(), 0);
    }
    for (u32 t : tableBlocks) {
        std::fill_n(blockAt(t + 1), BlockBytes(), 0);
    }
    std::vector<u32> targets = {3 * unit + 7, (s1 + 70) * unit + 100, (s1 + 300) * unit, 81 * unit, 88 * unit + 4,
                                geometry.devBlocks * unit, 0x12345678};
    for (const auto& [t, ecc] : groupTables) {
        for (u32 k = 0; k < targets.size(); ++k) {
            put(t, k % 2, 4 * k, targets[k]);
        }
        put(t, 1, 500, (t + 1) * unit);
        put(t, 1, Shape().mainBytes, 5 * unit);  // spare: left alone
    }
    for (u32 t : tableBlocks) {
        for (u32 k = 0; k < targets.size(); ++k) {
            put(t, 0, 8 * k, targets[k]);
        }
    }
    sim.host.ImageSet(image);
    const std::vector<BadSet> bad = {{}, {66, 2}, {s1 + 80, s1 + 200, 83}, {}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[static_cast<std::size_t>(dut)]);
    }
    BuildVersion(v);
    PowerUp();

    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const Voicemate2Model model = Model(v, bad[static_cast<std::size_t>(dut)]);
        auto check = [&](u32 table, u32 eccBlock, const auto& target) {
            std::vector<u8> copy(blockAt(table), blockAt(table + 1));
            std::vector<u8> ecc(blockAt(eccBlock), blockAt(eccBlock + 1));
            model.Relocate(Shape(), copy, ecc, target);
            for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
                const auto at = static_cast<std::ptrdiff_t>(page * PageBytes());
                EXPECT_EQ(DutPageOf(table, page, dut), Page(copy.begin() + at, copy.begin() + at + PageBytes()))
                    << "table block " << table << " page " << page;
                EXPECT_EQ(DutPageOf(eccBlock, page, dut), Page(ecc.begin() + at, ecc.begin() + at + PageBytes()))
                    << "ECC block " << eccBlock << " page " << page;
            }
        };
        for (const auto& [t, ecc] : groupTables) {
            check(t, ecc, [&](u32 block) { return model.Translate(block); });
        }
        const std::vector<u32> runs = model.Runs();
        for (std::size_t k = 0; k < tableBlocks.size(); ++k) {
            const u32 third = runs[runs.size() - tableBlocks.size() + k] + 2;
            check(tableBlocks[k], tableBlocks[k] + 1, [third](u32) { return third; });
        }
    }
    // On a socket without bad blocks the table's own addresses stay where they are; with them,
    // they move.
    const Page imagePage0(blockAt(s1), blockAt(s1) + PageBytes());
    EXPECT_EQ(DutPageOf(s1, 1, 0), Page(blockAt(s1) + PageBytes(), blockAt(s1) + 2 * PageBytes()));
    EXPECT_NE(DutPageOf(s1, 0, 1), imagePage0);
    EXPECT_NE(DutPageOf(s1, 0, 2), imagePage0);
}

INSTANTIATE_TEST_SUITE_P(Versions, Voicemate2Versions, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad block in a region leaves it fewer good blocks than logical blocks: the socket is failed
// with the region named (the others go on), and its last logical blocks stay on the region's
// last block. In the last region this takes the place of error 40 at the device end.
TEST_F(Voicemate2Test, ARegionWithTooFewGoodBlocksFailsItsSocket)
{
    const VersionCase v1 = kVersions[0];
    const u32 s0 = 6668;
    const u32 last = geometry.devBlocks - 1;
    geometry.blkBadMax = 60;
    BadSet runArea;
    for (u32 b = 67; b <= 190; b += 3) {
        runArea.insert(b);  // pairs fit between them, the triple only from 191
    }
    const struct {
        const char* name;
        BadSet bad;
        const char* line;
        u32 logical;  // its translation is clamped at the region's last block
    } cases[] = {
        {"region 1 to 64", {10}, "Not enough good blocks in blocks 1 to 64 on Skt4", 64},
        {"region from 193", {300}, "Not enough good blocks in blocks 193 to 448 on Skt4", 448},
        {"region from 449", {512}, "Not enough good blocks in blocks 449 to 512 on Skt4", 512},
        {"region from 513", {513}, "Not enough good blocks in blocks 513 to 6667 on Skt4", s0 - 1},
        {"pairs of group 1", {s0 + 398 + 1}, "Not enough good blocks in blocks 7066 to 7133 on Skt4", s0 + 398 + 67},
        {"group 2 from 68", {s0 + 796 + 68}, "Not enough good blocks in blocks 7532 to 7861 on Skt4", s0 + 796 + 397},
        {"last region", {last}, "Not enough good blocks in blocks 7862 to 8191 on Skt4", last},
        {"runs past 192", runArea, "Not enough good blocks in blocks 65 to 192 on Skt4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        ClearBadBlocks();
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        sim.host.ActiveDutsSet(0xF);
        BadBlockSet(0, c.bad);
        BuildVersion(v1);
        EXPECT_FALSE(PowerUp());
        ASSERT_EQ(sim.host.MisCompares().size(), 1u);
        EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 1u);
        EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(sim.host.EventLog().back(), c.line);
        if (c.logical != 0) {
            EXPECT_EQ(Translate(c.logical)[0], c.logical);
            EXPECT_EQ(Translate(c.logical)[1], c.logical);
        }
    }
}

// A socket the base check failed (block 0 bad) is not failed again for its regions.
TEST_F(Voicemate2Test, ASocketTheBaseCheckFailedIsFailedOnce)
{
    BadBlocks(1, {0, 10});
    BuildVersion(kVersions[0]);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Block 0 is bad on Skt3");
}

TEST_F(Voicemate2Test, Refusals)
{
    const u32 slotBlocksV1 = 100;
    const struct {
        const char* name;
        u32 id;
        u32 count;  // 0 = no option
        u32 devBlocks;
        u32 blkBadMax;
        u32 workSpaceBlocks;
        const char* text;
    } cases[] = {
        {"language count 3", 65, 3, 8192, 40, 170, "Parameter out of range: Voicemate2 - language cnt "},
        {"language count 6", 65, 6, 8192, 40, 170, "Parameter out of range: Voicemate2 - language cnt "},
        {"no language count", 65, 0, 8192, 40, 170, "Missing parameter: Voicemate2 - language cnt"},
        {"work space one byte short", 51, 0, 8192, 40, slotBlocksV1,
         "Work Space too small for the Voicemate2 tables: 105600 bytes needed"},
        {"work space for four groups", 65, 5, 8192, 40, 140,
         "Work Space too small for the Voicemate2 tables: 179520 bytes needed"},
        {"device below the layout", 51, 0, 2036, 40, 170, "Device size does not fit the Voicemate2 layout"},
        {"list longer than the page", 51, 0, 8192, 69, 170, "'BB: max allowed' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        sim.host.OptionClear(kLanguageCount);
        if (c.count != 0) {
            Option(kLanguageCount, c.count);
        }
        geometry.devBlocks = c.devBlocks;
        geometry.blkBadMax = c.blkBadMax;
        const u32 bytes = c.workSpaceBlocks * BlockBytes() - (c.workSpaceBlocks == slotBlocksV1 ? 1 : 0);
        sim.host.WorkSpaceResize(bytes);
        const HostException e = ExpectRaise([&] { Build(c.id); });
        EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
        EXPECT_EQ(e.text, c.text);
    }
    // The smallest device and the longest list that fit are taken.
    Destroy();
    geometry.devBlocks = 2037;
    geometry.blkBadMax = 68;
    sim.host.WorkSpaceResize(slotBlocksV1 * BlockBytes());
    Build(51);
    EXPECT_FALSE(PowerUp());
}

TEST_F(Voicemate2Test, HostMemoryRefusedForThePages)
{
    sim.host.MemAllocFailAfter(2);
    const HostException e = ExpectRaise([&] { Build(51); });
    EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
    EXPECT_EQ(e.text, "No enough memory for the Voicemate2 management pages");
}

} // namespace
