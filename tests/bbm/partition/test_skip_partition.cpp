// The "Skip with Partition" family: "Skip with Partition style" (ID 66), its OMAP boot and no-boot
// variants (120, 149) and its V21 with pairs (215): partitions in page addresses, the program map,
// the per-DUT tables and their failures, the boot copies, the pair range and the mark table.
#include "PartitionSchemeFixture.h"
#include "skip/BBMgr_Skip.h"
#include "support/PartitionSchemeLayouts.h"

#include "ose/OseKernel.h"

#include <array>
#include <string>

namespace {

using namespace partition_layouts;

constexpr u32 kPages = 64;

// How a scheme keeps its program map.
enum MapRule {
    DATA_ONLY,        // only each partition's data blocks stay on
    PADS_OFF,         // the host's map, with every partition's pad switched off
    BOOT_PARTITION,   // the host's map, partition 1's blocks but its last on, the other pads off
};

struct SmpScheme {
    u32 id;
    u32 maxPartitions;
    MapRule map;
    bool markTable;
    u32 allocations;  // host memory blocks Initialize takes
};
void PrintTo(const SmpScheme& s, std::ostream* os) { *os << "ID " << s.id; }

const SmpScheme kSchemes[] = {
    {66, 28, DATA_ONLY, true, 5},
    {215, 28, DATA_ONLY, true, 5},
    {149, 16, PADS_OFF, false, 4},
    {120, 16, BOOT_PARTITION, false, 4},
};

// A partition of whole blocks [start, end] holding `length` blocks, in pages.
SmpPartition Blocks(u32 start, u32 end, u32 length)
{
    return {start * kPages, end * kPages + kPages - 1, length * kPages};
}

class SmpFixture : public PartitionSchemeFixture {
protected:
    void Set(const SmpPartitions& parts)
    {
        for (const auto& [name, value] : SmpOptionValues(parts)) {
            Option(name, value);
        }
    }
    // The event-log lines of the mapping (the bad-block lists left out).
    std::vector<std::string> NoRoomLines() const { return LogLines("Not enough blocks"); }
    // The host's image: byte k = ImageByte(k), for the schemes that read it themselves.
    void HostImageSet(u32 blocks)
    {
        std::vector<u8> bytes(std::size_t{blocks} * geometry.pagesPerBlk * PageBytes());
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            bytes[k] = ImageByte(k);
        }
        sim.host.ImageSet(std::move(bytes));
    }
};

class SmpSchemeTest : public SmpFixture, public ::testing::WithParamInterface<SmpScheme> {
protected:
    void SetUp() override
    {
        SmpFixture::SetUp();
        HostImageSet(1);
    }
    const SmpScheme& S() const { return GetParam(); }

    // The partitions in blocks as the scheme keeps them: a boot partition holds its span less one.
    std::vector<BlockPartition> Kept(const SmpPartitions& parts) const
    {
        std::vector<BlockPartition> blocks = InBlocks(parts, kPages);
        if (S().map == BOOT_PARTITION && !blocks.empty()) {
            blocks[0].length = blocks[0].end - blocks[0].start;
        }
        return blocks;
    }
    // The program map the scheme leaves, starting from a host map of all on.
    std::set<u32> ExpectedOn(const std::vector<BlockPartition>& parts) const
    {
        if (S().map == DATA_ONLY) {
            return SmpDataBlocks(parts);
        }
        std::set<u32> on;
        for (u32 b = 0; b < geometry.devBlocks; ++b) {
            on.insert(b);
        }
        for (const BlockPartition& p : parts) {
            for (u32 b = p.start + p.length; b <= p.end; ++b) {
                on.erase(b);
            }
        }
        return on;
    }
};

// Partition sets in pages (aligned, not aligned, a length one page past whole blocks, bad blocks
// in the gaps and at partition starts, runs of bad blocks, partitions without room), each with a
// bad-block set per DUT. The tables, the program map and the failed DUTs follow the definitions
// in PartitionSchemeLayouts.h.
TEST_P(SmpSchemeTest, TablesProgramMapAndFailuresOverPartitionSets)
{
    const struct {
        const char* name;
        SmpPartitions parts;
        std::array<BadSet, 4> bad;
    } cases[] = {
        {"two partitions with a gap",
         {Blocks(1, 99, 90), {120 * kPages + 5, 199 * kPages + 3, 70 * kPages + 1}},
         {{{5, 6}, {99, 120, 121, 150}, {98, 110, 200}, {}}}},
        {"partition without pad",
         {Blocks(1, 9, 8), Blocks(10, 19, 10), Blocks(20, 8191, 8000)},
         {{{1}, {12}, {10, 11}, {2, 3}}}},
        {"sixteen partitions",
         [] {
             SmpPartitions parts;
             for (u32 k = 0; k < 16; ++k) {
                 parts.push_back(Blocks(k * 512 + 1, k * 512 + 511, 509));
             }
             return parts;
         }(),
         {{{511}, {512, 1024, 1025, 1026}, {7000, 7680}, {3, 4, 5}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.parts);
        DevicesSet(c.bad);
        ProgramMapSetAll(true);
        Build(S().id);
        const std::vector<BlockPartition> kept = Kept(c.parts);
        EXPECT_EQ(ProgramOn(), ExpectedOn(kept));
        sim.host.EventLogClear();
        EXPECT_FALSE(PowerUp());
        std::vector<std::string> lines;
        u8 failed = 0;
        for (int dut = 0; dut < 4; ++dut) {
            const std::vector<u32> table = SmpLayout(geometry.devBlocks, kept, c.bad[dut]);
            EXPECT_EQ(Table(dut), table) << "DUT " << dut;
            for (u32 index : SmpNoRoom(kept, table)) {
                lines.push_back("Not enough blocks in partition " + std::to_string(index) + " on DUT" +
                                std::to_string(4 - dut) + " \n");
                failed = static_cast<u8>(failed | (1u << dut));
            }
        }
        EXPECT_EQ(NoRoomLines(), lines);
        EXPECT_EQ(sim.host.ActiveDuts(), 0xF & ~failed);
        for (const auto& report : sim.host.MisCompares()) {
            EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(report.address, 0u);
            EXPECT_EQ(report.data, 1u);
        }
        EXPECT_EQ(scheme->NumBlocksProgGet(), geometry.devBlocks);
        EXPECT_EQ(scheme->NumBlocksReadGet(), geometry.devBlocks);
        Destroy();
    }
}

// The worked cases: a bad block at a partition's start, a bad block in a gap, two adjacent bad
// blocks; a partition without pad fails the socket of its one bad block, the partition of
// "SMP Partition 2" reported as partition 1.
TEST_P(SmpSchemeTest, BadBlocksMoveOnlyTheirOwnPartition)
{
    Set({Blocks(2, 9, 6), Blocks(20, 29, 10), Blocks(30, 39, 7)});
    BadBlocks(0, {2, 15});
    BadBlocks(1, {32, 33});
    BadBlocks(2, {25});
    Build(S().id);
    sim.host.EventLogClear();
    PowerUp();
    EXPECT_EQ(Translate(2)[0], 3u) << "the first logical block goes to the next good block";
    EXPECT_EQ(Translate(20)[0], 20u) << "a bad block in the gap moves nothing";
    EXPECT_EQ(Translate(31)[1], 31u);
    EXPECT_EQ(Translate(32)[1], 34u);
    EXPECT_EQ(Translate(36)[1], 38u) << "two adjacent bad blocks move every later block two up";
    EXPECT_EQ(Translate(15), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    EXPECT_EQ(NoRoomLines(), std::vector<std::string>{"Not enough blocks in partition 1 on DUT2 \n"});
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4u);
}

// Start and end pages inside a block are truncated to it; a length one page past whole blocks
// takes one block more; an end in the device's last block is accepted.
TEST_P(SmpSchemeTest, PagesToBlocks)
{
    Set({{3 * kPages + 63, 8191 * kPages + 63, 4 * kPages + 1}});
    ProgramMapSetAll(true);
    Build(S().id);
    PowerUp();
    EXPECT_EQ(Translate(2)[0], kNoBlock);
    EXPECT_EQ(Translate(3)[0], 3u);
    EXPECT_EQ(Translate(8191)[0], 8191u);
    if (S().map == DATA_ONLY) {
        EXPECT_EQ(ProgramOn(), (std::set<u32>{3, 4, 5, 6, 7}));
    }
}

TEST_P(SmpSchemeTest, OptionErrors)
{
    const std::string number = std::to_string(S().maxPartitions + 1);
    const struct {
        const char* name;
        SmpPartitions parts;
        std::string cleared;  // an option taken away, or none
        std::optional<u32> count;  // "SMP Partition Number" in place of the list's size
        std::string text;
        std::string notAsked;  // an option the error comes before
    } cases[] = {
        {"number missing", {Blocks(1, 9, 5)}, "SMP Partition Number", {}, "Missing parameter: SMP Partition Number",
         "SMP Partition 1 Start"},
        {"length missing", {Blocks(1, 9, 5), Blocks(10, 19, 5)}, "SMP Partition 2 Length", {},
         "Missing parameter: SMP Partition 2 Length", ""},
        {"more partitions than held", {Blocks(1, 9, 5)}, "", S().maxPartitions + 1,
         "'SMP Partition Number' has bad value", "SMP Partition 1 Start"},
        {"end past the device", {{kPages, 8192 * kPages, kPages}, Blocks(10, 19, 5)}, "", {},
         "Partition End Address exceeds device size.", "SMP Partition 2 Start"},
        {"start behind the end", {Blocks(1, 9, 5), {20 * kPages, 19 * kPages + 63, 0}}, "", {},
         "'SMP Partition 2 Start' has bad value", ""},
        {"length longer than the span",
         {Blocks(1, 9, 5), Blocks(10, 19, 10), {20 * kPages, 21 * kPages, 2 * kPages + 1}},
         "",
         {},
         "'SMP Partition 3 Length' has bad value",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.parts);
        if (c.count) {
            Option("SMP Partition Number", *c.count);
        }
        sim.host.OptionClear(c.cleared);
        sim.host.OptionsAskedClear();
        const HostException e = ExpectRaise([&] { Build(S().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(sim.host.OptionsAsked().count(c.notAsked), 0u);
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
        Destroy();
    }
    // The most partitions the scheme holds are accepted.
    SmpPartitions most;
    for (u32 k = 0; k < S().maxPartitions; ++k) {
        most.push_back(Blocks(k * 10 + 1, k * 10 + 9, 8));
    }
    Set(most);
    Build(S().id);
    PowerUp();
    EXPECT_EQ(Translate(most.size() * 10 - 1)[3], most.size() * 10 - 1);
}

// No partition: the schemes that keep the map to the data switch every block off, the others
// leave it; no block is mapped. The boot scheme needs its boot partition.
TEST_P(SmpSchemeTest, NoPartitions)
{
    Set({});
    ProgramMapSetAll(true);
    if (S().map == BOOT_PARTITION) {
        const HostException e = ExpectRaise([&] { Build(S().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "'SMP Partition Number' has bad value");
        return;
    }
    Build(S().id);
    EXPECT_EQ(ProgramOn().size(), S().map == DATA_ONLY ? 0u : geometry.devBlocks);
    EXPECT_FALSE(PowerUp());
    for (u32 logical : {0u, 4095u, 8191u}) {
        EXPECT_EQ(Translate(logical), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    }
}

// The base checks come first; with no socket left no table is built.
TEST_P(SmpSchemeTest, NoTablesWithoutASocketLeft)
{
    Set({Blocks(1, 99, 90)});
    for (int dut = 0; dut < 4; ++dut) {
        BadBlocks(dut, {0});
    }
    Build(S().id);
    EXPECT_TRUE(PowerUp());
    EXPECT_EQ(Translate(1)[0], kNoBlock);
}

TEST_P(SmpSchemeTest, RefusedHostMemoryRaises553AndLeaksNothing)
{
    Set({Blocks(1, 99, 90)});
    for (u32 refused = 0; refused < S().allocations; ++refused) {
        SCOPED_TRACE(refused);
        sim.host.MemAllocFailAfter(refused);
        const HostException e = ExpectRaise([&] { Build(S().id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
    sim.host.MemAllocFailAfter(S().allocations);
    Build(S().id);
    EXPECT_EQ(sim.host.MemLiveBlocks(), S().allocations);
    EXPECT_EQ(scheme->HasSpecialBBmark(), S().markTable);
    sim.host.MemAllocFailAfter(0, 0);
}

std::string SchemeName(const ::testing::TestParamInfo<SmpScheme>& info) { return "Id" + std::to_string(info.param.id); }

INSTANTIATE_TEST_SUITE_P(Schemes, SmpSchemeTest, ::testing::ValuesIn(kSchemes), SchemeName);

// ---- the mark table of 66 and 215 ----

struct PageGeometry {
    const char* name;
    u8 width;
    u32 mainWords;
    u32 spareWords;
};
constexpr PageGeometry kGeometries[] = {
    {"x16 1024+32", 16, 1024, 32}, {"x8 512+16", 8, 512, 16},    {"x16 256+8", 16, 256, 8},
    {"x8 2048+64", 8, 2048, 64},   {"x16 2048+64", 16, 2048, 64}, {"x8 4096+224", 8, 4096, 224},
};

using SmpMarkTableTest = SmpFixture;

// 64 codes whatever the page: word 0, word 5 of 512-byte pages, the marker offset with the valid
// flag, the masks on a 16-bit bus; the boot variants offer none.
TEST_F(SmpMarkTableTest, SixtyFourCodesByWidthPageAndOptions)
{
    const partition_format::MarkOptions options[] = {{0, 0, 0}, {1, 3, 2}, {1, 7, 1}, {0, 9, 2}, {1, 62, 9}};
    Set({Blocks(1, 99, 90)});
    for (u32 id : {66u, 215u}) {
        for (const PageGeometry& g : kGeometries) {
            for (const auto& o : options) {
                SCOPED_TRACE(testing::Message() << "ID " << id << " " << g.name << " options " << o.valid << ","
                                                << o.offset << "," << o.masks);
                geometry.devWidth = g.width;
                geometry.mainWords = g.mainWords;
                geometry.spareWords = g.spareWords;
                Option("Special BB Mark Valid", o.valid);
                Option("Bad Block Marker Offset", o.offset);
                Option("Bad Block Mark Masks", o.masks);
                Build(id);
                ASSERT_TRUE(scheme->HasSpecialBBmark());
                EXPECT_EQ(SpecialMarkTable(64),
                          partition_format::QmpMarkTable(64, g.width, g.mainWords * g.width / 8, o));
                Destroy();
            }
        }
    }
    geometry = Geometry{};
    HostImageSet(1);
    for (u32 id : {120u, 149u}) {
        Build(id);
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
        Destroy();
    }
}

// The worked examples: word 0 alone on a x16 device of 2048-byte pages; low bytes 0 and 5 on a
// x8 device of 512-byte pages; the offset past the end code refused; another bus width refused.
TEST_F(SmpMarkTableTest, WorkedTablesAndRefusals)
{
    Set({Blocks(1, 99, 90)});
    Build(66);
    EXPECT_EQ(SpecialMarkTable(64), partition_format::MarkTable(64, {{0, 1}}));
    Destroy();
    geometry.devWidth = 8;
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    Build(66);
    EXPECT_EQ(SpecialMarkTable(64), partition_format::MarkTable(64, {{0, 3}, {5, 3}}));
    Destroy();

    Option("Special BB Mark Valid", 1);
    Option("Bad Block Marker Offset", 63);
    HostException e = ExpectRaise([&] { Build(215); });
    EXPECT_EQ(e.text, "'Bad Block Marker Offset' has bad value");
    Destroy();
    geometry.devWidth = 32;
    Option("Special BB Mark Valid", 0);
    e = ExpectRaise([&] { Build(66); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
}

// ---- the boot copies of 120 and the pads of 149 ----

using OmapTest = SmpFixture;

// Every logical block up to partition 1's end gets page p of the copy of the image's first block,
// the same pointer on every DUT; the blocks above it their image pages. Partition 1's blocks but
// its last are switched on, its last off; blocks outside the partitions are left as they were.
TEST_F(OmapTest, BootCopiesAndProgramMap)
{
    HostImageSet(2);
    Set({Blocks(2, 5, 1), Blocks(8, 15, 6)});
    ProgramMapSetAll(false);
    sim.host.BlockOpMapSet(1, 20, true);
    Build(120);
    EXPECT_EQ(ProgramOn(), (std::set<u32>{2, 3, 4, 20}));
    BadBlocks(1, {3});
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(Translate(4)[1], 5u);
    EXPECT_EQ(Translate(5)[1], 6u) << "the last logical block maps past the partition";
    ImageWindow(0, 16);
    for (u32 block : {0u, 2u, 5u}) {
        for (u32 page : {0u, 1u, 63u}) {
            SCOPED_TRACE(testing::Message() << "block " << block << " page " << page);
            const PageData data = PageDataGet(block, page);
            EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(data.data[dut], data.data[0]);
                EXPECT_EQ(DutPage(data, dut), ImagePage(0, page));
            }
        }
    }
    const PageData above = PageDataGet(6, 7);
    EXPECT_EQ(above.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(above.data[0], WindowPage(6, 7));
    EXPECT_EQ(PageDataGetRead(2, 0), WindowPage(2, 0)) << "reads are the image's own pages";
    EXPECT_EQ(sim.host.MemLiveBlocks(), 4u) << "the copy lies in the work space";
}

// Two bad blocks in partition 1 leave no room for the copies.
TEST_F(OmapTest, TwoBadBlocksInTheBootPartitionFailTheSocket)
{
    HostImageSet(1);
    Set({Blocks(0, 3, 4), Blocks(4, 15, 6)});
    BadBlocks(3, {1, 2});
    BadBlocks(2, {1});
    Build(120);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(NoRoomLines(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT1 \n"});
    EXPECT_EQ(sim.host.ActiveDuts(), 0x7u);
    EXPECT_EQ(Table(2)[2], 3u);
}

// The work space holds one image block at least, and the image one block.
TEST_F(OmapTest, WorkSpaceAndImageRefusals)
{
    Set({Blocks(0, 3, 4)});
    const u32 blockBytes = geometry.pagesPerBlk * PageBytes();
    ASSERT_EQ(blockBytes, 135168u);
    HostImageSet(1);
    sim.host.WorkSpaceResize(blockBytes - 1);
    HostException e = ExpectRaise([&] { Build(120); });
    EXPECT_EQ(e.code, 545u);
    EXPECT_EQ(e.text, "Work Space not large enough, check Database !!!");
    Destroy();
    sim.host.WorkSpaceResize(blockBytes);
    Build(120);
    Destroy();
    std::vector<u8> shortImage(blockBytes - 1, 0x5A);
    sim.host.ImageSet(shortImage);
    e = ExpectRaise([&] { Build(120); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Image data too short for the boot block copy");
}

// The no-boot variant switches partition 1's pad off too: with a bad block in partition 1 its
// last logical block maps onto partition 2's first block, which partition 2 programs.
TEST_F(OmapTest, NoBootVariantKeepsPartitionOnesPadOff)
{
    Set({Blocks(0, 3, 3), Blocks(4, 9, 6)});
    ProgramMapSetAll(true);
    Build(149);
    const std::set<u32> on = ProgramOn();
    EXPECT_EQ(on.count(3), 0u);
    EXPECT_EQ(on.count(10), 1u) << "outside the partitions the host's map stands";
    BadBlocks(0, {1});
    PowerUp();
    EXPECT_EQ(Translate(3)[0], 4u);
    EXPECT_EQ(Translate(4)[0], 4u);
    ImageWindow(0, 4);
    EXPECT_EQ(PageDataGet(0, 0).data[0], WindowPage(0, 0)) << "the image's own pages";
}

// ---- the pairs of 215 ----

class PairRangeTest : public SmpFixture {
protected:
    void Range(u32 first, u32 last)
    {
        Option("SWP: Special Range Start Block", first);
        Option("SWP: Special Range End Block", last);
    }
};

// Pairs over bad-block patterns: even and odd offsets, a bad pair, a bad block before the range
// (pairs then begin on an odd block), later bad blocks still skipped; the default range in a
// partition that holds only part of it has no pairs.
TEST_F(PairRangeTest, PairsOverBadBlockPatterns)
{
    const struct {
        const char* name;
        std::optional<PairRange> range;  // unset: the defaults
        SmpPartitions parts;
        BadSet bad;
    } cases[] = {
        {"even offset", PairRange{10, 19}, {Blocks(5, 40, 30)}, {10}},
        {"odd offset", PairRange{10, 19}, {Blocks(5, 40, 30)}, {11}},
        {"both of a pair, then more", PairRange{10, 19}, {Blocks(5, 40, 30)}, {12, 13, 17, 25}},
        {"just before the range", PairRange{10, 19}, {Blocks(5, 40, 30)}, {9, 14}},
        {"in the second partition", PairRange{30, 33}, {Blocks(5, 20, 10), Blocks(30, 45, 10)}, {6, 31}},
        {"default range, partly held",
         std::nullopt,
         {Blocks(1, 1000, 900), Blocks(1001, 8191, 7000)},
         {510, 600, 3000}},
        {"default range, wholly held", std::nullopt, {Blocks(1, 4000, 3900)}, {510, 600, 3000, 3708}},
        {"empty range", PairRange{10, 9}, {Blocks(5, 40, 30)}, {10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PairRange range = c.range.value_or(PairRange{509, 3708});
        if (c.range) {
            Range(range.first, range.last);
        } else {
            sim.host.OptionClear("SWP: Special Range Start Block");
            sim.host.OptionClear("SWP: Special Range End Block");
        }
        Set(c.parts);
        DevicesSet({{{}, {}, c.bad, {}}});
        Build(215);
        EXPECT_FALSE(PowerUp());
        EXPECT_TRUE(sim.host.MisCompares().empty());
        const std::vector<BlockPartition> parts = InBlocks(c.parts, kPages);
        EXPECT_EQ(Table(2), SmpLayout(geometry.devBlocks, parts, c.bad, range));
        EXPECT_EQ(Table(0), SmpLayout(geometry.devBlocks, parts, {}));
        Destroy();
    }
    Range(10, 19);
    Set({Blocks(5, 40, 30)});
    ClearBadBlocks();
    BadBlocks(0, {10});
    Build(215);
    PowerUp();
    EXPECT_EQ(Translate(10)[0], 12u);
    EXPECT_EQ(Translate(11)[0], 13u);
    EXPECT_EQ(Translate(9)[0], 9u);
}

// Pairs that lose their partners can push the data past the partition's end while the bad blocks
// alone fit in the pad: the socket is failed with the family's line all the same.
TEST_F(PairRangeTest, PartnerLossesCountAgainstThePad)
{
    Range(6, 23);
    Set({Blocks(5, 24, 17)});  // pad 3
    BadBlocks(1, {7, 10, 13});  // three bad blocks, six blocks lost to pairs
    BadBlocks(2, {8, 9, 24});   // a bad pair and a bad block behind the data: two lost to the data
    Build(215);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(NoRoomLines(), std::vector<std::string>{"Not enough blocks in partition 0 on DUT3 \n"});
    EXPECT_EQ(sim.host.ActiveDuts(), 0xDu);
    EXPECT_GT(Translate(21)[1], 24u) << "the last data block lies past the partition";
    EXPECT_LE(Translate(21)[2], 24u);
}

TEST_F(PairRangeTest, RangeRefusals)
{
    Set({Blocks(5, 40, 30)});
    const struct {
        u32 first;
        u32 last;
        const char* text;
    } cases[] = {
        {10, 12, "The special Range must have even number of blocks!"},
        {10, 7, "'SWP: Special Range End Block' has bad value"},
    };
    for (const auto& c : cases) {
        Range(c.first, c.last);
        sim.host.OptionsAskedClear();
        const HostException e = ExpectRaise([&] { Build(215); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(sim.host.OptionsAsked().count("SMP Partition Number"), 0u) << "the range is read first";
        Destroy();
    }
}

// ---- registration ----

TEST_F(SmpFixture, RegisteredByIdWithTheirFilesAndDestructorLines)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
        const char* dtor;
    } cases[] = {
        {66, "Skip with Partition style", "..\\BBMgr_Skip_Partition.cpp", "BBMgr_SkipMPF: dtor\n"},
        {120, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot.cpp", "BBMgr_SkipMPF_OMAP: dtor\n"},
        {149, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp",
         "BBMgr_SkipMPF_No_OMAP: dtor\n"},
        {215, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21.cpp", "BBMgr_SkipMPF_V21: dtor\n"},
    };
    HostImageSet(1);
    Set({Blocks(1, 99, 90)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Registered registered = RegistrationOf(c.id);
        EXPECT_EQ(registered.name, c.name);
        EXPECT_EQ(registered.file, c.file);
        Build(c.id);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(scheme), nullptr);
        EXPECT_EQ(markOffset, 0u);
        ose::DebugOutputClear();
        Destroy();
        EXPECT_EQ(ose::DebugOutput(), std::string(c.dtor) + "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}

} // namespace
