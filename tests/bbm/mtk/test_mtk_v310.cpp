// "MTK WCT/SE2/CS5 Style V310" (232): the IM file read and checked (refusals with the texts
// they name), each DUT's block plan over several bad-block patterns, every page it patches
// against its format in NFC sectors with the BCH code worked out bit by bit, the re-mark page,
// and the mark-word page check of later runs; on the x16 device and the x8 one of 2048 + 64.
#include "bbm/mtk/MtkV310Reference.h"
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

    ImFile Standard() const { return mtk_v310::Standard(geometry.devWidth); }
    static mtk_v310::DutPlan PlanOf(int dut) { return mtk_v310::PlanOf(dut, 1023); }
    void Patterns()
    {
        std::vector<std::set<u32>> bad;
        for (int dut = 0; dut < 4; ++dut) {
            bad.push_back(mtk_v310::Pattern(dut, 1023));
        }
        BadBlocksOf(bad);
    }
    void Write(const ImFile& f, u32 blocks = 48)
    {
        ImageFill(blocks);
        mtk_wct::ImFileWrite(imageBytes, Geom(), f);
        Commit();
    }

};

INSTANTIATE_TEST_SUITE_P(Widths, MtkV310Test, testing::Values(u8{16}, u8{8}),
                         [](const testing::TestParamInfo<u8>& info) { return "x" + std::to_string(info.param); });

TEST_P(MtkV310Test, EachDutsPlan)
{
    Write(Standard());
    Patterns();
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

TEST_P(MtkV310Test, PagesOfEachDut)
{
    Write(Standard());
    Patterns();
    Build(kId);
    ASSERT_FALSE(PowerUp());
    // Every page of the boot and code images' first pages and of the FS regions' map data:
    // patched per DUT where the plan says so, else the image page re-laid for every DUT.
    for (u32 logical : mtk_v310::Programmed()) {
        for (u32 page = 0; page < 4; ++page) {
            SCOPED_TRACE(testing::Message() << "logical " << logical << " page " << page);
            const PageData got = PageDataGet(logical, page);
            bool any = false;
            for (int dut = 0; dut < 4; ++dut) {
                const Bytes expected = mtk_v310::DevicePage(logical, page, PlanOf(dut), ImagePageOf(logical, page), Geom());
                EXPECT_EQ(DutPage(got, dut), expected) << "DUT " << dut;
                Bytes target = ImagePageOf(logical, page);
                any = any || mtk_v310::Patch(logical, page, PlanOf(dut), target);
            }
            EXPECT_EQ(got.mode, any ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_GANG);
        }
    }
    // Hand-worked: the CBR of DUT 1 names code block 7, of DUT 0 block 6 (sector 0, byte 64), and
    // their sectors' codes differ.
    const PageData cbr = PageDataGet(10, 0);
    const Bytes dut0 = Geom().wide ? Exchanged(DutPage(cbr, 0)) : DutPage(cbr, 0);
    const Bytes dut1 = Geom().wide ? Exchanged(DutPage(cbr, 1)) : DutPage(cbr, 1);
    EXPECT_EQ(GetLE(&dut0[64], 4), 6u);
    EXPECT_EQ(GetLE(&dut1[64], 4), 7u);
    EXPECT_NE(Bytes(dut0.begin() + 520, dut0.begin() + 527), Bytes(dut1.begin() + 520, dut1.begin() + 527));
    // A page of the map data past its bytes, and an FS data block, pass as the image has them.
    EXPECT_EQ(PageDataGet(31, 1).mode, BadBlockMgr::DATA_MODE_GANG);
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

TEST_P(MtkV310Test, SingleBootImageAndRemarkOptions)
{
    // One boot image: the BRLYT field of boot image 1 keeps the image's bytes, the limit page of
    // the last (only) boot image is boot image 0's.
    ImFile f = Standard();
    f.boot.resize(1);
    Write(f);
    Build(kId);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(DutPage(PageDataGet(1, 1), 0), mtk_wct::PatchedPage([&] {
                  Bytes b = ImagePageOf(1, 1);
                  if (Geom().wide) {
                      b = Exchanged(b);
                  }
                  PutLE(&b[16], 128, 4);
                  return b;
              }(),
                                                                   Geom()));
    Destroy();
    // The re-mark text must lie before the mark word, the mark fit 16 bits.
    const struct {
        const char* name;
        std::string text;
        u32 mark;
        const char* refusal;
    } cases[] = {
        {"text of 513 bytes", std::string(513, 'R'), 0x1234, "'MTK: Rmark pattern' has bad value"},
        {"mark of 17 bits", "R", 0x10000, "'MTK: Rmark pattern BI' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.host.OptionTextSet("MTK: Rmark pattern", c.text);
        Option("MTK: Rmark pattern BI", c.mark);
        EXPECT_EQ(ExpectRaise([&] { Build(kId); }).text, c.refusal);
        Destroy();
    }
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
