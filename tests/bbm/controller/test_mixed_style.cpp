// "Mixed style Multiple Partition": partitions of four bad-block styles from the options, the
// BBMAP block programmed in block 0's place, the mixed-style table pages against their format,
// and the tables read back through the table protocol (a table counts only whole).
#include "TableCases.h"
#include "support/NfcBbtFormats.h"
#include "support/SchemeFixture.h"

#include <map>
#include <set>

namespace {

namespace fmt = nfc_bbt_format;
using Bytes = std::vector<u8>;

constexpr u32 kMixed = 156;
constexpr u32 kNoAttribute = 0xFFFFFFFEu;
constexpr u32 kNoMaxBB = 0xFFFF0000u;  // an Attribute whose maxBB half gives none
const char* const kFile = "..\\BBMgr_MixedStyleMPF.cpp";

struct MixedPart {
    u32 start;
    u32 end;
    u32 length;
    u32 attribute = kNoAttribute;
};

class MixedStyle : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        Device(48);
        sim.host.JobOpSet(0);  // neither a program nor a verify, unless a test says so
    }
    // x8, 2048 + 64 bytes a page.
    void Device(u32 blocks, u8 width = 8)
    {
        geometry.devBlocks = blocks;
        geometry.imgBlocks = blocks;
        geometry.devWidth = width;
        geometry.mainWords = width == 8 ? 2048 : 1024;
        geometry.spareWords = width == 8 ? 64 : 32;
        geometry.blkBadMax = blocks / 4;
    }
    void Layout(const std::vector<MixedPart>& parts)
    {
        for (u32 k = 0; k < parts.size(); ++k) {
            const std::string base = "QMP Partition " + std::to_string(k + 1) + " ";
            Option(base + "Start", parts[k].start);
            Option(base + "End", parts[k].end);
            Option(base + "Length", parts[k].length);
            if (parts[k].attribute != kNoAttribute) {
                Option(base + "Attribute", parts[k].attribute);
            }
        }
    }
    // Skip, BB map skip (data at blocks 16 to 19), none, BB map none up to the device end.
    std::vector<MixedPart> Standard() const
    {
        return {{0, 9, 8, kNoMaxBB | 1}, {10, 19, 4, kNoMaxBB | 2}, {20, 29, 10, kNoMaxBB | 0}, {30, 47, 18, kNoMaxBB | 3}};
    }
    // The host's image for the pages the scheme reads itself.
    void HostImage()
    {
        Bytes image;
        for (u32 b = 0; b < geometry.imgBlocks; ++b) {
            for (u32 p = 0; p < geometry.pagesPerBlk; ++p) {
                const Bytes page = ImagePage(b, p);
                image.insert(image.end(), page.begin(), page.end());
            }
        }
        sim.host.ImageSet(std::move(image));
    }
    bool Logged(const std::string& line) const
    {
        for (const std::string& posted : sim.host.EventLog()) {
            if (posted == line) {
                return true;
            }
        }
        return false;
    }
    Bytes TablePage(u32 logical, u32 page, u32 n, const std::set<u32>& bad)
    {
        return fmt::MixedStyleTablePage(ImagePage(logical, page), geometry.devBlocks, geometry.mainWords * geometry.devWidth / 8,
                                        geometry.devWidth / 8, page, n != geometry.devBlocks - 1, bad);
    }
    // pages[dut][index] as the engine reads them (erased where not given); the info and answer.
    bool Scan(const std::map<u32, std::map<int, Bytes>>& pages, std::vector<u8>& info)
    {
        scheme->BB_InitialHandleBBMark();
        for (int index = 0; index < scheme->BB_TableGetNumPages(); ++index) {
            std::array<std::vector<u16>, 4> read;
            u16* data[4];
            for (u32 dut = 0; dut < 4; ++dut) {
                read[dut].assign(geometry.mainWords + geometry.spareWords, 0xFFFF);
                const auto d = pages.find(dut);
                if (d != pages.end() && d->second.count(index)) {
                    read[dut] = fmt::EngineWords(d->second.at(index), geometry.devWidth / 8);
                }
                data[dut] = read[dut].data();
            }
            EXPECT_EQ(scheme->BB_TableAnalyzeResult(index, data), 1);
        }
        std::array<u16*, 4> none{};
        EXPECT_EQ(scheme->BB_TableAnalyzeResult(scheme->BB_TableGetNumPages(), none.data()), 0);
        info.assign(geometry.devBlocks, 0);
        return scheme->BB_GetBadBlockInfo(info.data());
    }
};

TEST_F(MixedStyle, TranslationByStyleAndTheBBMapExchange)
{
    Layout(Standard());
    Build(kMixed);
    BadBlocks(0, {1, 2});
    BadBlocks(1, {19});
    BadBlocks(2, {25});
    BadBlocks(3, {35});
    EXPECT_FALSE(PowerUp());
    struct Case {
        u32 logical;
        std::array<u32, 4> physical;
    };
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0}},      {1, {3, 1, 1, 1}},      {7, {9, 7, 7, 7}},  // skip upwards
        {19, {19, 18, 19, 19}}, {16, {16, 15, 16, 16}},                     // skip down from the end
        {25, {25, 25, 25, 25}}, {35, {35, 35, 35, 35}}, {47, {47, 47, 47, 47}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Translate(c.logical), c.physical) << "logical " << c.logical;
    }
    // While a program or a verify runs, block 0 and the BBMAP block (47) stand for each other.
    for (u32 op : {AlgorithmTypes::JOB_OP_PROGRAM, AlgorithmTypes::JOB_OP_VERIFY}) {
        sim.host.JobOpSet(op);
        EXPECT_EQ(Translate(0), (std::array<u32, 4>{47, 47, 47, 47}));
        EXPECT_EQ(Translate(47), (std::array<u32, 4>{0, 0, 0, 0}));
        EXPECT_EQ(Translate(1), (std::array<u32, 4>{3, 1, 1, 1}));
    }
    sim.host.JobOpSet(AlgorithmTypes::JOB_OP_READ_VERIFY);
    EXPECT_EQ(Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_TRUE(scheme->BBMDisturbBlankCheck());
    EXPECT_EQ(scheme->NumBlocksProgGet(), 48u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 48u);
    EXPECT_TRUE(Logged("Partition#0: start = 0x0, end = 0x9, length = 0x8, (datafile start = #0) style = 0x1, maxBB = #2 "
                       "[IN BLOCK]\n"));
    EXPECT_TRUE(Logged("Partition#3: start = 0x1E, end = 0x2F, length = 0x12, (datafile start = #30) style = 0x3, maxBB = "
                       "#16 [IN BLOCK]\n"));
    EXPECT_TRUE(Logged("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n"));
    EXPECT_TRUE(Logged("BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"));
    // Blocks holding no partition's data (partition 0's last two, the style-2 partition's lower
    // ones) have their program flags off.
    for (u32 b = 0; b < 48; ++b) {
        EXPECT_EQ(sim.host.BlockOpMapGet(1, b), b < 8 || b > 15) << "block " << b;
    }
}

TEST_F(MixedStyle, StyleTwoFromTheTopAndBelowBlockZero)
{
    // End 99, length 10, bad block 99 on DUT 0: the top logical block on block 98 for DUT 0.
    Device(100);
    Layout({{0, 89, 90, kNoMaxBB | 1}, {90, 99, 10, (2u << 16) | 2}});
    Build(kMixed);
    BadBlocks(0, {99});
    BadBlocks(1, {90, 95});
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(Translate(99), (std::array<u32, 4>{98, 99, 99, 99}));
    EXPECT_EQ(Translate(90), (std::array<u32, 4>{89, 88, 90, 90}));
    // Stepping down past block 0 on an active DUT raises 40.
    Destroy();
    ClearBadBlocks();
    Device(48);
    Layout({{0, 3, 4, (4u << 16) | 2}, {4, 47, 44, kNoMaxBB | 1}});
    Build(kMixed);
    BadBlocks(2, {3});
    EXPECT_FALSE(PowerUp());
    const HostException e = ExpectRaise([&] { Translate(0); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, kFile);
}

TEST_F(MixedStyle, TablePagesAndLeftOutDuts)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SCOPED_TRACE("x" + std::to_string(width));
        Device(48, width);
        Layout(Standard());
        Build(kMixed);
        HostImage();
        const std::map<int, std::set<u32>> bad = {{0, {1}}, {1, {19}}, {2, {25}}, {3, {35, 44}}};
        for (const auto& [dut, blocks] : bad) {
            for (u32 b : blocks) {
                BadBlocks(dut, {b});
            }
        }
        EXPECT_FALSE(PowerUp());
        ImageWindow(0, 48);
        // Style 2, page 0: every DUT its own mirror table over the image page.
        const PageData map2 = PageDataGet(17, 0);
        ASSERT_EQ(map2.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_TRUE(fmt::SameBytes(DutPage(map2, dut), TablePage(17, 0, 17, bad.at(dut)))) << "DUT " << dut;
        }
        // Page 1 of the same block: the image page for all.
        EXPECT_EQ(PageDataGet(17, 1).mode, BadBlockMgr::DATA_MODE_GANG);
        // Style 3 with a bad block: that DUT is left out, the others get the table.
        const PageData map3 = PageDataGet(35, 0);
        EXPECT_EQ(map3.data[3], nullptr);
        EXPECT_TRUE(fmt::SameBytes(DutPage(map3, 2), TablePage(35, 0, 35, bad.at(2))));
        EXPECT_EQ(PageDataGet(35, 5).data[3], nullptr);
        // Style 0 with a bad block: left out; no table.
        const PageData none = PageDataGet(25, 0);
        EXPECT_EQ(none.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(none.data[2], nullptr);
        EXPECT_EQ(DutPage(none, 0), ImagePage(25, 0));
        // The last device block carries the main copy; in a program run logical 0 brings it
        // (read from the image itself) and logical 47 brings block 0's page.
        sim.host.JobOpSet(AlgorithmTypes::JOB_OP_PROGRAM);
        const PageData first = PageDataGet(0, 0);
        EXPECT_TRUE(fmt::SameBytes(DutPage(first, 0), TablePage(47, 0, 47, bad.at(0))));
        EXPECT_EQ(DutPage(first, 0)[width == 8 ? 514 : 515], 'B') << "the main copy's signature";
        const PageData exchanged = PageDataGet(47, 3);
        EXPECT_EQ(exchanged.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(exchanged, 1), ImagePage(0, 3));
        // A read takes the image page as it is.
        const u8* read = PageDataGetRead(47, 0);
        EXPECT_EQ(Bytes(read, read + PageBytes()), ImagePage(47, 0));
        sim.host.JobOpSet(0);
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(MixedStyle, PartitionLimitsFailTheDut)
{
    // maxBB 1 in partition 0, none in partition 1 (the Attribute's high half and the maxBB
    // option -1 each remove it).
    Layout({{0, 9, 6, (1u << 16) | 1}, {10, 29, 5, kNoMaxBB | 1}, {30, 47, 18, kNoMaxBB | 1}});
    Option("QMP Partition 2 maxBB", 0xFFFFFFFFu);
    Build(kMixed);
    BadBlocks(1, {3, 4});
    BadBlocks(2, {3});
    BadBlocks(0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_BBSCAN);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 2u);
    EXPECT_TRUE(Logged("There are too many bad blocks(2) in partition#0 on DUT1, only #1 BB allowed\n"));
    EXPECT_TRUE(Logged("Partition#1: start = 0xA, end = 0x1D, length = 0x5, (datafile start = #10) style = 0x1, maxBB = "
                       "#-1 [IN BLOCK]\n"));
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_FALSE(scheme->BBMDisturbBlankCheck());
}

TEST_F(MixedStyle, NoPaddingMovesLaterPartitions)
{
    // Partition 0 leaves out its 5 unused blocks: the image of every later-starting partition
    // begins 5 blocks lower.
    Layout({{0, 9, 5, kNoMaxBB | 0x81}, {10, 29, 20, (3u << 16) | 1}, {30, 47, 18, kNoMaxBB | 0}});
    Build(kMixed);
    BadBlocks(0, {12});
    EXPECT_FALSE(PowerUp());
    EXPECT_TRUE(Logged("Partition#0: start = 0x0, end = 0x9, length = 0x5, (datafile start = #0) NO PADDING style = 0x1, "
                       "maxBB = #5 [IN BLOCK]\n"));
    EXPECT_TRUE(Logged("Partition#1: start = 0xA, end = 0x1D, length = 0x14, (datafile start = #5) style = 0x1, maxBB = "
                       "#3 [IN BLOCK]\n"));
    EXPECT_TRUE(Logged("Partition#2: start = 0x1E, end = 0x2F, length = 0x12, (datafile start = #25) style = 0x0, maxBB = "
                       "#17 [IN BLOCK]\n"));
    EXPECT_EQ(Translate(5), (std::array<u32, 4>{10, 10, 10, 10}));
    EXPECT_EQ(Translate(7), (std::array<u32, 4>{13, 12, 12, 12}));
    EXPECT_EQ(Translate(25), (std::array<u32, 4>{30, 30, 30, 30}));
    EXPECT_EQ(scheme->NumBlocksProgGet(), 48u);
}

TEST_F(MixedStyle, Refusals)
{
    struct Case {
        const char* name;
        std::vector<MixedPart> parts;
        OptionList options;
        u32 code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"end past the device", {{0, 49, 10}}, {}, 553, "Partition End Address exceeds device size."},
        {"block 0 in no partition", {{2, 47, 10}}, {}, 553, "Block 0 lies in no partition."},
        {"end below start", {{0, 9, 5}, {20, 19, 1}}, {}, 553, "'QMP Partition 2 End' has bad value"},
        {"length past the end", {{0, 9, 11}}, {}, 553, "'QMP Partition 1 Length' has bad value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout(c.parts);
        const HostException e = ExpectRaise([&] { Build(kMixed); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, kFile);
        Destroy();
        for (u32 k = 1; k <= 2; ++k) {
            for (const char* field : {"Start", "End", "Length", "Attribute"}) {
                sim.host.OptionClear("QMP Partition " + std::to_string(k) + " " + field);
            }
        }
    }
    // A style of -1 and a block in no partition raise 40 where they are used.
    Layout({{0, 19, 20, kNoMaxBB | 1}, {20, 29, 10, kNoMaxBB | 1}});
    Option("QMP Partition 2 Style", 0xFFFFFFFFu);
    Build(kMixed);
    EXPECT_FALSE(PowerUp());
    ImageWindow(0, 48);
    EXPECT_EQ(ExpectRaise([&] { Translate(25); }).code, 40u);
    EXPECT_EQ(ExpectRaise([&] { Translate(40); }).code, 40u);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(40, 0); }).code, 40u);
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 40));
}

TEST_F(MixedStyle, DisturbBlankAnswerFollowsEachInitialize)
{
    Layout({{0, 47, 48, kNoMaxBB | 1}});
    Build(kMixed);
    EXPECT_FALSE(scheme->BBMDisturbBlankCheck());
    Option("QMP Partition 1 Attribute", kNoMaxBB | 0);
    scheme->Initialize();
    EXPECT_TRUE(scheme->BBMDisturbBlankCheck());
}

TEST_F(MixedStyle, TableQueryPages)
{
    struct Case {
        std::vector<MixedPart> parts;
        std::vector<std::pair<int, int>> pages;  // block, page by index
    };
    const std::vector<Case> cases = {
        {Standard(), {{16, 0}, {17, 0}, {18, 0}, {19, 0}}},  // style 2: its top length blocks
        {{{0, 29, 30, kNoMaxBB | 1}, {30, 47, 3, kNoMaxBB | 3}}, {{30, 0}, {31, 0}, {32, 0}}},
    };
    for (const Case& c : cases) {
        Layout(c.parts);
        Build(kMixed);
        ASSERT_EQ(scheme->BB_TableGetNumPages(), static_cast<int>(c.pages.size()));
        for (int index = 0; index < static_cast<int>(c.pages.size()); ++index) {
            int block = -1;
            int page = -1;
            EXPECT_EQ(scheme->BB_TableQueryPage(index, block, page), 1);
            EXPECT_EQ(std::make_pair(block, page), c.pages[static_cast<std::size_t>(index)]) << index;
        }
        int block = 0;
        int page = 0;
        EXPECT_EQ(scheme->BB_TableQueryPage(static_cast<int>(c.pages.size()), block, page), 0);
        Destroy();
    }
}

TEST_F(MixedStyle, TablesReadBack)
{
    Layout(Standard());
    Build(kMixed);
    // DUT 0: every copy; DUT 1: one copy, the others a bad block's marks; DUT 2: a copy with
    // entries 01 and 10; DUT 3: a mirror signature is as good as a main one.
    std::map<u32, std::map<int, Bytes>> pages;
    for (int index = 0; index < 4; ++index) {
        pages[0][index] = TablePage(16 + index, 0, 16 + index, {3, 17});
    }
    pages[1][2] = TablePage(18, 0, 18, {5});
    pages[1][0] = Bytes(PageBytes(), 0x00);
    Bytes worn = TablePage(19, 0, 19, {});
    worn[0] = static_cast<u8>(0xFF & ~0x01 & ~0x08);  // block 0: 10, block 1: 01
    const std::array<u8, 10> parity = fmt::TablePageRsParity(worn.data());
    std::copy(parity.begin(), parity.end(), worn.begin() + 518);
    pages[2][3] = worn;
    pages[3][1] = TablePage(47, 0, 47, {44});  // "Bbt0"
    std::vector<u8> info;
    ASSERT_TRUE(Scan(pages, info));
    EXPECT_EQ(info[3], 1);
    EXPECT_EQ(info[17], 1);
    EXPECT_EQ(info[5], 2);
    EXPECT_EQ(info[0], 4);
    EXPECT_EQ(info[1], 4);
    EXPECT_EQ(info[44], 8);
    EXPECT_EQ(std::count_if(info.begin(), info.end(), [](u8 x) { return x != 0; }), 6);
    // A DUT without any readable copy: no table for the engine.
    pages.erase(3);
    EXPECT_FALSE(Scan(pages, info));
    sim.host.ActiveDutsSet(0x7);  // unless it takes no part
    EXPECT_TRUE(Scan(pages, info));
}

// Only sector 0 of a table page decoded (sector 1's code broken): the page does not count, so
// that its other bad blocks are not lost.
TEST_F(MixedStyle, PartialTableDoesNotCount)
{
    Device(4096);
    Layout({{0, 4087, 4000, kNoMaxBB | 1}, {4088, 4095, 2, kNoMaxBB | 3}});
    Build(kMixed);
    ImageWindow(4088, 2);
    const std::set<u32> bad = {5, 3000};
    std::map<u32, std::map<int, Bytes>> pages;
    for (u32 dut = 0; dut < 4; ++dut) {
        for (int index = 0; index < 2; ++index) {
            pages[dut][index] = TablePage(4088 + index, 0, 4088 + index, bad);
        }
    }
    std::vector<u8> info;
    ASSERT_TRUE(Scan(pages, info));
    EXPECT_EQ(info[3000], 0xF);
    for (int index = 0; index < 2; ++index) {
        pages[1][index][528 + 512 + 6] ^= 0x01;
    }
    EXPECT_FALSE(Scan(pages, info));
    EXPECT_NE(ose::DebugOutput().find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n"), std::string::npos);
    // One whole copy is enough.
    pages[1][1] = TablePage(4089, 0, 4089, bad);
    EXPECT_TRUE(Scan(pages, info));
    EXPECT_EQ(info[3000], 0xF);
}

// Two table pages a block: both must be read back, page 0 first.
TEST_F(MixedStyle, EveryTablePageOfABlock)
{
    Device(16384);
    Layout({{0, 16381, 16000, kNoMaxBB | 1}, {16382, 16383, 2, kNoMaxBB | 3}});
    Build(kMixed);
    ASSERT_EQ(scheme->BB_TableGetNumPages(), 4);
    ImageWindow(16382, 2);
    const std::set<u32> bad = {9, 9000};
    std::map<u32, std::map<int, Bytes>> pages;
    for (u32 dut = 0; dut < 4; ++dut) {
        for (int index = 0; index < 4; ++index) {
            pages[dut][index] = TablePage(16382 + index / 2, index % 2, 16382 + index / 2, bad);
        }
    }
    std::vector<u8> info;
    ASSERT_TRUE(Scan(pages, info));
    EXPECT_EQ(info[9000], 0xF) << "page 1 holds blocks 8192 on";
    // DUT 2 without a readable page 0: no table.
    pages[2][0][514] = 0;
    pages[2][2][514] = 0;
    EXPECT_FALSE(Scan(pages, info));
    EXPECT_NE(ose::DebugOutput().find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n"), std::string::npos);
}

TEST_F(MixedStyle, SixteenBitDeviceWarning)
{
    Device(48, 16);
    Layout(Standard());
    Build(kMixed);
    EXPECT_TRUE(Logged("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                       "function under 16bit mode.\n"));
    EXPECT_TRUE(Logged("BB Mark Location = #536, m_bbmarkmask = 0xFF00\n"));
}

} // namespace
