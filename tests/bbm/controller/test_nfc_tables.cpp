// The NFC table partition schemes ("Generic MPF NFC_IMX_ECC & BBT" and its alias "Generic MPF
// IMX27 BBT", "Generic MPF NFC BBT ECC", "Generic MPF NFC IMX25 BBT", "MPF MECC"), driven as the
// engine drives them: the partition options and their refusals, the maps with the table copies,
// the special mark tables, every table page against its format, the read-back of tables through
// the table protocol and the mixed-devices rule.
#include "TableCases.h"
#include "controller/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "ose/OseKernel.h"
#include "support/NfcBbtFormats.h"
#include "support/PartitionFormats.h"
#include "support/SchemeFixture.h"

#include <array>
#include <map>
#include <set>

namespace {

namespace fmt = nfc_bbt_format;
namespace part = partition_format;
using Bytes = std::vector<u8>;
using Dut4 = std::array<u32, 4>;

// Scheme ids handed to Build. 270 has no device, format or path of its own: DeviceFor,
// ReferenceTable and the refusal test treat it as 173, so a new id needs a decision in those
// places.
constexpr u32 kImx = 173;
constexpr u32 kImx27 = 270;
constexpr u32 kImx35 = 220;
constexpr u32 kImx25 = 252;
constexpr u32 kMecc = 234;
// Expected answer of Translate for a logical block without a physical one. In the s64 columns of
// MapCase it is 4294967295, so it stays apart from -1, which there means the device's last block.
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Paths the schemes give as HostException::file, compared as exact text. 270 has no entry and at()
// throws on a missing key, so the refusal test swaps it for 173 first.
const std::map<u32, const char*> kFiles = {{kImx, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"},
                                           {kImx35, "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp"},
                                           {kImx25, "..\\BBMgr_GMPF_NFC_IMX25_BBT.cpp"},
                                           {kMecc, "..\\BBMgr_MPF_MECC.cpp"}};

// The usual order in a test is geometry, partitions and options, then BuildScheme, then bad blocks
// and PowerUp. A test that builds again after Destroy has to reset options, geometry, bad blocks
// and the active DUTs itself.
class NfcTables : public SchemeFixture {
protected:
    // The x8 device of 2048 + 64 bytes a page that the linear table of the i.MX27 scheme can
    // describe; the others run on this module's device.
    void X8Device(u32 blocks = 2048)
    {
        geometry.devBlocks = blocks;
        geometry.imgBlocks = blocks;
        geometry.devWidth = 8;
        geometry.mainWords = 2048;
        geometry.spareWords = 64;
    }
    // The device each scheme is built on by default.
    void DeviceFor(u32 id)
    {
        if (id == kImx || id == kImx27) {
            X8Device();
        }
    }
    // Has to run before BuildScheme, since the partitions are options checked during the build. A
    // partition is {first block, last block, data length}: {0, 99, 90} has 100 blocks, which
    // leaves room for 10 bad ones.
    void Partitions(const part::Partitions& parts)
    {
        for (const auto& [name, value] : part::OptionValues(parts)) {
            Option(name, value);
        }
    }
    // Partition 1 at blocks 0 to 99 (90 of data), the table partition the last eight blocks.
    part::Partitions Standard() const
    {
        // With 8192 blocks the middle partition is 100 to 8183, 8084 blocks with 8072 of data, and
        // the table partition is 8184 to 8191. It ends on the device's last block, which 220 and
        // 234 insist on.
        const u32 d = geometry.devBlocks;
        return {{0, 99, 90}, {100, d - 9, d - 120}, {d - 8, d - 1, 4}};
    }
    // The schemes with "BBT Enabled" get 0 unless `options` say otherwise.
    BadBlockMgr* BuildScheme(u32 id, const OptionList& options = {})
    {
        // Set ahead of `options` so that a value given there wins. For other ids the option stays
        // as it stands, so a 1 from an earlier round remains unless the test clears it.
        if (id == kImx35 || id == kMecc) {
            Option("BBT Enabled", 0);
        }
        for (const auto& [name, value] : options) {
            Option(name, value);
        }
        return Build(id);
    }

    // One table scan as the engine runs it: pages[dut][index] read from the candidates (erased
    // where not given); BB_GetBadBlockInfo's answer, the info in `info`.
    bool Scan(const std::map<u32, std::map<int, Bytes>>& pages, std::vector<u8>& info)
    {
        // The protocol's order: this start call, then a query and an analysis per page index, and
        // last the request for the result.
        scheme->BB_InitialHandleBBMark();
        const u32 words = geometry.mainWords + geometry.spareWords;
        for (int index = 0; index < scheme->BB_TableGetNumPages(); ++index) {
            int block = -1;
            int page = -1;
            EXPECT_EQ(scheme->BB_TableQueryPage(index, block, page), 1);
            // The candidates are the last four blocks in rising order: on 8192 blocks index 0 is
            // block 8188 and index 3 is 8191. The page maps of the tests are keyed by this index,
            // not by block.
            EXPECT_EQ(block, static_cast<int>(geometry.devBlocks) - 4 + index);
            EXPECT_EQ(page, 0);
            std::array<std::vector<u16>, 4> read;
            u16* data[4];
            for (u32 dut = 0; dut < 4; ++dut) {
                read[dut].assign(words, 0xFFFF);
                const auto d = pages.find(dut);
                if (d != pages.end() && d->second.count(index)) {
                    read[dut] = fmt::EngineWords(d->second.at(index), geometry.devWidth / 8);
                }
                // Taken after the assignment above, because that can move the vector's storage.
                data[dut] = read[dut].data();
            }
            EXPECT_EQ(scheme->BB_TableAnalyzeResult(index, data), 1);
        }
        int block = 0;
        int page = 0;
        EXPECT_EQ(scheme->BB_TableQueryPage(4, block, page), 0);
        // One byte a block, zeroed for each scan so that nothing of an earlier result shows. Bit n
        // belongs to DUT n: a value of 5 means bad on DUTs 0 and 2.
        info.assign(geometry.devBlocks, 0);
        return scheme->BB_GetBadBlockInfo(info.data());
    }

    // The table page a scheme writes for a DUT, as its format defines it.
    Bytes ReferenceTable(u32 id, bool mirror, const std::set<u32>& bad)
    {
        const u32 wordSize = geometry.devWidth / 8;
        if (id == kImx || id == kImx27) {
            // The linear table is laid into the image page, so bytes outside table and header are
            // expected to be the image's. `mirror` has no effect on this branch, as the scheme
            // keeps one copy.
            Bytes image = ImagePage(geometry.devBlocks - 1, 0);
            const u8 placeholder[] = {'B', 'b', 't', '0', 0x01, 0xFF};
            std::copy(placeholder, placeholder + 6, image.begin());
            return fmt::ImxEccTablePage(image, geometry.mainWords, wordSize, bad);
        }
        return fmt::HeaderTablePage(PageBytes(), geometry.mainWords * wordSize, wordSize, mirror, bad);
    }
    // The image window over the last blocks, with the i.MX27 scheme's placeholder in place.
    void TableWindow()
    {
        // The window comes first, then the placeholder at the start of the last block's page 0.
        // With another signature there PageDataGet raises, as ImxEccPlaceholderMissing shows.
        ImageWindow(geometry.devBlocks - 4, 4);
        const u8 placeholder[] = {'B', 'b', 't', '0', 0x01, 0xFF};
        std::copy(placeholder, placeholder + 6, WindowPage(geometry.devBlocks - 1, 0));
    }

    const std::vector<SimHost::MisCompareReport>& Failures() const { return sim.host.MisCompares(); }
    bool Logged(const std::string& line) const
    {
        // Whole lines are compared, so an expected text has to carry its trailing blanks and line
        // feeds just as they are posted.
        for (const std::string& posted : sim.host.EventLog()) {
            if (posted == line) {
                return true;
            }
        }
        return false;
    }
};

// ---- maps ----

struct MapCase {
    u32 id;
    std::map<int, std::set<u32>> bad;  // by DUT
    // logical block (negative: counted back from the device end, -1 = D - 1) and its physical
    // block per DUT (negative: counted back from the device end, kNoBlock = none)
    std::vector<std::pair<s64, std::array<s64, 4>>> expected;
    std::vector<std::string> lines;  // event-log lines, or debug lines for 252
};

class NfcTableMaps : public NfcTables, public ::testing::WithParamInterface<MapCase> {};

TEST_P(NfcTableMaps, TranslationPerDut)
{
    const MapCase& c = GetParam();
    DeviceFor(c.id);
    Partitions(Standard());
    BuildScheme(c.id);
    // Bad blocks go in before PowerUp, so that the maps read by Translate take them into account.
    for (const auto& [dut, blocks] : c.bad) {
        for (u32 b : blocks) {
            BadBlocks(dut, {b});
        }
    }
    EXPECT_FALSE(PowerUp());
    const s64 d = geometry.devBlocks;
    // On 8192 blocks -1 becomes 8191 and -3 becomes 8189, while kNoBlock passes through unchanged.
    auto resolve = [d](s64 v) { return v == kNoBlock ? s64{kNoBlock} : v < 0 ? d + v : v; };
    for (const auto& [logical, physical] : c.expected) {
        const std::array<u32, 4> got = Translate(static_cast<u32>(resolve(logical)));
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(got[dut], static_cast<u32>(resolve(physical[dut]))) << "logical " << logical << " DUT " << dut;
        }
    }
    const std::string debug = ose::DebugOutput();
    for (const std::string& line : c.lines) {
        // The event log has to hold the line as a whole; in the debug output it may be part of a
        // longer text.
        EXPECT_TRUE(Logged(line) || debug.find(line) != std::string::npos) << line;
    }
    EXPECT_TRUE(Failures().empty());
}

// Partition 1 holds blocks 0 to 99 (90 of data); bad blocks 5 and 6 move logical 5 on by two.
const std::vector<std::pair<s64, std::array<s64, 4>>> kImagePart = {
    {0, {0, 0, 0, 0}}, {4, {4, 4, 4, 4}}, {5, {7, 5, 5, 5}}, {6, {8, 6, 6, 6}}, {99, {101, 99, 99, 99}}};

// `a` is a copy, so kImagePart can be extended for several cases without being changed.
std::vector<std::pair<s64, std::array<s64, 4>>> With(std::vector<std::pair<s64, std::array<s64, 4>>> a,
                                                     const std::vector<std::pair<s64, std::array<s64, 4>>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The texts count sockets against the DUT index, socket = 4 - DUT, so DUT 1 is socket 3. Worked
// for 220: DUT 3 has 8191 and 8190 bad, so its main table goes to 8189 and its mirror to 8188.
// Logical 8189 then lies under a copy and has no block of its own.
INSTANTIATE_TEST_SUITE_P(
    Schemes, NfcTableMaps,
    ::testing::Values(
        // One copy, on the highest good block of the table partition; the partition's other
        // blocks keep their own numbers unless bad or under the copy.
        MapCase{kImx,
                {{0, {5, 6}}, {1, {2047}}, {2, {2046}}},
                With(kImagePart, {{-1, {-1, -2, -1, -1}}, {-2, {-2, kNoBlock, kNoBlock, -2}}, {-3, {-3, -3, -3, -3}}}),
                {"Mapped socket: 3  BB/PP-table blocks to: 2046 "}},
        // Main and mirror going down over good blocks.
        MapCase{kImx35,
                {{0, {5, 6}}, {1, {8191}}, {2, {8190}}, {3, {8191, 8190}}},
                With(kImagePart, {{-1, {-1, -2, -1, -3}}, {-2, {-2, -3, -3, -4}}, {-3, {-3, kNoBlock, kNoBlock, kNoBlock}}}),
                {"Mapped socket: 3  BB/PP-table blocks to: 8190 ", "Mapped socket: 1  BB/PP-table blocks to: 8189 "}},
        // Four copies from the top of the device.
        MapCase{kImx25,
                {{0, {5, 6}}, {1, {8191}}, {3, {8190, 8188}}},
                With(kImagePart, {{-1, {-1, -2, -1, -1}},
                                  {-2, {-2, -3, -2, -3}},
                                  {-3, {-3, -4, -3, -5}},
                                  {-4, {-4, -5, -4, -6}}}),
                {"Mapped socket: 3  BB/PP-table 8191 blocks to: 8190 \n",
                 "Mapped socket: 1  BB/PP-table 8190 blocks to: 8189 \n"}},
        MapCase{kMecc, {{1, {8191}}}, {{-1, {-1, -2, -1, -1}}, {-2, {-2, -3, -2, -2}}}, {}}),
    [](const auto& info) { return "id" + std::to_string(info.param.id); });

// With the option at 1 the scheme places no copies, and the table partition follows the plain skip
// rule: a bad block moves its own logical number and the later ones up by one.
TEST_F(NfcTables, BbtEnabledMapsEveryPartitionAsImageData)
{
    Partitions(Standard());
    BuildScheme(kImx35, {{"BBT Enabled", 1}});
    BadBlocks(1, {8189});
    EXPECT_FALSE(PowerUp());
    // The table partition is skipped like any other: logical 8189 on moves up past 8189.
    EXPECT_EQ(Translate(8188)[1], 8188u);
    EXPECT_EQ(Translate(8189)[1], 8190u);
    EXPECT_EQ(Translate(8190)[1], 8191u);
    EXPECT_EQ(Translate(8191)[1], 8192u) << "past the device: the engine keeps the DUT off it";
    u32 physical[4] = {};
    EXPECT_EQ(scheme->GetPreProgBlock(0, physical), 8191u);
    EXPECT_EQ(physical[1], 8192u) << "the pre-program block is the image's logical last block";
}

// Worked for 220: with 8184 to 8190 bad, main takes 8191 and no block is left for the mirror; with
// 8184 good the mirror lands there. For 252 with 8188 to 8191 bad, the copies land on 8187 down to
// 8184, four below their own blocks; with 8187 bad too, the first would need 8186, five below.
TEST_F(NfcTables, TableCopiesOutOfRoomFailTheDut)
{
    struct Case {
        u32 id;
        std::set<u32> bad;
        bool fails;
        const char* text;
        // Number of bad blocks in the table partition, which is also expected as the address of
        // the failure report.
        u32 count;
    };
    const std::vector<Case> cases = {
        // The walk stops at the partition's start.
        {kImx35, {8184, 8185, 8186, 8187, 8188, 8189, 8190}, true, "Too many bad (7) blocks in partition 2 on DUT4", 7},
        {kImx35, {8185, 8186, 8187, 8188, 8189, 8190}, false, nullptr, 0},
        // Four copies each at most four below its own block: five bad at the top fail, four do not.
        {kImx25, {8187, 8188, 8189, 8190, 8191}, true, "Too many bad (5) blocks in part 2 on DUT4", 5},
        {kImx25, {8188, 8189, 8190, 8191}, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " with " + std::to_string(c.bad.size()) + " bad");
        // A table partition of one data block: room for seven bad blocks.
        Partitions({{0, 99, 90}, {100, 8183, 8000}, {8184, 8191, 1}});
        // Seven bad blocks just fill that room, so the check on partition room stays quiet and a
        // failure comes from placing the copies.
        BuildScheme(c.id);
        for (u32 b : c.bad) {
            BadBlocks(0, {b});
        }
        sim.host.EventLogClear();
        // The failure list runs on from case to case, so new reports are counted as a difference.
        const std::size_t before = Failures().size();
        // The answer is false whether or not a DUT fails, so a failure has to be read from the
        // reports.
        EXPECT_FALSE(PowerUp());
        ASSERT_EQ(Failures().size() - before, c.fails ? 1u : 0u);
        if (c.fails) {
            const SimHost::MisCompareReport& r = Failures().back();
            // Mask bit 0 is DUT 0, which the text names by its socket as DUT4.
            EXPECT_EQ(r.dutMask, 1u);
            EXPECT_EQ(r.address, c.count);
            EXPECT_EQ(r.data, 0x4444);
            EXPECT_TRUE(Logged(c.text)) << sim.host.EventLogText();
        }
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(NfcTables, PartitionRoomAndTheSingleBlockTablePartition)
{
    // 10 blocks of room in partition 1: 10 bad are accepted, 11 fail DUT 1 only.
    for (u32 extra : {0u, 1u}) {
        Partitions(Standard());
        BuildScheme(kImx35);
        // With `extra` 0 blocks 10 to 19 are bad, ten in all; with 1 block 20 joins them, one more
        // than the 100 - 90 spare blocks.
        for (u32 b = 10; b < 20 + extra; ++b) {
            BadBlocks(1, {b});
        }
        const std::size_t before = Failures().size();
        EXPECT_FALSE(PowerUp());
        ASSERT_EQ(Failures().size() - before, extra);
        if (extra != 0) {
            EXPECT_EQ(Failures().back().dutMask, 2u);
            EXPECT_TRUE(Logged("Not enough blocks in partition 0 on DUT3 \n"));
        }
        Destroy();
        ClearBadBlocks();
    }
    // The i.MX25 scheme's spelling.
    Partitions(Standard());
    BuildScheme(kImx25);
    for (u32 b = 10; b < 21; ++b) {
        BadBlocks(3, {b});
    }
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Not enough blocks in part 0 on DUT1 \n"));
    Destroy();
    ClearBadBlocks();
    // A table partition of one block has no room for the walk: every DUT fails.
    X8Device();
    Partitions({{0, 99, 90}, {2047, 2047, 1}});
    // The 173 scheme accepts a table partition of one block at build time, where 234 refuses it,
    // so the shortage shows at PowerUp and on DUTs without a single bad block.
    BuildScheme(kImx);
    const std::size_t before = Failures().size();
    EXPECT_FALSE(PowerUp());
    // One report per DUT, not one report with four mask bits.
    EXPECT_EQ(Failures().size() - before, 4u);
    EXPECT_TRUE(Logged("Too many bad (0) blocks in partition 1 on DUT4"));
}

TEST_F(NfcTables, LogicalBlockPastTheDeviceIsRefused)
{
    Partitions(Standard());
    BuildScheme(kImx25);
    EXPECT_FALSE(PowerUp());
    // 8192 is the first number past the device. It raises instead of being answered with kNoBlock.
    const HostException e = ExpectRaise([&] { Translate(8192); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Wrong Block # Passed In");
}

// ---- options and refusals ----

struct Refusal {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    u32 id;
    part::Partitions parts;
    OptionList options;
    u32 code;
    std::string text;
};

class NfcTableRefusals : public NfcTables, public ::testing::WithParamInterface<Refusal> {};

TEST_P(NfcTableRefusals, InitializeRaises)
{
    const Refusal& r = GetParam();
    DeviceFor(r.id);
    Partitions(r.parts);
    const HostException e = ExpectRaise([&] { BuildScheme(r.id, r.options); });
    EXPECT_EQ(e.code, r.code);
    EXPECT_EQ(e.text, r.text);
    EXPECT_EQ(e.file, kFiles.at(r.id == kImx27 ? kImx : r.id));
}

// Two partitions with a gap between them, which the schemes accept. The table partition takes the
// last eight blocks, here of 8192 and in the next constant of 2048.
const part::Partitions kTwo8192 = {{0, 99, 90}, {8184, 8191, 4}};
const part::Partitions kTwo2048 = {{0, 99, 90}, {2040, 2047, 4}};

// Where there is a limit, the value sits just past it: end 8192 when the last block is 8191,
// length 101 in a partition of 100, a start at 99 when the partition before ends at 99, marker
// offset 63 when SpecialMarkTables accepts 62. An unused partition ahead of a used one is reported
// as an overlap.
INSTANTIATE_TEST_SUITE_P(
    Options, NfcTableRefusals,
    ::testing::Values(
        Refusal{"in_use_after_unused", kImx35, {{0, 99, 90}, {}, {8184, 8191, 4}}, {}, 553, "Partition overlap."},
        Refusal{"overlap", kImx, {{0, 99, 90}, {99, 2047, 4}}, {}, 553, "Partition overlap."},
        Refusal{"start_after_end", kImx25, {{0, 99, 90}, {200, 150, 4}}, {}, 553,
                "Partition Start address exceeds end address."},
        Refusal{"end_past_device", kMecc, {{0, 99, 90}, {8184, 8192, 4}}, {}, 553,
                "Partition End Address exceeds device size."},
        Refusal{"length_over_size", kImx35, {{0, 99, 101}, {8184, 8191, 4}}, {}, 553,
                "Partition length exceeds partition size."},
        Refusal{"length_over_part_size", kImx25, {{0, 99, 101}, {8184, 8191, 4}}, {}, 553,
                "Partition length exceeds part size."},
        Refusal{"bbt_enabled_2", kImx35, kTwo8192, {{"BBT Enabled", 2}}, 553, "'BBT Enabled' has bad value"},
        Refusal{"table_partition_short_of_the_end", kImx35, {{0, 99, 90}, {8184, 8190, 4}}, {}, 553,
                "BB-table partition must end at the last block and hold 2 blocks."},
        Refusal{"table_partition_of_one_block", kMecc, {{0, 99, 90}, {8191, 8191, 1}}, {}, 553,
                "BB-table partition must end at the last block and hold 2 blocks."},
        Refusal{"marker_offset_63", kImx, kTwo2048, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
                553, "'Bad Block Marker Offset' has bad value"},
        Refusal{"marker_byte_offset_126", kImx25, kTwo8192, {{"Bad Block Marker Offset", 126}}, 553,
                "'Bad Block Marker Offset' has bad value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NfcTables, TheModuleDeviceIsRefusedByTheLinearTable)
{
    // 1024 main words: the bitmap ends at byte 256, 1024 blocks; the device has 8192.
    Partitions(kTwo8192);
    for (u32 id : {kImx, kImx27}) {
        const HostException e = ExpectRaise([&] { BuildScheme(id); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "BB-table cannot hold the device's blocks.");
        Destroy();
    }
    // 1024 blocks fit.
    geometry.devBlocks = 1024;
    geometry.imgBlocks = 1024;
    // 1024 blocks at four a byte fill the 256 bytes of the bitmap exactly.
    Partitions({{0, 99, 90}, {1016, 1023, 4}});
    EXPECT_NO_FATAL_FAILURE(BuildScheme(kImx));
}

TEST_F(NfcTables, BbtEnabledIsMandatory)
{
    Partitions(kTwo8192);
    // Build is called directly because BuildScheme would supply the option for this id.
    const HostException e = ExpectRaise([&] { Build(kImx35); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Missing parameter: BBT Enabled");
}

TEST_F(NfcTables, HostMemoryRefused)
{
    for (u32 id : {kImx, kImx35}) {
        // Back to the default device: DeviceFor changes nothing for 220, so the x8 settings of the
        // round before would stay.
        geometry = {};
        DeviceFor(id);
        Partitions(id == kImx ? kTwo2048 : kTwo8192);
        // A table page, the bad-block info, a map, the mark table.
        for (u32 after : {0u, 4u, 5u, 9u}) {
            sim.host.MemAllocFailAfter(after);
            const HostException e = ExpectRaise([&] { BuildScheme(id); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, id == kImx ? "No enough memory for the BB-table buffers" : "Malloc is not successful.");
            sim.host.MemAllocFailAfter(0, 0);
            Destroy();
        }
    }
}

TEST_F(NfcTables, StartUpLinesAndPartitionTables)
{
    Partitions(Standard());
    BuildScheme(kImx35, {{"Debug Messages in Eventlog", 3}});
    const std::string log = sim.host.EventLogText();
    EXPECT_NE(log.find("BBMgr_GMPF_NFC_BBT_ECC was built on "), std::string::npos) << log;
    EXPECT_NE(log.find("    Bbt-P?:0 dbg:3"), std::string::npos) << log;
    BadBlocks(2, {7});
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Skt P StartB EndB Size BB"));
    // The columns are socket, partition, first block, last block, data length and bad blocks: DUT
    // 2 is socket 2 and has one bad block, 7, in partition 0.
    EXPECT_TRUE(Logged("  2 0    0   99   90    1"));
    EXPECT_TRUE(Logged("  4 2 8184 8191    4    0"));
    EXPECT_TRUE(Logged("SKT:2, Blocks mapped 7 --> 8"));
    Destroy();
    // The i.MX27 scheme posts them only with debug messages on, read at each use.
    sim.host.OptionClear("Debug Messages in Eventlog");
    sim.host.EventLogClear();
    X8Device();
    Partitions(Standard());
    BuildScheme(kImx);
    EXPECT_FALSE(PowerUp());
    EXPECT_FALSE(Logged("Skt P StartB EndB Size BB"));
    Option("Debug Messages in Eventlog", 1);
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Skt P StartB EndB Size BB"));
}

TEST_F(NfcTables, ProgramMapAndPreProgramBlock)
{
    struct Case {
        u32 id;
        OptionList options;
        std::set<u32> tableOn;  // of the table partition 8184 to 8191 (length 4)
        int preProg;
    };
    // With "BBT Enabled" at 0 the four data blocks of the table partition are its last four, where
    // the copies go. At 1 they are its first four, 8184 to 8187, as in an image partition.
    const std::vector<Case> cases = {
        {kImx35, {}, {8188, 8189, 8190, 8191}, 1},
        {kImx35, {{"BBT Enabled", 1}}, {8184, 8185, 8186, 8187}, 1},
        {kImx25, {}, {8188, 8189, 8190, 8191}, 0},
        {kMecc, {}, {8188, 8189, 8190, 8191}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Partitions({{0, 99, 90}, {8184, 8191, 4}});
        BuildScheme(c.id, c.options);
        // The map is complete after the build, without PowerUp. Blocks 90 to 99 are off although
        // they lie in the first partition, since they are its spare blocks and not data.
        for (u32 b = 0; b < 8192; ++b) {
            const bool on = b < 90 || c.tableOn.count(b) != 0;
            ASSERT_EQ(sim.host.BlockOpMapGet(1, b), on) << "block " << b;
        }
        EXPECT_EQ(scheme->GetNumBlocksPreProg(), c.preProg);
        EXPECT_EQ(scheme->NumBlocksProgGet(), 8192u);
        EXPECT_EQ(scheme->NumBlocksReadGet(), 8192u);
        Destroy();
        // BuildScheme gives this option a default for 220 and 234 alone, so a 1 left here would
        // still stand for the 252 case that follows.
        sim.host.OptionClear("BBT Enabled");
    }
}

// ---- the special bad-block mark tables ----

TEST_F(NfcTables, SpecialMarkTables)
{
    struct Case {
        const char* name;
        u32 id;
        u8 width;
        u32 mainWords;
        OptionList options;
        // Index in the mark table to the expected code: 3 on x8, 1 on x16, and 5 where the masks
        // option is 2.
        std::map<u32, u16> codes;
    };
    // 252 takes the offset in bytes: 10 on x16 becomes index 5, while 7 on x8 stays 7. The others
    // take it as an index, and just when "Special BB Mark Valid" is 1: without that, 70 is ignored
    // and not refused. A page of 512 main words is marked at index 5 in place of 0.
    const std::vector<Case> cases = {
        {"x8 small page", kImx, 8, 512, {}, {{5, 3}}},
        {"x16", kImx35, 16, 1024, {}, {{0, 1}}},
        {"x16 valid offset 9", kImx35, 16, 1024, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}}, {{0, 1}, {9, 1}}},
        {"x16 masks 2", kMecc, 16, 1024,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}}, {{0, 5}, {2, 5}}},
        {"x8 valid offset 62", kImx, 8, 2048, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}}, {{0, 3}, {62, 3}}},
        {"offset without valid", kImx, 8, 2048, {{"Bad Block Marker Offset", 70}}, {{0, 3}}},
        {"x16 byte offset 10", kImx25, 16, 1024, {{"Bad Block Marker Offset", 10}}, {{0, 1}, {5, 1}}},
        {"x8 small page byte offset", kImx25, 8, 512, {}, {{5, 3}}},
        {"x8 byte offset 7", kImx25, 8, 2048, {{"Bad Block Marker Offset", 7}}, {{0, 3}, {7, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.mainWords / 32;
        // The linear table has mainWords / 4 bytes for four blocks each, so a page of 512 main
        // words reaches 512 blocks and no more.
        geometry.devBlocks = 512;
        geometry.imgBlocks = 512;
        Partitions({{0, 99, 90}, {504, 511, 4}});
        {
            // The options are scoped to the build, so that one case's offset or mask does not
            // reach the next.
            ScopedOptions scoped(sim.host, c.options);
            BuildScheme(c.id);
        }
        EXPECT_TRUE(scheme->HasSpecialBBmark());
        EXPECT_EQ(SpecialMarkTable(64), part::MarkTable(64, c.codes));
        Destroy();
    }
}

// ---- the table pages ----

TEST_F(NfcTables, ImxEccTablePagePerDut)
{
    struct Case {
        const char* name;
        u8 width;
        u32 mainWords;
        u32 spareWords;
        u32 blocks;
    };
    // Both devices have as many blocks as the linear bitmap holds, 2048 in 512 bytes and 1024 in
    // 256, so the last block uses the last bit pair before the header.
    for (const Case& c : {Case{"x8 2048", 8, 2048, 64, 2048}, Case{"x16 1024 words", 16, 1024, 32, 1024}}) {
        SCOPED_TRACE(c.name);
        geometry = {};
        geometry.devWidth = c.width;
        geometry.mainWords = c.mainWords;
        geometry.spareWords = c.spareWords;
        geometry.devBlocks = c.blocks;
        geometry.imgBlocks = c.blocks;
        const u32 d = c.blocks;
        Partitions({{0, 99, 90}, {d - 8, d - 1, 8}});
        BuildScheme(kImx);
        BadBlocks(0, {5, d - 1 == 2047 ? 2047u : 1023u});
        BadBlocks(2, {100});
        sim.host.ActiveDutsSet(0xB);  // DUT 2 inactive: its page is built all the same
        EXPECT_FALSE(PowerUp());
        TableWindow();
        const PageData page = PageDataGet(d - 1, 0);
        // Bad blocks differ between DUTs, so this page comes per DUT. The next page of the block
        // and the block before it come as one page for the gang.
        ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const std::map<int, std::set<u32>> bad = {{0, {5, d - 1 == 2047 ? 2047u : 1023u}}, {1, {}}, {2, {100}}, {3, {}}};
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_TRUE(fmt::SameBytes(DutPage(page, dut), ReferenceTable(kImx, false, bad.at(dut)))) << "DUT " << dut;
        }
        if (c.width == 8) {
            const Bytes dut0 = DutPage(page, 0);
            // A block has two bits, 11 when good. Block 5 is pair 1 of byte 5 / 4 = 1, and FF with
            // bits 2 and 3 cleared is F3. Block 2047 is pair 3 of byte 511, which leaves 3F.
            EXPECT_EQ(dut0[1], 0xF3);
            EXPECT_EQ(dut0[511], 0x3F);
            EXPECT_EQ(Bytes(dut0.begin() + 512, dut0.begin() + 518), (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF}));
            EXPECT_EQ(Bytes(dut0.begin() + 521, dut0.begin() + 523), (Bytes{0xAA, 0x01}));
            const Bytes dut1 = DutPage(page, 1);
            // DUT 1 has no bad block, so its bitmap is FF throughout, and the three bytes after
            // the header's first six then come out as FF too.
            EXPECT_EQ(Bytes(dut1.begin() + 518, dut1.begin() + 521), (Bytes{0xFF, 0xFF, 0xFF}));
            const Bytes image = ImagePage(d - 1, 0);
            EXPECT_EQ(Bytes(dut1.begin() + 600, dut1.end()), Bytes(image.begin() + 600, image.end()))
                << "the rest of the page is the image's";
        }
        // Every other page is the image's.
        EXPECT_EQ(PageDataGet(d - 1, 1).mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(PageDataGet(d - 2, 0).mode, BadBlockMgr::DATA_MODE_GANG);
        u32 physical[4] = {};
        // The return value is the logical block; `physical` gets the translation per DUT, which
        // for DUT 0 is one block lower.
        EXPECT_EQ(scheme->GetPreProgBlock(0, physical), d - 1);
        EXPECT_EQ(physical[0], d - 2) << "DUT 0's last block is bad";
        EXPECT_TRUE(Logged("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # " + std::to_string(d - 1) + " "));
        Destroy();
        ClearBadBlocks();
        sim.host.ActiveDutsSet(0xF);
    }
}

TEST_F(NfcTables, ImxEccPlaceholderMissing)
{
    X8Device();
    Partitions(kTwo2048);
    BuildScheme(kImx27);
    EXPECT_FALSE(PowerUp());
    TableWindow();
    // One character of the signature differs. Build and PowerUp pass regardless, as the check runs
    // when the table page is fetched.
    WindowPage(2047, 0)[3] = 0x31;  // "Bbt1"
    const HostException e = ExpectRaise([&] { PageDataGet(2047, 0); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(Logged("BB-TABLE not found in image.bin - 0"));
}

TEST_F(NfcTables, HeaderTablePagesOfMainAndMirror)
{
    for (u32 id : {kImx35, kImx25}) {
        SCOPED_TRACE(id);
        Partitions(kTwo8192);
        BuildScheme(id);
        // A sector of 512 table bytes covers 2048 blocks: 2048 is the first block of sector 1,
        // 4096 the first of sector 2, and 8188 and 8189 are in sector 3.
        BadBlocks(0, {2048, 8189});
        BadBlocks(1, {4096});
        BadBlocks(3, {8188});
        sim.host.ActiveDutsSet(0x7);  // DUT 3 inactive
        EXPECT_FALSE(PowerUp());
        ImageWindow(8188, 4);
        const std::map<int, std::set<u32>> bad = {{0, {2048, 8189}}, {1, {4096}}, {2, {}}, {3, {8188}}};
        for (u32 block : {8191u, 8190u}) {
            const PageData page = PageDataGet(block, 0);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 3; ++dut) {
                EXPECT_TRUE(fmt::SameBytes(DutPage(page, dut), ReferenceTable(id, block == 8190, bad.at(dut)))) << block << " DUT " << dut;
            }
            // The inactive DUT: the image page (i.MX35) or an erased page (i.MX25).
            EXPECT_EQ(DutPage(page, 3), id == kImx35 ? ImagePage(block, 0) : Bytes(PageBytes(), 0xFF));
        }
        // A sector holding no bad block keeps the parity of an erased sector.
        const PageData main = PageDataGet(8191, 0);
        const Bytes dut1 = DutPage(main, 1);  // bad block 4096: sector 2
        const Bytes dut2 = DutPage(main, 2);
        // Sectors lie 528 bytes apart, 512 of table and 16 of spare, with the parity in the last
        // nine. Sector 0 is left out because its spare carries the header. DUT 1 has 4096 as its
        // one bad block, so of these three just sector 2 differs from FF.
        for (u32 s = 1; s < 4; ++s) {
            const auto parity = [s](const Bytes& p) { return Bytes(p.begin() + 528 * s + 519, p.begin() + 528 * s + 528); };
            EXPECT_EQ(parity(dut1) != Bytes(9, 0xFF), s == 2) << "sector " << s;
            EXPECT_EQ(parity(dut2), Bytes(9, 0xFF)) << "sector " << s;
        }
        if (id == kImx25) {
            // 252 blanks the other pages of a table block, where 220 passes the image's page
            // through.
            for (u32 page : {1u, 33u, 63u}) {
                const PageData blank = PageDataGet(8190, page);
                EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
                EXPECT_EQ(DutPage(blank, 0), Bytes(PageBytes(), 0xFF));
            }
            // Block 2048 is table byte 512, the first of sector 1, and so page byte 528, hex 210.
            // Its pair is bits 0 and 1, and FF without them is FC. Socket 4 is DUT 0.
            EXPECT_NE(ose::DebugOutput().find("skt: 4 Tbl:1: Adding B.Blk# 2048 loc: 210 dat:fc  0\n"), std::string::npos);
        } else {
            EXPECT_EQ(DutPage(PageDataGet(8190, 1), 0), ImagePage(8190, 1));
            EXPECT_TRUE(Logged("PageDataGet Blk:8191 P:0 S:2112 BBT-enabled? 0"));
        }
        Destroy();
        ClearBadBlocks();
        sim.host.ActiveDutsSet(0xF);
    }
}

TEST_F(NfcTables, HeaderTablePageFieldsOnEitherBus)
{
    // x8 2048 + 64: the page as the format defines it, the erased main parity C8 7C ..., and
    // bad block 8191 in bits 6-7 of page byte 2095.
    X8Device(8192);
    Partitions(kTwo8192);
    BuildScheme(kImx35);
    BadBlocks(1, {8191});
    EXPECT_FALSE(PowerUp());
    ImageWindow(8188, 4);
    const PageData main = PageDataGet(8191, 0);
    const Bytes erased = DutPage(main, 0);
    // Four signature bytes, the version 01, two bytes of FF, then nine parity bytes from 519 to
    // 527.
    EXPECT_EQ(Bytes(erased.begin() + 512, erased.begin() + 528),
              (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_TRUE(fmt::SameBytes(DutPage(main, 1), ReferenceTable(kImx35, false, {8191})));
    // Block 8191 is table byte 2047, which is byte 511 of sector 3: 3 * 528 + 511 = 2095.
    EXPECT_EQ(DutPage(main, 1)[2095], 0x3F);
    Destroy();
    ClearBadBlocks();
    // x16: the header in the bus's pairs.
    geometry = {};
    Partitions(kTwo8192);
    BuildScheme(kImx35);
    EXPECT_FALSE(PowerUp());
    ImageWindow(8188, 4);
    const Bytes wide = DutPage(PageDataGet(8190, 0), 2);
    // The mirror's signature Bbt1 reads t 1 B b here and 01 FF reads FF 01. Undoing the pair swap
    // gives 1 t b B 01 FF, with the version back at byte 516.
    EXPECT_EQ(Bytes(wide.begin() + 512, wide.begin() + 518), (Bytes{0x74, 0x31, 0x42, 0x62, 0xFF, 0x01}));
}

TEST_F(NfcTables, BbtEnabledTakesTheImagePages)
{
    for (u32 id : {kImx35, kMecc}) {
        Partitions(kTwo8192);
        // No table is built with the option at 1, and so the encoder check does not run either:
        // 234 hands out the very pages whose fetch raises in the next test.
        BuildScheme(id, {{"BBT Enabled", 1}});
        EXPECT_FALSE(PowerUp());
        ImageWindow(8188, 4);
        sim.host.EventLogClear();
        for (u32 block : {8190u, 8191u}) {
            const PageData page = PageDataGet(block, 0);
            EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(page, 0), ImagePage(block, 0));
        }
        // Only the i.MX35 scheme announces the page.
        EXPECT_EQ(Logged("PageDataGet Blk:8191 P:0 S:2112 BBT-enabled? 1"), id == kImx35) << id;
        Destroy();
        sim.host.OptionClear("BBT Enabled");
    }
}

TEST_F(NfcTables, MeccTablePageStopsAtTheEncoderCheck)
{
    // The header keeps the Reed-Solomon parity of the erased table; the 4-byte code of an erased
    // sector is FF FF FF FF, so the first compared byte differs.
    Partitions(kTwo8192);
    BuildScheme(kMecc, {{"Debug Messages in Eventlog", 1}});
    EXPECT_FALSE(PowerUp());
    ImageWindow(8188, 4);
    // Main and mirror pages both raise, and the scheme stays usable afterwards: the fetch of page
    // 1 below still works.
    for (u32 block : {8190u, 8191u}) {
        sim.host.EventLogClear();
        const HostException e = ExpectRaise([&] { PageDataGet(block, 0); });
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.text, "Bbt0 Signature has wrong ECC value.");
        EXPECT_TRUE(Logged("PageDataGet Blk:" + std::to_string(block) + " P:0 S:2112 BBT-enabled? 0"));
        EXPECT_TRUE(Logged("ecc-SanityChk FF FF FF FF FF FF FF FF FF"));
        // Byte index 0, then C8, the first parity byte the header keeps for an erased table, then
        // FF, the value computed for comparison.
        EXPECT_TRUE(Logged("BB-TABLE ECC Calculation Error! 0 C8 FF "));
    }
    // Other pages are the image's.
    EXPECT_EQ(DutPage(PageDataGet(8191, 1), 0), ImagePage(8191, 1));
}

// ---- reading tables back ----

class NfcTableReadBack : public NfcTables, public ::testing::WithParamInterface<u32> {};

TEST_P(NfcTableReadBack, MainTablesGiveTheirBadBlocks)
{
    const u32 id = GetParam();
    DeviceFor(id);
    Partitions(id == kImx ? kTwo2048 : kTwo8192);
    BuildScheme(id, {{"BBT Enabled", 1}});
    const u32 d = geometry.devBlocks;
    ImageWindow(d - 4, 4);
    // DUT 0: main table in the last block; DUT 1: in the block before (its last one bad), with
    // a worn entry (01) and its own block marked; DUT 2: a later table version and a second
    // table that adds a block; DUT 3: a mirror only.
    const u32 wordSize = geometry.devWidth / 8;
    const std::set<u32> dut0Bad = {3, 100, d - 10};
    std::map<u32, std::map<int, Bytes>> pages;
    pages[0][3] = ReferenceTable(id, false, dut0Bad);
    // Handed in as candidate 2, which is block d - 2, a block this same table marks bad. A table's
    // mark on the block it was read from is ignored, so d - 1 and 40 remain.
    pages[1][2] = ReferenceTable(id, false, {d - 1, d - 2, 40});
    Bytes later = ReferenceTable(id, false, {9});
    // The version follows the four signature bytes. The header starts at mainWords / 4 in the
    // linear format, here 2048 / 4 = 512, and at 512 in the others, so the offset is 516 either
    // way.
    const std::size_t versionAt = (id == kImx ? geometry.mainWords / 4 : 512) + 4;
    // On x16 the reference page has its byte pairs swapped, so the version is set in the writer's
    // order and the page is swapped back.
    Bytes inOrder = wordSize == 2 ? fmt::SwapPairs(later) : later;
    inOrder[versionAt] = 7;
    pages[2][3] = wordSize == 2 ? fmt::SwapPairs(inOrder) : inOrder;
    // Tables of one DUT add up: version 7 in the last block does not replace this one, and both 9
    // and 11 are expected as bad.
    pages[2][1] = ReferenceTable(id, false, {11});
    pages[3][3] = ReferenceTable(id, true, {5});
    // ReferenceTable ignores `mirror` for this format, so the page made above would count as a
    // main table. An erased page leaves DUT 3 without one.
    if (id == kImx) {
        pages[3][3] = Bytes(PageBytes(), 0xFF);
    }
    std::vector<u8> info;
    // The scan counts as successful although DUT 3 has no table, since other DUTs have theirs.
    EXPECT_TRUE(Scan(pages, info));
    for (u32 b = 0; b < d; ++b) {
        u8 expected = 0;
        expected |= dut0Bad.count(b) ? 1 : 0;
        expected |= (b == d - 1 || b == 40) ? 2 : 0;  // its own block d - 2 not added
        expected |= (b == 9 || b == 11) ? 4 : 0;
        ASSERT_EQ(info[b], expected) << "block " << b;
    }
    // DUT 3 has no main table: it fails as a fresh device among formatted ones.
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_EQ(Failures()[0].dutMask, 8u);
    EXPECT_EQ(Failures()[0].address, 0x4242u);
    EXPECT_EQ(Failures()[0].data, 1);
    EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed 3"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, NfcTableReadBack, ::testing::Values(kImx, kImx35, kImx25, kMecc),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

TEST_F(NfcTables, WornEntriesAndVersions)
{
    Partitions(kTwo8192);
    BuildScheme(kImx25);
    struct Case {
        const char* name;
        u8 bitmapByte;  // table byte 1: blocks 4 to 7
        u8 version;
        bool found;
        std::set<u32> bad;
    };
    // E4 is 11 10 01 00 in bits and the lowest pair is block 4, so 4, 5 and 6 read 00, 01 and 10;
    // a pair other than 11 counts as bad. 3F clears the top pair, block 7. With version 0 no table
    // is found, whatever the bitmap says.
    const std::vector<Case> cases = {
        {"00 01 10 11", 0xE4, 1, true, {4, 5, 6}},
        {"version 2", 0xFF, 2, true, {}},
        {"version 255", 0x3F, 0xFF, true, {7}},
        {"version 0", 0x00, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes page = fmt::SwapPairs(ReferenceTable(kImx25, false, {}));  // in the writer's order
        page[1] = c.bitmapByte;
        page[516] = c.version;
        std::map<u32, std::map<int, Bytes>> pages;
        // Four DUTs get the same page, so the info bytes are 0 or F and the rule on mixed devices
        // stays out of play.
        for (u32 dut = 0; dut < 4; ++dut) {
            pages[dut][3] = fmt::SwapPairs(page);
        }
        std::vector<u8> info;
        EXPECT_EQ(Scan(pages, info), c.found);
        for (u32 b = 0; b < 16 && c.found; ++b) {
            EXPECT_EQ(info[b], c.bad.count(b) ? 0xF : 0) << "block " << b;
        }
    }
}

// 1022 blocks: the last table byte holds two blocks past the device, which are not taken.
TEST_F(NfcTables, EntriesPastTheDeviceAreIgnored)
{
    geometry.devBlocks = 1022;
    geometry.imgBlocks = 1022;
    Partitions({{0, 99, 90}, {1014, 1021, 4}});
    BuildScheme(kImx25);
    Bytes page = fmt::SwapPairs(ReferenceTable(kImx25, false, {}));
    // 1020 / 4 = 255. The pairs of 1022 and 1023 are cleared too, but `info` has 1022 bytes, so
    // taking them would write past its end.
    page[255] = 0x00;  // blocks 1020 to 1023
    std::vector<u8> info;
    const Bytes handed = fmt::SwapPairs(page);  // read from candidate 0, block 1018
    ASSERT_TRUE(Scan({{0, {{0, handed}}}, {1, {{0, handed}}}, {2, {{0, handed}}}, {3, {{0, handed}}}}, info));
    EXPECT_EQ(info[1020], 0xF);
    EXPECT_EQ(info[1021], 0xF);
}

TEST_F(NfcTables, NoTableOnAnyDut)
{
    Partitions(kTwo8192);
    BuildScheme(kImx35);
    std::vector<u8> info;
    // Four fresh devices are no mixture: the answer is false and no DUT is failed. A missing info
    // buffer gives false as well.
    EXPECT_FALSE(Scan({}, info));
    EXPECT_TRUE(Failures().empty());
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(nullptr));
}

// A device set with tables, then one whose DUT 2 is fresh: DUT 2 is failed as mixed, not taken
// as a device without bad blocks.
TEST_F(NfcTables, FreshDeviceAfterOneWithATable)
{
    Partitions(kTwo8192);
    BuildScheme(kImx35);
    std::map<u32, std::map<int, Bytes>> pages;
    for (u32 dut = 0; dut < 4; ++dut) {
        pages[dut][3] = ReferenceTable(kImx35, false, {10 + dut});
    }
    std::vector<u8> info;
    EXPECT_TRUE(Scan(pages, info));
    EXPECT_TRUE(Failures().empty());
    // The scheme is not rebuilt between the scans, so what it learned about DUT 2 in the first
    // must not carry over into the second.
    pages.erase(2);
    EXPECT_TRUE(Scan(pages, info));
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_EQ(Failures()[0].dutMask, 4u);
    EXPECT_EQ(Failures()[0].address, 0x4242u);
    // Block 12 is the one DUT 2 had bad before. Block 13 is 10 + 3, from DUT 3, whose bit has the
    // value 8.
    EXPECT_EQ(info[12], 0);
    EXPECT_EQ(info[13], 8);
}

TEST_F(NfcTables, OwnBlockMarkedInItsTable)
{
    struct Case {
        u32 id;
        u32 level;
        bool eraseOn;  // the maps of the table block after the scan (they start on)
        const char* line;
    };
    // The debug level changes more than the output. For 173, 0 posts nothing and leaves the maps
    // on, 1 turns both off for the table block and 2 turns them on. At level 1, 220 turns them off
    // and 234 on. In the lines s is the socket, i the candidate index, and ofst 82f is 2095, the
    // page byte of block 8191.
    const std::vector<Case> cases = {
        {kImx, 0, true, nullptr},
        {kImx, 1, false, "BBmark found: s:4 b:2047 i:3, Disabling Erase & Program for BBTABLE block."},
        {kImx, 2, true, "BBmark found: s:4 b:2047 i:3, Enabling Erase & Program for BBTABLE block."},
        {kImx35, 1, false, "BBmark found: s:4 b:8191 i:3 ofst:82f, Disabling Erase & Program for BBTABLE block."},
        {kMecc, 1, true, "BBmark found: s:4 b:8191 i:3, Enabling Erase & Program for BBTABLE block."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " level " + std::to_string(c.level));
        geometry = {};
        DeviceFor(c.id);
        Partitions(c.id == kImx ? kTwo2048 : kTwo8192);
        BuildScheme(c.id, {{"Debug Messages in Eventlog", c.level}, {"BBT Enabled", 1}});
        const u32 d = geometry.devBlocks;
        for (u32 map : {0u, 1u}) {
            // Set by hand because the build can leave this block off: with "BBT Enabled" at 1 the
            // 220 scheme has 8184 to 8187 on in map 1, but not 8191.
            sim.host.BlockOpMapSet(map, d - 1, true);
        }
        sim.host.EventLogClear();
        std::vector<u8> info;
        // DUT 0 alone gets a table. The other three read as erased among formatted devices, and
        // the failures that brings are not looked at here.
        EXPECT_TRUE(Scan({{0, {{3, ReferenceTable(c.id, false, {d - 1, 8})}}}}, info));
        EXPECT_EQ(info[d - 1], 0) << "the table's own block is not taken as bad";
        EXPECT_EQ(info[8], 1);
        EXPECT_EQ(sim.host.BlockOpMapGet(0, d - 1), c.eraseOn);
        EXPECT_EQ(sim.host.BlockOpMapGet(1, d - 1), c.eraseOn);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << sim.host.EventLogText();
        }
        Destroy();
    }
}

TEST_F(NfcTables, OwnCopyAndSwapOperations)
{
    X8Device();
    Partitions(kTwo2048);
    BuildScheme(kImx);
    // The cast is unchecked and relies on id 173 building this very class.
    auto* imx = static_cast<BBMgr_GMPF_NFC_IMX_ECC_BBT*>(scheme);
    const std::vector<u16> words = {0x1234, 0xABCD, 0x00EF};
    Bytes copy(6, 0);
    // A width of 16 writes two bytes a word, high byte first, so 0x1234 becomes 12 34.
    imx->Flexmemcpy(copy.data(), words.data(), 3, 16);
    EXPECT_EQ(copy, (Bytes{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xEF}));
    // A width of 8 keeps the low byte of each word. The last three bytes of `copy` still hold CD
    // 00 EF from the call before, and the swap below builds on that.
    imx->Flexmemcpy(copy.data(), words.data(), 3, 8);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 3), (Bytes{0x34, 0xCD, 0xEF}));
    const HostException e = ExpectRaise([&] { imx->Flexmemcpy(copy.data(), words.data(), 3, 32); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Flexmemcpy Error\n");
    // The buffer holds 34 CD EF CD 00 EF at this point. A count of 5 covers the pairs 0-1 and 2-3;
    // byte 4 has its partner outside the count and stays in place.
    BBMgr_GMPF_NFC_IMX_ECC_BBT::SwapEndianBuff(copy.data(), 5);
    EXPECT_EQ(copy, (Bytes{0xCD, 0x34, 0xCD, 0xEF, 0x00, 0xEF})) << "pairs below the count only";
    EXPECT_TRUE(imx->IsPartitionUsed(1));
    EXPECT_FALSE(imx->IsPartitionUsed(2));
}

TEST_F(NfcTables, AliasBuildsTheSameScheme)
{
    X8Device();
    Partitions(kTwo2048);
    BuildScheme(kImx27);
    // Built as 270, the scheme announces itself by the class name of 173, which shows that both
    // ids lead to one class.
    EXPECT_NE(sim.host.EventLogText().find("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on "), std::string::npos);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme->GetNumBlocksPreProg(), 1);
}

} // namespace
