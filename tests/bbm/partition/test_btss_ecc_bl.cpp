// "Skip MPF BTSS" and "Skip ECC BL": the partition layout per socket, the table pages of block 0
// (BTSS bad-block and status pages, the boot-loader page with its boot block map and SmartMedia
// codes) against the formats worked out from their definitions, and the refusals.
#include "ManagementPageFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace partition_format;
using mgmt_format::Page;
using mgmt_format::PageShape;

constexpr u32 kBtss = 237;
constexpr u32 kEccBl = 261;

struct ShapeCase {
    const char* name;
    u8 width;
    u32 mainWords;
    u32 spareWords;
};
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }
const ShapeCase kShapes[] = {{"x16_1024", 16, 1024, 32}, {"x8_2048", 8, 2048, 64}};

class TablePageTest : public ManagementPageFixture {
protected:
    void ShapeSet(const ShapeCase& s)
    {
        geometry.devWidth = s.width;
        geometry.mainWords = s.mainWords;
        geometry.spareWords = s.spareWords;
    }
    // Each DUT's expected table: the partition walk, and logical block 0 on block 0 when no
    // partition covers it.
    std::vector<u32> Expected(const Partitions& parts, const std::set<u32>& bad) const
    {
        std::vector<u32> table = Layout(geometry.devBlocks, parts, bad);
        if (table[0] == kNoBlock) {
            table[0] = 0;
        }
        return table;
    }
};

class TablePageShapes : public TablePageTest, public ::testing::WithParamInterface<ShapeCase> {};

// ---- Skip MPF BTSS ----

// Partition 3 unused, the others with room for ten bad blocks (partition 1) and more; DUT 1 has
// the printed pair of bad blocks, DUT 2 bad blocks in two partitions, DUT 3 one too many for
// partition 1: it is failed, its tables still built.
TEST_P(TablePageShapes, BtssLayoutAndTablePagesPerSocket)
{
    ShapeSet(GetParam());
    const Partitions parts{{1, 40, 30}, {41, 99, 50}, {}, {300, 1299, 900}};
    SetPartitions(parts);
    for (u32 j = 1; j <= 16; ++j) {
        Option("QMP Partition " + std::to_string(j) + " Attribute", j);
    }
    const std::vector<std::set<u32>> bad = {{}, {0x123, 0x456}, {5, 6, 45, 1000}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[static_cast<std::size_t>(dut)]);
    }
    Build(kBtss);
    std::set<u32> on = partition_format::ProgramOn(geometry.devBlocks, parts);
    on.insert(0);
    EXPECT_EQ(ProgramOn(), on);

    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.EventLog().back(), "Not enough blocks in partition 0 on DUT1 \n");
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 1u << 3);
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const std::set<u32>& b = bad[static_cast<std::size_t>(dut)];
        EXPECT_EQ(Table(dut), Expected(parts, b));
        const std::vector<u32> list(b.begin(), b.end());
        const Page badBlockPage = mgmt_format::BtssPage(Shape(), list, false);
        for (u32 page = 0; page < 3; ++page) {
            EXPECT_EQ(DutPageOf(0, page, dut), badBlockPage) << "page " << page;
        }
        EXPECT_EQ(DutPageOf(0, 3, dut), mgmt_format::BtssPage(Shape(), list, true));
    }
    const Page none = DutPageOf(0, 0, 0);
    EXPECT_EQ(Page(none.begin(), none.begin() + 8), (Page{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}));
    const Page two = DutPageOf(0, 0, 1);
    EXPECT_EQ(Page(two.begin() + 4, two.begin() + 10), (Page{0x00, 0x02, 0x01, 0x23, 0x04, 0x56}));
    ImageWindow(0, 2);
    EXPECT_EQ(PageDataGet(0, 4).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(DutPage(PageDataGet(1, 0), 2), ImagePage(1, 0));
}

// ---- Skip ECC BL ----

// Page 0 of block 0 per socket: the boot block map from each socket's table (partition 1 from
// block 0: 01 02 03 ...; a bad block 2: 01 03 04 ...; logical blocks in no partition: FF) and the
// SmartMedia codes of the main area.
TEST_P(TablePageShapes, EccBlBootBlockMapAndCodesPerSocket)
{
    ShapeSet(GetParam());
    const Partitions parts{{0, 19, 15}, {20, 99, 60}};
    SetPartitions(parts);
    const std::vector<std::set<u32>> bad = {{}, {2}, {21, 22, 30}, {1, 3, 5, 7, 9, 11}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[static_cast<std::size_t>(dut)]);
    }
    Build(kEccBl);
    EXPECT_EQ(ProgramOn(), partition_format::ProgramOn(geometry.devBlocks, parts));
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.EventLog().back(), "Not enough blocks in partition 0 on SKT 1 \n");
    ImageWindow(0, 1);
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const std::vector<u32> table = Expected(parts, bad[static_cast<std::size_t>(dut)]);
        EXPECT_EQ(Table(dut), table);
        std::vector<u8> map(32);
        for (u32 k = 0; k < 32; ++k) {
            map[k] = static_cast<u8>(table[k + 1]);
        }
        EXPECT_EQ(DutPageOf(0, 0, dut), mgmt_format::BootLoaderPage(Shape(), ImagePage(0, 0), map));
    }
    const Page plain = DutPageOf(0, 0, 0);
    EXPECT_EQ(Page(plain.begin() + 8, plain.begin() + 12), (Page{0x01, 0x02, 0x03, 0x04}));
    const Page second = DutPageOf(0, 0, 1);
    EXPECT_EQ(Page(second.begin() + 8, second.begin() + 11), (Page{0x01, 0x03, 0x04}));
    EXPECT_EQ(PageDataGet(0, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_FALSE(scheme->HasSpecialBBmark()) << "built, not offered";
}

INSTANTIATE_TEST_SUITE_P(Shapes, TablePageShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Logical blocks of no partition give FF in the map; a block of 256 or more its low byte; with
// partition 1 from block 1, logical block 0 stays on block 0.
TEST_F(TablePageTest, EccBlMapBytesOfBlocksOutsideAndHighBlocks)
{
    geometry.blkBadMax = 300;
    const Partitions parts{{1, 20, 10}, {30, 999, 500}};
    SetPartitions(parts);
    std::set<u32> high;
    for (u32 b = 30; b < 30 + 260; ++b) {
        high.insert(b);
    }
    BadBlockSet(2, high);
    Build(kEccBl);
    EXPECT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const Page page = DutPageOf(0, 0, 2);
    Page expected(32, 0xFF);  // logical blocks 21 to 29: no partition
    for (u32 k = 0; k < 20; ++k) {
        expected[k] = static_cast<u8>(k + 1);
    }
    expected[29] = 0x22;  // logical blocks 30 to 32 on 0x122 to 0x124
    expected[30] = 0x23;
    expected[31] = 0x24;
    EXPECT_EQ(Page(page.begin() + 8, page.begin() + 40), expected);
    EXPECT_EQ(Translate(0)[2], 0u);
    EXPECT_EQ(Translate(30)[2], 0x122u);
}

TEST_F(TablePageTest, BtssBlockZeroInAPartitionAndLargerPages)
{
    // Partition 1 from block 0 maps logical block 0 itself.
    SetPartitions({{0, 9, 8}});
    for (u32 j = 1; j <= 16; ++j) {
        Option("QMP Partition " + std::to_string(j) + " Attribute", 0);
    }
    BadBlocks(0, {1});
    Build(kBtss);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(Translate(0)[0], 0u);
    EXPECT_EQ(Translate(1)[0], 2u);
    EXPECT_EQ(Translate(10)[0], kNoBlock);
    Destroy();

    // Pages of 4096 + 128 bytes: the work space holds eight of them, the BCH covers the first
    // four sectors.
    ShapeSet({"x16_2048", 16, 2048, 64});
    sim.host.WorkSpaceResize(8 * 4224 - 1);
    const HostException e = ExpectRaise([&] { Build(kBtss); });
    EXPECT_EQ(e.code, EXC_DATABASE_SETTING);
    Destroy();
    sim.host.WorkSpaceResize(8 * 4224);
    Build(kBtss);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(DutPageOf(0, 3, 0), mgmt_format::BtssPage(Shape(), {1}, true));
}

TEST_F(TablePageTest, Refusals)
{
    const struct {
        const char* name;
        u32 id;
        Partitions parts;
        bool attributes;
        ShapeCase shape;
        u32 devBlocks;
        u32 blkBadMax;
        u32 workSpace;
        u32 code;
        const char* text;
    } cases[] = {
        {"work space one byte short", kBtss, {{0, 9, 8}}, true, kShapes[0], 8192, 160, 0x41FF, EXC_DATABASE_SETTING,
         "Work Space not large enough, check Database !!!"},
        {"start past the device", kBtss, {{8193, 8191, 0}}, true, kShapes[0], 8192, 160, 0x4200, EXC_OPERATION_ERROR,
         "Partition Start Address is invalid value."},
        {"data past the device", kBtss, {{8000, 8191, 200}}, true, kShapes[0], 8192, 160, 0x4200, EXC_OPERATION_ERROR,
         "Partition Length is invalid value."},
        {"end past the device", kBtss, {{0, 8193, 10}}, true, kShapes[0], 8192, 160, 0x4200, EXC_OPERATION_ERROR,
         "Partition End Address exceeds device size."},
        {"no attribute", kBtss, {{0, 9, 8}}, false, kShapes[0], 8192, 160, 0x4200, EXC_OPERATION_ERROR,
         "Missing parameter: QMP Partition 1 Attribute"},
        {"blocks past 16 bits", kBtss, {{0, 9, 8}}, true, kShapes[0], 0x10001, 160, 0x4200, EXC_OPERATION_ERROR,
         "Device blocks do not fit the BTSS tables' 16-bit fields"},
        {"small pages", kBtss, {{0, 9, 8}}, true, {"x8_512", 8, 512, 16}, 8192, 160, 0x4200, EXC_OPERATION_ERROR,
         "Page too small for the BTSS table pages"},
        {"list past the main area", kBtss, {{0, 9, 8}}, true, kShapes[0], 8192, 1021, 0x4200, EXC_OPERATION_ERROR,
         "'BB: max allowed' has bad value"},
        {"ECC BL on small pages", kEccBl, {{0, 9, 8}}, false, {"x8_512", 8, 512, 16}, 8192, 160, 0x4200,
         EXC_OPERATION_ERROR, "Skip ECC BL supports pages of 2048 main-area bytes only"},
        {"ECC BL on 4096-byte pages", kEccBl, {{0, 9, 8}}, false, {"x16_2048", 16, 2048, 64}, 8192, 160, 0x4200,
         EXC_OPERATION_ERROR, "Skip ECC BL supports pages of 2048 main-area bytes only"},
        {"ECC BL end past the device", kEccBl, {{0, 8193, 8}}, false, kShapes[0], 8192, 160, 0x4200,
         EXC_OPERATION_ERROR, "Partition End Address exceeds device size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Destroy();
        sim.host.OptionsAskedClear();
        for (u32 j = 1; j <= 16; ++j) {
            const std::string name = "QMP Partition " + std::to_string(j) + " Attribute";
            c.attributes ? Option(name, 0) : sim.host.OptionClear(name);
        }
        SetPartitions(c.parts);
        ShapeSet(c.shape);
        geometry.devBlocks = c.devBlocks;
        geometry.blkBadMax = c.blkBadMax;
        sim.host.WorkSpaceResize(c.workSpace);
        const HostException e = ExpectRaise([&] { Build(c.id); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }
    // The longest list the main area holds is taken.
    Destroy();
    for (u32 j = 1; j <= 16; ++j) {
        Option("QMP Partition " + std::to_string(j) + " Attribute", 0);
    }
    SetPartitions({{0, 9, 8}});
    ShapeSet(kShapes[0]);
    geometry.devBlocks = 8192;
    geometry.blkBadMax = 1020;
    Build(kBtss);
}

TEST_F(TablePageTest, EccBlHostMemoryRefused)
{
    SetPartitions({{0, 9, 8}});
    sim.host.MemAllocFailAfter(5);  // four tables and the mark table taken
    const HostException e = ExpectRaise([&] { Build(kEccBl); });
    EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
    EXPECT_EQ(e.text, "No enough memory for the boot block maps");
}

} // namespace
