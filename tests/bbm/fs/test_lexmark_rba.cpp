// "Lexmark RBA style" (222): the check record's CRC-16 and parity word, the replacements from the
// reserved area per socket, the table pages of block 0 byte for byte on the geometries the target
// knows (and none on another), the table read back from device words at power-up in every byte
// order, the options and each refusal.
#include "fs/LexmarkCheckRecord.h"
#include "support/Rep2Formats.h"
#include "Replacement2Cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace rep2_format;
using namespace rep2_format::lexmark;
using namespace replacement2_test;

constexpr u32 kLexmark = 222;
const char* const kOptManufId = "Lex: Manufactory ID";
const char* const kOptDeviceId = "Lex: Device ID";
const char* const kOptReserved = "Lex: Number of Reserved blocks";
const char* const kOptNext = "Lex: Next Block of Reserved Area";
const char* const kOptSwap = "Lex: Data Swap Mode";
constexpr u32 kHostFlagImageLowByteFirst = 8;

// ---- the check record ----

// A stretch of zero bytes but for one 1 bit.
Bytes OneBit(u32 byte, u32 bit)
{
    Bytes s(512, 0);
    s[byte] = static_cast<u8>(1u << bit);
    return s;
}

TEST(LexmarkCheckRecord, Vectors)
{
    // The reference is the CRC the format names: its published check value over "123456789".
    const std::string check = "123456789";
    EXPECT_EQ(Crc16(Bytes(check.begin(), check.end())), 0x6F91);

    const struct {
        const char* what;
        Bytes stretch;
        u16 crc;
        u32 parity;
    } cases[] = {
        {"zeros", Bytes(512, 0), 0x2C68, 0},
        // Stretch byte 0 is message byte 3: bit address 24.
        {"bit 0 of byte 0", OneBit(0, 0), 0, (~24u & 0xFFF) << 16 | 24},
        // Stretch byte 511 is message byte 508: bit address 4071.
        {"bit 7 of byte 511", OneBit(511, 7), 0, (~4071u & 0xFFF) << 16 | 4071},
        {"bit 5 of byte 6", OneBit(6, 5), 0, (~(8u * 5 + 5) & 0xFFF) << 16 | (8 * 5 + 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LexmarkCheck got = GenerateECCandCRC_512(c.stretch.data());
        EXPECT_EQ(got.parity, c.parity);
        EXPECT_EQ(ParityWord(GroupsReversed(c.stretch.data(), 512)), c.parity);
        EXPECT_EQ(got.crc, Crc16(GroupsReversed(c.stretch.data(), 512)));
        if (c.crc != 0) {
            EXPECT_EQ(got.crc, c.crc);
        }
    }
    // Two 1 bits: the addresses XOR, the count even.
    Bytes two = OneBit(0, 0);
    two[4] = 0x01;  // message byte 7: address 56
    EXPECT_EQ(GenerateECCandCRC_512(two.data()).parity, (24u ^ 56u) << 16 | (24u ^ 56u));

    std::mt19937 rng(222);
    for (int round = 0; round < 20; ++round) {
        const Bytes stretch = ecc_ref::RandomBytes(rng, 512);
        std::array<u8, 16> record{};
        LexmarkCheckRecordStore(stretch.data(), record.data());
        ASSERT_EQ(record, Record(stretch.data())) << "round " << round;
    }
    std::array<u8, 16> zeros{};
    LexmarkCheckRecordStore(Bytes(512, 0).data(), zeros.data());
    EXPECT_EQ(zeros, (std::array<u8, 16>{0x00, 0x68, 0x68, 0x68}));
}

// ---- the scheme ----

const PageGeometry kX16{"x16 1024+32 words", 1024, 32, 16, 8192, 64};
const PageGeometry kGeometries[] = {
    kX16,
    {"x8 2048+64 bytes", 2048, 64, 8, 8192, 64},
    {"x8 512+16 bytes", 512, 16, 8, 4096, 32},
    {"x16 256+8 words", 256, 8, 16, 4096, 32},
};

class LexmarkFixture : public GeometryFixture {
protected:
    static constexpr u32 kManuf = 0x2C;
    static constexpr u32 kDevice = 0xB3;

    void Options(u32 reserved, u32 mode = 2)
    {
        Option(kOptManufId, kManuf);
        Option(kOptDeviceId, kDevice);
        Option(kOptReserved, reserved);
        Option(kOptSwap, mode);
    }
    bool BuildWith(const std::vector<std::vector<u32>>& bad)
    {
        for (std::size_t dut = 0; dut < bad.size(); ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(static_cast<int>(dut), {b});
            }
        }
        Build(kLexmark);
        return PowerUp();
    }
    TableSpec Spec(u32 mode) const
    {
        TableSpec s;
        s.manufId = kManuf;
        s.deviceId = kDevice;
        s.mode = mode;
        s.mainBytes = MainBytes();
        s.mainWords = geometry.mainWords;
        s.pagesPerBlock = geometry.pagesPerBlk;
        s.devBlocks = geometry.devBlocks;
        s.badMax = geometry.blkBadMax;
        return s;
    }
    // A page as the device holds it, read back word by word: on the 16-bit bus buffer byte 2k is
    // the high half of word k.
    std::vector<u16> DeviceWords(const Bytes& page) const
    {
        std::vector<u16> words;
        if (geometry.devWidth == 16) {
            for (std::size_t k = 0; k + 1 < page.size(); k += 2) {
                words.push_back(static_cast<u16>(page[k] << 8 | page[k + 1]));
            }
        } else {
            for (u8 byte : page) {
                words.push_back(byte);
            }
        }
        // The engine's scan buffers hold twice the page.
        words.resize(2 * words.size(), 0xFFFF);
        return words;
    }
};

// Per socket: a worked example, a chain through a bad replacement, a block that is its own
// replacement, replacements below a next reserved block under the device end; the map over the
// reserved area.
TEST_F(LexmarkFixture, ReplacementsPerSocket)
{
    const struct {
        u32 next;  // 0 = option absent
        std::vector<std::vector<u32>> bad;
    } cases[] = {
        {0, {{}, {10, 20}, {10, 8191}, {8191}}},
        {8150, {{7, 8149}, {100}, {}, {8095, 8149, 8148}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        Destroy();
        ClearBadBlocks();
        Options(100);
        if (c.next != 0) {
            Option(kOptNext, c.next);
        } else {
            sim.host.OptionClear(kOptNext);
        }
        ASSERT_FALSE(BuildWith(c.bad));
        EXPECT_TRUE(sim.host.MisCompares().empty());
        EXPECT_EQ(scheme->NumBlocksProgGet(), 8092u);
        EXPECT_EQ(scheme->NumBlocksReadGet(), 8092u);
        const u32 next = c.next != 0 ? c.next : 8192;
        for (std::size_t dut = 0; dut < 4; ++dut) {
            const Entries e = Replacements(c.bad[dut], next);
            std::vector<u32> probes = {0, 1, 9, 10, 11, 20, 8091};
            probes.insert(probes.end(), c.bad[dut].begin(), c.bad[dut].end());
            for (u32 logical : probes) {
                EXPECT_EQ(Translate(logical)[dut], lexmark::Translate(logical, e)) << "DUT " << dut << " logical " << logical;
            }
        }
    }
    // The worked examples, written out: 10 -> 8191, 20 -> 8190; 10 -> 8191 -> 8190 when 8191 is
    // bad too; 8191 is its own replacement.
    Destroy();
    ClearBadBlocks();
    Options(100);
    sim.host.OptionClear(kOptNext);
    ASSERT_FALSE(BuildWith({{}, {10, 20}, {10, 8191}, {8191}}));
    EXPECT_EQ(Translate(10), (std::array<u32, 4>{10, 8191, 8190, 10}));
    EXPECT_EQ(Translate(20), (std::array<u32, 4>{20, 8190, 20, 20}));
    EXPECT_EQ(Translate(8191)[3], 8191u);
    for (u32 block = 8092 - 2; block < 8192; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), block < 8092) << block;
    }
    EXPECT_GE(sim.host.BlockOpMapCommits(), 1u);
}

class LexmarkTablePages : public LexmarkFixture,
                          public ::testing::WithParamInterface<std::tuple<PageGeometry, u32>> {};

TEST_P(LexmarkTablePages, ByteForByte)
{
    const auto& [g, mode] = GetParam();
    Use(g);
    Options(40, mode);
    const std::vector<std::vector<u32>> bad = {{}, {10, 20}, {3, 4, 5, 1000, g.devBlocks - 1}, {7}};
    ASSERT_FALSE(BuildWith(bad));
    ImageWindow(0, 2);
    const TableSpec spec = Spec(mode);
    for (u32 page = 0; page < g.pagesPerBlk; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const PageData got = PageDataGet(0, page);
        if (page != 0 && page != spec.CopyPage()) {
            EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
            EXPECT_EQ(DutPage(got, 0), ImagePage(0, page));
            continue;
        }
        ASSERT_EQ(got.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            const Entries e = Replacements(bad[static_cast<std::size_t>(dut)], g.devBlocks);
            const Bytes expected =
                page == 0 ? HeaderPage(ImagePage(0, 0), spec) : CopyPage(ImagePage(0, page), spec, e);
            EXPECT_EQ(DutPage(got, dut), expected) << "DUT " << dut;
        }
    }
    const Bytes copy = DutPage(PageDataGet(0, spec.CopyPage()), 1);
    const Bytes image = ImagePage(0, spec.CopyPage());
    const u32 at = spec.EntriesAt();
    if (mode == 2 && g.devBlocks == 8192) {
        EXPECT_EQ(Bytes(copy.begin() + at, copy.begin() + at + 4), (Bytes{0xFF, 0x1F, 0x0A, 0x00}));
    }
    if (MainBytes() == 2048) {
        // The record lies at spare bytes 32 to 47; the others keep the image's bytes.
        EXPECT_TRUE(std::equal(copy.begin() + 2048, copy.begin() + 2048 + 32, image.begin() + 2048));
        EXPECT_TRUE(std::equal(copy.begin() + 2048 + 48, copy.end(), image.begin() + 2048 + 48));
        EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 1024, image.begin()));
    }
    EXPECT_EQ(DutPage(PageDataGet(1, 0), 2), ImagePage(1, 0)) << "other blocks stay the image";
}

INSTANTIATE_TEST_SUITE_P(Geometries, LexmarkTablePages,
                         ::testing::Combine(::testing::ValuesIn(kGeometries), ::testing::Values(2u, 1u, 0u)),
                         [](const auto& info) {
                             return TestName(std::string(std::get<0>(info.param).label) + "_mode" +
                                             std::to_string(std::get<1>(info.param)));
                         });

// Main areas the target does not know carry no table: every page is the image's, and no table is
// read back.
TEST_F(LexmarkFixture, NoTableOnOtherPageSizes)
{
    Use({"x8 4096+224 bytes", 4096, 224, 8, 4096, 64});
    Options(40);
    ASSERT_FALSE(BuildWith({{}, {10}}));
    ImageWindow(0, 1);
    for (u32 page : {0u, 30u, 63u}) {
        const PageData got = PageDataGet(0, page);
        EXPECT_EQ(got.mode, BadBlockMgr::DATA_MODE_GANG);
        EXPECT_EQ(DutPage(got, 1), ImagePage(0, page));
    }
    EXPECT_EQ(scheme->BB_TableGetNumPages(), 0);
    EXPECT_EQ(Translate(10)[1], 4095u);
}

class LexmarkRoundTrip : public LexmarkFixture,
                         public ::testing::WithParamInterface<std::tuple<PageGeometry, u32, bool>> {};

// What the table-copy page holds, read back as device words at the next power-up, names the same
// bad blocks, whatever the byte order of the table words and whatever the image's byte order flag.
TEST_P(LexmarkRoundTrip, TablePageGivesTheSameBadBlocks)
{
    const auto& [g, mode, lowByteFirst] = GetParam();
    Use(g);
    sim.host.HostFlagSet(kHostFlagImageLowByteFirst, lowByteFirst);
    Options(40, mode);
    const std::vector<std::vector<u32>> bad = {{}, {10, 20, 300}, {1, 2, 3, g.devBlocks - 2}, {255, 256, 257, 4000 % g.devBlocks}};
    ASSERT_FALSE(BuildWith(bad));
    ImageWindow(0, 1);
    const u32 copyPage = Spec(mode).CopyPage();
    const PageData page = PageDataGet(0, copyPage);
    std::array<std::vector<u16>, 4> words;
    u16* data[4];
    for (int dut = 0; dut < 4; ++dut) {
        words[static_cast<std::size_t>(dut)] = DeviceWords(DutPage(page, dut));
        data[dut] = words[static_cast<std::size_t>(dut)].data();
    }

    EXPECT_EQ(scheme->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(scheme->BB_InitialHandleBBMark(), 1);
    ASSERT_EQ(scheme->BB_TableGetNumPages(), 1);
    int block = -1;
    int pageNum = -1;
    EXPECT_EQ(scheme->BB_TableQueryPage(0, block, pageNum), 1);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(pageNum, static_cast<int>(copyPage));
    EXPECT_EQ(scheme->BB_TableQueryPage(1, block, pageNum), 0);
    std::vector<u8> info(g.devBlocks, 0xEE);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info.data())) << "no table read yet";
    EXPECT_EQ(scheme->BB_TableAnalyzeResult(1, data), 0);
    ASSERT_EQ(scheme->BB_TableAnalyzeResult(0, data), 1);
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(nullptr));
    ASSERT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expected(g.devBlocks, 0);
    for (std::size_t dut = 0; dut < 4; ++dut) {
        for (u32 b : bad[dut]) {
            expected[b] = static_cast<u8>(expected[b] | (1u << dut));
        }
    }
    EXPECT_EQ(info, expected);

    // The next power-up from that table lays the blocks out as before.
    ClearBadBlocks();
    for (u32 b = 0; b < g.devBlocks; ++b) {
        for (int dut = 0; dut < 4; ++dut) {
            if (info[b] & (1u << dut)) {
                BadBlocks(dut, {b});
            }
        }
    }
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(DutPage(PageDataGet(0, copyPage), 2), DutPage(page, 2));
}

INSTANTIATE_TEST_SUITE_P(Orders, LexmarkRoundTrip,
                         ::testing::Combine(::testing::Values(kGeometries[0], kGeometries[1], kGeometries[3]),
                                            ::testing::Values(2u, 1u, 0u), ::testing::Bool()),
                         [](const auto& info) {
                             return TestName(std::string(std::get<0>(info.param).label) + "_mode" +
                                             std::to_string(std::get<1>(info.param)) +
                                             (std::get<2>(info.param) ? "_flag8" : "_noflag8"));
                         });

// An erased table-copy page names no bad block; a DUT that is out of the job need not be read; an
// entry naming a block past the device is passed over.
TEST_F(LexmarkFixture, ErasedAndOddTablePages)
{
    Options(40);
    ASSERT_FALSE(BuildWith({}));
    std::vector<u16> erased(2 * 1056, 0xFFFF);
    std::vector<u16> odd = erased;
    // Slot 0: block 9000 (past the device); slot 1: block 12; in mode 2 the block is bytes 2, 3.
    const u32 slot0 = 1024 / 2;
    odd[slot0] = 0x0000;
    odd[slot0 + 1] = static_cast<u16>((9000 & 0xFF) << 8 | 9000 >> 8);
    odd[slot0 + 2] = 0x0000;
    odd[slot0 + 3] = 0x0C00;
    u16* data[4] = {erased.data(), erased.data(), odd.data(), erased.data()};
    sim.host.ActiveDutsSet(0x7);  // DUT 3 out
    scheme->BB_InitialHandleBBMark();
    data[3] = nullptr;
    ASSERT_EQ(scheme->BB_TableAnalyzeResult(0, data), 1);
    std::vector<u8> info(8192, 0xEE);
    ASSERT_TRUE(scheme->BB_GetBadBlockInfo(info.data()));
    std::vector<u8> expected(8192, 0);
    expected[12] = 0x4;
    EXPECT_EQ(info, expected);
    // A new scan forgets the last one.
    scheme->BB_InitialHandleBBMark();
    EXPECT_FALSE(scheme->BB_GetBadBlockInfo(info.data()));
}

// The bad blocks a socket may have: no more than the reserved area holds below the next reserved
// block, and no more than the 64 entries the target reads back; the other sockets go on.
TEST_F(LexmarkFixture, TooManyBadBlocksFailTheSocket)
{
    const struct {
        u32 reserved, next, badMax, listed, allowed;
    } cases[] = {
        {3, 8192, 160, 4, 3},
        {3, 8191, 160, 3, 2},
        {100, 8192, 160, 65, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        Destroy();
        ClearBadBlocks();
        sim.host.MisComparesClear();
        sim.host.EventLogClear();
        sim.host.ActiveDutsSet(0xF);
        geometry.blkBadMax = c.badMax;
        Options(c.reserved);
        Option(kOptNext, c.next);
        std::vector<u32> many;
        for (u32 k = 0; k < c.listed; ++k) {
            many.push_back(100 + 2 * k);
        }
        std::vector<u32> most(many.begin(), many.begin() + c.allowed);
        ASSERT_FALSE(BuildWith({most, many}));
        ASSERT_EQ(sim.host.MisCompares().size(), 1u);
        EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
        EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_TRUE(LogHas(sim.host, "Found too many bad blocks: " + std::to_string(c.listed) +
                                         ", on DUT3, max allowed is " + std::to_string(c.allowed) + " \n"))
            << sim.host.EventLogText();
        for (u32 k = 0; k < c.allowed; ++k) {
            EXPECT_EQ(Translate(most[k])[0], c.next - k - 1);
            EXPECT_GE(Translate(most[k])[0], 8192 - c.reserved) << "replacements stay in the reserved area";
        }
    }
    // With every socket failed the power-up says no socket is left.
    Destroy();
    ClearBadBlocks();
    sim.host.ActiveDutsSet(0xF);
    Options(1);
    sim.host.OptionClear(kOptNext);
    EXPECT_TRUE(BuildWith({{5, 6}, {5, 6}, {5, 6}, {5, 6}}));
}

TEST_F(LexmarkFixture, ErrorBitOptionsAndNotices)
{
    Options(10);
    Option("Max Error Bits Per Block", 12);
    Option("No Error Bits Area: Start Block", 100);
    Option("No Error Bits Area: Num Blocks", 5);
    Build(kLexmark);
    EXPECT_TRUE(LogHas(sim.host, "Only #12 error-bits allowed at maximum per block\n")) << sim.host.EventLogText();
    EXPECT_TRUE(LogHas(sim.host, "#5 Block(s) from #100 DO NOT allow error-bits\n"));
    for (const auto& [block, allowed] : std::vector<std::pair<int, u32>>{
             {99, 0xFFFFFFFFu}, {100, 0}, {104, 0}, {105, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}}) {
        EXPECT_EQ(scheme->ErrorBitsAllowedPerSector(block), allowed) << block;
    }
    EXPECT_EQ(scheme->TotallyErrorBitsAllowedInBlock(3), 12u);

    Destroy();
    sim.host.EventLogClear();
    sim.host.OptionClear("Max Error Bits Per Block");
    sim.host.OptionClear("No Error Bits Area: Start Block");
    sim.host.OptionClear("No Error Bits Area: Num Blocks");
    Build(kLexmark);
    EXPECT_TRUE(LogHas(sim.host, "Only #-1 error-bits allowed at maximum per block\n"));
    EXPECT_TRUE(LogHas(sim.host, "#0 Block(s) from #0 DO NOT allow error-bits\n"));
    EXPECT_EQ(scheme->TotallyErrorBitsAllowedInBlock(3), 0xFFFFFFFFu);
    EXPECT_EQ(scheme->ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
}

TEST_F(LexmarkFixture, Refusals)
{
    const struct {
        const char* what;
        std::vector<std::pair<const char*, u32>> set;
        std::vector<const char*> clear;
        u32 code;
        const char* text;
    } cases[] = {
        {"no manufacturer", {}, {kOptManufId}, 553, "Missed Special Feature 'Lex: Manufactory ID'"},
        {"no device ID", {}, {kOptDeviceId}, 553, "Missed Special Feature 'Lex: Device ID'"},
        {"no reserved count", {}, {kOptReserved}, 553, "Missed Special Feature 'Lex: Number of Reserved blocks'"},
        {"reserved past the device", {{kOptReserved, 8193}}, {}, 553,
         "the value of 'Lex: Number of Reserved blocks' is over range!"},
        {"next past the device", {{kOptNext, 8193}}, {}, 553, "'Lex: Next Block of Reserved Area' has bad value"},
        {"next below the area", {{kOptNext, 8191 - 40}}, {}, 553, "'Lex: Next Block of Reserved Area' has bad value"},
        {"manufacturer over a byte", {{kOptManufId, 256}}, {}, 553, "'Lex: Manufactory ID' has bad value"},
        {"device ID over a byte", {{kOptDeviceId, 0x1B3}}, {}, 553, "'Lex: Device ID' has bad value"},
        {"no-error area start", {{"No Error Bits Area: Start Block", 8193}}, {}, 553,
         "'No Error Bits Area: Start Block' has bad value"},
        {"no-error area size", {{"No Error Bits Area: Start Block", 8000}, {"No Error Bits Area: Num Blocks", 0xFFFFFFF0u}},
         {}, 553, "'No Error Bits Area: Num Blocks' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        sim.host.OptionClear(kOptNext);
        sim.host.OptionClear("No Error Bits Area: Start Block");
        sim.host.OptionClear("No Error Bits Area: Num Blocks");
        Options(40);
        for (const auto& [name, value] : c.set) {
            Option(name, value);
        }
        for (const char* name : c.clear) {
            sim.host.OptionClear(name);
        }
        const HostException e = ExpectRaise([&] { Build(kLexmark); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }
    // The bounds themselves pass: next at the area's floor (no room) and at the device end.
    sim.host.OptionClear("No Error Bits Area: Start Block");
    sim.host.OptionClear("No Error Bits Area: Num Blocks");
    for (u32 next : {8192u - 40, 8192u}) {
        Destroy();
        Options(40);
        Option(kOptNext, next);
        Build(kLexmark);
    }
}

TEST_F(LexmarkFixture, HostMemoryRefused)
{
    const struct {
        u32 after;
        u32 code;
        const char* text;
    } cases[] = {
        {0, 553, "No Enough memory allocated\n"},
        {5, 553, "No Enough memory allocated\n"},
        {8, 32, "assert failed: m_BadBlockInfo_p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Destroy();
        Options(40);
        sim.host.MemAllocFailAfter(c.after);
        const HostException e = ExpectRaise([&] { Build(kLexmark); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        sim.host.MemAllocFailAfter(0, 0);
    }
}

} // namespace
