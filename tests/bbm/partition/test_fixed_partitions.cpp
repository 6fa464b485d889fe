// The partition schemes of fixed or listed layouts: the two-partition remapping "Mixed style
// Multiple Partition" (ID 203), "MTK_MTD_MP" (ID 213; ID 214 is another scheme of that name) and
// "Palm MultiPartition" (ID 93): their tables or translations over bad-block sets, program maps,
// option refusals and socket failures.
#include "PartitionSchemeFixture.h"
#include "skip/BBMgr_Skip.h"
#include "support/PartitionSchemeLayouts.h"

#include "ose/OseKernel.h"

#include <array>
#include <string>

namespace {

using namespace partition_layouts;

class FixedPartitionTest : public PartitionSchemeFixture {
protected:
    bool DebugHas(const std::string& text) const { return ose::DebugOutput().find(text) != std::string::npos; }
};

TEST_F(FixedPartitionTest, RegisteredByIdWithTheirFilesBasesAndLifeLines)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
        bool skipBase;
        const char* ctor;  // the constructor's debug line, or none
        const char* dtor;  // down to the base's
    } cases[] = {
        {203, "Mixed style Multiple Partition", "..\\BBMgr_PhoenixSkipType.cpp", true,
         "BBMgr_PhoenixSkipType: construct\n", "BBMgr_PhoenixSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {213, "MTK_MTD_MP", "..\\BBMgr_MTK_MTD_MP.cpp", false, "BBMgr_MTK_MTD_MP: ctor\n",
         "BBMgr_MTK_MTD_MP: dtor\nBadBlockMgr: dtor\n"},
        {93, "Palm MultiPartition", "..\\BBMgr_Palm_MultiPartition.cpp", false, "BBMgr_PalmMP: contruct\n",
         "BBMgr_PalmMP: dtor\nBadBlockMgr: dtor\n"},
    };
    Option("PMP: BootCode Parition MaxBB", 4);
    Option("PMP: Tokens Parition MaxBB", 8);
    Option("PMP: Tokens Parition Physical Block starts", 16);
    Option("PMP: OS Image Parition Physical Block starts", 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Registered registered = RegistrationOf(c.id);
        EXPECT_EQ(registered.name, c.name);
        EXPECT_EQ(registered.file, c.file);
        ose::DebugOutputClear();
        Build(c.id);
        EXPECT_TRUE(DebugHas(c.ctor));
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(scheme) != nullptr, c.skipBase);
        EXPECT_EQ(markOffset, 0u);
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        ose::DebugOutputClear();
        Destroy();
        EXPECT_EQ(ose::DebugOutput(), c.dtor);
    }
}

// ---- two-partition remapping (203) ----

using PhoenixTest = FixedPartitionTest;

// Image blocks 0-3 on the good blocks from 0, image blocks 4 on from block 8; the last logical
// blocks map past the device. Bad blocks of one partition move nothing in the other.
TEST_F(PhoenixTest, TablesOverBadBlockSets)
{
    const std::array<BadSet, 4> bad{{{}, {2}, {9, 10, 4000}, {1, 3, 8, 8191}}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[dut]);
    }
    Build(203);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(Table(dut), PhoenixLayout(geometry.devBlocks, bad[dut])) << "DUT " << dut;
    }
    EXPECT_EQ(Translate(2)[1], 3u);
    EXPECT_EQ(Translate(3)[1], 4u);
    EXPECT_EQ(Translate(4), (std::array<u32, 4>{8, 8, 8, 9}));
    EXPECT_EQ(Translate(8191)[0], 8195u) << "past the device";
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8192u);
}

// Image blocks 0 to length + 3 are programmed, the rest not; the 16-bit warning comes with
// every Initialize, and only on a 16-bit bus.
TEST_F(PhoenixTest, ProgramMapAndWarning)
{
    const char* warning = "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                          "function under 16bit mode.\n";
    ProgramMapSetAll(false);
    Option("Phoenix FileSystem Partition Length", 100);
    Build(203);
    const std::set<u32> on = ProgramOn();
    EXPECT_EQ(on.size(), 104u);
    EXPECT_EQ(*on.rbegin(), 103u);
    scheme->Initialize();
    EXPECT_EQ(LogLines("Warning"), (std::vector<std::string>{warning, warning}));
    EXPECT_TRUE(DebugHas("BBMgr_PhoenixSkipType::Initialize() built "));
    Destroy();
    sim.host.EventLogClear();
    geometry.devWidth = 8;
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    sim.host.OptionClear("Phoenix FileSystem Partition Length");
    Build(203);
    EXPECT_TRUE(LogLines("Warning").empty());
    EXPECT_EQ(ProgramOn().size(), 8192u - 160u - 8u + 4u) << "the default length";
}

// The allowances: four bad blocks in the boot partition, and in the file-system partition the
// smaller of its spare blocks and the device's bad-block limit.
TEST_F(PhoenixTest, PartitionsWithoutRoomFailTheirSocket)
{
    auto range = [](u32 first, u32 count) {
        BadSet blocks;
        for (u32 b = first; b < first + count; ++b) {
            blocks.insert(b);
        }
        return blocks;
    };
    const struct {
        const char* name;
        std::optional<u32> length;
        BadSet bad;
        std::vector<std::string> lines;  // for DUT 1 (socket 3)
    } cases[] = {
        {"four in the boot partition", {}, {1, 2, 5, 7}, {}},
        {"five in the boot partition", {}, {1, 2, 5, 6, 7}, {"Not enough blocks in partition 0 on skt 3 \n"}},
        {"the device's limit", {}, range(100, 160), {}},
        {"19 spare blocks, 19 bad", 8192 - 8 - 19, range(100, 19), {}},
        {"19 spare blocks, 20 bad", 8192 - 8 - 19, range(100, 20), {"Not enough blocks in partition 1 on skt 3 \n"}},
        {"no spare block", 8192 - 8, {100}, {"Not enough blocks in partition 1 on skt 3 \n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.length) {
            Option("Phoenix FileSystem Partition Length", *c.length);
        } else {
            sim.host.OptionClear("Phoenix FileSystem Partition Length");
        }
        DevicesSet({{{}, c.bad, {}, {}}});
        Build(203);
        sim.host.EventLogClear();
        EXPECT_FALSE(PowerUp());
        EXPECT_EQ(LogLines("Not enough"), c.lines);
        EXPECT_EQ(sim.host.ActiveDuts(), c.lines.empty() ? 0xFu : 0xDu);
        EXPECT_EQ(Table(1), PhoenixLayout(geometry.devBlocks, c.bad)) << "the mapping goes on";
        Destroy();
    }
}

TEST_F(PhoenixTest, LengthPastThePartitionIsRefused)
{
    Option("Phoenix FileSystem Partition Length", 8192 - 8 + 1);
    const HostException e = ExpectRaise([&] { Build(203); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "'Phoenix FileSystem Partition Length' has bad value");
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
}

TEST_F(PhoenixTest, RefusedHostMemoryRaises553AndLeaksNothing)
{
    for (u32 refused = 0; refused < 4; ++refused) {
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(203); });
        EXPECT_EQ(e.text, "No enough memory for the partition block tables");
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(0, 0);
}

// ---- MTK MTD partitions (213) ----

class MtdTest : public FixedPartitionTest {
protected:
    static constexpr u32 kBlockMainBytes = 2048 * 64;  // 128 KB of main area a block
    void Set(const std::vector<MtdPartition>& parts)
    {
        for (u32 n = 0; n < parts.size(); ++n) {
            if (parts[n].physicalStartBytes) {
                Option("Partition " + std::to_string(n) + " Physical Start", *parts[n].physicalStartBytes);
            }
            Option("Partition " + std::to_string(n) + " Data Size", parts[n].dataBytes);
        }
    }
    // Logical blocks below `count` translated on every DUT, those of no partition left out.
    void ExpectLayout(const std::vector<MtdPartition>& parts, const std::array<BadSet, 4>& bad, u32 count)
    {
        for (int dut = 0; dut < 4; ++dut) {
            const std::vector<u32> expected = MtdLayout(geometry.imgBlocks, kBlockMainBytes, parts, bad[dut]);
            for (u32 logical = 0; logical < count; ++logical) {
                if (expected[logical] != kNoBlock) {
                    ASSERT_EQ(Translate(logical)[dut], expected[logical]) << "DUT " << dut << " logical " << logical;
                }
            }
        }
    }
};

// The worked example: partitions at 0 and 1 MB with 2 and 3 blocks of data; a bad block 1 on one
// socket shifts both partitions there.
TEST_F(MtdTest, WorkedExample)
{
    const std::vector<MtdPartition> parts{{0u, 2 * kBlockMainBytes}, {8 * kBlockMainBytes, 3 * kBlockMainBytes}};
    Set(parts);
    BadBlocks(2, {1});
    ProgramMapSetAll(true);
    Build(213);
    EXPECT_EQ(ProgramOn(), (std::set<u32>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(Translate(1), (std::array<u32, 4>{1, 1, 2, 1}));
    EXPECT_EQ(Translate(2), (std::array<u32, 4>{8, 8, 9, 8}));
    EXPECT_EQ(Translate(4), (std::array<u32, 4>{10, 10, 11, 10}));
    EXPECT_EQ(LogLines("Partition #"),
              (std::vector<std::string>{"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#2\n",
                                        "Partition #1: PhyStartBlock#8, DataStartBlock#2, DataBlocks#3\n"}));
    const std::vector<std::string> notes{
        "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
        "Please note FW >= 5.35.00 required!!!!\n"};
    EXPECT_EQ(LogLines("Please note"), notes);
    EXPECT_TRUE(DebugHas("BBMgr_MTK_MTD_MP::Initialize()\n"));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8192u);
}

// Partition sets over bad blocks: a partition without a physical start keeps its data blocks in
// the count (and off the map); a data size that is not whole blocks drops its partial block;
// the bad blocks of earlier partitions shift the later ones; blocks the host had off stay off.
TEST_F(MtdTest, LayoutsAndProgramMaps)
{
    const struct {
        const char* name;
        std::vector<MtdPartition> parts;
        std::array<BadSet, 4> bad;
        std::set<u32> on;
    } cases[] = {
        {"unused partition between",
         {{0u, 2 * kBlockMainBytes}, {std::nullopt, 3 * kBlockMainBytes}, {16 * kBlockMainBytes, 2 * kBlockMainBytes}},
         {{{}, {0 + 1}, {3, 16}, {17, 40}}},
         {0, 1, 5, 6}},
        {"partial block dropped",
         {{kBlockMainBytes + 5, 2 * kBlockMainBytes + kBlockMainBytes / 2}, {100 * kBlockMainBytes, kBlockMainBytes}},
         {{{1}, {2, 3}, {}, {50, 99}}},
         {0, 1, 2}},
        {"last partition to the device end",
         {{0u, 10 * kBlockMainBytes}, {8000 * kBlockMainBytes, 180 * kBlockMainBytes}},
         {{{4}, {}, {8100}, {7999}}},
         [] {
             std::set<u32> on;
             for (u32 b = 0; b < 190; ++b) {
                 on.insert(b);
             }
             return on;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 n = 0; n < 32; ++n) {
            sim.host.OptionClear("Partition " + std::to_string(n) + " Physical Start");
            sim.host.OptionClear("Partition " + std::to_string(n) + " Data Size");
        }
        Set(c.parts);
        DevicesSet(c.bad);
        ProgramMapSetAll(true);
        sim.host.BlockOpMapSet(1, 1, false);  // off before the scheme: left off
        Build(213);
        std::set<u32> on = c.on;
        on.erase(1);
        EXPECT_EQ(ProgramOn(), on);
        EXPECT_FALSE(PowerUp());
        ExpectLayout(c.parts, c.bad, 200);
        Destroy();
    }
}

// An image block of no partition, and a block that runs past the device on any DUT, raise 40
// without a text, each with its trace.
TEST_F(MtdTest, TranslationsOutsideRaise40)
{
    Set({{0u, 2 * kBlockMainBytes}, {8190 * kBlockMainBytes, 2 * kBlockMainBytes}});
    BadBlocks(0, {8190});
    Build(213);
    PowerUp();
    HostException e = ExpectRaise([&] { Translate(4); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.text, "");
    EXPECT_TRUE(DebugHas("blk = #4, doesn't belongs to any partition!\n"));
    sim.host.ActiveDutsSet(0xE);  // DUT 0 out of the operation
    e = ExpectRaise([&] { Translate(3); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "..\\BBMgr_MTK_MTD_MP.cpp");
    EXPECT_TRUE(DebugHas("blk = #3, dut = #0, translated_block_nums#8192 OVER RANGE as >= #8192 blcks\n"));
    sim.host.ActiveDutsSet(0xF);
    e = ExpectRaise([&] { Translate(3); });
    EXPECT_EQ(e.code, 40u) << "the skip translation raises first for an active DUT";
    EXPECT_EQ(Translate(2)[1], 8190u);
}

// A physical start past the device, and data larger than the blocks up to the next used
// partition's start (or the device end), are refused.
TEST_F(MtdTest, RefusedPartitionFigures)
{
    const struct {
        const char* name;
        std::vector<MtdPartition> parts;
        const char* text;
    } cases[] = {
        {"start past the device",
         {{8192 * kBlockMainBytes, kBlockMainBytes}},
         "'Partition 0 Physical Start' has bad value"},
        {"data past the next partition",
         {{0u, 9 * kBlockMainBytes}, {8 * kBlockMainBytes, kBlockMainBytes}},
         "'Partition 0 Data Size' has bad value"},
        {"data past the device", {{0u, kBlockMainBytes}, {8000 * kBlockMainBytes, 193 * kBlockMainBytes}},
         "'Partition 1 Data Size' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 n = 0; n < 2; ++n) {
            sim.host.OptionClear("Partition " + std::to_string(n) + " Physical Start");
        }
        Set(c.parts);
        const HostException e = ExpectRaise([&] { Build(213); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    // Data that fill the area exactly are taken.
    Set({{0u, 8 * kBlockMainBytes}, {8 * kBlockMainBytes, 8184 * kBlockMainBytes}});
    Build(213);
}

// ---- Palm partitions (93) ----

class PalmTest : public FixedPartitionTest {
protected:
    void Set(const PalmLayoutFigures& f)
    {
        Option("PMP: BootCode Parition MaxBB", f.bootReserve);
        Option("PMP: Tokens Parition MaxBB", f.tokensReserve);
        Option("PMP: Tokens Parition Physical Block starts", f.tokensStart);
        Option("PMP: OS Image Parition Physical Block starts", f.osStart);
    }
    static constexpr PalmLayoutFigures kExample{4, 8, 16, 64};
};

// The worked example: the reserves (12-15, 56-63) off the map; without bad blocks every other
// block on itself; a bad block 3 moves 3-11 up by one on its socket only; bad blocks in the tokens
// and OS partitions counted from their own starts; reserve blocks on the top common good block.
TEST_F(PalmTest, LayoutOverBadBlockSets)
{
    Set(kExample);
    const std::array<BadSet, 4> bad{{{}, {3}, {16, 70, 8191}, {8, 20, 8190}}};
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad[dut]);
    }
    ProgramMapSetAll(true);
    Build(93);
    const std::set<u32> on = ProgramOn();
    std::set<u32> off;
    for (u32 b = 0; b < geometry.devBlocks; ++b) {
        if (!on.count(b)) {
            off.insert(b);
        }
    }
    EXPECT_EQ(off, (std::set<u32>{12, 13, 14, 15, 56, 57, 58, 59, 60, 61, 62, 63}));
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());
    const BadSet any{3, 8, 16, 20, 70, 8190, 8191};
    const u32 count = scheme->NumBlocksProgGet();
    EXPECT_EQ(count, 8192u - 160u + 12u);
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 logical = 0; logical < count; logical = logical == 200 ? 8000 : logical + 1) {
            ASSERT_EQ(Translate(logical)[dut], PalmTranslate(kExample, geometry.devBlocks, logical, bad[dut], any))
                << "DUT " << dut << " logical " << logical;
        }
    }
    EXPECT_EQ(Translate(11)[1], 12u);
    EXPECT_EQ(Translate(16)[2], 17u);
    EXPECT_EQ(Translate(12), (std::array<u32, 4>{8189, 8189, 8189, 8189}));
    EXPECT_EQ(scheme->NumBlocksReadGet(), count);
    EXPECT_TRUE(DebugHas("BBMgr_PalmMP::Initialize ()\nBCPMAXBB=#4, TPMAXBB=#8,TPBS=#16,OPBS=#64\n"));
}

// One line per socket, the boot code first, with the DUT index; a bad block at the tokens start
// counts against the tokens reserve.
TEST_F(PalmTest, ReservesOutgrownFailTheirSocket)
{
    Set(kExample);
    BadBlocks(0, {1, 2, 3, 4, 5, 20, 21, 22, 23, 24, 25, 26, 27, 28});  // five and nine
    BadBlocks(1, {16, 17, 18, 19, 20, 21, 22, 23, 24});                // nine at the tokens start
    BadBlocks(2, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});     // four and eight: room
    Build(93);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LogLines("There are"),
              (std::vector<std::string>{"There are too many bad blocks#5 in bootcode partition on DUT0 \n",
                                        "There are too many bad blocks#9 in tokens partition on DUT1 \n"}));
    EXPECT_EQ(sim.host.ActiveDuts(), 0xCu);
    for (const auto& report : sim.host.MisCompares()) {
        EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(report.data, 1u);
    }
}

// A socket whose OS image partition cannot hold the last programmed block is failed at power-up
// with its own line, and its blocks past the device translate to no block instead of raising 40.
TEST_F(PalmTest, OsImageWithoutRoomFailsTheSocketAtPowerUp)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 16;
    Set({4, 8, 16, 32});  // 60 blocks programmed, the last OS block 59 + bad blocks behind 32
    BadBlocks(3, {40, 41, 42, 43, 44});
    BadBlocks(2, {40, 41, 42, 43});
    Build(93);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(LogLines("There are"),
              std::vector<std::string>{"There are too many bad blocks#5 in OS image partition on DUT3 \n"});
    EXPECT_EQ(sim.host.ActiveDuts(), 0x7u);
    EXPECT_EQ(Translate(59), (std::array<u32, 4>{59, 59, 63, kNoBlock}));
    EXPECT_EQ(Translate(58)[3], 63u);
}

// The top common good block must lie above the programmed blocks for a reserve block.
TEST_F(PalmTest, ReserveWithoutACommonGoodBlockRaises553)
{
    geometry.devBlocks = 64;
    geometry.imgBlocks = 64;
    geometry.blkBadMax = 16;
    Set({4, 8, 16, 32});
    BadBlocks(0, {63});
    BadBlocks(1, {62, 61});
    BadBlocks(2, {60});
    Build(93);
    PowerUp();
    const HostException e = ExpectRaise([&] { Translate(13); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Too many BadBlocks ERROR: Please use another chip to load!");
}

TEST_F(PalmTest, OptionRefusals)
{
    const std::string kOsStartBad = "'PMP: OS Image Parition Physical Block starts' has bad value";
    const struct {
        const char* name;
        PalmLayoutFigures f;
        std::string cleared;
        std::string text;
    } cases[] = {
        {"boot reserve missing", kExample, "PMP: BootCode Parition MaxBB",
         "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {"tokens reserve missing", kExample, "PMP: Tokens Parition MaxBB",
         "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {"tokens start missing", kExample, "PMP: Tokens Parition Physical Block starts",
         "Missed PMP: Tokens Parition Physical Block starts'"},
        {"OS start missing", kExample, "PMP: OS Image Parition Physical Block starts",
         "Missed PMP: OS Image Parition Physical Block starts'"},
        {"boot reserve past the tokens start", {17, 8, 16, 64}, "", "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {"tokens reserve the whole partition", {4, 48, 16, 64}, "",
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"OS start below the tokens start", {4, 8, 16, 10}, "", kOsStartBad},
        {"OS start past the device", {4, 8, 16, 8193}, "", kOsStartBad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.f);
        sim.host.OptionClear(c.cleared);
        const HostException e = ExpectRaise([&] { Build(93); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        Destroy();
    }
    Set({16, 47, 16, 64});  // a boot reserve equal to the tokens start is taken
    Build(93);
}

} // namespace
