// "QMP with Special BB Mark" (ID 219) and "QMP with BRCM ECC" (231): the page check the first
// asks of the engine (pages, compare data and masks, the verdicts it keeps), through a real
// power-up scan of marked pages on the simulated devices; the second as "Qualcomm Multiple
// Partition style" with lines of its own. And the table style that "MPF IECC" (257) asks for
// without naming a table page, through power-up.
#include "PartitionSchemeFixture.h"
#include "partition/BBMgr_QualcommMPF.h"
#include "support/EngineFixture.h"

#include "hw/SimClock.h"
#include "ose/OseKernel.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace partition_format;

constexpr u16 kSentinel = 0x1234;

class SpecialMarkTest : public PartitionSchemeFixture {
protected:
    void SetUp() override
    {
        PartitionSchemeFixture::SetUp();
        SetPartitions({{0, 99, 90}, {100, 199, 95}});
    }
    // What BB_MarkQueryPage hands the engine for check `check`: the page, data and masks, over a
    // whole page of entries so that writes past the main area show.
    struct Query {
        int page = -1;
        int answer = 0;
        std::vector<u16> data, mask;
    };
    Query MarkQuery(int check, int block = 0)
    {
        Query q;
        q.data.assign(2 * PageBytes(), kSentinel);
        q.mask.assign(2 * PageBytes(), kSentinel);
        q.answer = scheme->BB_MarkQueryPage(check, block, q.page, q.data.data(), q.mask.data());
        return q;
    }
    // The masks expected: every main-area entry 0xFFFF but `compared` (entry -> mask), the rest
    // of the buffer untouched.
    std::vector<u16> Masks(const std::map<u32, u16>& compared) const
    {
        std::vector<u16> mask(2 * PageBytes(), kSentinel);
        std::fill_n(mask.begin(), geometry.mainWords, 0xFFFF);
        for (const auto& [entry, value] : compared) {
            mask[entry] = value;
        }
        return mask;
    }
};

TEST_F(SpecialMarkTest, RegistrationsClassesAndDebugLines)
{
    const struct {
        u32 id;
        const char* name;
        const char* file;
        const char* construct;
        const char* dtor;
    } cases[] = {
        {219, "QMP with Special BB Mark", "..\\BBMgr_QMPwithSpecialBBM.cpp",
         "BBMgr_QMP_spBBM construct\nBBMgr_QMP_spBBM Initialize()\n", "BBMgr_QMP_spBBM Destruct()\n"},
        {231, "QMP with BRCM ECC", "..\\BBMgr_QMPBRCMECC.cpp",
         "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n", "BBMgr_QMP_BRCM_ECC Destruct()\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Registered registered = RegistrationOf(c.id);
        EXPECT_EQ(registered.name, c.name);
        EXPECT_EQ(registered.file, c.file);
        ose::DebugOutputClear();
        Build(c.id);
        EXPECT_NE(ose::DebugOutput().find(c.construct), std::string::npos) << ose::DebugOutput();
        EXPECT_NE(dynamic_cast<BBMgr_QualcommMPF*>(scheme), nullptr);
        EXPECT_TRUE(scheme->HasSpecialBBmark()) << "the inherited mark table stays offered";
        EXPECT_EQ(scheme->BB_QueryStyle(), c.id == 219 ? BadBlockMgr::BBMARK_PAGECHECK : BadBlockMgr::BBMARK_DEFAULT);
        ose::DebugOutputClear();
        Destroy();
        EXPECT_EQ(ose::DebugOutput(), std::string(c.dtor) +
                                          "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\n"
                                          "BadBlockMgr: dtor\n");
    }
}

// Both lay out, map and fail sockets as "Qualcomm Multiple Partition style".
TEST_F(SpecialMarkTest, LayoutIsThatOfQualcommMultiplePartition)
{
    std::set<u32> eleven;
    for (u32 b = 10; b < 21; ++b) {
        eleven.insert(b);
    }
    BadBlockSet(0, {5, 6, 99, 100});
    BadBlockSet(2, eleven);
    std::vector<std::vector<u32>> tables[3];
    std::vector<std::string> logs[3];
    const u32 ids[3] = {26, 219, 231};
    for (int k = 0; k < 3; ++k) {
        sim.host.ActiveDutsSet(0xF);
        Build(ids[k]);
        sim.host.EventLogClear();
        PowerUp();
        for (int dut = 0; dut < 4; ++dut) {
            tables[k].push_back(Table(dut));
        }
        logs[k] = sim.host.EventLog();
        Destroy();
    }
    EXPECT_EQ(tables[0][0], Layout(geometry.devBlocks, {{0, 99, 90}, {100, 199, 95}}, {5, 6, 99, 100}));
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(tables[k], tables[0]) << ids[k];
        EXPECT_EQ(logs[k], logs[0]) << ids[k];
    }
}

// The checked pages, data and masks over the options, and the event-log lines that show the
// values used.
TEST_F(SpecialMarkTest, PagesAndMasksOverOptions)
{
    struct Options {
        std::optional<u32> pageStart, pages, position, bytes;
    };
    const struct {
        const char* name;
        u8 width;
        Options options;
        u16 firstPage;
        u16 pages;
        std::map<u32, u16> compared;  // main-area entry -> mask
        const char* locationLine;
    } cases[] = {
        {"defaults: word 0 of pages 0 and 1", 16, {}, 0, 2, {{0, 0x0000}},
         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n"},
        {"3 bytes at word 10: the second word by its low byte", 16, {std::nullopt, std::nullopt, 10, 3}, 0, 2,
         {{10, 0x0000}, {11, 0xFF00}},
         "BB location in Main Area: #10(byte or word, depends on device, 0 based), takes #3 bytes\n"},
        {"70 pages refused, 2 kept", 16, {std::nullopt, 70, std::nullopt, std::nullopt}, 0, 2, {{0, 0x0000}},
         nullptr},
        {"pages 62 and 63", 16, {62, 2, std::nullopt, std::nullopt}, 62, 2, {{0, 0x0000}}, nullptr},
        // Two pages from page 63 would reach past the block: only page 63 is checked.
        {"page 63 alone", 16, {63, std::nullopt, std::nullopt, std::nullopt}, 63, 1, {{0, 0x0000}}, nullptr},
        {"position and bytes out of range", 16, {std::nullopt, std::nullopt, 1024, 2049}, 0, 2, {{0, 0x0000}},
         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n"},
        {"the last main word", 16, {std::nullopt, std::nullopt, 1023, 3}, 0, 2, {{1023, 0x0000}},
         "BB location in Main Area: #1023(byte or word, depends on device, 0 based), takes #2 bytes\n"},
        {"8-bit defaults: byte 0", 8, {}, 0, 2, {{0, 0xFF00}},
         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n"},
        {"8-bit: 3 bytes at byte 5", 8, {std::nullopt, std::nullopt, 5, 3}, 0, 2,
         {{5, 0xFF00}, {6, 0xFF00}, {7, 0xFF00}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        geometry.devWidth = c.width;
        geometry.mainWords = c.width == 8 ? 2048 : 1024;
        geometry.spareWords = c.width == 8 ? 64 : 32;
        const std::pair<const char*, std::optional<u32>> options[] = {
            {"BBM location Page within Block", c.options.pageStart},
            {"BBM location Pages", c.options.pages},
            {"BBM location in Main Area", c.options.position},
            {"BBM bytes in Main Area", c.options.bytes},
        };
        for (const auto& [name, value] : options) {
            sim.host.OptionClear(name);
            if (value) {
                Option(name, *value);
            }
        }
        sim.host.EventLogClear();
        Build(219);
        EXPECT_EQ(scheme->BB_MarkGetNumPages(0), c.pages);
        const std::string pagesLine = "In page #" + std::to_string(c.firstPage) + " to #" +
                                      std::to_string(c.firstPage + c.pages - 1) + ", (0 based) of each block\n";
        const std::vector<std::string>& log = sim.host.EventLog();
        ASSERT_GE(log.size(), 4u);
        const std::vector<std::string> lines(log.end() - 4, log.end());
        EXPECT_EQ(lines[0], "If use the BBM specified BBM detection, then:\n");
        if (c.locationLine != nullptr) {
            EXPECT_EQ(lines[1], c.locationLine);
        }
        EXPECT_EQ(lines[2], pagesLine);
        EXPECT_EQ(lines[3], "----------------------------------------------\n");
        for (int check = 0; check < c.pages; ++check) {
            const Query q = MarkQuery(check, 7);
            EXPECT_EQ(q.answer, 1);
            EXPECT_EQ(q.page, c.firstPage + check);
            std::vector<u16> data(2 * PageBytes(), kSentinel);
            std::fill_n(data.begin(), geometry.mainWords, 0xFFFF);
            EXPECT_EQ(q.data, data);
            EXPECT_EQ(q.mask, Masks(c.compared));
        }
        Destroy();
    }
}

TEST_F(SpecialMarkTest, ZeroPagesOrBytesAreRefused)
{
    for (const char* option : {"BBM location Pages", "BBM bytes in Main Area"}) {
        SCOPED_TRACE(option);
        sim.host.OptionClear("BBM location Pages");
        sim.host.OptionClear("BBM bytes in Main Area");
        Option(option, 0);
        const HostException e = ExpectRaise([&] { Build(219); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "'" + std::string(option) + "' has bad value");
        Destroy();
    }
}

// The verdict of a page: the DUTs whose checked words differed, kept per block until the next
// scan begins.
TEST_F(SpecialMarkTest, VerdictsAreKeptPerBlock)
{
    Option("BBM location in Main Area", 10);
    Option("BBM bytes in Main Area", 3);
    Build(219);
    EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    std::vector<u16> results(geometry.mainWords + geometry.spareWords, 0);
    results[9] = 0x8;   // not checked
    results[10] = 0x4;  // DUT 2
    results[11] = 0x1;  // DUT 0
    results[12] = 0x2;  // not checked
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(0, 5, results.data()), 0x5);
    results[10] = 0;
    results[11] = 0x10;  // no such DUT
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(1, 5, results.data()), 0);
    results[11] = 0x2;
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(1, 8191, results.data()), 0x2);
    std::vector<u8> info(geometry.devBlocks, 0xAA);
    EXPECT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expected(geometry.devBlocks, 0);
    expected[5] = 0x5;
    expected[8191] = 0x2;
    EXPECT_EQ(info, expected);
    scheme->BB_InitialHandleBBMark();
    scheme->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, std::vector<u8>(geometry.devBlocks, 0));
}

TEST_F(SpecialMarkTest, OtherBusWidthsAreRefused)
{
    geometry.devWidth = 32;
    const HostException init = ExpectRaise([&] { Build(219); });
    EXPECT_EQ(init.text, "device data width specified niether 16 nor 8!?");
    std::vector<u16> buffer(4096, 0);
    int page = 0;
    HostException e = ExpectRaise([&] { scheme->BB_MarkQueryPage(0, 0, page, buffer.data(), buffer.data()); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "DEVICE WIDTH not supported!\n");
    e = ExpectRaise([&] { scheme->BB_MarkAnalyzePageResult(0, 0, buffer.data()); });
    EXPECT_EQ(e.text, "DEVICE WIDTH not supported!\n");
}

// ---- through the engine's power-up scan ----

class DetectionPowerUp : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        for (const auto& [name, value] : OptionValues({{0, 15, 12}, {16, 31, 12}})) {
            Host().OptionSet(name, value);
        }
    }
    // A page of erased words but `marked` (word -> value), written straight into a device.
    void MarkedPage(int dut, u32 block, u32 page, const std::map<u32, u16>& marked)
    {
        std::vector<u16> words(1056, 0xFFFF);
        for (const auto& [word, value] : marked) {
            words[word] = value;
        }
        DevicePageWrite(dut, block, page, words);
        SimClock::AdvanceMs(1);
    }
    std::vector<u8> Info() const { return std::vector<u8>(nand->m_PrimaryBadBlockInfo_p, nand->m_PrimaryBadBlockInfo_p + kBlocks); }
    std::array<u32, 4> Translate(u32 logical)
    {
        std::array<u32, 4> physical{};
        nand->m_BadBlockMgr_p->BlockNumTranslate(logical, physical.data());
        return physical;
    }
};

// Marks in the main area of the checked pages make a block bad on the DUTs that carry them;
// marks elsewhere (a spare-area factory mark, an unchecked page, an unchecked byte) do not. The
// partitions then skip the blocks found.
TEST_F(DetectionPowerUp, MainAreaMarksOfTheCheckedPagesAreFound)
{
    Host().OptionSet("Bad block handling type", 219);
    Host().OptionSet("bad block detection", 1);
    MarkedPage(2, 5, 1, {{0, 0xFF00}});    // page 1, high byte: DUT 2
    MarkedPage(0, 9, 0, {{0, 0x0000}});    // page 0: DUT 0
    MarkedPage(3, 9, 0, {{0, 0xFFFE}});    // DUT 3, one bit
    MarkedPage(1, 3, 2, {{0, 0x0000}});    // page 2 is not checked
    MarkedPage(1, 20, 0, {{1, 0x0000}});   // word 1 is not checked
    Dut(1).FactoryBadBlocksSet({12});      // a spare-area mark is not this scheme's
    CreateInitialized();
    EXPECT_EQ(nand->m_BBMarkStyle, BadBlockMgr::BBMARK_PAGECHECK);
    nand->PowerUp();
    std::vector<u8> expected(kBlocks, 0);
    expected[5] = 0x4;
    expected[9] = 0x9;
    EXPECT_EQ(Info(), expected);
    EXPECT_NE(ose::DebugOutput().find("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n"),
              std::string::npos);
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{5, 5, 6, 5}));
    EXPECT_EQ(Translate(9), (std::array<u32, 4>{10, 9, 10, 10}));
    EXPECT_EQ(Translate(12)[1], 12u);
    nand->PowerDown();
    EXPECT_TRUE(Host().MisCompares().empty()) << "the same marks at power-down";
}

// Three bytes at word 10 of page 4 only: word 11 is compared by its low byte.
TEST_F(DetectionPowerUp, ChosenPageAndBytes)
{
    Host().OptionSet("Bad block handling type", 219);
    Host().OptionSet("bad block detection", 1);
    Host().OptionSet("BBM location Page within Block", 4);
    Host().OptionSet("BBM location Pages", 1);
    Host().OptionSet("BBM location in Main Area", 10);
    Host().OptionSet("BBM bytes in Main Area", 3);
    MarkedPage(0, 2, 4, {{11, 0xFF12}});  // low byte of word 11: bad
    MarkedPage(1, 2, 4, {{11, 0x12FF}});  // high byte of word 11: not compared
    MarkedPage(2, 2, 4, {{10, 0x7FFF}});  // word 10: bad
    MarkedPage(3, 2, 0, {{10, 0x0000}});  // page 0 is not checked
    CreateInitialized();
    nand->PowerUp();
    std::vector<u8> expected(kBlocks, 0);
    expected[2] = 0x5;
    EXPECT_EQ(Info(), expected);
}

// Without "bad block detection" the engine's own scan of the spare-area marks runs.
TEST_F(DetectionPowerUp, DetectionOffUsesTheFactoryMarks)
{
    Host().OptionSet("Bad block handling type", 219);
    MarkedPage(2, 5, 0, {{0, 0x0000}});
    Dut(1).FactoryBadBlocksSet({12});
    CreateInitialized();
    nand->PowerUp();
    std::vector<u8> expected(kBlocks, 0);
    expected[12] = 0x2;
    EXPECT_EQ(Info(), expected);
}

// "MPF IECC" asks for the table style but names no table page: with "bad block detection" 1
// every socket fails the scan; with 2 the engine falls back to its own scan.
TEST_F(DetectionPowerUp, TableStyleWithoutTablePages)
{
    Host().OptionSet("Bad block handling type", 257);
    Host().OptionSet("bad block detection", 1);
    Dut(1).FactoryBadBlocksSet({12});
    CreateInitialized();
    const HostException e = ExpectRaise([&] { nand->PowerUp(); });
    EXPECT_EQ(e.text, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(Logged("BB mark style As error met\n"));
    ASSERT_FALSE(Host().MisCompares().empty());
    EXPECT_EQ(Host().MisCompares().back().op, AlgorithmTypes::DEV_OP_BBSCAN);
    EXPECT_EQ(Host().MisCompares().back().dutMask, 0xF);

    Host().ActiveDutsSet(0xF);
    Host().OptionSet("bad block detection", 2);
    nand->Initialize();
    nand->PowerUp();
    EXPECT_TRUE(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[12], 0x2);
    nand->PowerDown();
}

} // namespace
