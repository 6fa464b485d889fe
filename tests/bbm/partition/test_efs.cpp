// The EFS schemes "Qualcomm MSM6100 EFS style" (ID 9), "Qualcomm MSM6280 EFS style" (56) and
// "Qualcomm MSM EFS Skip" (43): the boot/code partition and the file system per socket, the gap
// between them in the program map and (Skip) the erase map, the checks of each socket's bad blocks
// after a scan, and the option errors.
#include "PartitionSchemeFixture.h"
#include "support/PartitionLayouts.h"

#include <array>
#include <string>

namespace {

using partition_layout::Efs;
using partition_layout::EfsTable;
using partition_format::kNoBlock;

struct EfsScheme {
    u32 id;
    bool skippedGap;
};
void PrintTo(const EfsScheme& s, std::ostream* os) { *os << "ID " << s.id; }
const EfsScheme kEfsSchemes[] = {{9, false}, {56, false}, {43, true}};

std::set<u32> Range(u32 first, u32 end)
{
    std::set<u32> blocks;
    for (u32 b = first; b < end; ++b) {
        blocks.insert(b);
    }
    return blocks;
}

class EfsTest : public PartitionSchemeFixture {
protected:
    void SetEfs(const Efs& efs)
    {
        Option("EFS: Boot/Code Partition Size", efs.boot);
        Option("EFS: Image Start block", efs.imgFs);
        Option("EFS: Device Start block", efs.devFs);
    }
    void AllOn()
    {
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(0, block, true);
            sim.host.BlockOpMapSet(1, block, true);
        }
    }
    std::set<u32> EraseOff()
    {
        std::set<u32> off;
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            if (!sim.host.BlockOpMapGet(0, block)) {
                off.insert(block);
            }
        }
        return off;
    }
    u32 ProgBlocks() const { return std::min(geometry.imgBlocks, geometry.devBlocks - geometry.blkBadMax); }
};

class EfsSchemeTest : public EfsTest, public ::testing::WithParamInterface<EfsScheme> {};

// Layouts over settings and bad-block sets that every one of the three schemes accepts.
TEST_P(EfsSchemeTest, TablesAndProgramMapOverSettingsAndBadBlocks)
{
    std::set<u32> hundredInBoot = Range(200, 300);
    const struct {
        const char* name;
        Efs efs;
        bool defaults;  // the options left out
        std::array<std::set<u32>, 4> bad;
    } cases[] = {
        // DUT 0: the Part's example; DUT 1: bad blocks around and past the file system's start;
        // DUT 2: a run in the boot area; DUT 3: 100 in the boot area, the padding nearly used up.
        {"defaults", {}, true, {{{10, 950}, {1022, 1024, 1025, 5000}, {5, 6, 7, 899}, hundredInBoot}}},
        // The image's file system lower than the device's: logical 900-999 carry no data.
        {"image FS start below the device's", {900, 1000, 1023}, false, {{{}, {999, 1000}, {1023 + 1}, {1, 2, 3}}}},
        // No gap at all.
        {"boot/code up to the image FS start", {1000, 1000, 1023}, false, {{{999}, {}, {1000, 1001}, Range(10, 30)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.defaults) {
            SetEfs(c.efs);
        }
        ClearBadBlocks();
        for (int dut = 0; dut < 4; ++dut) {
            BadBlockSet(dut, c.bad[dut]);
        }
        AllOn();
        sim.host.MisComparesClear();
        Build(GetParam().id);
        std::set<u32> on = Range(0, geometry.devBlocks);
        for (u32 b = c.efs.boot; b < c.efs.imgFs; ++b) {
            on.erase(b);
        }
        EXPECT_EQ(ProgramOn(), on);
        EXPECT_EQ(sim.host.BlockOpMapCommits(), 0u);
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        EXPECT_EQ(scheme->NumBlocksProgGet(), ProgBlocks());
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(Table(dut), EfsTable(geometry.devBlocks, ProgBlocks(), c.efs, c.bad[dut], GetParam().skippedGap))
                << "DUT " << dut;
        }
        EXPECT_EQ(EraseOff(), std::set<u32>{}) << "no block with data leaves the erase map";
        Destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, EfsSchemeTest, ::testing::ValuesIn(kEfsSchemes),
                         [](const auto& info) { return "Id" + std::to_string(info.param.id); });

// The worked examples with the defaults (boot/code 900, both FS starts 1023, padding 123).
TEST_F(EfsTest, WorkedExamples)
{
    BadBlocks(0, {10, 950});
    Build(9);
    PowerUp();
    EXPECT_EQ(Translate(9)[0], 9u);
    EXPECT_EQ(Translate(10)[0], 11u);
    EXPECT_EQ(Translate(899)[0], 900u);
    EXPECT_EQ(Translate(900)[0], kNoBlock);
    EXPECT_EQ(Translate(1022)[0], kNoBlock);
    EXPECT_EQ(Translate(1023)[0], 1023u);
    EXPECT_EQ(ProgramOn().count(900), 0u);
    EXPECT_EQ(ProgramOn().count(1023), 1u);
    Destroy();

    // Skip with 100 bad blocks among 0-899: the boot/code partition ends at 999, the gap goes on
    // to 1022 and then has no block.
    ClearBadBlocks();
    BadBlockSet(1, Range(1, 101));
    Build(43);
    PowerUp();
    EXPECT_EQ(Translate(899)[1], 999u);
    EXPECT_EQ(Translate(900)[1], 1000u);
    EXPECT_EQ(Translate(922)[1], 1022u);
    EXPECT_EQ(Translate(923)[1], kNoBlock);
    EXPECT_EQ(Translate(1022)[1], kNoBlock);
    EXPECT_EQ(Translate(1023)[1], 1023u);
    EXPECT_EQ(Translate(923)[0], 923u) << "a DUT without bad blocks";
}

// The checks after a scan: the line and the failure of the DUT (socket 3 here), the mapping goes
// on for the others; which schemes fail which pattern.
TEST_F(EfsTest, BadBlockChecksPerScheme)
{
    const std::string padding = "There are too many bad blocks before the FS start on the device need:123 blocks of "
                                "padding on DUT3 \n";
    const struct {
        const char* name;
        std::set<u32> bad;  // of DUT 1
        const char* line9;  // none = passes
        const char* line56;
        const char* line43;
    } cases[] = {
        {"FS start block bad", {1023}, "Device FS Start block is bad on DUT 3.", nullptr, nullptr},
        {"124 bad blocks below the FS start", Range(1, 125), padding.c_str(),
         "Reserved block array too small, need:124 blocks on DUT3 \n", padding.c_str()},
        {"123 bad blocks below the FS start", Range(1, 124), nullptr, nullptr, nullptr},
        {"124 bad blocks above the FS start", Range(2000, 2124), nullptr,
         "Reserved block array too small, need:124 blocks on DUT3 \n", nullptr},
        {"the FS start block and 123 below", [] {
             std::set<u32> bad = Range(1, 124);
             bad.insert(1023);
             return bad;
         }(), "Device FS Start block is bad on DUT 3.", "Reserved block array too small, need:124 blocks on DUT3 \n",
         padding.c_str()},
    };
    for (const auto& c : cases) {
        for (const auto& [id, line] : {std::pair{9u, c.line9}, {56u, c.line56}, {43u, c.line43}}) {
            SCOPED_TRACE(std::string(c.name) + ", ID " + std::to_string(id));
            ClearBadBlocks();
            BadBlockSet(1, c.bad);
            BadBlocks(2, {7});
            sim.host.ActiveDutsSet(0xF);
            sim.host.MisComparesClear();
            sim.host.EventLogClear();
            Build(id);
            EXPECT_FALSE(PowerUp());
            if (line == nullptr) {
                EXPECT_TRUE(sim.host.MisCompares().empty());
            } else {
                ASSERT_EQ(sim.host.MisCompares().size(), 1u);
                const auto& report = sim.host.MisCompares()[0];
                EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
                EXPECT_EQ(report.dutMask, 0x2u);
                EXPECT_EQ(report.address, 0u);
                EXPECT_EQ(report.data, 1u);
                EXPECT_EQ(sim.host.EventLog().back(), line);
            }
            EXPECT_EQ(Translate(8)[2], 9u) << "the other DUTs are mapped";
            Destroy();
        }
    }
    // MSM6280: the file system passes a bad FS start block.
    ClearBadBlocks();
    BadBlocks(0, {1023});
    Build(56);
    PowerUp();
    EXPECT_EQ(Translate(1023)[0], 1024u);
}

// A DUT failed when it is the last socket: the scan's answer is true and nothing is mapped.
TEST_F(EfsTest, LastSocketFailedLeavesTheTablesUnbuilt)
{
    BadBlocks(1, {1023});
    sim.host.ActiveDutsSet(0x2);
    Build(9);
    EXPECT_TRUE(PowerUp());
    EXPECT_EQ(Translate(0)[1], kNoBlock);
}

TEST_F(EfsTest, OptionErrorsAndRefusedMemory)
{
    const struct {
        Efs efs;
        const char* text;
    } cases[] = {
        {{900, 1024, 1023}, "Device FS start is less than the Image FS start."},
        {{900, 1023, 8192}, "'EFS: Device Start block' has bad value"},
        {{1001, 1000, 1023}, "'EFS: Boot/Code Partition Size' has bad value"},
    };
    for (const EfsScheme& s : kEfsSchemes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + ", ID " + std::to_string(s.id));
            SetEfs(c.efs);
            const HostException e = ExpectRaise([&] { Build(s.id); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, c.text);
            Destroy();
        }
        SetEfs({});
        sim.host.MemAllocFailAfter(2);
        const HostException e = ExpectRaise([&] { Build(s.id); });
        EXPECT_EQ(e.text, "No enough memory for the partition block tables");
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
        sim.host.MemAllocFailAfter(0, 0);
    }
}

// "Qualcomm MSM EFS Skip" and the erase map, which the engine reads by device block for every
// socket at once: a gap block without a block leaves it only where no socket holds data, and what
// one device set switched off comes back for the next.
TEST_F(EfsTest, SkippedGapLeavesTheEraseMapOnlyWhereNoSocketHoldsData)
{
    // DUT 1 alone with 100 bad blocks: its boot/code data reaches block 999, so none of the gap's
    // blocks 923-1022 may stay unerased.
    AllOn();
    BadBlockSet(1, Range(1, 101));
    Build(43);
    PowerUp();
    EXPECT_EQ(Translate(899)[1], 999u);
    EXPECT_EQ(EraseOff(), std::set<u32>{});

    // Every DUT with the same 101 bad blocks, 950 among them: only block 950 carries nothing;
    // block 960, bad as well, the host had already switched off itself.
    ClearBadBlocks();
    std::set<u32> bad = Range(1, 100);
    bad.insert(950);
    bad.insert(960);
    for (int dut = 0; dut < 4; ++dut) {
        BadBlockSet(dut, bad);
    }
    sim.host.BlockOpMapSet(0, 960, false);
    PowerUp();
    EXPECT_EQ(Translate(921)[0], 1022u);
    EXPECT_EQ(Translate(922)[0], kNoBlock);
    EXPECT_EQ(EraseOff(), (std::set<u32>{950, 960}));

    // The next device set has no bad blocks: block 950 is back, the host's 960 stays off.
    ClearBadBlocks();
    PowerUp();
    EXPECT_EQ(EraseOff(), std::set<u32>{960});
}

} // namespace
