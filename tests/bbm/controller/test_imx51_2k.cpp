// "Skip_iMX51_2Kpage" (ID 197): its map (skip from block 0, the table blocks on themselves, DUTs
// that cannot take the tables failed), the two table pages against their format on both buses
// and from one device set to the next, the program map and the refusals.
#include "LargePageSchemeFixture.h"
#include "TableCases.h"
#include "support/BchTableFormats.h"

#include <map>
#include <set>

namespace {

namespace fmt = bch_table_format;
namespace nfc = nfc_bbt_format;
using Bytes = std::vector<u8>;

constexpr u32 kId = 197;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kBlockBytes = 64 * 2048;  // main-area bytes of a block, the options' unit
const std::string kFile = "..\\BBMgr_Skip_iMX51_2Kpage.cpp";

struct SmpPart {
    u32 start;  // main-area bytes
    u32 end;
    u32 length;
};

class Imx51TwoK : public LargePageSchemeFixture {
protected:
    void SetUp() override
    {
        LargePageSchemeFixture::SetUp();
        LargePage(64, 16);
        geometry.blkBadMax = 8;
        Partitions({});
    }
    void Partitions(const std::vector<SmpPart>& parts)
    {
        Option("SMP Partition Number", static_cast<u32>(parts.size()));
        for (std::size_t j = 0; j < parts.size(); ++j) {
            const std::string name = "SMP Partition " + std::to_string(j + 1);
            Option(name + " Start", parts[j].start);
            Option(name + " End", parts[j].end);
            Option(name + " Length", parts[j].length);
        }
    }
};

// 64 blocks, at most 8 bad: logical blocks 0-55 skip from block 0, 56-61 have no block, the
// table blocks 62 and 63 stay on themselves. DUT 2's seven bad blocks push logical 55 onto the
// mirror's block: no room for the tables, failed and left without blocks; DUT 3's bad last block
// cannot take the main copy: failed.
TEST_F(Imx51TwoK, MapSkipsFromZeroAndKeepsTheTableBlocks)
{
    using Row = std::array<u32, MAX_SOCKET_NUM>;
    DutsBad({{{}, {3, 4}, {10, 11, 12, 13, 14, 15, 16}, {20, 63}}});
    Build(kId);
    EXPECT_FALSE(PowerUp());
    const std::map<u32, Row> expected = {
        {0, {0, 0, kNone, 0}},          {3, {3, 5, kNone, 3}},          {5, {5, 7, kNone, 5}},
        {20, {20, 22, kNone, 21}},      {55, {55, 57, kNone, 56}},      {56, {kNone, kNone, kNone, kNone}},
        {61, {kNone, kNone, kNone, kNone}}, {62, {62, 62, kNone, 62}}, {63, {63, 63, kNone, 63}},
    };
    for (const auto& [logical, row] : expected) {
        EXPECT_EQ(Translate(logical), row) << "logical " << logical;
    }
    EXPECT_TRUE(Logged("To many bad blocks on Skt2, need:8 blocks"));
    EXPECT_TRUE(Logged("Bad block 63 in the BB-Table area on Skt1"));
    EXPECT_EQ(FailedDuts(), 0xC);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 64u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 64u);
}

// Page 0 of the last two blocks per DUT against the format on a 2048-block device (block 2047
// in bits 6-7 of byte 511), x16 and x8; their other pages and every other block carry the image.
// The next device set's tables start again from erased bitmaps.
TEST_F(Imx51TwoK, TablePagesPerDutAndDeviceSet)
{
    EXPECT_EQ(fmt::Imx51Bch8(Bytes(520, 0).data()), (std::array<u8, 8>{0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}))
        << "the reference code itself";
    const std::array<std::set<u32>, MAX_SOCKET_NUM> bad = {{{}, {4, 5, 7}, {9, 2045}, {0x3FF, 1000}}};
    for (u8 width : {u8{16}, u8{8}}) {
        SCOPED_TRACE("x" + std::to_string(width));
        LargePage(2048, width);
        geometry.blkBadMax = 40;
        DutsBad(bad);
        Build(kId);
        EXPECT_FALSE(PowerUp());
        ImageWindow(2040, 8);
        for (u32 block : {2046u, 2047u}) {
            const PageData page = PageDataGet(block, 0);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                EXPECT_TRUE(nfc::SameBytes(DutPage(page, static_cast<int>(dut)), fmt::Imx51TablePage(bad[dut], block == 2046)))
                    << "block " << block << " DUT " << dut;
            }
            EXPECT_EQ(DutPage(PageDataGet(block, 1), 0), ImagePage(block, 1));
        }
        EXPECT_EQ(DutPage(PageDataGet(2045, 0), 0), ImagePage(2045, 0));
        EXPECT_EQ(DutPage(PageDataGet(2047, 0), 1)[1], 0x30) << "bad blocks 4, 5 and 7";

        DutsBad({{{}, {}, {}, {}}});
        EXPECT_FALSE(PowerUp());
        const PageData next = PageDataGet(2047, 0);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            EXPECT_TRUE(nfc::SameBytes(DutPage(next, static_cast<int>(dut)), fmt::Imx51TablePage({}, false))) << "DUT " << dut;
        }
        Destroy();
    }
}

// Each partition's data on and the rest of its range off; after the last partition only the
// table blocks; with no partition every block but the last two off.
TEST_F(Imx51TwoK, ProgramMapFollowsThePartitions)
{
    const auto onBlocks = [&] {
        std::set<u32> on;
        for (u32 b = 0; b < geometry.devBlocks; ++b) {
            if (sim.host.BlockOpMapGet(1, b)) {
                on.insert(b);
            }
        }
        return on;
    };
    // Partition 1: blocks 0-3 with 2.5 blocks of data (3 blocks); partition 2: blocks 10-19 with
    // 5. The blocks between them keep the host's selection.
    Partitions({{0, 4 * kBlockBytes - 1, 5 * kBlockBytes / 2}, {10 * kBlockBytes, 20 * kBlockBytes - 1, 5 * kBlockBytes}});
    Build(kId);
    EXPECT_EQ(onBlocks(), (std::set<u32>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 62, 63}));
    Destroy();

    Partitions({});
    Build(kId);
    EXPECT_EQ(onBlocks(), (std::set<u32>{62, 63}));
}

// Every refusal of a geometry or an option, at Initialize.
TEST_F(Imx51TwoK, Refusals)
{
    const struct {
        const char* text;  // null: error 40 without a text
        OptionList options;
        u32 blocks = 64;
        u32 mainWords = 1024;
    } cases[] = {
        {nullptr, {}, 64, 256},
        {"BB-table cannot hold the device's blocks.", {}, 2052},
        {"Partition End Address exceeds device size.", {{"SMP Partition 1 End", 66 * kBlockBytes - 1}}},
        {"'SMP Partition Number' has bad value", {{"SMP Partition Number", 17}}},
        {"'SMP Partition 1 Start' has bad value", {{"SMP Partition 1 Start", 64 * kBlockBytes}}},
        {"'SMP Partition 1 Length' has bad value", {{"SMP Partition 1 Length", 60 * kBlockBytes + 1}}},
        {"'Bad Block Marker Offset' has bad value", {{"Bad Block Marker Offset", 32}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "page size");
        geometry.devBlocks = geometry.imgBlocks = c.blocks;
        geometry.mainWords = c.mainWords;
        Partitions({{4 * kBlockBytes, 8 * kBlockBytes - 1, kBlockBytes}});
        ScopedOptions options(sim.host, c.options);
        if (c.text == nullptr) {
            const HostException e = ExpectRaise([&] { Build(kId); });
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.file, kFile);
        } else {
            ExpectRefused([&] { Build(kId); }, c.text, kFile);
        }
        Destroy();
    }
    sim.host.OptionClear("SMP Partition Number");
    ExpectRefused([&] { Build(kId); }, "Missing parameter: SMP Partition Number", kFile);
}

// Memory the host refuses at any allocation raises 553 and leaves nothing taken.
TEST_F(Imx51TwoK, HostMemoryRefused)
{
    bool ours = false;
    for (u32 after = 0; after < 16; ++after) {
        sim.host.MemAllocFailAfter(after);
        try {
            Build(kId);
            Destroy();
            break;
        } catch (const HostException& e) {
            EXPECT_EQ(e.code, 553u);
            ours = ours || e.text == "No Enough memory allocated\n";
        }
        Destroy();
    }
    sim.host.MemAllocFailAfter(0, 0);
    EXPECT_TRUE(ours);
}

} // namespace
