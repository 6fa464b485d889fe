#include "skip/BBMgr_Skip.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr u32 kSkip = 1;
const char* const kAreaStart = "Required good block area: Start block";
const char* const kAreaSize = "Required good block area: Number of blocks";

using BadBlockMgrTest = SchemeFixture;

std::string Joined(const std::vector<std::string>& lines)
{
    return std::accumulate(lines.begin(), lines.end(), std::string());
}

TEST_F(BadBlockMgrTest, InitializeChecksRequiredAreaAgainstDeviceEnd)
{
    Option(kAreaStart, 8000);
    Option(kAreaSize, 192);  // ends exactly at the device end
    Build(kSkip);
    EXPECT_EQ(scheme->m_needed_good_blk_start, 8000u);
    EXPECT_EQ(scheme->m_needed_good_blk_size, 192u);
    EXPECT_EQ(scheme->m_spare_prog_enabled, 1u);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, scheme);

    Option(kAreaSize, 193);
    HostException e = ExpectRaise([&] { scheme->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "NeededGoodBlock area exceeds device size.");
    // A size that would wrap a 32-bit sum still fails.
    Option(kAreaSize, 0xFFFFFFFFu);
    EXPECT_EQ(ExpectRaise([&] { scheme->Initialize(); }).code, 553u);
}

TEST_F(BadBlockMgrTest, SpareAreaSettingIsNamedInTheEventLog)
{
    const struct {
        u32 value;
        const char* name;
    } cases[] = {{0, "unused"},      {1, "enabled"},          {2, "ecc"},       {3, "ecc linux"},
                 {4, "update ecc field"}, {5, "ecc imx31"}, {7, "unkonw option"}};
    Build(kSkip);
    for (const auto& c : cases) {
        sim.host.EventLogClear();
        Option("Spare area", c.value);
        scheme->Initialize();
        ASSERT_EQ(sim.host.EventLog().size(), 1u);
        EXPECT_EQ(sim.host.EventLog()[0], std::string("Spare Area settings = ") + c.name);
        EXPECT_EQ(scheme->m_spare_prog_enabled, 1u);
    }
    EXPECT_NE(ose::DebugOutput().find("Please note spare area will normally programmed even set as DISABLED "
                                      "unless BBM has other handling\n"),
              std::string::npos);
}

TEST_F(BadBlockMgrTest, ListsBeforeInitializeRaiseNotInitialized)
{
    Option(BadBlockMgr::m_spec_func_BB_type, kSkip);
    BadBlockMgr::BB_SCHEME_PARAMS params = Params();
    scheme = BadBlockMgr::Construct(&params, nullptr);
    for (auto call : {+[](BadBlockMgr* s) { s->NewDevicesNotify(); },
                      +[](BadBlockMgr* s) { s->ReportBadBlock(1, 5); }}) {
        HostException e = ExpectRaise([&] { call(scheme); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "not intialized");
    }
}

TEST_F(BadBlockMgrTest, ListKeepsOneMoreThanTheLimitAndNotifyCutsIt)
{
    geometry.blkBadMax = 3;
    BadBlocks(0, {10, 11, 12, 13});  // limit + 1
    BadBlocks(1, {10, 11, 12, 13, 14, 15, 16, 17});  // limit + 5
    BadBlocks(2, {20, 21, 22});  // at the limit
    Build(kSkip);
    sim.host.EventLogClear();
    PowerUp();
    EXPECT_EQ(scheme->m_bad_blk_found[1], 8u);
    EXPECT_EQ(scheme->m_bad_blk_listed[0], 3u);
    EXPECT_EQ(scheme->m_bad_blk_listed[1], 3u);
    EXPECT_EQ(scheme->m_bad_blk_listed[2], 3u);
    const std::vector<std::string> expectedLog = {
        "Skt4 bad blocks= < 4> 10, 11, 12, 13,",
        "Skt3 bad blocks= < 8> found(only  4 listed) 10, 11, 12, 13,",
        "Skt2 bad blocks= < 3> 20, 21, 22,",
        "Skt1 bad blocks= < 0>",
        "To many bad blocks on Skt4, need:5 blocks",
        "To many bad blocks on Skt3, need:5 blocks",
    };
    EXPECT_EQ(sim.host.EventLog(), expectedLog);
    ASSERT_EQ(sim.host.MisCompares().size(), 2u);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].address, 0u);
    EXPECT_EQ(sim.host.MisCompares()[0].data, 1u);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 2u);
}

TEST_F(BadBlockMgrTest, BlockZeroAndRequiredAreaFailOnlyTheirSocket)
{
    Option(kAreaStart, 100);
    Option(kAreaSize, 10);
    BadBlocks(0, {0, 105});  // block 0 found first: one message only
    BadBlocks(1, {99, 110});  // just outside the area
    BadBlocks(2, {109});      // last block of the area
    BadBlocks(3, {100});      // first block of the area
    Build(kSkip);
    sim.host.EventLogClear();
    EXPECT_FALSE(PowerUp());
    const std::vector<std::string> failures(sim.host.EventLog().begin() + 4, sim.host.EventLog().end());
    EXPECT_EQ(failures, (std::vector<std::string>{"Block 0 is bad on Skt4",
                                                  "Bad block in Required good block area on Skt2",
                                                  "Bad block in Required good block area on Skt1"}));
    ASSERT_EQ(sim.host.MisCompares().size(), 3u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x1u);
    EXPECT_EQ(sim.host.MisCompares()[1].dutMask, 0x4u);
    EXPECT_EQ(sim.host.MisCompares()[2].dutMask, 0x8u);
}

TEST_F(BadBlockMgrTest, EmptyRequiredAreaStillReportsBlockZero)
{
    BadBlocks(2, {0});
    Build(kSkip);
    EXPECT_FALSE(PowerUp());
    EXPECT_EQ(sim.host.EventLog().back(), "Block 0 is bad on Skt2");
}

TEST_F(BadBlockMgrTest, NotifyAnswersTrueWhenNoSocketIsLeft)
{
    for (int dut = 0; dut < 4; ++dut) {
        BadBlocks(dut, {0});
    }
    Build(kSkip);
    EXPECT_TRUE(PowerUp());
    EXPECT_EQ(sim.host.MisCompares().size(), 4u);
}

TEST_F(BadBlockMgrTest, NewDevicesNotifyClearsTheLists)
{
    BadBlocks(1, {7});
    Build(kSkip);
    PowerUp();
    scheme->NewDevicesNotify();
    EXPECT_EQ(scheme->m_bad_blk_listed[1], 0u);
    EXPECT_EQ(scheme->m_bad_blk_found[1], 0u);
    EXPECT_EQ(scheme->m_bad_blk_list[1][0].bad_blk, 0u);
}

TEST_F(BadBlockMgrTest, PostBadBlockInfoLinesAndDisabledSockets)
{
    BadBlocks(0, {17, 1203});
    BadBlocks(3, {5});
    Build(kSkip);
    sim.host.EventLogClear();
    sim.host.ActiveDutsSet(0x7);  // DUT 3 (socket 1) out
    scheme->NewDevicesNotify();
    scheme->ReportBadBlock(0x1, 17);
    scheme->ReportBadBlock(0x1, 1203);
    scheme->ReportBadBlock(0x8, 5);
    scheme->PostBadBlockInfo();
    EXPECT_EQ(sim.host.EventLog(), (std::vector<std::string>{"Skt4 bad blocks= < 2> 17, 1203,",
                                                             "Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 0>",
                                                             "Skt1 bad blocks= <disabled>  5,"}));
    EXPECT_EQ(scheme->m_post_info_count, 1u);
}

TEST_F(BadBlockMgrTest, LongBadBlockLineIsSplitAfterCommas)
{
    std::vector<u32> blocks;
    for (u32 b = 1000; b < 1040; ++b) {
        BadBlocks(0, {b});
        blocks.push_back(b);
    }
    Build(kSkip);
    sim.host.EventLogClear();
    PowerUp();
    std::string expected = "Skt4 bad blocks= <40>";
    for (u32 b : blocks) {
        expected += " " + std::to_string(b) + ",";
    }
    const auto& log = sim.host.EventLog();
    std::vector<std::string> pieces;
    for (const auto& line : log) {
        if (line.rfind("Skt3", 0) == 0) {
            break;
        }
        pieces.push_back(line);
    }
    ASSERT_GT(pieces.size(), 1u);
    EXPECT_EQ(Joined(pieces), expected);
    for (const auto& piece : pieces) {
        EXPECT_LE(piece.size(), 85u);
    }
}

TEST_F(BadBlockMgrTest, MgrLogMsgPiecesEndAfterTheLastCommaAndLoseNothing)
{
    Build(kSkip);
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    std::string list200;
    while (list200.size() < 200) {
        list200 += "1234567,";  // 8 characters: pieces of 80
    }
    const std::string noComma(100, 'x');
    const std::vector<Case> cases = {
        {"", {""}},
        {std::string(85, 'a'), {std::string(85, 'a')}},
        {list200, {list200.substr(0, 80), list200.substr(80, 80), list200.substr(160)}},
        // Without a comma the piece is one character until 85 remain.
        {noComma, [&] {
             std::vector<std::string> v(15, "x");
             v.push_back(std::string(85, 'x'));
             return v;
         }()},
        // The comma at character 85 stays in the first piece.
        {std::string(84, 'b') + "," + std::string(10, 'c'), {std::string(84, 'b') + ",", std::string(10, 'c')}},
    };
    for (const auto& c : cases) {
        sim.host.EventLogClear();
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        scheme->MgrLogMsg(buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(sim.host.EventLog(), c.pieces) << c.text;
    }
    // The length stops at the capacity even without a terminator in it.
    sim.host.EventLogClear();
    const std::string unterminated(120, 'z');
    scheme->MgrLogMsg(unterminated.data(), 90);
    EXPECT_EQ(Joined(sim.host.EventLog()), std::string(90, 'z'));
}

TEST_F(BadBlockMgrTest, SkipTranslationFromAStartBlock)
{
    geometry.devBlocks = 32;
    geometry.blkBadMax = 8;
    BadBlocks(0, {4, 3, 12});  // reported ascending, order does not matter to the result
    BadBlocks(1, {31});
    Build(kSkip);
    PowerUp();
    const struct {
        u32 logical, start, dut0;
    } cases[] = {{3, 0, 5}, {2, 0, 2}, {10, 0, 13}, {3, 10, 3}, {12, 10, 13}, {11, 10, 11}, {0, 0, 0}};
    for (const auto& c : cases) {
        u32 physical[4] = {};
        scheme->BlockNumTranslate_Skip(c.logical, physical, c.start);
        EXPECT_EQ(physical[0], c.dut0) << c.logical << " from " << c.start;
        EXPECT_EQ(physical[2], c.logical);
    }
    // Past the end: an error only while the DUT is active.
    u32 physical[4] = {};
    EXPECT_EQ(ExpectRaise([&] { scheme->BlockNumTranslate_Skip(31, physical, 0); }).code, 40u);
    sim.host.ActiveDutsSet(0xC);
    scheme->BlockNumTranslate_Skip(31, physical, 0);
    EXPECT_EQ(physical[0], 34u);
    EXPECT_EQ(physical[1], 32u);
}

TEST_F(BadBlockMgrTest, PageDataIsTheImagePageForEverySocket)
{
    geometry.mainWords = 1024;
    geometry.spareWords = 32;
    geometry.imgBlocks = 100;
    Build(kSkip);
    ImageWindow(10, 2);
    const u32 pageBytes = 2112;
    for (u32 page : {0u, 1u, 63u}) {
        const PageData d = PageDataGet(11, page);
        EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_GANG);
        for (u8* p : d.data) {
            EXPECT_EQ(p, image.beg_data_p + (64 + page) * pageBytes);
        }
        const u64 offset = (u64{11} * 64 + page) * pageBytes;
        EXPECT_EQ(d.data[0][0], ImageByte(offset));
        EXPECT_EQ(d.data[0][pageBytes - 1], ImageByte(offset + pageBytes - 1));
        u8* read = nullptr;
        scheme->PageDataGetRead(11, page, read, image);
        EXPECT_EQ(read, d.data[0]);
    }
    // Pages outside the window, the block, the image or the counts.
    const struct {
        u32 block, page;
    } bad[] = {{9, 63}, {12, 0}, {10, 64}, {100, 0}, {8032, 0}};
    for (const auto& c : bad) {
        EXPECT_EQ(ExpectRaise([&] { PageDataGet(c.block, c.page); }).code, 40u) << c.block << "/" << c.page;
    }
}

TEST_F(BadBlockMgrTest, PageWordCountsFollowTheSpareSetting)
{
    Build(kSkip);
    EXPECT_EQ(scheme->NumWordsProgPerPageGet(0, 0), 1056u);
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(0, 0), 1056u);
    scheme->m_spare_prog_enabled = 0;
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(0, 0), 1024u);
}

TEST_F(BadBlockMgrTest, GeometryFiguresFollowTheBusWidth)
{
    geometry.devWidth = 8;
    geometry.mainWords = 2048;
    geometry.spareWords = 64;
    Build(kSkip);
    EXPECT_EQ(scheme->m_dev_word_size, 1u);
    EXPECT_EQ(scheme->m_page_sz_words, 2112u);
    EXPECT_EQ(scheme->m_mainarea_sz_bytes, 2048u);
    EXPECT_EQ(scheme->m_spare_sz_bytes, 64u);
    EXPECT_EQ(scheme->m_page_sz_bytes, 2112u);
    EXPECT_EQ(scheme->m_mainarea_sz_words2, 2048u);
}

TEST_F(BadBlockMgrTest, SwapEndianByWidth)
{
    Build(kSkip);
    const std::vector<u8> src = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        u8 width;
        std::vector<u8> expected;
    } cases[] = {{8, {1, 2, 3, 4, 5, 6, 7, 8}},
                 {16, {2, 1, 4, 3, 6, 5, 8, 7}},
                 {0, {2, 1, 4, 3, 6, 5, 8, 7}},  // the device's 16 bits
                 {32, {4, 3, 2, 1, 8, 7, 6, 5}}};
    for (const auto& c : cases) {
        std::vector<u8> in = src;
        std::vector<u8> out(8, 0);
        scheme->BBMgr_SwapEndian(in.data(), 8, out.data(), c.width);
        EXPECT_EQ(out, c.expected) << int{c.width};
        scheme->BBMgr_SwapEndian(in.data(), 8, nullptr, c.width);  // in place
        EXPECT_EQ(in, c.expected) << int{c.width};
    }
    // Byte count 0 is a whole page; twice restores it.
    std::vector<u8> page(2112);
    std::iota(page.begin(), page.end(), 0);
    const std::vector<u8> original = page;
    scheme->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ(page[0], original[1]);
    EXPECT_EQ(page[2111], original[2110]);
    scheme->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ(page, original);

    u8 buf[8] = {};
    const struct {
        u8* src;
        u32 bytes;
        u8 width;
        const char* text;
    } errors[] = {{nullptr, 8, 16, "wrong parameters 1\n"},
                  {buf, 7, 16, "wrong parameters A\n"},
                  {buf, 6, 32, "wrong parameters A\n"},
                  {buf, 8, 24, "wrong parameters 2\n"}};
    for (const auto& e : errors) {
        HostException x = ExpectRaise([&] { scheme->BBMgr_SwapEndian(e.src, e.bytes, nullptr, e.width); });
        EXPECT_EQ(x.code, 553u);
        EXPECT_EQ(x.text, e.text);
    }
}

TEST_F(BadBlockMgrTest, FlexmemcpyTakesTheLowByteOfEachWordOnEightBits)
{
    Build(kSkip);
    const u8 words[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};  // big-endian 0x1234 0x5678 0x9ABC
    u8 out[6] = {};
    scheme->BBTable_Flexmemcpy(out, const_cast<u8*>(words), 3, 8);
    EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0x34, 0x78, 0xBC}));
    std::memset(out, 0, sizeof out);
    scheme->BBTable_Flexmemcpy(out, const_cast<u8*>(words), 3, 16);
    EXPECT_EQ(std::vector<u8>(out, out + 6), std::vector<u8>(words, words + 6));
    HostException e = ExpectRaise([&] { scheme->BBTable_Flexmemcpy(out, out, 3, 32); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "BBTable_Flexmemcpy Error\n");
}

TEST_F(BadBlockMgrTest, MandatoryOptionCarriesTheCallersPlace)
{
    Build(kSkip);
    u32 value = 0;
    Option("Some number", 42);
    EXPECT_TRUE(scheme->SFValueGetPrivate("Some number", &value, 10, "..\\X.cpp"));
    EXPECT_EQ(value, 42u);
    HostException e = ExpectRaise([&] { scheme->SFValueGetPrivate("Absent", &value, 77, "..\\X.cpp"); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Missing parameter: Absent");
    EXPECT_EQ(e.line, 77u);
    EXPECT_EQ(e.file, "..\\X.cpp");
}

TEST_F(BadBlockMgrTest, UserDataSizeCheck)
{
    Build(kSkip);
    sim.host.InfoTextSet(18, "5000");
    scheme->UserDataSizeCheck(5000);
    HostException e = ExpectRaise([&] { scheme->UserDataSizeCheck(4999); });
    EXPECT_EQ(e.code, 41u);
    EXPECT_EQ(e.text, "User data image size exceeds maximum available size (5000 bytes provided, 4999 bytes max)");

    scheme->m_dev_avail_size = 4000;
    EXPECT_EQ(ExpectRaise([&] { scheme->UserDataSizeCheck(9999); }).text,
              "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes provided, "
              "4000 bytes max)");
    scheme->m_dev_avail_size = 8000;
    scheme->m_die_img_beg = 100;
    scheme->m_die_img_end = 700;
    scheme->m_die_avail_beg = 0;
    scheme->m_die_avail_end = 500;
    EXPECT_EQ(ExpectRaise([&] { scheme->UserDataSizeCheck(9999); }).text,
              "User data image size for the Die exceeds maximum available size on the Die (600 bytes provided, 500 "
              "bytes max)");
    scheme->m_die_avail_end = 800;
    EXPECT_EQ(ExpectRaise([&] { scheme->UserDataSizeCheck(700); }).text,
              "User data image size exceeds maximum available size on the Die for the requirement of the "
              "BadBlockScheme (800 bytes provided, 700 bytes max)");
    scheme->UserDataSizeCheck(800);
}

TEST_F(BadBlockMgrTest, BadBlockTableCopiesTheListedBlocks)
{
    BadBlocks(2, {8, 9});
    Build(kSkip);
    PowerUp();
    u32* table = nullptr;
    EXPECT_EQ(scheme->GetBadBlockTable(2, &table), 2u);
    EXPECT_EQ(table[0], 8u);
    EXPECT_EQ(table[1], 9u);
    EXPECT_EQ(table[2], 0u);
    EXPECT_EQ(ExpectRaise([&] { scheme->GetBadBlockTable(0, nullptr); }).text, "assert failed: pBBTable != NULL");
    EXPECT_EQ(ExpectRaise([&] { scheme->GetBadBlockTable(4, &table); }).text,
              "assert failed: nDUT < MAX_SOCKET_NUM");
}

TEST_F(BadBlockMgrTest, DefaultsOfTheOptionalOperations)
{
    Build(kSkip);
    EXPECT_EQ(blocksToMarkAnswer, 0);  // before PowerUp
    PowerUp();
    EXPECT_EQ(blocksToMarkAnswer, 2);
    EXPECT_EQ(scheme->GetBadBlockMarkOffset(), 0u);
    EXPECT_FALSE(scheme->HasSpecialBBmark());
    EXPECT_EQ(scheme->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(scheme->GetPreProgBlock(0, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(scheme->ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
    EXPECT_EQ(scheme->TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
}

TEST_F(BadBlockMgrTest, DeleteObjReturnsTheArenaBlockAndFreesTheLists)
{
    Build(kSkip);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    ose::DebugOutputClear();
    Destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    EXPECT_NE(ose::DebugOutput().find("BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"), std::string::npos);
}

} // namespace
