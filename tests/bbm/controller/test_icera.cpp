// "BBM ICERA" (152) and "BBM ICERA 4bit ECC" (240): the boot layout both share, their header
// copy pages with each scheme's code, and the read-back of the bitmap pages.
#include "TableCases.h"
#include "TextFormat.h"
#include "ecc/IceraEcc.h"
#include "support/IceraFormats.h"
#include "support/MonahansFormats.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace icera_format;
using monahans_format::BufferOrder;
using monahans_format::DeviceOrder;

constexpr u32 kIcera = 152;
constexpr u32 kIcera4bit = 240;
const u32 kIceras[] = {kIcera, kIcera4bit};
const std::map<u32, std::string> kFiles = {{kIcera, "..\\BBMgr_ICERA.cpp"}, {kIcera4bit, "..\\BBMgr_ICERA_4bitECC.cpp"}};
const std::map<u32, std::string> kClasses = {{kIcera, "BBMgr_ICERA"}, {kIcera4bit, "BBMgr_ICERA_4bitECC"}};

const char* const kOptHeaders = "ICERA: Header Copies";
const char* const kOptBootBlocks = "ICERA: Boot Code Blocks";
const char* const kOptBootCopies = "ICERA: Boot Code Copies";
const char* const kOptFSStart = "ICERA: Filesystem Start Block";
const char* const kOptMaxHeaderBB = "ICERA: Max BB in Header Area";
const char* const kOptPart2Start = "ICERA: Filesystem 2nd Partition Start Block";
const char* const kOptPart3Start = "ICERA: Filesystem 3rd Partition Start Block";
const char* const kOptPart1Blocks = "ICERA: Filesystem 1st Partition Blocks";
const char* const kOptPart2Blocks = "ICERA: Filesystem 2nd Partition Blocks";
const char* const kMismatch = "BB_TableAnalyzeResult ECC mismatch!\n";

class IceraTest : public SchemeFixture {
protected:
    void X8()
    {
        geometry.mainWords = 2048;
        geometry.spareWords = 64;
        geometry.devWidth = 8;
    }
    u32 WordSize() const { return geometry.devWidth / 8u; }
    void Bad(int dut, const std::set<u32>& blocks)
    {
        for (u32 b : blocks) {
            BadBlocks(dut, {b});
        }
        m_bad[dut] = blocks;
    }

    // The expected header copy page of DUT `dut` in device order, with the scheme's code.
    std::vector<u8> ExpectedPage(u32 id, u32 copy, u32 page, int dut, u32 h = 4, u32 b = 1)
    {
        const std::set<u32>& bad = m_bad[dut];
        std::vector<u8> device;
        if (page == 0) {
            std::array<u32, 4> locations{};
            for (u32 k = 0; k < 4; ++k) {
                locations[k] = SkipFrom(h + k * b, h, bad);
            }
            const u32 lastBoot = SkipFrom(h + 4 * b - 1, h, bad);
            device = HeaderFields(DeviceOrder(ImagePage(copy, 0), WordSize()), geometry.devBlocks, copy, locations,
                                  id == kIcera4bit ? &lastBoot : nullptr);
        } else {
            device = Bitmap(bad);
        }
        if (id == kIcera) {
            PageCode16(device);
        } else {
            PageCode52(device);
        }
        return device;
    }

    // What the engine hands the scheme for a page it read: one word per device word (an 8-bit
    // device's byte in the low half).
    std::vector<u16> Words(const std::vector<u8>& device) const
    {
        const std::vector<u8> buffer = BufferOrder(device, WordSize());
        std::vector<u16> words;
        if (WordSize() == 2) {
            for (std::size_t k = 0; k < buffer.size(); k += 2) {
                words.push_back(static_cast<u16>(buffer[k] << 8 | buffer[k + 1]));
            }
        } else {
            words.assign(buffer.begin(), buffer.end());
        }
        return words;
    }

    // Hands one table page per DUT to the scheme.
    int Analyze(int index, std::array<std::vector<u16>, 4>& words)
    {
        u16* data[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
        return scheme->BB_TableAnalyzeResult(index, data);
    }

    std::map<int, std::set<u32>> m_bad;
};

class IceraBothTest : public IceraTest, public ::testing::WithParamInterface<u32> {};

// ---- layout: defaults ----

TEST_P(IceraBothTest, DefaultLayout)
{
    const u32 id = GetParam();
    Bad(1, {5});
    Bad(2, {18, 100});
    Build(id);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8032u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8032u);
    EXPECT_EQ(scheme->BB_QueryStyle(), 2);
    EXPECT_FALSE(scheme->BBMDisturbBlankCheck());
    EXPECT_EQ(scheme->BB_TableGetNumPages(), 4);
    // Blocks 8-15 (the boot area's spare blocks) are not programmed from the image.
    for (u32 block : {0u, 7u, 16u, 8031u}) {
        EXPECT_TRUE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    for (u32 block : {8u, 15u}) {
        EXPECT_FALSE(sim.host.BlockOpMapGet(1, block)) << block;
    }
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(3), (std::array<u32, 4>{3, 3, 3, 3}));
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{5, 6, 5, 5}));
    EXPECT_EQ(Translate(7), (std::array<u32, 4>{7, 8, 7, 7}));
    EXPECT_EQ(Translate(18), (std::array<u32, 4>{18, 18, 19, 18}));
    EXPECT_EQ(Translate(99), (std::array<u32, 4>{99, 99, 101, 99}));
    EXPECT_EQ(Translate(100), (std::array<u32, 4>{100, 100, 102, 100}));
    // The header names the boot copies: DUT 1 (bad block 5) at 4, 6, 7, 8, the others at 4-7.
    ImageWindow(0, 1);
    const PageData header = PageDataGet(0, 0);
    for (int dut : {0, 1}) {
        const std::vector<u8> device = DeviceOrder(DutPage(header, dut), WordSize());
        const std::vector<u8> expected = dut == 1 ? std::vector<u8>{4, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}
                                                  : std::vector<u8>{4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0};
        EXPECT_EQ(std::vector<u8>(device.begin() + 24, device.begin() + 40), expected) << dut;
        EXPECT_EQ(std::vector<u8>(device.begin() + 16, device.begin() + 20), (std::vector<u8>{0x00, 0x20, 0x00, 0x00}));
    }
}

// ---- layout: partitions ----

TEST_P(IceraBothTest, PartitionsAndTheirAllowances)
{
    const u32 id = GetParam();
    Option(kOptPart2Start, 1000);
    Option(kOptPart1Blocks, 900);   // partition 0: 16-915, absorbs 84
    Option(kOptPart3Start, 999);    // not above partition 1's start: absent
    Option(kOptPart2Blocks, 8000);  // not below NP - start: the default
    Bad(0, {999, 1001});
    Bad(3, {20, 950});
    Build(id);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 915));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 916));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 999));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 1000));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 8031));
    ose::DebugOutputClear();
    Destroy();
    Build(id);
    const std::string out = ose::DebugOutput();
    EXPECT_NE(out.find("FS partition[#0], start blok = #16, used data blocks = #900, bb max = #84\n"), std::string::npos);
    EXPECT_NE(out.find("FS partition[#1], start blok = #1000, used data blocks = #7032, bb max = #160\n"),
              std::string::npos);
    EXPECT_EQ(out.find("FS partition[#2]"), std::string::npos);
    ASSERT_FALSE(PowerUp());
    // Partition 1 skips from its own start (999 lies before it); a block between the partitions
    // skips from F; partition 0 from F.
    EXPECT_EQ(Translate(1000)[0], 1000u);
    EXPECT_EQ(Translate(1001)[0], 1002u);
    EXPECT_EQ(Translate(950)[3], 952u);
    EXPECT_EQ(Translate(19)[3], 19u);
    EXPECT_EQ(Translate(20)[3], 21u);
}

TEST_P(IceraBothTest, AreaAllowances)
{
    const u32 id = GetParam();
    const struct {
        const char* what;
        OptionList options;
        std::set<u32> bad;  // DUT 1 (socket 3)
        const char* text;   // empty: passes
    } cases[] = {
        {"header block bad, none allowed", {}, {2},
         "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"},
        {"header block bad, one allowed", {{kOptMaxHeaderBB, 1}}, {2}, ""},
        {"boot area: its 8 spare blocks bad", {}, {4, 5, 6, 7, 8, 9, 10, 11}, ""},
        {"boot area: one more", {}, {4, 5, 6, 7, 8, 9, 10, 11, 15},
         "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB allowed\n"},
        {"partition 0 absorbs 4", {{kOptPart1Blocks, 10}, {kOptPart2Start, 30}}, {16, 17, 18, 29}, ""},
        {"partition 0: one more", {{kOptPart1Blocks, 10}, {kOptPart2Start, 30}}, {16, 17, 18, 20, 29},
         "There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedOptions options(sim.host, c.options);
        ClearBadBlocks();
        sim.host.ActiveDutsSet(0xF);
        sim.host.MisComparesClear();
        sim.host.EventLogClear();
        Bad(1, c.bad);
        Build(id);
        EXPECT_FALSE(PowerUp());
        if (*c.text == '\0') {
            EXPECT_TRUE(sim.host.MisCompares().empty());
        } else {
            ASSERT_EQ(sim.host.MisCompares().size(), 1u);
            EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
            EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(sim.host.EventLog().back(), c.text);
        }
        Destroy();
    }
}

// With bad header copy blocks allowed, a DUT gets nothing on its bad ones, on any page.
TEST_P(IceraBothTest, BadHeaderBlockSkippedWhereAllowed)
{
    Option(kOptMaxHeaderBB, 1);
    Bad(1, {2});
    Build(GetParam());
    EXPECT_TRUE(scheme->BBMDisturbBlankCheck());
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 4);
    for (u32 page : {0u, 1u, 5u}) {
        const PageData data = PageDataGet(2, page);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT) << page;
        EXPECT_EQ(data.data[1], nullptr) << page;
        EXPECT_NE(data.data[0], nullptr) << page;
    }
    EXPECT_EQ(PageDataGet(2, 5).data[0], WindowPage(2, 5));
    EXPECT_EQ(PageDataGet(3, 5).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_P(IceraBothTest, Refusals)
{
    const u32 id = GetParam();
    const struct {
        const char* what;
        u32 imgBlocks;
        u32 badMax;
        OptionList options;
        const char* text;
    } cases[] = {
        {"all header blocks may be bad", 8192, 160, {{kOptMaxHeaderBB, 4}}, "Too many BB allowed in header area!"},
        {"one header copy", 8192, 160, {{kOptHeaders, 1}}, "'ICERA: Header Copies' has bad value"},
        {"no header copy", 8192, 160, {{kOptHeaders, 0}}, "'ICERA: Header Copies' has bad value"},
        {"file system inside the boot area", 8192, 160, {{kOptFSStart, 7}}, "Filesystem start block error"},
        {"boot area wrapping", 8192, 160, {{kOptBootBlocks, 0x40000000}, {kOptBootCopies, 0x40000000}},
         "'ICERA: Boot Code Blocks' has bad value"},
        {"boot copies past the device", 8192, 160, {{kOptBootBlocks, 3000}, {kOptBootCopies, 0}},
         "'ICERA: Boot Code Blocks' has bad value"},
        {"file system past the device", 8192, 160, {{kOptFSStart, 8193}}, "'ICERA: Filesystem Start Block' has bad value"},
        {"partitions overlapping", 8192, 160, {{kOptPart2Start, 1000}, {kOptPart1Blocks, 985}},
         "FS partition settings overlapped!"},
        {"image past the device", 8193, 160, {}, "Image blks exceed device blks"},
        {"reserved area past the device", 8192, 8193, {}, "RBA area exceeds device size."},
        {"reserved area the whole device", 8192, 8192, {}, "UBA start block is in RBA area."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        geometry.imgBlocks = c.imgBlocks;
        geometry.blkBadMax = c.badMax;
        const ScopedOptions options(sim.host, c.options);
        ExpectRefused([&] { Build(id); }, c.text, kFiles.at(id));
        Destroy();
    }
    // Up to H - 1 bad header blocks may be allowed; partitions may touch.
    for (const OptionList& fine : {OptionList{{kOptMaxHeaderBB, 3}}, OptionList{{kOptPart2Start, 1000}, {kOptPart1Blocks, 984}},
                                   OptionList{{kOptHeaders, 2}, {kOptMaxHeaderBB, 1}}}) {
        const ScopedOptions options(sim.host, fine);
        geometry = Geometry{};
        Build(id);
        Destroy();
    }
}

TEST_P(IceraBothTest, PagesOfOtherSizesRefused)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;  // 4096 + 128 bytes
    const HostException e = ExpectRaise([&] { Build(GetParam()); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Only 2048 page devices supportted by this BBM now");
}

TEST_P(IceraBothTest, HostMemoryRefused)
{
    const u32 id = GetParam();
    for (u32 after = 0; after < 12; ++after) {
        sim.host.MemAllocFailAfter(after);
        ExpectRefused([&] { Build(id); }, "No enough memory for the ICERA header copy pages", kFiles.at(id));
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u) << after;
    }
    sim.host.MemAllocFailAfter(12);
    const HostException e = ExpectRaise([&] { Build(id); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: m_BadBlockInfo_p");
}

TEST_P(IceraBothTest, DebugTexts)
{
    const std::string name = kClasses.at(GetParam());
    ose::DebugOutputClear();
    Build(GetParam());
    Destroy();
    const std::string out = ose::DebugOutput();
    EXPECT_NE(out.find(name + "::Initialize ()\n"), std::string::npos);
    EXPECT_NE(out.find("m_mainarea_sz_bytes = #2048, m_spare_sz_bytes = #64, m_page_sz_bytes = #2112\n"),
              std::string::npos);
    EXPECT_NE(out.find(name + ":\nm_dwNumHeaderCpy = #4, m_dwMaxBBallowedWithinHeaderArea = #0\n"
                              "m_dwBootCodeBlocks = #1, m_dwBootCodeCopies = #4, m_dwImageFSStartBlock = #16\n"
                              "FS partition[#0], start blok = #16, used data blocks = #8016, bb max = #160\n"),
              std::string::npos);
    EXPECT_NE(out.find(name + ": dtor\nBadBlockMgr: dtor\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraBothTest, ::testing::ValuesIn(kIceras),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

// ---- header copy pages, byte for byte ----

class IceraPagesTest : public IceraTest, public ::testing::WithParamInterface<std::tuple<u32, bool>> {};

TEST_P(IceraPagesTest, HeaderAndBitmapPagesPerSocket)
{
    const auto [id, x8] = GetParam();
    if (x8) {
        X8();
    }
    Option(kOptBootBlocks, 2);
    Bad(0, {});
    Bad(1, {5, 6, 8191});
    Bad(2, {4, 13, 1000, 4096});
    Bad(3, {7, 8, 9});
    Build(id);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 4);
    for (u32 copy = 0; copy < 4; ++copy) {
        for (u32 page : {0u, 1u}) {
            const PageData data = PageDataGet(copy, page);
            ASSERT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_EQ(DeviceOrder(DutPage(data, dut), WordSize()), ExpectedPage(id, copy, page, dut, 4, 2))
                    << "copy " << copy << " page " << page << " DUT " << dut;
            }
        }
        EXPECT_EQ(PageDataGet(copy, 2).data[0], WindowPage(copy, 2)) << "the other pages are the image's";
    }
    // Hand-worked: DUT 0's bitmap main area is all zero; DUT 1's bad block 8191 sets bit 7 of
    // byte 1023, and 5, 6 bits 5, 6 of byte 0.
    const std::vector<u8> none = DeviceOrder(DutPage(PageDataGet(0, 1), 0), WordSize());
    EXPECT_EQ(std::vector<u8>(none.begin(), none.begin() + 2048), std::vector<u8>(2048, 0x00));
    const std::vector<u8> bitmap = DeviceOrder(DutPage(PageDataGet(0, 1), 1), WordSize());
    EXPECT_EQ(bitmap[1023], 0x80);
    EXPECT_EQ(bitmap[0], 0x60);
    // The header's copy number and its 4-bit field: boot copy 3 ends at logical 4 + 8 - 1.
    const std::vector<u8> header = DeviceOrder(DutPage(PageDataGet(3, 0), 1), WordSize());
    EXPECT_EQ(std::vector<u8>(header.begin() + 20, header.begin() + 24), (std::vector<u8>{3, 0, 0, 0}));
    if (id == kIcera4bit) {
        EXPECT_EQ(header[56], SkipFrom(11, 4, {5, 6, 8191}));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraPagesTest, ::testing::Combine(::testing::ValuesIn(kIceras), ::testing::Bool()),
                         [](const auto& info) {
                             return "Id" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_x8" : "_x16");
                         });

// The checksum covers bytes 56-59: the 4-bit scheme's last-boot-block field.
TEST_F(IceraTest, ChecksumCoversTheLastBootBlockField)
{
    Bad(1, {6});
    Build(kIcera4bit);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const PageData data = PageDataGet(0, 0);
    const std::vector<u8> dut0 = DeviceOrder(DutPage(data, 0), 2);
    const std::vector<u8> dut1 = DeviceOrder(DutPage(data, 1), 2);
    EXPECT_EQ(dut0[56], 7);
    EXPECT_EQ(dut1[56], 8);
    EXPECT_EQ(std::vector<u8>(dut0.begin() + 40, dut0.begin() + 56), std::vector<u8>(dut1.begin() + 40, dut1.begin() + 56));
    EXPECT_NE(std::vector<u8>(dut0.begin(), dut0.begin() + 4), std::vector<u8>(dut1.begin(), dut1.begin() + 4));
    EXPECT_EQ(Checksum(&dut1[4], 56), u32{dut1[0]} | u32{dut1[1]} << 8 | u32{dut1[2]} << 16 | u32{dut1[3]} << 24);
}

// ---- read-back of the bitmap pages ----

class IceraReadBackTest : public IceraTest, public ::testing::WithParamInterface<std::tuple<u32, bool>> {
protected:
    void SetUp() override
    {
        IceraTest::SetUp();
        if (std::get<1>(GetParam())) {
            X8();
        }
        Build(std::get<0>(GetParam()));
        ASSERT_FALSE(PowerUp());
    }
    // Bitmap pages of the given bad blocks per DUT with the scheme's code, as the engine reads them.
    std::array<std::vector<u16>, 4> Pages(const std::array<std::set<u32>, 4>& bad)
    {
        std::array<std::vector<u16>, 4> words;
        for (int dut = 0; dut < 4; ++dut) {
            std::vector<u8> page = Bitmap(bad[dut]);
            if (std::get<0>(GetParam()) == kIcera) {
                PageCode16(page);
            } else {
                PageCode52(page);
            }
            words[dut] = Words(page);
        }
        return words;
    }
};

TEST_P(IceraReadBackTest, AllCopiesReadGiveTheUnionOfTheirBitmaps)
{
    EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    for (int index = 0; index < 4; ++index) {
        int block = -1;
        int page = -1;
        EXPECT_EQ(scheme->BB_TableQueryPage(index, block, page), 1);
        EXPECT_EQ(block, index);
        EXPECT_EQ(page, 1);
    }
    int block = 77;
    int page = 77;
    EXPECT_EQ(scheme->BB_TableQueryPage(4, block, page), 0);
    EXPECT_EQ(block, 77);

    std::vector<u8> info(8192, 0xEE);
    for (int index = 0; index < 4; ++index) {
        // Copy 2 knows one more bad block on DUT 3.
        std::array<std::vector<u16>, 4> words =
            Pages({std::set<u32>{}, {5, 8191}, {100}, index == 2 ? std::set<u32>{7, 4000} : std::set<u32>{7}});
        EXPECT_EQ(Analyze(index, words), 1) << index;
        EXPECT_EQ(scheme->BB_GetBadBlockInfo(info.data()), index == 3) << index;
    }
    std::vector<u8> expected(8192, 0);
    expected[5] = 0x2;
    expected[8191] = 0x2;
    expected[100] = 0x4;
    expected[7] = 0x8;
    expected[4000] = 0x8;
    EXPECT_EQ(info, expected);
    std::array<std::vector<u16>, 4> words = Pages({});
    EXPECT_EQ(Analyze(4, words), 0) << "past the header copies";
    // A new scan starts afresh.
    EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info.data()));
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(nullptr));
}

TEST_P(IceraReadBackTest, OneAlteredCodeByteFailsTheRead)
{
    const u32 id = std::get<0>(GetParam());
    scheme->BB_InitialHandleBBMark();
    std::array<std::vector<u16>, 4> words = Pages({std::set<u32>{1}, {2}, {3}, {4}});
    // DUT 2's chunk 1 code: its low byte, at spare byte 24.
    std::vector<u8> device = Bitmap({3});
    if (id == kIcera) {
        PageCode16(device);
    } else {
        PageCode52(device);
    }
    const u16 stored = static_cast<u16>(device[2048 + 24] | device[2048 + 25] << 8);
    device[2048 + 24] ^= 0x01;
    words[2] = Words(device);
    ose::DebugOutputClear();
    EXPECT_EQ(Analyze(0, words), 0);
    EXPECT_EQ(sim.host.EventLog().back(), kMismatch);
    if (id == kIcera) {
        const std::string out = ose::DebugOutput();
        EXPECT_NE(out.find("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #0\n"
                           "dut#2 ecc mismatch while  fragment = 0x1, ecclocation = #2072 offset = #528\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(TextFormat("ecc = 0x%X, realecc = 0x%X\n", stored, stored ^ 0x01)), std::string::npos) << out;
    }
    std::vector<u8> info(8192);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info.data()));
}

// An inactive DUT's page is not looked at.
TEST_P(IceraReadBackTest, InactiveDutsAreSkipped)
{
    scheme->BB_InitialHandleBBMark();
    sim.host.ActiveDutsSet(0xB);  // DUT 2 out
    std::vector<u8> info(8192);
    for (int index = 0; index < 4; ++index) {
        std::array<std::vector<u16>, 4> words = Pages({std::set<u32>{10}, {}, {}, {}});
        words[2].assign(words[2].size(), 0x1234);
        EXPECT_EQ(Analyze(index, words), 1);
    }
    EXPECT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[10], 0x1);
}

// An erased page fails the code: a fresh device has no table.
TEST_P(IceraReadBackTest, ErasedPageFailsTheCode)
{
    scheme->BB_InitialHandleBBMark();
    std::array<std::vector<u16>, 4> words;
    for (auto& w : words) {
        w.assign(geometry.mainWords + geometry.spareWords, WordSize() == 2 ? 0xFFFF : 0x00FF);
    }
    EXPECT_EQ(Analyze(0, words), 0);
    EXPECT_EQ(sim.host.EventLog().back(), kMismatch);
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraReadBackTest, ::testing::Combine(::testing::ValuesIn(kIceras), ::testing::Bool()),
                         [](const auto& info) {
                             return "Id" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_x8" : "_x16");
                         });

// A device whose block count is no multiple of 8: the bitmap's bits past its last block are
// not taken as blocks.
TEST_F(IceraTest, BitmapBitsPastTheLastBlockIgnored)
{
    geometry.devBlocks = 8190;
    geometry.imgBlocks = 8190;
    Build(kIcera);
    ASSERT_FALSE(PowerUp());
    scheme->BB_InitialHandleBBMark();
    std::vector<u8> page = Bitmap({8189, 8190, 8191});
    PageCode16(page);
    std::array<std::vector<u16>, 4> words;
    words.fill(Words(page));
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(Analyze(index, words), 1);
    }
    std::vector<u8> info(8190, 0);
    EXPECT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[8189], 0xF);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0xF), 1);
}

TEST_F(IceraTest, FourBitSpareCopyRefusedRaises)
{
    Build(kIcera4bit);
    ASSERT_FALSE(PowerUp());
    std::array<std::vector<u16>, 4> words;
    for (auto& w : words) {
        w.assign(1056, 0xFFFF);
    }
    // Past the header copies nothing is taken.
    sim.host.MemAllocFailAfter(0);
    EXPECT_EQ(Analyze(4, words), 0);
    ExpectRefused([&] { Analyze(0, words); }, "No enough memory for the spare area copy", kFiles.at(kIcera4bit));
}

} // namespace
