// "Samsung PocketMory Filesystem" (111) and its 7-byte code: the code against its bit-serial
// form and the table's vectors; the banks, the VFL context, the generated pages and the block
// map per socket; the option bounds and the socket failures.
#include "support/PocketMoryFormats.h"
#include "support/SchemeFixture.h"

#include "ecc/PocketMoryEcc.h"
#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pocketmory_format;

constexpr u32 kPocketMory = 111;

Code Ecc(const Bytes& data)
{
    Code code{};
    enc_reg(static_cast<u32>(data.size()), data.data(), code.data());
    return code;
}

TEST(PocketMoryEcc, VectorsOfTheTable)
{
    // The rows are the codes of the single bytes 1 << bit; zeros stay zero; T of a byte is the
    // XOR of its bits' rows.
    for (u32 bit = 0; bit < 8; ++bit) {
        const Code row{kRows[bit][0], kRows[bit][1], kRows[bit][2], kRows[bit][3],
                       kRows[bit][4], kRows[bit][5], kRows[bit][6]};
        EXPECT_EQ(Ecc({static_cast<u8>(1u << bit)}), row) << bit;
        u8 t[7];
        enc_mult(static_cast<u8>(1u << bit), t);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), t)) << bit;
    }
    EXPECT_EQ(Ecc(Bytes(512, 0x00)), Code{});
    u8 t[7];
    enc_mult(0x03, t);
    for (u32 k = 0; k < 7; ++k) {
        EXPECT_EQ(t[k], kRows[0][k] ^ kRows[1][k]);
    }
}

// The bit-serial division reproduces the table (row i = x^(53 + i) reduced) and the code.
TEST(PocketMoryEcc, BitSerialDivision)
{
    for (u32 bit = 0; bit < 8; ++bit) {
        const u8 byte = static_cast<u8>(1u << bit);
        const Code serial = BitSerial(&byte, 1);
        EXPECT_TRUE(std::equal(serial.begin(), serial.end(), kRows[bit])) << bit;
    }
    std::mt19937 random(111);
    for (std::size_t length : {1u, 2u, 7u, 44u, 511u, 512u}) {
        Bytes data(length);
        for (u8& b : data) {
            b = static_cast<u8>(random());
        }
        EXPECT_EQ(Ecc(data), BitSerial(data.data(), length)) << length;
    }
    Bytes ones(512, 0xFF);
    EXPECT_EQ(Ecc(ones), BitSerial(ones.data(), ones.size()));
}

// ---- the scheme ----

// 256 blocks in one bank: the TOC at 2-4, the context area 41-44, the reserved area 45-84.
Layout BaseLayout()
{
    Layout s;
    s.devBlocks = 256;
    s.p = {{{0, 1, 2, 0}, {2, 4, 1, 0}, {5, 12, 8, 0}, {13, 40, 20, 0}, {41, 44, 4, 0}, {45, 84, 40, 0},
            {85, 255, 150, 0}}};
    return s;
}

class PocketMoryTest : public SchemeFixture {
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        geometry.devBlocks = 256;
        geometry.imgBlocks = 256;
    }
    void Options(const Layout& s)
    {
        for (u32 n = 1; n <= 7; ++n) {
            const std::string name = "PocketMory " + std::to_string(n);
            Option(name + " Start", s.p[n - 1].start);
            Option(name + " End", s.p[n - 1].end);
            Option(name + " Length", s.p[n - 1].length);
            Option(name + " Option", s.p[n - 1].option);
        }
    }
    void Bad(const std::array<std::set<u32>, 4>& bad)
    {
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }
    bool Logged(const std::string& line) const
    {
        return std::find(sim.host.EventLog().begin(), sim.host.EventLog().end(), line) != sim.host.EventLog().end();
    }
    void ExpectMaps(const Layout& s, const std::array<std::set<u32>, 4>& bad)
    {
        for (int dut = 0; dut < 4; ++dut) {
            const std::vector<u32> map = BlockMap(s, bad[dut]);
            for (u32 logical = 0; logical < s.devBlocks; ++logical) {
                ASSERT_EQ(Translate(logical)[dut], map[logical]) << "DUT " << dut << " logical " << logical;
            }
        }
    }
};

// Bad blocks: none; partitions 4, 5, 6 and 7 (one past half the chip); the TOC's first block
// and a pair of partition 3; the context area's first flag.
const std::array<std::set<u32>, 4> kBad = {{{}, {15, 20, 42, 50, 100, 101, 150}, {2, 6, 9, 30}, {41, 42, 86}}};

TEST_F(PocketMoryTest, ContextAndBlockMapPerSocket)
{
    for (u32 step : {1u, 2u}) {
        SCOPED_TRACE("step " + std::to_string(step));
        Destroy();
        ClearBadBlocks();
        Layout s = BaseLayout();
        s.step = step;
        s.p[0].option = step == 2 ? 0x00010000 : 0;
        Options(s);
        Bad(kBad);
        Build(kPocketMory);
        EXPECT_EQ(scheme->NumBlocksProgGet(), 256u);
        EXPECT_EQ(scheme->NumBlocksReadGet(), 256u);
        ASSERT_FALSE(PowerUp());
        ExpectMaps(s, kBad);
        ImageWindow(41, 1);
        const PageData page = PageDataGet(41, 0);
        EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int dut = 0; dut < 4; ++dut) {
            EXPECT_EQ(DutPage(page, dut), ContextPage({s, kBad[dut], 0}, 2048, 2112)) << "DUT " << dut;
        }
    }
    // A worked case: the TOC's first block bad moves it to the next; partition 4's bad blocks
    // take the reserved area's first blocks; a bad block of partition 7 at or past half the chip
    // (128) finds no entry and keeps its place.
    EXPECT_EQ(Translate(2)[2], 3u);
    EXPECT_EQ(Translate(15)[1], 45u);
    EXPECT_EQ(Translate(20)[1], 46u);
    EXPECT_EQ(Translate(100)[1], 47u);
    EXPECT_EQ(Translate(150)[1], 150u);
}

TEST_F(PocketMoryTest, GeneratedPagesOnEightSectorsAndTheFlagPage)
{
    geometry.mainWords = 4096;
    geometry.spareWords = 224;
    geometry.devWidth = 8;
    geometry.pagesPerBlk = 128;
    const Layout s = BaseLayout();
    Options(s);
    Bad(kBad);
    Build(kPocketMory);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const PageData flags = PageDataGet(0, 126);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(DutPage(flags, dut), FlagPage({s, kBad[dut], 0}, 4096, 4320)) << "DUT " << dut;
    }
    ImageWindow(41, 1);
    const PageData context = PageDataGet(41, 0);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(DutPage(context, dut), ContextPage({s, kBad[dut], 0}, 4096, 4320)) << "DUT " << dut;
    }
}

TEST_F(PocketMoryTest, BanksFromTheFirstOption)
{
    const struct {
        u32 option;
        u32 banks;
    } cases[] = {{0, 1}, {0x01000000, 2}, {0x10000000, 2}, {0x11000000, 4}};
    geometry.devBlocks = geometry.imgBlocks = 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Destroy();
        ClearBadBlocks();
        ose::DebugOutputClear();
        Layout s = BaseLayout();
        s.devBlocks = 1024;
        s.banks = c.banks;
        s.p[0].option = c.option;
        // Partition 7 to the end of its bank, given as all ones.
        s.p[6].end = 0xFFFFFFFFu;
        Options(s);
        s.p[6].end = s.BankBlocks() - 1;
        // The last bank has bad blocks in its partitions 4 and 7.
        const u32 last = s.PhysStart(c.banks - 1);
        const std::array<std::set<u32>, 4> bad = {{{}, {last + 15, last + 90}, {}, {}}};
        Bad(bad);
        Build(kPocketMory);
        EXPECT_NE(ose::DebugOutput().find("m_dwTotBankNum = " + std::to_string(c.banks) + "\n"), std::string::npos);
        ASSERT_FALSE(PowerUp());
        ExpectMaps(s, bad);
        EXPECT_EQ(Translate(s.LogStart(c.banks - 1))[0], last);
    }
}

TEST_F(PocketMoryTest, ProgramMapLeavesOutThePaddingAndSelectsTheContextBlock)
{
    sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, 0, false);
    sim.host.BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, 41, false);
    Options(BaseLayout());
    Build(kPocketMory);
    // The room at the end of partitions 2 (3-4), 4 (33-40) and 7 (235-255).
    std::set<u32> padding = {3, 4};
    for (u32 b = 33; b <= 40; ++b) {
        padding.insert(b);
    }
    for (u32 b = 235; b <= 255; ++b) {
        padding.insert(b);
    }
    for (u32 block = 0; block < 256; ++block) {
        EXPECT_EQ(sim.host.BlockOpMapGet(BadBlockMgr::MAP_PROGRAM, block), padding.count(block) == 0) << block;
    }
}

TEST_F(PocketMoryTest, ErasedImagePagesHandedOutAsNoData)
{
    Options(BaseLayout());
    Build(kPocketMory);
    ASSERT_FALSE(PowerUp());
    ImageWindow(7, 1);
    std::fill_n(WindowPage(7, 3), PageBytes(), 0xFF);
    const PageData erased = PageDataGet(7, 3);
    EXPECT_EQ(erased.mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(erased.data[0], nullptr);
    EXPECT_EQ(PageDataGet(7, 4).data[0], WindowPage(7, 4));
    // The context page goes out whatever the image holds there.
    ImageWindow(41, 1);
    std::fill_n(WindowPage(41, 0), PageBytes(), 0xFF);
    EXPECT_NE(PageDataGet(41, 0).data[0], nullptr);
}

TEST_F(PocketMoryTest, SocketFailures)
{
    struct Case {
        const char* what;
        u32 option;
        std::set<u32> bad;  // of DUT 1 (socket 3)
        const char* line;
    };
    std::set<u32> manyInPartition7;
    for (u32 b = 0; b < 40; ++b) {
        manyInPartition7.insert(90 + 3 * b);
    }
    const Case cases[] = {
        {"the second bank's system block", 0x01000000, {128}, "System block is bad, 128 bad block in socket 3 \n"},
        {"the TOC without a good block left", 0, {2, 3, 4}, "Not enough blocks in TOC on DUT3 \n"},
        {"40 bad blocks for 39 reserved", 0, manyInPartition7, "Not enough blocks in VFS reserved area on DUT3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        ClearBadBlocks();
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        sim.host.ActiveDutsSet(0xF);
        Layout s = BaseLayout();
        s.p[0].option = c.option;
        if (c.option != 0) {
            s.p[6] = {85, 127, 40, 0};
        }
        Options(s);
        Bad({{{}, c.bad, {}, {}}});
        Build(kPocketMory);
        ASSERT_FALSE(PowerUp());
        EXPECT_TRUE(Logged(c.line));
        ASSERT_EQ(sim.host.MisCompares().size(), 1u);
        EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
        EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
        EXPECT_EQ(sim.host.MisCompares()[0].address, 0u);
        EXPECT_EQ(sim.host.MisCompares()[0].data, 1);
    }
}

TEST_F(PocketMoryTest, OptionChecks)
{
    struct Case {
        const char* what;
        std::function<void(Layout&)> change;
        const char* text;
        u32 devBlocks = 256;
    };
    const Case cases[] = {
        {"an end past the device", [](Layout& s) { s.p[2].end = 257; }, "Partition End Address exceeds device size."},
        {"partition 7 past its bank", [](Layout& s) { s.p[0].option = 0x01000000; },
         "'PocketMory 7 End' has bad value"},
        {"the TOC's end past the bank", [](Layout& s) { s.p[1].end = 256; }, "'PocketMory 2 End' has bad value"},
        {"partition 3 inside partition 2", [](Layout& s) { s.p[2].start = 2; }, "'PocketMory 3 Start' has bad value"},
        {"partition 7 past its end", [](Layout& s) { s.p[6].length = 172; }, "'PocketMory 7 Length' has bad value"},
        {"more context blocks than flags", [](Layout& s) { s.p[5] = {50, 84, 35, 0}; },
         "'PocketMory 6 Start' has bad value"},
        {"the context block past the bank",
         [](Layout& s) {
             s.p[4] = {256, 256, 0, 0};
             s.p[5] = {256, 200, 0, 0};
             s.p[6] = {256, 255, 0, 0};
         },
         "'PocketMory 5 Start' has bad value"},
        {"a reserved area past the list's 800 entries", [](Layout& s) { s.p[6] = {846, 2047, 100, 0}; },
         "'PocketMory 7 Start' has bad value", 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Destroy();
        geometry.devBlocks = geometry.imgBlocks = c.devBlocks;
        Layout s = BaseLayout();
        c.change(s);
        Options(s);
        const HostException e = ExpectRaise([&] { Build(kPocketMory); });
        EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
        EXPECT_EQ(e.text, c.text);
    }
    Destroy();
    geometry.devBlocks = geometry.imgBlocks = 256;
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 8;
    Options(BaseLayout());
    EXPECT_EQ(ExpectRaise([&] { Build(kPocketMory); }).text, "PocketMory pages need a main area of 2048 or 4096 bytes");
    Destroy();
    geometry = Geometry{};
    Options(BaseLayout());
    sim.host.OptionClear("PocketMory 4 Option");
    EXPECT_EQ(ExpectRaise([&] { Build(kPocketMory); }).text, "Missing parameter: PocketMory 4 Option");
}

TEST_F(PocketMoryTest, HostMemoryRefused)
{
    Options(BaseLayout());
    // The block maps are taken, the first context is not; all is given back.
    sim.host.MemAllocFailAfter(4);
    const HostException e = ExpectRaise([&] { Build(kPocketMory); });
    EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
    EXPECT_EQ(e.text, "No enough memory for the PocketMory block maps and contexts");
    Destroy();
    EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
}

TEST_F(PocketMoryTest, BlockPastTheDeviceIsABlockRangeError)
{
    geometry.imgBlocks = 300;
    Options(BaseLayout());
    Build(kPocketMory);
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(255)[0], 255u);
    EXPECT_EQ(ExpectRaise([&] { Translate(256); }).code, EXC_BLOCK_RANGE);
}

} // namespace
