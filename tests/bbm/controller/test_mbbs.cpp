// "Multi bad block scheme multi partition style" with the BCH-4 table (ID 249): its maps over the
// group and skip policies and the table blocks, the table pages against their format, the table
// read back through the engine's table protocol and written again with the next version, the
// program map and the refusals.
#include "LargePageSchemeFixture.h"
#include "TableCases.h"
#include "support/BchTableFormats.h"

#include <map>
#include <set>

namespace {

namespace fmt = bch_table_format;
namespace nfc = nfc_bbt_format;
using Bytes = std::vector<u8>;

constexpr u32 kId = 249;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kBlocks = 64;
const std::string kFile = "..\\BBMgr_MBBS_MPF_BCH4.cpp";

struct Part {
    u32 start;
    u32 length;
    u32 size;
};

class MbbsBch4 : public LargePageSchemeFixture {
protected:
    void SetUp() override
    {
        LargePageSchemeFixture::SetUp();
        LargePage(kBlocks, 16);
        geometry.blkBadMax = 8;
    }
    void Partitions(const std::map<u32, Part>& parts)
    {
        for (u32 j = 0; j < 16; ++j) {
            for (const char* field : {" Start", " Length", " Size"}) {
                sim.host.OptionClear("ALG_MBBS: Partition " + std::to_string(j) + field);
            }
        }
        for (const auto& [j, p] : parts) {
            const std::string name = "ALG_MBBS: Partition " + std::to_string(j);
            Option(name + " Start", p.start);
            Option(name + " Length", p.length);
            Option(name + " Size", p.size);
        }
    }
    // The engine's table pass over pages the devices hold (by DUT and block; others erased):
    // BB_GetBadBlockInfo's answer and the info it gave (filled with 0xAA before).
    std::pair<bool, std::vector<u8>> TableRead(const std::map<std::pair<u32, u32>, Bytes>& held)
    {
        scheme->BB_InitialHandleBBMark();
        const Bytes erased(PageBytes(), 0xFF);
        for (int index = 0; index < scheme->BB_TableGetNumPages(); ++index) {
            int block = -1;
            int page = -1;
            EXPECT_EQ(scheme->BB_TableQueryPage(index, block, page), 1);
            EXPECT_EQ(page, 0);
            std::vector<u16> words[MAX_SOCKET_NUM];
            u16* data[MAX_SOCKET_NUM] = {};
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                const auto it = held.find({dut, static_cast<u32>(block)});
                words[dut] = nfc::EngineWords(it != held.end() ? it->second : erased, WordSize());
                data[dut] = words[dut].data();
            }
            if (scheme->BB_TableAnalyzeResult(index, data) == 0) {
                break;
            }
        }
        std::vector<u8> info(geometry.devBlocks, 0xAA);
        const bool taken = scheme->BB_GetBadBlockInfo(info.data());
        return {taken, info};
    }
};

// Partition 0 (blocks 0-5) in groups, partition 1 (6-11) and 2 (12-31) skipping, the table from
// block 63 down over 4 blocks; then groups of 2 for partitions 0 and 1 with the table from block
// 40 down over 3 blocks.
TEST_F(MbbsBch4, MapsOverGroupsSkippingAndTableBlocks)
{
    using Row = std::array<u32, MAX_SOCKET_NUM>;
    const struct {
        const char* name;
        OptionList options;
        std::array<std::set<u32>, MAX_SOCKET_NUM> bad;
        std::map<u32, Row> expected;  // logical block: physical block per DUT
        std::vector<std::string> lines;
        u8 failed;  // DUTs failed
    } cases[] = {
        {"defaults",
         {},
         {{{}, {3, 4, 7, 63}, {3, 4, 5, 13, 62}, {60, 61, 62, 63}}},
         {{0, {0, 0, 0, 0}},
          {3, {3, kNone, kNone, 3}},
          {4, {4, kNone, kNone, 4}},
          {5, {5, 5, kNone, 5}},
          {6, {6, 6, 6, 6}},
          {7, {7, 8, 7, 7}},
          {9, {9, 10, 9, 9}},
          {12, {12, 12, 12, 12}},
          {13, {13, 13, 14, 13}},
          {21, {21, 21, 22, 21}},
          {62, {62, 61, 61, kNone}},
          {63, {63, 62, 63, kNone}}},
         {"Not enough blocks in partition 0 on SKT 2 \n", "Not enough blocks to store BBTable on SKT 1 \n"},
         0xC},
        {"groups of 2 for partitions 0 and 1, table at 40",
         {{"MBBS BCH4: Blocks Group for U-Boot", 2},
          {"ALG_MBBS: BBS 0 partition", 1},
          {"BB-Table location", 40},
          {"BB-Table reserved block number", 3}},
         {{{}, {2, 3}, {7, 40}, {39, 40}}},
         {{1, {1, 1, 1, 1}},
          {2, {2, kNone, 2, 2}},
          {3, {3, kNone, 3, 3}},
          {6, {6, kNone, 6, 6}},
          {7, {7, kNone, kNone, 7}},
          {8, {8, kNone, 8, 8}},
          {62, {39, 39, 38, kNone}},
          {63, {40, 40, 39, 38}}},
         {"Not enough blocks in partition 0 on SKT 3 \n"},
         0x2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Partitions({{0, {0, 6, 6}}, {1, {6, 4, 6}}, {2, {12, 10, 20}}});
        ScopedOptions options(sim.host, c.options);
        DutsBad(c.bad);
        sim.host.MisComparesClear();
        Build(kId);
        EXPECT_FALSE(PowerUp());
        for (const auto& [logical, row] : c.expected) {
            EXPECT_EQ(Translate(logical), row) << "logical " << logical;
        }
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(Logged(line)) << line;
        }
        EXPECT_EQ(FailedDuts(), c.failed);
        // A DUT without a block for a page sits that page out; the others get the image page.
        ImageWindow(0, 32);
        const PageData page = PageDataGet(3, 5);
        EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            EXPECT_EQ(page.data[dut] == nullptr, c.expected.at(3)[dut] == kNone) << "DUT " << dut;
            if (page.data[dut] != nullptr) {
                EXPECT_EQ(DutPage(page, static_cast<int>(dut)), ImagePage(3, 5));
            }
        }
        Destroy();
    }
}

// Fresh devices: each DUT's table of its reported bad blocks, version 1, on both buses; pages 1
// and up of the table blocks are left erased, and a copy without a block is not handed out.
TEST_F(MbbsBch4, TablePagesOfFreshDevices)
{
    EXPECT_EQ(fmt::MbbsBch4(Bytes(512, 0xFF).data()), (std::array<u8, 8>{0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}))
        << "the reference code itself";
    const std::array<std::set<u32>, MAX_SOCKET_NUM> bad = {{{}, {3, 7, 40}, {4, 5, 6, 63}, {61, 62, 63}}};
    for (u8 width : {u8{16}, u8{8}}) {
        SCOPED_TRACE("x" + std::to_string(width));
        LargePage(kBlocks, width);
        Partitions({{0, {0, 3, 3}}, {1, {3, 20, 40}}});
        DutsBad(bad);
        Build(kId);
        EXPECT_FALSE(PowerUp());
        for (u32 copy = 0; copy < 2; ++copy) {
            const PageData page = PageDataGet(kBlocks - 1 - copy, 0);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                SCOPED_TRACE("copy " + std::to_string(copy) + " DUT " + std::to_string(dut));
                if (dut == 3 && copy == 1) {
                    EXPECT_EQ(page.data[dut], nullptr) << "one good block in the table area: no mirror";
                    continue;
                }
                EXPECT_TRUE(nfc::SameBytes(DutPage(page, static_cast<int>(dut)),
                                           fmt::MbbsTablePage(fmt::Bitmap(bad[dut]), copy == 1, 1, WordSize())));
            }
            const PageData later = PageDataGet(kBlocks - 1 - copy, 1);
            EXPECT_EQ(later.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(later.data[0], nullptr);
        }
        Destroy();
    }
}

// The tables read back give each DUT's bad blocks (any entry but 11 is bad; "1tbB" counts like
// "Bbt0") and are written again with their bitmap unchanged and the next version; a DUT without a
// table makes the info unavailable, and gets a fresh table of its reported blocks. The option's
// version wins over both.
TEST_F(MbbsBch4, TablesReadBackAndWrittenWithTheNextVersion)
{
    Bytes worn = fmt::Bitmap({9});
    worn[2] = static_cast<u8>(worn[2] & ~0x01u & ~0x20u);  // block 8: 10, block 10: 01
    const Bytes plain = fmt::Bitmap({20});
    std::map<std::pair<u32, u32>, Bytes> held = {
        {{0, 63}, fmt::MbbsTablePage(worn, false, 7, 2)},
        {{1, 62}, fmt::MbbsTablePage(plain, true, 0xFE, 2)},  // block 63 erased
        {{2, 63}, fmt::MbbsTablePage(plain, false, 1, 2)},
        {{3, 63}, fmt::MbbsTablePage(fmt::Bitmap({}), false, 3, 2)},
    };
    Partitions({{0, {0, 3, 3}}, {1, {3, 20, 40}}});

    Build(kId);
    auto [taken, info] = TableRead(held);
    ASSERT_TRUE(taken);
    std::vector<u8> expectedInfo(kBlocks, 0);
    expectedInfo[8] = expectedInfo[9] = expectedInfo[10] = 0x1;
    expectedInfo[20] = 0x6;
    EXPECT_EQ(info, expectedInfo);
    BadBlocks(0, {8, 9, 10});
    BadBlocks(1, {20});
    BadBlocks(2, {20});
    EXPECT_FALSE(PowerUp());
    const u8 next[MAX_SOCKET_NUM] = {8, 0xFF, 2, 4};
    const Bytes* bitmaps[MAX_SOCKET_NUM] = {&worn, &plain, &plain, nullptr};
    const PageData page = PageDataGet(63, 0);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const Bytes bitmap = bitmaps[dut] != nullptr ? *bitmaps[dut] : fmt::Bitmap({});
        EXPECT_TRUE(nfc::SameBytes(DutPage(page, static_cast<int>(dut)), fmt::MbbsTablePage(bitmap, false, next[dut], 2)));
    }
    Destroy();

    // DUT 3 holds no table now: no info; it gets a table of its factory bad blocks, version 1.
    held.erase({3, 63});
    Build(kId);
    EXPECT_FALSE(TableRead(held).first);
    ClearBadBlocks();
    BadBlocks(3, {33});
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(nfc::SameBytes(DutPage(PageDataGet(63, 0), 3), fmt::MbbsTablePage(fmt::Bitmap({33}), false, 1, 2)));
    EXPECT_TRUE(nfc::SameBytes(DutPage(PageDataGet(62, 0), 0), fmt::MbbsTablePage(worn, true, 8, 2)));
    Destroy();

    // A socket the host does not run needs no table and gives no bad blocks.
    sim.host.ActiveDutsSet(0x7);
    Build(kId);
    std::tie(taken, info) = TableRead(held);
    EXPECT_TRUE(taken);
    EXPECT_EQ(info, expectedInfo);
    Destroy();

    sim.host.ActiveDutsSet(0xF);
    held[{3, 63}] = fmt::MbbsTablePage(fmt::Bitmap({}), false, 3, 2);
    Option("MBBS BCH4: BB-Table Init Version", 2);
    Build(kId);
    EXPECT_TRUE(TableRead(held).first);
    EXPECT_FALSE(PowerUp());
    const PageData reset = PageDataGet(63, 0);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const Bytes bitmap = bitmaps[dut] != nullptr ? *bitmaps[dut] : fmt::Bitmap({});
        EXPECT_TRUE(nfc::SameBytes(DutPage(reset, static_cast<int>(dut)), fmt::MbbsTablePage(bitmap, false, 2, 2)))
            << "DUT " << dut;
    }
}

// Only the image blocks of the given partitions and the two table blocks stay on; a partition
// not given between two given ones takes none of their data off. Data on the table blocks is
// warned of by block.
TEST_F(MbbsBch4, ProgramMapKeepsImageAndTableBlocks)
{
    Partitions({{0, {2, 3, 6}}, {2, {20, 5, 10}}});
    Build(kId);
    std::set<u32> on;
    for (u32 b = 0; b < kBlocks; ++b) {
        if (sim.host.BlockOpMapGet(1, b)) {
            on.insert(b);
        }
    }
    EXPECT_EQ(on, (std::set<u32>{2, 3, 4, 20, 21, 22, 23, 24, 62, 63}));
    for (const std::string& line : sim.host.EventLog()) {
        EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
    }
    Destroy();

    Partitions({{0, {0, 3, 3}}, {1, {3, 61, 61}}});
    Build(kId);
    EXPECT_TRUE(Logged("Warning: BBT reserved block 63 may be replaced with BBT information!\n"));
    EXPECT_TRUE(Logged("Warning: BBT reserved block 62 may be replaced with BBT information!\n"));
}

// Every refusal of a geometry, a partition or a table setting, before anything is written.
TEST_F(MbbsBch4, Refusals)
{
    const struct {
        const char* text;
        OptionList options;
        u32 blocks = kBlocks;
        u32 mainWords = 1024;
    } cases[] = {
        {"This BBM only support large page device.", {}, kBlocks, 256},
        {"BBTable format is wrong.", {}, 8196},
        {"Partition size too small for data.", {{"ALG_MBBS: Partition 1 Length", 41}}},
        {"Partition overlap.", {{"ALG_MBBS: Partition 2 Start", 22}, {"ALG_MBBS: Partition 2 Length", 1},
                                {"ALG_MBBS: Partition 2 Size", 1}}},
        {"U-Boot Size must be multiple of Blocks Group.", {{"MBBS BCH4: Blocks Group for U-Boot", 2}}},
        {"BB-Table location or reserved block number error.", {{"BB-Table location", kBlocks}}},
        {"BB-Table location or reserved block number error.", {{"BB-Table reserved block number", 1}}},
        {"BB-Table location or reserved block number error.",
         {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}}},
        {"'ALG_MBBS: Partition 1 Size' has bad value", {{"ALG_MBBS: Partition 1 Size", 62}}},
        {"'ALG_MBBS: Partition 1 Start' has bad value", {{"ALG_MBBS: Partition 1 Start", kBlocks}}},
        {"'ALG_MBBS: BBS 0 partition' has bad value", {{"ALG_MBBS: BBS 0 partition", 16}}},
        {"'MBBS BCH4: Blocks Group for U-Boot' has bad value", {{"MBBS BCH4: Blocks Group for U-Boot", 0}}},
        {"'MBBS BCH4: BB-Table Init Version' has bad value", {{"MBBS BCH4: BB-Table Init Version", 256}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        geometry.devBlocks = geometry.imgBlocks = c.blocks;
        geometry.mainWords = c.mainWords;
        Partitions({{0, {0, 3, 3}}, {1, {3, 20, 40}}});
        ScopedOptions options(sim.host, c.options);
        ExpectRefused([&] { Build(kId); }, c.text, kFile);
        Destroy();
    }
}

} // namespace
