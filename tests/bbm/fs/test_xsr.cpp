// The XSR-family GBBM schemes: "Samsung GBBM2.2 For PIA File" (77), "Samsung GBBM2 XSR" (262) and
// "XSR with ADI solution" (172). Per socket the PCB blocks and the replacements, the pages the PCB
// blocks hand out on every page geometry the schemes take, the partition list read up to the
// first absent option, the option and geometry checks, the socket failures, the block maps and
// the schemes' lines.
#include "GbbmFixture.h"

#include "ose/OseKernel.h"
#include "support/XsrFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace xsr_format;
using namespace gbbm_test;

// The suite's parameter. The name becomes the suffix of the generated test names, so it has to be
// unique and hold only letters and digits.
struct SchemeCase {
    u32 id;
    Scheme scheme;
    const char* name;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the struct's bytes.
void PrintTo(const SchemeCase& c, std::ostream* out) { *out << c.name; }
const SchemeCase kSchemes[] = {{77, Scheme::PIA, "Pia"}, {262, Scheme::XSR, "Xsr"}, {172, Scheme::ADI, "Adi"}};

// The ADI scheme's device: the boot area 0-7, the XSR area up to the RBA, which ends the image.
constexpr Layout kAdiLayout{256, 200, 56, 0, 60, 256};
// Bad blocks per DUT for it: two in the boot area; the boot area, block 8 (locked) and the ends of
// the RBA; the unlocked area's start; inside the RBA.
const BadPerDut kAdiBad = {{{2, 3}, {1, 8, 10, 100, 200, 255}, {59, 60, 199, 230, 254}, {201, 202, 203, 250, 251}}};
// Boot blocks 0-3 hold the boot loader, which leaves 8 - 4 = 4 blocks of the boot area as room for
// bad ones. The two at most that kAdiBad puts there fit.
constexpr u32 kAdiBootBlocks = 4;

// Back to back: blocks 0-19, 20-119 and 120-197. The first starts at block 0, which matters for
// the count of the two GBBM2 schemes: they take 1 plus the entries with a nonzero start and
// length, here 1 + 2 = 3. The third carries values of eight hex digits, wider than the padded
// columns of the log line.
const std::vector<Partition> kGiven = {{1, 0x10, 0, 20}, {2, 0x20, 20, 100}, {0x12345678, 0xFFFF0000, 120, 78}};

// Builds an option name such as "Partition 1 ID". The number is one-based and the spelling must
// match exactly, because the tests also search the debug output for it.
std::string PartitionName(u32 n, const char* field) { return "Partition " + std::to_string(n) + " " + field; }

// The expected values come from XsrBuild and XsrOut of the format helpers, the actual ones from
// the scheme under test. The small accessors pick the layout, bad blocks and PCB block count of
// the current parameter, so one test body serves the three schemes.
class XsrTest : public GbbmFixture, public ::testing::WithParamInterface<SchemeCase> {
protected:
    u32 Id() const { return GetParam().id; }
    Scheme Kind() const { return GetParam().scheme; }
    bool Adi() const { return Kind() == Scheme::ADI; }
    const Layout& L() const { return Adi() ? kAdiLayout : kLayout; }
    const BadPerDut& Bad() const { return Adi() ? kAdiBad : kBad; }
    // Scheme 262 has three PCB blocks, the other two have six. The first test checks this against
    // the family's up and down counts.
    u32 PcbCount() const { return Kind() == Scheme::XSR ? 3 : 6; }
    // Also the first logical PCB block: PCB block k is addressed as DataBlocks(l) + k throughout
    // these tests.
    u32 DataBlocks(const Layout& l) const { return l.UserBlocks(); }
    // Words are devWidth bits wide, hence the division by 8: 64 pages x 1024 words x 16 bits give
    // 131072 bytes.
    u32 BlockMainBytes() const { return geometry.pagesPerBlk * geometry.mainWords * geometry.devWidth / 8; }

    // The options of all 31 partitions are cleared before the given ones are set. The scheme reads
    // the list up to the first absent option, so entries left from a longer list of an earlier
    // case would be read as part of this one.
    void PartitionOptionsSet(const PartitionOptions& p)
    {
        for (u32 n = 1; n <= 31; ++n) {
            for (const char* field : {"ID", "Attribute", "Start", "Length"}) {
                sim.host.OptionClear(PartitionName(n, field));
            }
        }
        for (std::size_t k = 0; k < p.given.size(); ++k) {
            // The vector counts from 0, the option names from 1.
            const u32 n = static_cast<u32>(k + 1);
            Option(PartitionName(n, "ID"), p.given[k].id);
            Option(PartitionName(n, "Attribute"), p.given[k].attribute);
            Option(PartitionName(n, "Start"), p.given[k].start);
            Option(PartitionName(n, "Length"), p.given[k].length);
        }
        Option("Partition Table Format start size", p.inBytes);
    }
    // Sets a complete, valid set of options without touching the bad blocks, so that a test can
    // change or clear a single one afterwards. The boot loader size is set for each scheme, though
    // only the ADI cases vary it.
    void Options(const Layout& l, const PartitionOptions& p = {kGiven, 0})
    {
        LayoutOptions(l);
        PartitionOptionsSet(p);
        Option("BootCode SizeBlock", kAdiBootBlocks);
    }
    void Setup(const Layout& l, const BadPerDut& bad, const PartitionOptions& p = {kGiven, 0})
    {
        Options(l, p);
        BadBlocksOf(bad);
    }
    // Describes the current setup to the expected side. BlockMainBytes() reads the geometry at the
    // time of the call, so the geometry has to be final before this is used. The flag passed to
    // ListedPartitions selects the counting rule: false for ADI, which lists just the partitions
    // read.
    XsrCase Case(const Layout& l, const PartitionOptions& p = {kGiven, 0})
    {
        XsrCase c;
        c.scheme = Kind();
        c.g = Pages();
        c.l = l;
        c.swapped = Swapped();
        c.partitions = ListedPartitions(p, Kind() != Scheme::ADI, BlockMainBytes());
        return c;
    }
    // Every page of every PCB block on every DUT, as the formats define them.
    void ExpectPcbPages(const XsrCase& c, const BadPerDut& bad)
    {
        // Needs a scheme that is built and powered up with the same bad blocks as passed in.
        // XsrBuild depends only on the DUT, so it runs once per DUT and not per page.
        // FirstDifference gives -1 for equal pages. A failing ASSERT leaves this helper only; the
        // calling test goes on.
        const u32 data = DataBlocks(c.l);
        for (int dut = 0; dut < 4; ++dut) {
            const XsrBuilt built = XsrBuild(c, bad[dut]);
            for (u32 k = 0; k < PcbCount(); ++k) {
                for (u32 page = 0; page < geometry.pagesPerBlk; ++page) {
                    const Page got = DutPage(PageDataGet(data + k, page), dut);
                    ASSERT_EQ(FirstDifference(got, XsrOut(c, built, k, page)), -1)
                        << "DUT " << dut << " PCB block " << k << " page " << page;
                }
            }
        }
    }
    // The boot area's skip: block 0 itself, then the logical-th good block counted from block 1.
    static u32 BootBlock(u32 logical, const std::vector<u32>& bad)
    {
        // Block 0 is returned without looking at the bad list.
        if (logical == 0) {
            return 0;
        }
        // The loop needs no upper bound, since the bad list is finite and good blocks follow it.
        // The order of the condition matters: good is raised only for a block that is not listed.
        // With blocks 2 and 3 bad, logical 2 counts block 1 as the first good one, steps over 2
        // and 3, and returns 4.
        for (u32 physical = 1, good = 0;; ++physical) {
            if (std::find(bad.begin(), bad.end(), physical) == bad.end() && ++good == logical) {
                return physical;
            }
        }
    }
};

TEST_P(XsrTest, DataBlocksOnTheirReplacementsAndThePcbBlocksInTheRba)
{
    const Layout& l = L();
    Setup(l, Bad());
    Build(Id());
    const u32 data = DataBlocks(l);
    EXPECT_EQ(scheme->NumBlocksProgGet(), data + PcbCount());
    // Scheme 262 leaves its PCB blocks out of the read range, yet they still translate and hand
    // out pages, as checked below.
    EXPECT_EQ(scheme->NumBlocksReadGet(), Kind() == Scheme::XSR ? data : data + PcbCount());
    ASSERT_FALSE(PowerUp());
    const Family f = FamilyOf(Kind());
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const XsrBuilt built = XsrBuild(Case(l), Bad()[dut]);
        for (u32 logical = 0; logical < data; ++logical) {
            // For ADI the eight boot blocks follow the skip rule, and replacement from the RBA
            // begins at block 8. The other schemes have no such area and use UserBlock from
            // logical 0.
            const u32 expected = Adi() && logical < 8 ? BootBlock(logical, Bad()[dut]) : UserBlock(l, built.w, logical);
            ASSERT_EQ(Translate(logical)[dut], expected) << "logical " << logical;
        }
        for (u32 k = 0; k < PcbCount(); ++k) {
            EXPECT_EQ(Translate(data + k)[dut], built.pcb[k]) << "PCB block " << k;
        }
        EXPECT_EQ(built.pcb.size(), f.up + f.down);
    }
    // The valid logical blocks end with the last PCB block and the pages with pagesPerBlk - 1; the
    // first value past either raises the range error.
    EXPECT_EQ(ExpectRaise([&] { Translate(data + PcbCount()); }).code, EXC_BLOCK_RANGE);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(data + PcbCount(), 0); }).code, EXC_BLOCK_RANGE);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(data, geometry.pagesPerBlk); }).code, EXC_BLOCK_RANGE);
    // The worked cases: DUT 1's PCB blocks step over the bad RBA start and the bad last block.
    EXPECT_EQ(Translate(data)[1], 201u);
    // The last PCB block is the lowest of those placed downward from the device end. With block
    // 255 bad, 262 has one there, on 254; the other two have a pair, on 254 and 253.
    EXPECT_EQ(Translate(data + PcbCount() - 1)[1], Kind() == Scheme::XSR ? 254u : 253u);
    if (Adi()) {
        // A bad block in the boot area moves the boot blocks after it up; block 8 is locked and
        // replaced from the top below the downward PCB blocks; a bad RBA block is its own.
        EXPECT_EQ(Translate(1)[0], 1u);
        // DUT 0 has blocks 2 and 3 bad, so the second good block after block 0 is 4.
        EXPECT_EQ(Translate(2)[0], 4u);
        // On DUT 1 block 255 is bad and 254 and 253 hold PCB blocks, so the first replacement, for
        // block 8, is 252. Block 10 is the next bad block and gets 251.
        EXPECT_EQ(Translate(8)[1], 252u);
        EXPECT_EQ(Translate(10)[1], 251u);
    }
}

// Compares complete pages for several combinations of page size, bus width and byte order, since
// each of them can move the sector codes and marks within a page.
TEST_P(XsrTest, PcbPagesOnEveryPageGeometry)
{
    struct Geo {
        u32 mainWords, spareWords;
        u8 width;
        bool lowByteFirst;
    };
    std::vector<Geo> geos = {{1024, 32, 16, false}, {1024, 32, 16, true}, {512, 16, 8, false}, {512, 16, 16, false}};
    // 262 has no PCB pages for 2048 words; asking for one raises, which has its own test below.
    if (Kind() != Scheme::XSR) {
        geos.push_back({2048, 64, 8, false});
        geos.push_back({2048, 64, 16, false});
    }
    for (const Geo g : geos) {
        SCOPED_TRACE(std::to_string(g.mainWords) + " words, " + std::to_string(g.width) + "-bit" +
                     (g.lowByteFirst ? ", flag 8" : ""));
        // The old scheme goes first, then geometry and host flag are set, and only then is the new
        // one built. Case(L()) below depends on the same geometry.
        Destroy();
        ClearBadBlocks();
        geometry.mainWords = g.mainWords;
        geometry.spareWords = g.spareWords;
        geometry.devWidth = g.width;
        sim.host.HostFlagSet(8, g.lowByteFirst);
        Setup(L(), Bad());
        Build(Id());
        ASSERT_FALSE(PowerUp());
        ExpectPcbPages(Case(L()), Bad());
    }
}

// The worked case of the format: the unlocked PCB page at main bytes 0 and 512 of page 0, each
// sector's code in its spare slot (the slots of the erased sectors stay erased but for 262's marks).
TEST_P(XsrTest, UnlockedPcbPageOfTheModuleDevice)
{
    sim.host.HostFlagSet(8, true);
    Setup(L(), Bad());
    Build(Id());
    ASSERT_FALSE(PowerUp());
    // The first unlocked PCB block is PCB block 0 for 262, and PCB block 2 for the other two.
    const u32 upcb = DataBlocks(L()) + (Kind() == Scheme::XSR ? 0 : 2);
    const Page page = DutPage(PageDataGet(upcb, 0), 0);
    for (u32 at : {0u, 512u}) {
        EXPECT_EQ(std::string(page.begin() + at, page.begin() + at + 8), "ULOCKPCH");
    }
    // Sector 0 alone gives the code for both slots, because sectors 0 and 1 carry the same
    // signature and are expected to have the same code.
    const Page sector(page.begin(), page.begin() + 512);
    std::vector<u8> code = Kind() == Scheme::PIA ? PiaCode(sector.data()) : AdiCode(sector.data());
    if (Kind() == Scheme::XSR) {
        // 262 computes its code over the other byte order: q ^ 1 exchanges the two bytes of each
        // 16-bit word. The first two code bytes are stored exchanged as well, and the third stays
        // in place.
        const std::vector<u8> xsr = XsrMainCode([&](u32 q) { return sector[q ^ 1]; }, 16);
        code = {xsr[1], xsr[0], xsr[2]};
    }
    // The main area is 2048 bytes and each 512-byte sector has 16 spare bytes, so the slots of
    // sectors 0 and 1 start at 2048 and 2064. The code begins at byte 8 of the slot.
    for (u32 slot : {2048u, 2064u}) {
        EXPECT_EQ(Page(page.begin() + slot + 8, page.begin() + slot + 8 + code.size()), code) << "slot at " << slot;
        EXPECT_EQ(page[slot + 5], 0xFE);
    }
    if (Kind() == Scheme::XSR) {
        // Sector 2 starts at main byte 1024 and its slot at 2048 + 2 x 16 = 2080. The mark in this
        // slot is at byte 4, where the slots above have theirs at byte 5.
        EXPECT_EQ(Page(page.begin() + 1024 + 4, page.begin() + 1024 + 8), (Page{0x01, 0xF8, 0x00, 0x00}));
        EXPECT_EQ(page[2048 + 32 + 4], 0xFE);
    }
}

// One partition setup with the log lines it must leave. An empty lines vector means that no such
// line may appear.
struct PartitionCase {
    const char* what;
    PartitionOptions options;
    std::vector<std::string> lines;  // event-log lines of the list
    bool caught;                     // an absent option ended the list
};

TEST_P(XsrTest, PartitionListUpToTheFirstAbsentOption)
{
    // Matches BlockMainBytes() for the 16-bit device with 1024-word pages that this test runs on.
    const u32 blockBytes = 64 * 2048;
    std::vector<Partition> all;
    for (u32 n = 1; n <= 31; ++n) {
        // With 31 entries no option is absent, so the list ends by itself, without a caught raise
        // and without the log lines.
        all.push_back({n, 0x100 + n, 10 * n, 5});
    }
    std::vector<Partition> fromEight = kGiven;
    fromEight[0].start = 8;
    // The log prints start and length in hex as the options give them, before any conversion: in
    // the byte case the second start is 5 x 131072 = A0000, and its length, one byte short of a
    // block, is 1FFFF. With the starts in blocks, 120 prints as 78 and 78 as 4E.
    const PartitionCase cases[] = {
        {"none", {{}, 0}, {"Partition info number is 0 \n"}, true},
        {"three, the first at block 0",
         {kGiven, 0},
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID = 12345678, Attribute = FFFF0000, Start =   78, m_Length =   4E, \n"},
         true},
        {"three, the first at block 8",
         {fromEight, 0},
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID = 12345678, Attribute = FFFF0000, Start =   78, m_Length =   4E, \n"},
         true},
        {"all 31 filled", {all, 0}, {}, false},
        {"in bytes",
         {{{7, 1, 3 * blockBytes + 5, 2 * blockBytes}, {8, 2, 5 * blockBytes, blockBytes - 1}}, 1},
         {"Partition info number is 2 \n", "Last partition info = 2, ID =    8, Attribute =    2, Start = A0000, "
                                           "m_Length = 1FFFF, \n"},
         true},
    };
    for (const PartitionCase& pc : cases) {
        SCOPED_TRACE(pc.what);
        Destroy();
        ClearBadBlocks();
        // Both logs accumulate across cases, so they are emptied before the build; otherwise lines
        // of the previous case would be counted here.
        sim.host.EventLogClear();
        ose::DebugOutputClear();
        Setup(L(), Bad(), pc.options);
        Build(Id());
        ASSERT_FALSE(PowerUp());
        std::vector<std::string> lines;
        for (const std::string& line : sim.host.EventLog()) {
            if (line.rfind("Partition info", 0) == 0 || line.rfind("Last partition", 0) == 0) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, pc.lines);
        const std::string debug = ose::DebugOutput();
        // The first absent option is the ID of the partition after the last one given. For 31
        // given this forms the name of partition 32, which must not be reported.
        const std::string missing = "Missing parameter: " + PartitionName(static_cast<u32>(pc.options.given.size()) + 1, "ID");
        EXPECT_EQ(debug.find(missing) != std::string::npos, pc.caught) << debug;
        // Equal first and last positions mean at most one occurrence; with none, both are npos and
        // the check holds too.
        EXPECT_EQ(debug.find(missing) == debug.rfind(missing), true) << "one trace of the caught raise";
        const XsrCase c = Case(L(), pc.options);
        // The newline ends the number, so a count of 3 cannot match a line that says 31.
        const std::string count = "m_partition_num = " + std::to_string(c.partitions.size()) + "\n";
        EXPECT_NE(debug.find(count), std::string::npos) << count;
        ExpectPcbPages(c, Bad());
    }
    // Counted: 1 + the partitions with a nonzero start and length (the ADI scheme: those read);
    // a count past the partitions read lists zero entries.
    EXPECT_EQ(ListedPartitions({kGiven, 0}, true, 1).size(), 3u);
    // Starting at block 8, the first partition counts too: 1 + 3 = 4, one more than were read, so
    // the fourth entry is zero.
    EXPECT_EQ(ListedPartitions({fromEight, 0}, true, 1).size(), 4u);
    // The start drops its remainder: (3 x 131072 + 5) / 131072 = 3. The zero length keeps the
    // partition out of the count, and the leading 1 still lists it.
    EXPECT_EQ(ListedPartitions({{{7, 1, 3 * blockBytes + 5, 0}}, 1}, true, blockBytes)[0].start, 3u);
}

// A partition of which only some options are given ends the list there: its entry is not listed.
TEST_P(XsrTest, APartitionGivenInPartEndsTheList)
{
    // Partition 4 gets its ID and attribute but no start. The missing parameter named below is
    // therefore the start, and the expected pages are built from the three complete partitions
    // alone.
    Setup(L(), Bad());
    Option(PartitionName(4, "ID"), 9);
    Option(PartitionName(4, "Attribute"), 9);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Partition info number is 3 \n"));
    EXPECT_NE(ose::DebugOutput().find("Missing parameter: Partition 4 Start"), std::string::npos);
    ExpectPcbPages(Case(L()), Bad());
}

TEST_P(XsrTest, OptionAndSetupErrors)
{
    // This local struct hides the fixture's Case() inside this test.
    struct Case {
        const char* what;
        std::function<void()> change;
        u32 code;
        std::string text;
        // When false, PowerUp() is not called and the raise has to come from Build().
        bool atPowerUp = false;
        const char* debugLine = nullptr;  // a debug line before the raise
    };
    const std::string rbaBlocks = "RBA area: Number of blocks";
    // Each change is applied to a setup that is valid up to then, so the raise can be put down to
    // that change. The lambdas hold references to the fixture and to rbaBlocks and run only in the
    // loop below.
    std::vector<Case> cases = {
        {"RBA below the PCB blocks", [&] { Option(rbaBlocks, PcbCount() - 1); }, EXC_OPERATION_ERROR,
         "'RBA area: Number of blocks' has bad value"},
        {"the unlocked area's start missing", [&] { sim.host.OptionClear("Unlocked area: Start block"); },
         EXC_OPERATION_ERROR, "Missing parameter: Unlocked area: Start block"},
        {"the RBA start missing", [&] { sim.host.OptionClear("RBA area: Start block"); }, EXC_OPERATION_ERROR,
         "Missing parameter: RBA area: Start block"},
        {"1024 words on an 8-bit bus", [&] { geometry.devWidth = 8; }, EXC_OPERATION_ERROR,
         "PCB pages do not fit this page size and bus width"},
        {"the unlocked area in the RBA", [&] { Option("Unlocked area: Start block", 200); }, EXC_OPERATION_ERROR,
         "Start of second partition overlaps with RBA area"},
        {"the image past the device", [&] { geometry.imgBlocks = 257; }, EXC_OPERATION_ERROR,
         "Image blks exceed device blks"},
        {"the byte-size option missing", [&] { sim.host.OptionClear("Partition Table Format start size"); },
         EXC_OPERATION_ERROR, "Missing parameter: Partition Table Format start size", true},
        {"256-word pages", [&] { geometry.mainWords = 256; geometry.spareWords = 8; }, EXC_CONFIG_ERROR,
         "Under development.", true},
        {"4096-word pages", [&] { geometry.mainWords = 4096; geometry.spareWords = 128; geometry.devWidth = 8; },
         EXC_CONFIG_ERROR, "Not defined spare area.", true, "m_page_size = 4096\n"},
    };
    if (Adi()) {
        cases.push_back({"the unlocked area in the boot area", [&] { Option("Unlocked area: Start block", 7); },
                         EXC_OPERATION_ERROR, "Start of second partition is below UBA start"});
        // Eight boot loader blocks would fill blocks 0-7 and reach the start of the XSR area at
        // block 8.
        cases.push_back({"boot loader of 8 blocks", [&] { Option("BootCode SizeBlock", 8); }, EXC_OPERATION_ERROR,
                         "bootloader block size overlaps with XSR area"});
        cases.push_back({"boot loader size missing", [&] { sim.host.OptionClear("BootCode SizeBlock"); },
                         EXC_OPERATION_ERROR, "Missing parameter: BootCode SizeBlock"});
        // 201 + 56 = 257, one block more than the device has.
        cases.push_back({"the RBA past the device", [&] { Option("RBA area: Start block", 201); }, EXC_OPERATION_ERROR,
                         "RBA area exceeds device size."});
        // 190 + 56 = 246 fits the device, but the image ends at 256.
        cases.push_back({"the image not ending with the RBA", [&] { Option("RBA area: Start block", 190); },
                         EXC_OPERATION_ERROR, "Image blks do not end with the RBA area"});
    } else {
        cases.push_back({"the RBA short of the device end", [&] { Option("RBA area: Start block", 199); },
                         EXC_OPERATION_ERROR, "RBA area is not at the end of the device"});
        cases.push_back({"the unlocked area below the UBA", [&] { Option("Unlocked area: Start block", 3); },
                         EXC_OPERATION_ERROR, "Start of second partition is below UBA start"});
        cases.push_back({"the UBA in the RBA", [&] { Option("UBA area: Start block", 200); }, EXC_OPERATION_ERROR,
                         "UBA start block is in RBA area."});
        cases.push_back({"the UBA start missing", [&] { sim.host.OptionClear("UBA area: Start block"); },
                         EXC_OPERATION_ERROR, "Missing parameter: UBA area: Start block"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        ClearBadBlocks();
        // Some changes edit the geometry, so it starts from the defaults in each round, with the
        // layout's device size put back. Options(L()) does the same for the option values.
        // c.change() has to come after both, or it would be overwritten.
        geometry = Geometry{};
        geometry.devBlocks = L().devBlocks;
        ose::DebugOutputClear();
        Options(L());
        c.change();
        const HostException e = ExpectRaise([&] {
            Build(Id());
            if (c.atPowerUp) {
                PowerUp();
            }
        });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        if (c.debugLine != nullptr) {
            EXPECT_NE(ose::DebugOutput().find(c.debugLine), std::string::npos);
        }
    }
}

// For tests that concern one scheme only; they pass its number to Build() themselves.
class XsrSchemeTest : public GbbmFixture {};

// 262's PCB pages exist for 512 and 1024 main words only.
TEST_F(XsrSchemeTest, GbbmXsrRefusesThePcbPagesOf2048WordPages)
{
    // Build and power-up both succeed with this page size. The raise comes only when a page of a
    // PCB block is asked for.
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    geometry.devWidth = 8;
    LayoutOptions(kLayout);
    // No partition is given, which is allowed and makes the list empty. This option has to exist,
    // as power-up raises without it.
    Option("Partition Table Format start size", 0);
    Build(262);
    ASSERT_FALSE(PowerUp());
    const u32 data = kLayout.UserBlocks();
    for (u32 k = 0; k < 3; ++k) {
        const HostException e = ExpectRaise([&] { PageDataGet(data + k, 0); });
        EXPECT_EQ(e.code, EXC_CONFIG_ERROR);
        EXPECT_EQ(e.text, "Under development.");
    }
}

TEST_P(XsrTest, SocketFailures)
{
    // 127 listed bad blocks build a map page; 128 fail the socket alone.
    const Layout big{1024, 700, 324, 0, 300, 1024};
    BadPerDut bad;
    // Bad blocks 9, 11, 13 and so on: DUT 0 gets 127 of them, up to 261, and DUT 1 one more, 263.
    // All lie below the unlocked area's start at 300, and the RBA of 324 blocks has room to
    // replace them, so the map size is the limit that is met.
    for (u32 k = 0; k < 128; ++k) {
        bad[1].push_back(9 + 2 * k);
        if (k < 127) {
            bad[0].push_back(9 + 2 * k);
        }
    }
    Setup(big, bad);
    Build(Id());
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Map table is too small for 128 blocks on DUT2 \n"));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    // The mask has one bit per DUT index, so 0x2 is index 1. The log line above counts from 1 and
    // calls the same socket DUT2.
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    const XsrCase c = Case(big);
    const XsrBuilt built = XsrBuild(c, bad[0]);
    // The locked PCB block follows the upward ones: PCB block 2 for 262 and 4 for the others. DUT
    // 0 must still get a correct map page beside the failed socket.
    const u32 locked = DataBlocks(big) + (Kind() == Scheme::XSR ? 2 : 4);
    EXPECT_EQ(FirstDifference(DutPage(PageDataGet(locked, 1), 0), XsrOut(c, built, locked - DataBlocks(big), 1)), -1);

    // An RBA of only the PCB blocks allows no bad block: the first fails its socket.
    Destroy();
    ClearBadBlocks();
    // Drops the failure of the first half, so that the size check below counts the second half
    // alone.
    sim.host.MisComparesClear();
    const Layout tight{256, 256 - PcbCount(), PcbCount(), 0, 60, 256};
    Setup(tight, {{{}, {100}, {}, {}}});
    Build(Id());
    ASSERT_FALSE(PowerUp());
    // The number in this line is 4 minus the DUT index, so index 1 appears as Skt3; the mask below
    // confirms which socket failed.
    EXPECT_TRUE(Logged("To many bad blocks on Skt3, need:2 blocks"));
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
}

// The ADI boot area holds 8 - "BootCode SizeBlock" bad blocks at the most.
TEST_F(XsrSchemeTest, AdiBootAreaTakesAsManyBadBlocksAsItHasRoom)
{
    LayoutOptions(kAdiLayout);
    Option("Partition Table Format start size", 0);
    // Six boot loader blocks leave room for two bad ones. DUT 0 has exactly two and still finds
    // its six on 0, 2, 3, 4, 6 and 7. DUT 2 has three, finds only five good blocks, and fails.
    Option("BootCode SizeBlock", 6);
    BadBlocks(0, {1, 5});
    BadBlocks(2, {1, 5, 7});
    Build(172);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("There are too many bad blocks in BootLoader Area on the device need:3 blocks of "
                       "padding on DUT2 \n"));
    // DUT2 in the text is 4 - 2 for index 2, which is bit 0x4 in the mask. DUT 0, at the limit,
    // must not appear.
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
    // The boot loader blocks past the boot loader's six are not programmed.
    for (u32 block = 0; block < 8; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 6) << block;
    }
}

TEST_P(XsrTest, BlockMapsAndTheSchemesLines)
{
    // A layout whose PCB block 2 is logical block 511.
    const Layout l{1024, 509, 515, 0, 60, 1024};
    Options(l);
    for (u32 block = 0; block < l.devBlocks; ++block) {
        // The maps start in the state opposite to what the scheme writes: ADI only turns program
        // entries off, so they start on, while the other two turn entries on, so theirs start off.
        // The erase map starts off for the three schemes, and ADI must leave it that way.
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, Adi());
        sim.host.BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, false);
    }
    ose::DebugOutputClear();
    Build(Id());
    const u32 data = DataBlocks(l);
    const u32 commits = sim.host.BlockOpMapCommits();
    EXPECT_GE(commits, 1u);
    for (u32 block = 0; block < l.devBlocks; ++block) {
        bool program = false;
        bool erase = false;
        switch (Kind()) {
        case Scheme::PIA:  // the six blocks from the RBA start, both maps
            program = erase = block >= l.rbaStart && block < l.rbaStart + 6;
            break;
        case Scheme::XSR:  // the logical PCB blocks, both maps
            program = erase = block >= data && block < data + 3;
            break;
        case Scheme::ADI:  // the program map only: off past the boot loader and past the PCB blocks
            // With the RBA at 509, blocks 0-3 and 8-514 stay on, while 4-7 and those from 515 up
            // are off.
            program = block >= kAdiBootBlocks && block < 8 ? false : block < l.rbaStart + 6;
            break;
        }
        ASSERT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), program) << block;
        ASSERT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_ERASE, block), erase) << block;
    }
    ASSERT_FALSE(PowerUp());
    const std::string debug = ose::DebugOutput();
    const std::string name = Kind() == Scheme::PIA   ? "BBMgr_GBBM2_PIA_RFS121"
                             : Kind() == Scheme::XSR ? "BBMgr_Samsung_GBBM2_XSR"
                                                     : "BBMgr_ADI_XSR";
    // The two GBBM2 schemes trace their constructor, ADI its Initialize; neither line may appear
    // for the other kind.
    EXPECT_EQ(debug.find(name + "::ctor\n") != std::string::npos, !Adi());
    EXPECT_EQ(debug.find("BBMgr_ADI_XSR::Initialize\n") != std::string::npos, Adi());
    if (Kind() == Scheme::XSR) {
        // The partition list between the two "OK1" lines.
        const std::size_t count = debug.find("m_partition_num = 3\n");
        // The pair also proves that the texts exist: a missing OK1 gives npos and fails the first
        // check, a missing count fails the second.
        EXPECT_LT(debug.find("OK1\n"), count);
        EXPECT_GT(debug.rfind("OK1\n"), count);
    }
    // The numbers are hex: partition 2 of kGiven has attribute 20, start 14 = block 20 and length
    // 64 = 100 blocks. Only 262 prints this line.
    EXPECT_EQ(debug.find("m_Partition = 2, m_dwDevicePartitionID =    2, m_dwDevicePartitionAttribute =   20, "
                         "m_dwDevicePartitionStart =   14, m_dwDevicePartitionLength =   64, \n") != std::string::npos,
              Kind() == Scheme::XSR);
    // No block is bad here, so index 1 has its first unlocked PCB block two past the RBA start,
    // 509 + 2 = 511, and its first locked one on the last block, 1023.
    const std::string trace = " m_first_UPCB_blk[1] = 511 m_first_LPCB_blk[1] = 1023\n";
    EXPECT_EQ(debug.find(trace) != std::string::npos, Kind() != Scheme::XSR) << debug;
    if (Adi()) {
        EXPECT_TRUE(Logged("m_usRBAStartNo=509, m_usRBABlkAmount=515 m_dwBootLoaderBlks = 4"));
    } else {
        EXPECT_TRUE(Logged("m_usRBAStartNo=509, m_usRBABlkAmount=515"));
        EXPECT_TRUE(Logged("m_usUBAStartNo=0"));
    }
    EXPECT_TRUE(Logged("m_UnlockedAreaStartBlk=60"));
    ImageWindow(0, 1);
    // Called for its trace line: logical block 511 is PCB block 511 - 509 = 2.
    PageDataGet(511, 0);
    EXPECT_NE(ose::DebugOutput().find("block_num = 511, blk_num = 2\n"), std::string::npos);
    EXPECT_EQ(DutPage(PageDataGet(0, 0), 0), ImagePage(0, 0));
    // The destructor's line appears only once the scheme is gone, so it is destroyed here and not
    // left to the fixture.
    Destroy();
    EXPECT_NE(ose::DebugOutput().find(name + ": dtor\n"), std::string::npos);
}

// The generator turns each parameter's name into the suffix, as in
// Schemes/XsrTest.SocketFailures/Pia, so that one scheme can be selected with a test filter.
INSTANTIATE_TEST_SUITE_P(Schemes, XsrTest, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
