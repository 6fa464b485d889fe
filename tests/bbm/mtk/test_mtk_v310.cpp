// "MTK WCT/SE2/CS5 Style V310" (232): the IM file read and checked (refusals with the texts
// they name), each DUT's block plan over several bad-block patterns, every page it patches
// against its format in NFC sectors with the BCH code worked out bit by bit, the re-mark page,
// and the mark-word page check of later runs; on the x16 device and the x8 one of 2048 + 64.
#include "bbm/mtk/MtkWctFixture.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace mtk_format;
using mtk_wct::Entry;
using mtk_wct::ImFile;
using Bytes = std::vector<u8>;
constexpr u32 kId = 232;

class MtkV310Test : public MtkWctFixture, public testing::WithParamInterface<u8> {
protected:
    void SetUp() override
    {
        MtkWctFixture::SetUp();
        geometry.devWidth = GetParam();
        if (geometry.devWidth == 8) {
            geometry.mainWords = 2048;
            geometry.spareWords = 64;
        }
    }

    // Boot images 0 (blocks 1-2) and 1 (3-4, 4 bad blocks allowed); code images 0 (10-12, 5
    // allowed), 1 (13-15, rotating with a mapping table), 2 (16-18, its table from page 1), the
    // U-Image (19-20) and the B-Image (21-22); the FS image 30-39 in two regions: one at 30
    // (map data in block 31, data blocks 32-34, two groups), one at 35 (map data in 36, data
    // 37-39). The control list names blocks 100 to 149.
    ImFile Standard() const
    {
        ImFile f;
        f.ioWidth = geometry.devWidth;
        f.boot = {{1, 2, 0, 0}, {3, 2, 0, 4}};
        f.images = {{10, 3, 0, 5}, {13, 3, 0x41, 0}, {16, 3, 0x21, 0}, {19, 2, 0x10, 0}, {21, 2, 0x80, 0}, {30, 10, 0x04, 0}};
        for (u32 k = 0; k < 50; ++k) {
            f.ctrl.push_back(100 + k);
        }
        f.regions[30] = {1, 2, 3, 3, 100,
                         {Entry(200, 0), Entry(201, 1), Entry(202, 0), Entry(210, 0), Entry(211, 1), Entry(212, 0), Entry(213, 1),
                          Entry(220, 0)}};
        f.regions[35] = {1, 1, 3, 3, 40, {Entry(300, 0), Entry(301, 0), Entry(302, 0), Entry(310, 0), Entry(311, 0), Entry(320, 0)}};
        return f;
    }
    void Write(const ImFile& f, u32 blocks = 48)
    {
        ImageFill(blocks);
        mtk_wct::ImFileWrite(imageBytes, Geom(), f);
        Commit();
    }

    // The page a DUT gets when the scheme patches it: the image page in the target's order,
    // `lay` applied, re-laid into sectors with their code.
    Bytes Patched(u32 block, u32 page, const std::function<void(Bytes&)>& lay) const
    {
        Bytes b = ImagePageOf(block, page);
        if (Geom().wide) {
            b = Exchanged(b);
        }
        lay(b);
        return mtk_wct::PatchedPage(b, Geom());
    }
    Bytes Unpatched(u32 block, u32 page) const { return mtk_wct::Sectors(ImagePageOf(block, page), Geom().mainBytes); }
};

INSTANTIATE_TEST_SUITE_P(Widths, MtkV310Test, testing::Values(u8{16}, u8{8}),
                         [](const testing::TestParamInfo<u8>& info) { return "x" + std::to_string(info.param); });

// What one DUT's plan gives, hand-worked from the plan's rules.
struct DutPlan {
    std::map<u32, u32> blocks;  // logical -> physical
    std::array<u32, 2> bootFirst;
    std::array<u32, 2> bootLimit;
    u32 lastBoot;
    u32 firstCode;
    u32 codeLimit;
    std::array<u32, 5> codeFirst;  // pages
    std::array<u32, 5> codeLimitPage;
    std::array<u32, 5> codeLast;
    std::map<u32, u32> index;  // logical -> control-list position
};

// DUT 0: none. DUT 1: boot image 0's block 1 and code image 0's list entry 107 bad. DUT 2:
// FS data blocks 200, 201 and 301 and the reserve 211 bad. DUT 3: the last block and code image
// 1's entry 112 bad.
const std::vector<std::set<u32>> kPatterns = {{}, {1, 107}, {200, 201, 211, 301}, {1023, 112}};

const DutPlan kClean = {
    {{0, 1023}, {1, 0}, {2, 1}, {3, 102}, {4, 103}, {10, 106}, {11, 107}, {12, 108}, {13, 113}, {14, 111}, {15, 112},
     {16, 114}, {17, 115}, {18, 116}, {19, 117}, {20, 118}, {21, 119}, {22, 120}, {31, 220}, {32, 200}, {33, 201},
     {34, 202}, {36, 320}, {37, 300}, {38, 301}, {39, 302}},
    {64, 128},
    {128, 384},
    5,
    6,
    10,
    {384, 704, 896, 1088, 1216},
    {703, 895, 1087, 1215, 1343},
    {575, 895, 1087, 1215, 1343},
    {{14, 11}, {15, 12}, {16, 14}, {17, 15}, {18, 16}, {19, 17}},
};

DutPlan PlanOf(int dut)
{
    DutPlan p = kClean;
    switch (dut) {
    case 1:
        // Boot image 0 on 0 and 2, everything behind one entry further; 107 replaced by the
        // first entry behind code image 0's own (110).
        p.blocks = {{0, 1023}, {1, 0}, {2, 2}, {3, 103}, {4, 104}, {10, 110}, {11, 108}, {12, 109}, {13, 114}, {14, 112},
                    {15, 113}, {16, 115}, {19, 118}, {21, 120}, {22, 121}};
        p.bootFirst = {64, 192};
        p.bootLimit = {192, 448};
        p.lastBoot = 6;
        p.firstCode = 7;
        p.codeLimit = 11;
        p.codeFirst = {448, 768, 960, 1152, 1280};
        p.codeLimitPage = {767, 959, 1151, 1279, 1407};
        p.codeLast = {703, 959, 1151, 1279, 1407};
        p.index = {{14, 12}, {15, 13}, {16, 15}, {17, 16}, {18, 17}, {19, 18}};
        break;
    case 2:
        p.blocks = {{32, 210}, {33, 213}, {34, 202}, {31, 220}, {37, 300}, {38, 310}, {39, 302}, {36, 320}};
        break;
    case 3:
        // The re-mark block below the bad last block; 112 passed over, the rotation on 111, 113, 114.
        p.blocks = {{0, 1022}, {13, 114}, {14, 111}, {15, 113}, {16, 115}, {19, 118}, {21, 120}};
        p.codeFirst = {384, 704, 960, 1152, 1280};
        p.codeLimitPage = {703, 959, 1151, 1279, 1407};
        p.codeLast = {575, 959, 1151, 1279, 1407};
        p.index = {{14, 11}, {15, 13}, {16, 15}, {17, 16}, {18, 17}, {19, 18}};
        break;
    default:
        break;
    }
    return p;
}

TEST_P(MtkV310Test, EachDutsPlan)
{
    Write(Standard());
    BadBlocksOf(kPatterns);
    Build(kId);
    EXPECT_EQ(scheme->NumBlocksProgGet(), 1024u - 40u);
    ASSERT_FALSE(PowerUp());
    for (int dut = 0; dut < 4; ++dut) {
        for (const auto& [logical, physical] : PlanOf(dut).blocks) {
            EXPECT_EQ(Translate(logical)[dut], physical) << "DUT " << dut << " logical " << logical;
        }
    }
    // Unmapped blocks read the device's last block.
    EXPECT_EQ(Translate(30), (std::array<u32, 4>{1023, 1023, 1023, 1023}));
}

TEST_P(MtkV310Test, ProgramMap)
{
    Write(Standard());
    Build(kId);
    // Block 0 (the re-mark block), the boot and code images, and each FS region's blocks from
    // its map data on: nothing else.
    std::vector<bool> expected(48, false);
    for (u32 b : {0u, 1u, 2u, 3u, 4u, 31u, 32u, 33u, 34u, 36u, 37u, 38u, 39u}) {
        expected[b] = true;
    }
    for (u32 b = 10; b < 23; ++b) {
        expected[b] = true;
    }
    EXPECT_EQ(ProgramFlags(0, 48), expected);
}

TEST_P(MtkV310Test, PatchedPagesOfEachDut)
{
    Write(Standard());
    BadBlocksOf(kPatterns);
    Build(kId);
    ASSERT_FALSE(PowerUp());
    auto put = [](Bytes& b, u32 at, u32 value) { PutLE(&b[at], value, 4); };
    struct Page {
        u32 block;
        u32 page;
        std::function<void(Bytes&, const DutPlan&, int)> lay;  // null: not patched
    };
    const std::vector<Page> pages = {
        // BRLYT: boot image 1's first page, the last boot image's limit page, then boot image
        // 1's first and limit pages.
        {1, 1,
         [&](Bytes& b, const DutPlan& p, int) {
             put(b, 12, p.bootFirst[1]);
             put(b, 16, p.bootLimit[1]);
             put(b, 28, p.bootFirst[1]);
             put(b, 32, p.bootLimit[1]);
         }},
        {1, 0, nullptr},
        {10, 0, [&](Bytes& b, const DutPlan& p, int) { put(b, 64, p.firstCode); }},
        // List: code images 1 and 2 (the U-Image and the final B-Image are not listed).
        {10, 2,
         [&](Bytes& b, const DutPlan& p, int) {
             put(b, 20, p.lastBoot);
             put(b, 24, p.firstCode);
             put(b, 28, p.codeLimit);
             put(b, 52, p.codeFirst[1]);
             put(b, 56, p.codeLimitPage[1]);
             put(b, 68, p.codeFirst[2]);
             put(b, 72, p.codeLimitPage[2]);
         }},
        // Space: entries of code images 1 and 2, the U-Image's and B-Image's ranges, the sum.
        {10, 3,
         [&](Bytes& b, const DutPlan& p, int) {
             const u32 pages = 64;
             for (u32 k = 1; k <= 2; ++k) {
                 const u32 w = 2 + 3 * (k - 1);
                 put(b, 4 * w, p.codeFirst[k] / pages);
                 put(b, 4 * w + 4, p.codeLast[k] / pages);
                 put(b, 4 * w + 8, p.codeLast[k] / pages);
             }
             put(b, 128, p.codeFirst[3] / pages);
             put(b, 132, p.codeLast[3] / pages);
             put(b, 136, p.codeFirst[4] / pages);
             put(b, 140, p.codeLast[4] / pages);
             u32 sum = 0;
             for (u32 w = 0; w < 67; ++w) {
                 sum += GetLE(&b[4 * w], 4);
             }
             put(b, 268, sum);
         }},
        {10, 1, nullptr},
        // Mapping tables: code image 1 from page 0, code image 2 (attribute 0x21) from page 1,
        // each the positions of the blocks behind its start block.
        {13, 0,
         [&](Bytes& b, const DutPlan& p, int) {
             put(b, 0, p.index.at(14));
             put(b, 4, p.index.at(15));
             put(b, 8, p.index.at(16));
         }},
        {13, 1, nullptr},
        {16, 0, nullptr},
        {16, 1,
         [&](Bytes& b, const DutPlan& p, int) {
             put(b, 0, p.index.at(17));
             put(b, 4, p.index.at(18));
             put(b, 8, p.index.at(19));
         }},
        {16, 2, nullptr},
        {19, 0, nullptr},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(testing::Message() << "block " << page.block << " page " << page.page);
        const PageData got = PageDataGet(page.block, page.page);
        if (!page.lay) {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(got, 0), Unpatched(page.block, page.page));
            continue;
        }
        ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            const DutPlan p = PlanOf(dut);
            EXPECT_EQ(DutPage(got, dut), Patched(page.block, page.page, [&](Bytes& b) { page.lay(b, p, dut); })) << "DUT " << dut;
        }
    }
    // Two DUTs with different boot areas: different numbers and different codes in the sector.
    const PageData cbr = PageDataGet(10, 0);
    EXPECT_NE(Bytes(cbr.data[0] + 520, cbr.data[0] + 527), Bytes(cbr.data[1] + 520, cbr.data[1] + 527));
}

TEST_P(MtkV310Test, FsMapPagesOfTheDutsWithReplacements)
{
    Write(Standard());
    BadBlocksOf(kPatterns);
    Build(kId);
    ASSERT_FALSE(PowerUp());
    // Region 0 on DUT 2: data block 0 on entry 3 (3 / 2 groups = 1), data block 1 on entry 6
    // (3); the groups' slots at 100 - 16 + 2 x group hold that + 1. Region 1: data block 1 on
    // entry 3 (3 / 1 = 3), the slot at 40 - 16.
    const struct {
        u32 block;
        std::vector<std::pair<u32, u32>> fields;  // byte, 16-bit value
    } regions[] = {
        {31, {{0, 1}, {2, 3}, {84, 2}, {86, 4}}},
        {36, {{2, 3}, {24, 4}}},
    };
    for (const auto& r : regions) {
        SCOPED_TRACE(r.block);
        const PageData got = PageDataGet(r.block, 0);
        ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut : {0, 1, 3}) {
            EXPECT_EQ(DutPage(got, dut), Unpatched(r.block, 0)) << "DUT " << dut;
        }
        EXPECT_EQ(DutPage(got, 2), Patched(r.block, 0, [&](Bytes& b) {
                      for (const auto& [at, value] : r.fields) {
                          PutLE(&b[at], value, 2);
                      }
                  }));
        // The map data holds one page: the next page passes as the image holds it.
        EXPECT_EQ(PageDataGet(r.block, 1).mode, BadBlockMgr::DATA_MODE_GANG);
    }
    EXPECT_EQ(PageDataGet(32, 0).mode, BadBlockMgr::DATA_MODE_GANG);
}

TEST_P(MtkV310Test, RemarkPage)
{
    const struct {
        const char* name;
        const char* text;  // null: the default
        u32 mark;          // 0: the default
        std::string expectedText;
        u32 expectedMark;
    } cases[] = {
        {"default", nullptr, 0, "REMARKED BLOCK", 0x1234},
        {"options", "ODD", 0xA55A, "ODD", 0xA55A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text != nullptr) {
            sim.host.OptionTextSet("MTK: Rmark pattern", c.text);
            Option("MTK: Rmark pattern BI", c.mark);
        }
        Write(Standard());
        Build(kId);
        ASSERT_FALSE(PowerUp());
        Bytes target(PageBytes(), 0xFF);
        std::copy(c.expectedText.begin(), c.expectedText.end(), target.begin());
        PutLE(&target[512], c.expectedMark, 2);
        const PageData got = PageDataGet(0, 0);
        EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(got, 0), Geom().wide ? Exchanged(target) : target);
        EXPECT_EQ(DutPage(PageDataGet(0, 1), 0), Bytes(PageBytes(), 0xFF));
        Destroy();
    }
    // The 8-bit device holds 0x34 0x12 at bytes 512 and 513; the 16-bit one the word 0x1234.
}

TEST_P(MtkV310Test, ShortDutFailedAloneAndCursorsOfTheFile)
{
    ImFile f = Standard();
    f.boot[0].allowance = 1;
    Write(f);
    // DUT 1: both blocks of boot image 0's range bad (1 allowed).
    BadBlocksOf({{}, {1, 2}, {}, {}});
    Build(kId);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.EventLog().back(), "Not enough blocks on SKT 3 \n");
    EXPECT_EQ(Translate(10)[0], PlanOf(0).blocks.at(10));
    Destroy();
    // A control list that ends inside the code images: the entries a DUT skips leave it short.
    f = Standard();
    f.ctrl.resize(21);
    Write(f);
    ClearBadBlocks();
    BadBlocks(2, {120});
    sim.host.MisComparesClear();
    Build(kId);
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
}

TEST_P(MtkV310Test, FileRefusals)
{
    const struct {
        const char* name;
        std::function<void(ImFile&)> change;
        std::string text;
        u32 headerAt = 0;  // a header word changed after writing, when not 0
        u32 headerValue = 0;
    } cases[] = {
        {"FDMVer 0x500 with ECCVer 2", [](ImFile& f) { f.eccVer = 2; }, "IM File is not supported"},
        {"FDMVer", [](ImFile& f) { f.fdmVer = 0x400; }, "IM File is not supported"},
        {"IMEXVer", [](ImFile& f) { f.imexVer = 2; }, "IM File is not supported"},
        {"FeatureSet", [](ImFile& f) { f.featureSet = 1; }, "IM File is not supported"},
        {"page size", [](ImFile& f) { f.pageSize = 4096; }, "IM File is unmatch with device"},
        {"block size", [](ImFile& f) { f.blockSizeKB = 64; }, "IM File is unmatch with device"},
        {"bus width", [](ImFile& f) { f.ioWidth = 24 - f.ioWidth; }, "IM File is unmatch with device"},
        {"boot image on block 0", [](ImFile& f) { f.boot[0] = {0, 3, 0, 0}; }, "DummyBlk shouldn't be programmed!"},
        {"B-Image not last", [](ImFile& f) { f.images[1].attribute = 0x80; }, "B-Image is not the last code image"},
        {"two U-Images without a B-Image",
         [](ImFile& f) {
             f.images[1].attribute = 0x10;
             f.images[4].attribute = 0;
         },
         "U-Image is not the last code image"},
        // Figures that do not fit the device or the file.
        {"no boot image", [](ImFile& f) { f.boot.clear(); }, "IM File Error.\n"},
        {"image past the programmed blocks", [](ImFile& f) { f.images[0].blocks = 980; }, "IM File Error.\n"},
        {"allowance past the device", [](ImFile& f) { f.images[0].allowance = 1025; }, "IM File Error.\n"},
        {"control list longer than the device", [](ImFile& f) { f.ctrl.resize(1025, 5); }, "IM File Error.\n"},
        {"control entry past the device", [](ImFile& f) { f.ctrl[7] = 1024; }, "IM File Error.\n"},
        {"region past its FS image",
         [](ImFile& f) {
             f.regions[35].dataBlocks = 4;
             f.regions[35].reserveStart = 4;
         },
         "IM File Error.\n"},
        {"region without groups", [](ImFile& f) { f.regions[30].groups = 0; }, "IM File Error.\n"},
        {"nine groups", [](ImFile& f) { f.regions[30].groups = 9; }, "IM File Error.\n"},
        {"map data too small for its slots", [](ImFile& f) { f.regions[30].mapBytes = 4; }, "IM File Error.\n"},
        {"reserve search inside the data entries", [](ImFile& f) { f.regions[30].reserveStart = 2; }, "IM File Error.\n"},
        {"map entry past the device", [](ImFile& f) { f.regions[30].entries[2] = Entry(1024, 0); }, "IM File Error.\n"},
        {"map entry of a group past the groups", [](ImFile& f) { f.regions[35].entries[1] = Entry(301, 1); }, "IM File Error.\n"},
        {"boot image 1 past the control list", [](ImFile& f) { f.ctrl.resize(2); }, "IM File Error.\n"},
        // The header's table offsets changed after the tables were written.
        {"boot table past the image end", [](ImFile&) {}, "Size unmatch.\n", 32, 41u * 64 * 2048},
        {"control info past the device", [](ImFile&) {}, "Invalid parameter for GetImageData.\n", 40, 1024u * 64 * 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImFile f = Standard();
        c.change(f);
        ImageFill(41);
        mtk_wct::ImFileWrite(imageBytes, Geom(), f);
        if (c.headerAt != 0) {
            mtk_wct::PutMain(imageBytes, Geom(), c.headerAt, mtk_wct::LE32s({c.headerValue}));
        }
        Commit();
        const HostException e = ExpectRaise([&] {
            Build(kId);
            PowerUp();
        });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "..\\BBMgr_MTK_WCT_V310.cpp");
        Destroy();
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
    }
}

TEST_P(MtkV310Test, MarkWordPageCheck)
{
    Write(Standard());
    Build(kId);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_PAGECHECK);
    EXPECT_EQ(scheme->BB_MarkGetNumPages(5), 2);
    const u32 words = geometry.mainWords + geometry.spareWords;
    // Query 0 expects 0xFFFF, query 1 the re-mark value, both in page 0 at byte 512; nothing
    // else is compared.
    for (int index : {0, 1}) {
        std::vector<u16> data(words, 0);
        std::vector<u16> mask(words, 0);
        int page = -1;
        scheme->BB_MarkQueryPage(index, 7, page, data.data(), mask.data());
        EXPECT_EQ(page, 0);
        const u16 value = index == 0 ? 0xFFFF : 0x1234;
        std::vector<u16> expectedData(words, 0xFFFF);
        std::vector<u16> expectedMask(words, 0xFFFF);
        if (geometry.devWidth == 16) {
            expectedData[256] = value;
            expectedMask[256] = 0;
        } else {
            expectedData[512] = value & 0xFF;
            expectedData[513] = value >> 8;
            expectedMask[512] = expectedMask[513] = 0xFF00;
        }
        EXPECT_EQ(data, expectedData);
        EXPECT_EQ(mask, expectedMask);
    }
    // The page check's results: blocks 1022 and 1023 carry a bad mark on every DUT, 1021 the
    // re-mark value on DUTs 0 and 1; on DUT 2 block 1021 is unmarked; DUT 3 is not in the run.
    auto analyze = [&](int index, u32 block, u16 mismatch) {
        std::vector<u16> result(words, 0);
        if (geometry.devWidth == 16) {
            result[256] = mismatch;
        } else {
            result[512] = mismatch;
            result[513] = static_cast<u16>(mismatch | 0x1);  // the AND of both bytes' results
        }
        EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(index, static_cast<int>(block), result.data()), mismatch);
    };
    for (u32 block = 0; block < 1024; ++block) {
        u16 notFfff = 0;
        u16 notRmark = 0xF;
        if (block >= 1022) {
            notFfff = 0xF;
        } else if (block == 1021) {
            notFfff = 0x3;
            notRmark = 0xC;
        } else if (block == 500) {
            notFfff = 0x1;  // a bad block below the re-mark block
        }
        analyze(0, block, notFfff);
        analyze(1, block, notRmark);
    }
    sim.host.ActiveDutsSet(0x7);
    std::vector<u8> info(1024, 0xEE);
    sim.host.EventLogClear();
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info.data())) << "DUT 2 meets an unmarked block first";
    EXPECT_EQ(info, std::vector<u8>(1024, 0xEE));
    sim.host.ActiveDutsSet(0x3);
    ASSERT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expected(1024, 0);
    expected[1023] = expected[1022] = 0xF;
    expected[1021] = 0;  // the re-mark block counts good
    expected[500] = 0x1;
    EXPECT_EQ(info, expected);
    // A DUT without any re-mark block.
    for (u32 block = 0; block < 1024; ++block) {
        analyze(0, block, 0x1);
        analyze(1, block, 0x1);
    }
    sim.host.ActiveDutsSet(0x1);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(sim.host.EventLog().back(), "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 4\n");
    std::vector<u16> result(words, 0);
    EXPECT_EQ(ExpectRaise([&] { scheme->BB_MarkAnalyzePageResult(0, 1024, result.data()); }).text, "Parament Error");
}

TEST_P(MtkV310Test, RefusedHostMemoryRaises553)
{
    Write(Standard());
    id = kId;
    EXPECT_GT(RefusedAllocationsCheck(), 20u);
}

} // namespace
