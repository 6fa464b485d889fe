// "Multi-Partition w NFC an BBT" (the linear NFC table page in page 0 of every block of the last
// partition) and "Multiple Partition Uboot" (the main and mirror tables in the controller's
// sector layout, bad blocks found by a page check): their pages against the formats, their maps,
// refusals and the page-check protocol.
#include "TableCases.h"
#include "support/NfcBbtFormats.h"
#include "support/PartitionFormats.h"
#include "support/SchemeFixture.h"

#include <map>
#include <set>

namespace {

namespace fmt = nfc_bbt_format;
namespace part = partition_format;
using Bytes = std::vector<u8>;

constexpr u32 kLinBbt = 160;
constexpr u32 kUboot = 184;

class TableSchemes : public SchemeFixture {
protected:
    void Geometry(u32 blocks, u8 width)
    {
        geometry.devBlocks = blocks;
        geometry.imgBlocks = blocks;
        geometry.devWidth = width;
        geometry.mainWords = width == 8 ? 2048 : 1024;
        geometry.spareWords = width == 8 ? 64 : 32;
    }
    void Partitions(const part::Partitions& parts)
    {
        for (const auto& [name, value] : part::OptionValues(parts)) {
            Option(name, value);
        }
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
    const std::vector<SimHost::MisCompareReport>& Failures() const { return sim.host.MisCompares(); }
};

// ---- "Multi-Partition w NFC an BBT" ----

TEST_F(TableSchemes, LinBbtTablePageInEveryBlockOfTheLastPartition)
{
    for (u8 width : {u8{8}, u8{16}}) {
        SCOPED_TRACE("x" + std::to_string(width));
        Geometry(2048, width);
        Partitions({{0, 99, 90}, {100, 2047, 1900}});
        Build(kLinBbt);
        BadBlocks(0, {6, 2047});
        BadBlocks(2, {1500});
        EXPECT_FALSE(PowerUp());
        ImageWindow(98, 4);
        const std::map<int, std::set<u32>> bad = {{0, {6, 2047}}, {1, {}}, {2, {1500}}, {3, {}}};
        for (u32 block : {100u, 101u}) {
            const PageData page = PageDataGet(block, 0);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 4; ++dut) {
                EXPECT_TRUE(fmt::SameBytes(DutPage(page, dut), fmt::LinBbtTablePage(PageBytes(), width / 8, bad.at(dut))))
                    << block << " DUT " << dut;
            }
            EXPECT_EQ(DutPage(page, 0)[1], 0xCF);
            EXPECT_EQ(DutPage(page, 1)[1], 0xFF);
        }
        const Bytes clean = DutPage(PageDataGet(100, 0), 1);
        const Bytes header(clean.begin() + 512, clean.begin() + 518);
        EXPECT_EQ(header, width == 8 ? (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF}) : (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
        if (width == 8) {
            // Without bad blocks the sector's parity is that of the erased main table.
            EXPECT_EQ(Bytes(clean.begin() + 519, clean.begin() + 528),
                      (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
        }
        // Other pages, and blocks before the last partition, are the image's.
        EXPECT_EQ(DutPage(PageDataGet(100, 1), 0), ImagePage(100, 1));
        EXPECT_EQ(DutPage(PageDataGet(99, 0), 0), ImagePage(99, 0));
        const u8* read = PageDataGetRead(100, 0);
        EXPECT_EQ(Bytes(read, read + PageBytes()), ImagePage(100, 0));
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(TableSchemes, LinBbtMapsAndFlags)
{
    Geometry(2048, 8);
    Partitions({{0, 9, 8}, {10, 2047, 2000}});
    Build(kLinBbt);
    for (u32 b = 0; b < 2048; ++b) {
        ASSERT_EQ(sim.host.BlockOpMapGet(1, b), b < 8 || (b >= 10 && b < 2010)) << b;
    }
    BadBlocks(0, {2, 3, 4});
    EXPECT_FALSE(PowerUp());
    // Three bad blocks in a span of 10 holding 8: the DUT fails, the partition is still mapped.
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_EQ(Failures()[0].dutMask, 1u);
    EXPECT_TRUE(Logged("Not enough blocks in partition 0 on DUT4 \n"));
    EXPECT_EQ(Translate(2)[0], 5u);
    EXPECT_EQ(Translate(9)[0], 12u);
    EXPECT_EQ(Translate(9)[1], 9u);
    EXPECT_EQ(scheme->FillBadBlocksWithZeros(), 1);
    EXPECT_TRUE(scheme->HasSpecialBBmark());
    std::vector<u16> nfcMarks(64, 0);
    nfcMarks[0] = 3;
    nfcMarks[53] = 3;
    nfcMarks[54] = 15;
    EXPECT_EQ(SpecialMarkTable(64), nfcMarks);
    // An entry past the device raises 40, as a page past the device or the block does.
    Destroy();
    ClearBadBlocks();
    Partitions({{0, 99, 90}});
    Build(kLinBbt);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(ExpectRaise([&] { Translate(200); }).code, 40u);
    ImageWindow(0, 4);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(2048, 0); }).code, 40u);
    EXPECT_EQ(ExpectRaise([&] { PageDataGet(1, 64); }).code, 40u);
    // A single partition carries no table.
    EXPECT_EQ(PageDataGet(1, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_F(TableSchemes, LinBbtRefusals)
{
    struct Case {
        const char* name;
        u32 blocks;
        part::Partitions parts;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"this module's device", 8192, {{0, 99, 90}, {100, 8191, 10}}, "BB-table cannot hold the device's blocks."},
        {"end past the device", 2048, {{0, 2049, 90}}, "Partition End Address exceeds device size."},
        {"data past the device", 2048, {{0, 99, 90}, {2040, 2047, 10}}, "Partition Length is invalid value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry(c.blocks, 16);
        Partitions(c.parts);
        const HostException e = ExpectRaise([&] { Build(kLinBbt); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "..\\BBMgr_NFC_GMPF_LinBBT.cpp");
        Destroy();
    }
    Geometry(2048, 16);
    Partitions({{0, 99, 90}, {100, 2047, 10}});
    sim.host.MemAllocFailAfter(2);
    const HostException e = ExpectRaise([&] { Build(kLinBbt); });
    EXPECT_EQ(e.text, "No Enough memory allocated\n");
}

// ---- "Multiple Partition Uboot" ----

TEST_F(TableSchemes, UbootTablePagesInTheLastTwoBlocks)
{
    for (u8 width : {u8{16}, u8{8}}) {
        SCOPED_TRACE("x" + std::to_string(width));
        Geometry(8192, width);
        Partitions({{0, 99, 90}, {100, 8187, 8000}});
        Build(kUboot);
        EXPECT_TRUE(sim.host.BlockOpMapGet(1, 8191));
        EXPECT_TRUE(sim.host.BlockOpMapGet(1, 8190));
        EXPECT_FALSE(sim.host.BlockOpMapGet(1, 8189));
        BadBlocks(0, {5, 4096, 8000});
        BadBlocks(3, {2048});
        EXPECT_FALSE(PowerUp());
        ImageWindow(8188, 4);
        const std::map<int, std::set<u32>> bad = {{0, {5, 4096, 8000}}, {1, {}}, {2, {}}, {3, {2048}}};
        const u32 mainBytes = geometry.mainWords * width / 8;
        for (u32 block : {8191u, 8190u}) {
            const PageData page = PageDataGet(block, 0);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int dut = 0; dut < 4; ++dut) {
                const Bytes expected = fmt::UbootTablePage(mainBytes, PageBytes() - mainBytes, block == 8190, bad.at(dut));
                EXPECT_TRUE(fmt::SameBytes(DutPage(page, dut), expected)) << block << " DUT " << dut;
            }
            const Bytes none = DutPage(page, 1);
            const Bytes group(none.begin() + 512, none.begin() + 528);
            EXPECT_EQ(group, block == 8191 ? (Bytes{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5,
                                                    0xD9, 0x62, 0xB7, 0xEB})
                                           : (Bytes{'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30,
                                                    0x9A, 0xEB, 0x9B, 0x35}));
            for (u32 p = 1; p < 64; p += 31) {
                const PageData blank = PageDataGet(block, p);
                EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_GANG);
                EXPECT_EQ(DutPage(blank, 0), Bytes(PageBytes(), 0xFF)) << "page " << p;
            }
        }
        EXPECT_EQ(Translate(8191), (std::array<u32, 4>{8191, 8191, 8191, 8191}));
        EXPECT_EQ(Translate(8190), (std::array<u32, 4>{8190, 8190, 8190, 8190}));
        EXPECT_EQ(Translate(5), (std::array<u32, 4>{6, 5, 5, 5}));
        EXPECT_EQ(DutPage(PageDataGet(8189, 0), 0), ImagePage(8189, 0));
        Destroy();
        ClearBadBlocks();
    }
}

TEST_F(TableSchemes, UbootTableAreaAndTableSize)
{
    Partitions({{0, 99, 90}, {100, 8187, 8000}});
    Build(kUboot);
    BadBlocks(1, {8190});
    BadBlocks(2, {8188, 8191});
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(Failures().size(), 2u);
    EXPECT_EQ(Failures()[0].op, AlgorithmTypes::DEV_OP_BBSCAN);
    EXPECT_EQ(Failures()[0].dutMask, 2u);
    EXPECT_EQ(Failures()[1].dutMask, 4u);
    EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:1 blkNum:8190"));
    EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:2 blkNum:8188"));
    Destroy();
    // 8196 blocks need a table of more than one page.
    geometry.devBlocks = 8196;
    geometry.imgBlocks = 8196;
    const HostException e = ExpectRaise([&] { Build(kUboot); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Bad block manager does not support creating tables larger than 1 page.");
    EXPECT_EQ(e.file, "..\\BBMgr_MPF_Uboot.cpp");
    Destroy();
    sim.host.MemAllocFailAfter(1);
    EXPECT_EQ(ExpectRaise([&] { Build(kUboot); }).text, "Not Enough Available memory.");
}

TEST_F(TableSchemes, UbootPageCheck)
{
    struct Case {
        u8 width;
        std::vector<u32> words;  // the compared words
        std::vector<u16> masks;
        std::vector<u16> data;
    };
    const std::vector<Case> cases = {
        // An 8-bit device drives the low eight data lines only.
        {8, {512, 517, 2048}, {0xFF00, 0xFF00, 0xFF00}, {0x00FF, 0x00FF, 0x00FF}},
        // A 16-bit device: the word of each page byte, only that byte's lines (high for an even byte).
        {16, {256, 258, 1024}, {0x00FF, 0xFF00, 0x00FF}, {0xFFFF, 0xFFFF, 0xFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("x" + std::to_string(c.width));
        Geometry(64, c.width);
        Partitions({{0, 59, 50}});
        Build(kUboot);
        EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
        EXPECT_EQ(scheme->BB_MarkGetNumPages(7), 1);
        EXPECT_FALSE(scheme->HasSpecialBBmark());
        const u32 words = geometry.mainWords + geometry.spareWords;
        std::vector<u16> data(words + 8, 0x1234);
        std::vector<u16> mask(words + 8, 0x1234);
        int page = -1;
        EXPECT_EQ(scheme->BB_MarkQueryPage(0, 7, page, data.data(), mask.data()), 1);
        EXPECT_EQ(page, 0);
        for (u32 k = 0; k < words; ++k) {
            const auto at = std::find(c.words.begin(), c.words.end(), k);
            const std::size_t i = static_cast<std::size_t>(at - c.words.begin());
            ASSERT_EQ(mask[k], at == c.words.end() ? 0x00FF : c.masks[i]) << "word " << k;
            ASSERT_EQ(data[k], at == c.words.end() ? 0x00FF : c.data[i]) << "word " << k;
        }
        EXPECT_EQ(data[words], 0x1234) << "nothing past the page's words";
        // A DUT is bad where all three positions differ.
        scheme->BB_InitialHandleBBMark();
        std::vector<u16> results(words, 0);
        results[c.words[0]] = 0x7;
        results[c.words[1]] = 0xD;
        results[c.words[2]] = 0x5;
        EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(0, 9, results.data()), 0);
        std::vector<u8> info(64, 0xEE);
        EXPECT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
        for (u32 b = 0; b < 64; ++b) {
            EXPECT_EQ(info[b], b == 9 ? 0x5 : 0) << b;
        }
        Destroy();
    }
    // Pages of 512 main words offer the base's mark table.
    geometry = {};
    geometry.devWidth = 8;
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devBlocks = 512;
    geometry.imgBlocks = 512;
    Partitions({{0, 59, 50}});
    Build(kUboot);
    EXPECT_TRUE(scheme->HasSpecialBBmark());
}

} // namespace
