// "Qualcomm V2.1 FlashFXPro 4" (279): the two inner schemes and their figures, which inner scheme
// and number each logical block and each bad block goes to (the data offset included), the map
// pages with the stamp, the program map of the FlashFX scheme's own map block numbers inside the
// partition area, the traced blocks, the refusals.
#include "FlashFxSchemeTest.h"
#include "fs/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"
#include "ose/OseKernel.h"
#include "support/Fx41Formats.h"
#include "support/Fx41SchemeChecks.h"
#include "support/PartitionLayouts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using flashfx_format::BadSet;
using flashfx_format::Bytes;
using fx41_format::FlashFxArea;
using fx41_format::Owner;
using partition_format::Partitions;

constexpr u32 kQfx = 279;
const char* const kFile = "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4.cpp";
constexpr u32 kBlockWords = 64 * 1056;

// This device: partitions 0-99, 100-5999 and 6000 to the end, the last one F = 6000 with 2000
// image blocks; two blocks of data offset. The FlashFX area of 2192 blocks keeps 51 reserved,
// its map blocks are its 2141 and 2142: the composite's B = 8141 and 8142.
constexpr u32 kDev = 8192;
constexpr u32 kF = 6000;
constexpr u32 kO = 2;
const Partitions kParts = {{0, 99, 90}, {100, 5999, 1500}, {kF, 8191, 2000}};
const FlashFxArea kFx{kDev - kF, kDev - kF};
constexpr u32 kOwnMap = 2141;
constexpr u32 kB = kF + kOwnMap;

// Per DUT: none; one of partition 1 and one of the FlashFX area; the last partition's first
// blocks (FlashFX blocks 1 and 2) and its top block; a block of partition 0.
const std::vector<BadSet> kBad = {{}, {150, 7000}, {6001, 6002, 8191}, {7}};

class QfxTest : public FlashFxSchemeTest {
protected:
    void SetUp() override
    {
        FlashFxSchemeTest::SetUp();
        PartitionOptions(kParts, kO);
    }
    void PartitionOptions(const Partitions& parts, u32 offsetBlocks)
    {
        Option("QMP Max Partitions", static_cast<u32>(parts.size()));
        Option("QMP Data Offset", offsetBlocks * kBlockWords);
        for (const auto& [name, value] : partition_format::OptionValues(parts, "QMP", static_cast<u32>(parts.size()), 0)) {
            Option(name, value);
        }
    }
    BBMgr_QualcommMPF_21_FX4& Qfx() { return *static_cast<BBMgr_QualcommMPF_21_FX4*>(scheme); }
    static flashfx_format::MapLayout FxLayout(int dut) { return kFx.Layout(fx41_format::BadIn(kBad[dut], kF, kDev), 2048); }

    // The block of DUT `dut`: the partition layout over the bad blocks below F (all the partition
    // scheme hears of), or the FlashFX area's own.
    static u32 Expected(int dut, u32 logical)
    {
        const fx41_format::Route route = fx41_format::QfxRoute(logical, kF, kO, kB, kDev);
        if (route.owner == Owner::FlashFx) {
            const u32 physical = kFx.Physical(FxLayout(dut), route.number);
            return physical == flashfx_format::kFree ? physical : physical + kF;
        }
        const BadSet below = fx41_format::BadIn(kBad[dut], 0, kF);
        return partition_layout::V21Table(kDev, kParts, kO, std::set<u32>(below.begin(), below.end()))[route.number];
    }
};

TEST_F(QfxTest, InnerSchemesAndTheProgramMapOfTheFlashFxMapBlockNumbers)
{
    Build(kQfx);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 3u);
    const BadBlockMgr& qmp = *Qfx().m_QMPBBM_p;
    BadBlockMgr& fx = *Qfx().m_FX41BBM_p;
    EXPECT_EQ(qmp.m_dev_blocks, kDev);
    EXPECT_EQ(qmp.m_img_blocks, kDev);
    EXPECT_EQ(fx.m_dev_blocks, kDev - kF);
    EXPECT_EQ(fx.m_img_blocks, kDev - kF);
    EXPECT_EQ(Qfx().m_FXstartBlock, kF);
    EXPECT_EQ(Qfx().m_DataOffset, kO * kBlockWords);
    EXPECT_EQ(Qfx().m_DataOffsetBlocks, kO);
    EXPECT_EQ(fx.NumBlocksProgGet(), kOwnMap + 2);
    EXPECT_EQ(scheme->NumBlocksProgGet(), kB + 2);
    EXPECT_EQ(scheme->NumBlocksReadGet(), kB + 2);
    EXPECT_TRUE(Logged("m_FXstartBlock= #6000 \n"));
    EXPECT_TRUE(Logged("Bad blocking scheme = Qualcomm Multiple Partition v2.1"));
    EXPECT_TRUE(Logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    EXPECT_NE(ose::DebugOutput().find("m_dev_blocks= 8192\n"), std::string::npos);
    // Partition 1's data lies on 102-1601: the FlashFX scheme switched its own numbers 2141 and
    // 2142 on, and they are off again as the partition layout left them. The map blocks are on;
    // the last partition's data ends at 8001.
    const std::set<u32> on = partition_layout::V21ProgramOn(kDev, kParts, kO);
    EXPECT_FALSE(on.count(kOwnMap));
    for (u32 block : {kOwnMap, kOwnMap + 1, 8002u, kB + 2}) {
        EXPECT_FALSE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    for (u32 block : {1601u, 6002u, 8001u, kB, kB + 1}) {
        EXPECT_TRUE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    for (u32 block : {0u, kF, kB, 8191u}) {
        EXPECT_EQ(scheme->QueryExpOnChipECCState(static_cast<int>(block)), 0) << block;
    }
    ose::DebugOutputClear();
    Destroy();
    // The composite's line, the partition scheme's chain, the FlashFX scheme's, the composite's base.
    ExpectTracedInOrder({"BBMgr_QualcommMPF_21_FX4: dtor\n", "BBMgr_QualcommMPF_21: dtor\n", "BBMgr_Qualcomm: dtor\n",
                         "BBMgr_Skip: dtor\n", "BadBlockMgr: dtor\n", "BBMgrDatalight_v41 Destruct()\n",
                         "BBMgrDatalight_v3: dtor\n", "BadBlockMgr: dtor\n", "BadBlockMgr: dtor\n"});
}

// The FlashFX scheme's own map block numbers switched on by the partition layout stay on.
TEST_F(QfxTest, MapBlockNumbersInsidePartitionDataStayOn)
{
    PartitionOptions({{0, 99, 90}, {100, 5999, 3000}, {kF, 8191, 2000}}, kO);
    Build(kQfx);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, kOwnMap));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, kOwnMap + 1));
}

TEST_F(QfxTest, EachBadBlockReachesOneInnerScheme)
{
    Build(kQfx);
    scheme->NewDevicesNotify();
    // Block 6000 is the FlashFX scheme's block 0 (it fails that socket at the checks, as its own
    // rules say); 8192 is past the device and reaches neither.
    const std::vector<std::pair<u16, u32>> reports = {{0x1, 100}, {0x3, 5999}, {0x2, kF}, {0x4, 8191}, {0x8, kDev}};
    for (const auto& [mask, block] : reports) {
        EXPECT_EQ(scheme->ReportBadBlock(mask, block), 0);
    }
    const BadBlockMgr& qmp = *Qfx().m_QMPBBM_p;
    const BadBlockMgr& fx = *Qfx().m_FX41BBM_p;
    EXPECT_EQ(ListedBlocks(*scheme, 0), (std::set<u32>{100, 5999}));
    EXPECT_EQ(ListedBlocks(*scheme, 3), (std::set<u32>{kDev}));
    EXPECT_EQ(ListedBlocks(qmp, 0), (std::set<u32>{100, 5999}));
    EXPECT_EQ(ListedBlocks(qmp, 1), (std::set<u32>{5999}));
    EXPECT_EQ(ListedBlocks(fx, 1), (std::set<u32>{0}));
    EXPECT_EQ(ListedBlocks(fx, 2), (std::set<u32>{2191}));
    EXPECT_EQ(ListedBlocks(qmp, 2), (std::set<u32>{}));
    EXPECT_EQ(ListedBlocks(qmp, 3), (std::set<u32>{}));
    EXPECT_EQ(ListedBlocks(fx, 3), (std::set<u32>{}));
}

TEST_F(QfxTest, TranslationRoutedByRangeAndTheOffset)
{
    BadSets(kBad);
    Build(kQfx);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    for (u32 logical : {0u, 7u, 150u, 1601u, kF - 1, kF, kF + 1, kF + kO, 7000u, kB - 1, kB, kB + 1, 8191u}) {
        const std::array<u32, 4> physical = Translate(logical);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(physical[dut], Expected(dut, logical)) << "logical " << logical << " DUT " << dut;
        }
    }
    // By hand: image blocks 6000 and 6001 through the partition scheme onto 5998 and 5999 (the
    // offset's shift); 6002 is the FlashFX scheme's block 0, on device block 6000; on DUT 2 the
    // FlashFX blocks 1 and 2 are bad, so image block 6003 (its block 1) is replaced from the top.
    EXPECT_EQ(Translate(kF), (std::array<u32, 4>{5998, 5998, 5998, 5998}));
    EXPECT_EQ(Translate(kF + kO), (std::array<u32, 4>{kF, kF, kF, kF}));
    EXPECT_EQ(Translate(kF + kO + 1)[2], 8188u);
    EXPECT_EQ(Translate(kB), (std::array<u32, 4>{8190, 8190, 8189, 8190}));
    const HostException e = ExpectRaise([&] { Translate(kDev); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "BlockNumTranslate() blk over range!");
    EXPECT_EQ(e.file, kFile);
}

TEST_F(QfxTest, MapPagesStampedAndTheTracedBlocks)
{
    BadSets(kBad);
    Build(kQfx);
    ose::DebugOutputClear();
    ASSERT_FALSE(PowerUp());
    // Both traced blocks lie in partition 1, block for block on every DUT.
    const std::string out = ose::DebugOutput();
    EXPECT_NE(out.find("blk 1792, translated_block_nums[3] 1790\n"), std::string::npos) << out;
    EXPECT_NE(out.find("blk 2048, translated_block_nums[3] 2046\n"), std::string::npos) << out;
    ImageWindow(kB - 1, 3);
    for (u32 copy = 0; copy < 2; ++copy) {
        const PageData map = PageDataGet(kB + copy, 0);
        ASSERT_EQ(map.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(map, dut),
                      fx41_format::Stamped(kFx.MapPage(FxLayout(dut), 2048, 64, true, 17, copy), 2048))
                << "DUT " << dut << " copy " << copy;
        }
    }
    for (const auto& [block, page] : {std::pair{kB - 1, 0u}, std::pair{kB, 1u}, std::pair{kB + 1, 63u}}) {
        const PageData data = PageDataGet(block, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(data.data[0], WindowPage(block, page)) << block << "/" << page;
    }
    EXPECT_EQ(PageDataGetRead(kB + 1, 0), WindowPage(kB + 1, 0));
    const HostException e = ExpectRaise([&] { PageDataGet(kB + 2, 0); });
    EXPECT_EQ(e.code, 40u);
}

// A device of 2048 blocks has no block 2048 to trace; one of 1792 none of either.
TEST_F(QfxTest, TracedBlocksOnlyInsideTheDevice)
{
    const struct {
        u32 blocks;
        bool traced1792;
    } cases[] = {{2048, true}, {1792, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        NextDevices();
        geometry.devBlocks = c.blocks;
        geometry.imgBlocks = c.blocks;
        PartitionOptions({{0, 999, 900}, {1000, c.blocks - 1, c.blocks - 1000}}, 0);
        Build(kQfx);
        ose::DebugOutputClear();
        ASSERT_FALSE(PowerUp());
        const std::string out = ose::DebugOutput();
        EXPECT_EQ(out.find("blk 1792, ") != std::string::npos, c.traced1792) << out;
        EXPECT_EQ(out.find("blk 2048, "), std::string::npos) << out;
    }
}

TEST_F(QfxTest, Refusals)
{
    const struct {
        const char* name;
        Partitions parts;
        u32 offsetBlocks;
        std::vector<const char*> absent;
        const char* text;
    } cases[] = {
        // No partition: the start option looked for is partition -1's.
        {"no partitions", {}, 0, {}, "Missing parameter: QMP Partition -1 Start"},
        {"no offset", kParts, 0, {"QMP Data Offset"}, "Missing parameter: QMP Data Offset"},
        {"last start past the device", {{0, 99, 90}, {kDev, kDev, 0}}, 0, {}, "'QMP Partition 1 Start' has bad value"},
        // The offset would move image blocks onto the map blocks: the FlashFX area's map blocks
        // are its 2141 and 2142.
        {"offset reaches the map blocks", kParts, kOwnMap, {}, "'QMP Data Offset' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NextDevices();
        PartitionOptions(c.parts, c.offsetBlocks);
        for (const char* name : c.absent) {
            sim.host.OptionClear(name);
        }
        const HostException e = ExpectRaise([&] { Build(kQfx); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, kFile);
    }
    // The last partition's number from a count past the int range: n - 1 as it is, no overflow.
    NextDevices();
    PartitionOptions(kParts, kO);
    Option("QMP Max Partitions", 0x80000000u);
    EXPECT_EQ(ExpectRaise([&] { Build(kQfx); }).text, "Missing parameter: QMP Partition 2147483647 Start");
    NextDevices();
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    const HostException e = ExpectRaise([&] { Build(kQfx); });
    EXPECT_EQ(e.text, "Only 2048 page devices supportted by this BBM now");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
}

} // namespace
