// "Boot Rom" (225): the Monahans relocation table with the RBA options and the boot ROM's BCH
// code over the table page as it lies in the buffer.
#include "ecc/Monahans_BCH.h"
#include "support/MonahansFormats.h"
#include "TableCases.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace monahans_format;

constexpr u32 kBootRom = 225;
const char* const kFile = "..\\BBMgr_BootRom.cpp";
const char* const kOptSize = "RBA area: Number of blocks";
const char* const kOptStart = "RBA area: Start block";
const char* const kOptDirection = "Reserved block direction";

class BootRomTest : public SchemeFixture {
protected:
    void Bad(int dut, const std::set<u32>& blocks)
    {
        for (u32 b : blocks) {
            BadBlocks(dut, {b});
        }
        m_bad[dut] = blocks;
    }
    u32 WordSize() const { return geometry.devWidth / 8u; }

    // The table page of a DUT in device order: the table, then the parity of the first 2080
    // bytes of the page as the buffer holds it, parity byte 29 - m at device spare byte 32 + m.
    std::vector<u8> Expected(const Reserve& r, int dut)
    {
        std::vector<u8> device = TablePageDevice(DeviceOrder(ImagePage(0, 63), WordSize()), r, m_bad[dut]);
        const std::vector<u8> buffer = BufferOrder(device, WordSize());
        u8 parity[30];
        CalBootRomEccBitSerial(buffer.data(), parity);
        for (u32 m = 0; m < 30; ++m) {
            device[2048 + 32 + m] = parity[29 - m];
        }
        return device;
    }
    std::vector<u8> Device(const PageData& data, int dut) { return DeviceOrder(DutPage(data, dut), WordSize()); }

    std::map<int, std::set<u32>> m_bad;
};

struct LayoutCase {
    const char* name;
    u32 imgBlocks;
    OptionList options;
    Reserve reserve;
    std::vector<std::pair<u32, u32>> moves;  // DUT 1: bad block -> replacement
    u32 offFrom;                              // first block switched off for programming
};

const LayoutCase kLayouts[] = {
    // 163 reserved blocks, 8029-8191, downward from the top; 8030 lies in the area.
    {"Downward", 8192, {{kOptSize, 163}}, {163, 8192, true}, {{100, 8191}}, 8029},
    {"Upward", 8192, {{kOptSize, 163}, {kOptDirection, 0}}, {163, 8192, false}, {{100, 8029}}, 8029},
    {"DirectionOneIsDownward", 8192, {{kOptSize, 163}, {kOptDirection, 1}}, {163, 8192, true}, {{100, 8191}}, 8029},
    // A start block of its own: replacements from 4000 up, the area marked in the table from
    // 4000 on; the blocks switched off are still the top 163.
    {"StartUpward", 4000, {{kOptSize, 163}, {kOptStart, 4000}, {kOptDirection, 0}}, {163, 4163, false}, {{100, 4000}}, 8029},
    {"StartDownward", 4000, {{kOptSize, 163}, {kOptStart, 4000}}, {163, 4163, true}, {{100, 4162}}, 8029},
    // A start reaching the device end leaves the next block at the end; one below it does not.
    {"StartAtTheEnd", 8000, {{kOptSize, 163}, {kOptStart, 8029}}, {163, 8192, true}, {{100, 8191}}, 8029},
    {"StartBelowTheEnd", 8000, {{kOptSize, 163}, {kOptStart, 8028}}, {163, 8191, true}, {{100, 8190}}, 8029},
};

class BootRomLayoutTest : public BootRomTest, public ::testing::WithParamInterface<std::tuple<LayoutCase, bool>> {};

TEST_P(BootRomLayoutTest, ReplacementsAndTablePages)
{
    const auto& [c, x8] = GetParam();
    if (x8) {
        geometry.mainWords = 2048;
        geometry.spareWords = 64;
        geometry.devWidth = 8;
    }
    geometry.imgBlocks = c.imgBlocks;
    for (const auto& [name, value] : c.options) {
        Option(name, value);
    }
    Bad(0, {});
    Bad(1, {100, 4100, 8030});
    Bad(2, {1, 2, 3, 4010, 8190, 8191});
    Bad(3, {7999});
    Build(kBootRom);
    EXPECT_EQ(scheme->NumBlocksProgGet(), std::min(c.imgBlocks, 8029u));
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, c.offFrom - 1));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, c.offFrom));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 8191));
    ASSERT_FALSE(PowerUp());
    for (const auto& [bad, replacement] : c.moves) {
        EXPECT_EQ(Translate(bad)[1], replacement);
    }
    for (int dut = 0; dut < 4; ++dut) {
        const std::vector<u32> replacements = c.reserve.Replacements(m_bad[dut]);
        u32 j = 0;
        for (u32 block : m_bad[dut]) {
            if (block < scheme->NumBlocksProgGet()) {
                EXPECT_EQ(Translate(block)[dut], replacements[j]) << "DUT " << dut << " block " << block;
            }
            ++j;
        }
    }
    ImageWindow(0, 1);
    const PageData table = PageDataGet(0, 63);
    ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(Device(table, dut), Expected(c.reserve, dut)) << "DUT " << dut;
    }
    // Pages of block 0 below the table stay the image's: the scheme leaves none erased.
    EXPECT_EQ(PageDataGet(0, 50).data[0], WindowPage(0, 50));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BootRomLayoutTest, ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_x8" : "_x16");
                         });

// The worked example: 163 blocks, bad blocks 100 and 8030: 8191 and 8190 downward; the entry
// of 8030 reads 0xFFFF.
TEST_F(BootRomTest, WorkedExampleEntries)
{
    Option(kOptSize, 163);
    Bad(1, {100, 8030});
    Build(kBootRom);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const std::vector<u8> page = Device(PageDataGet(0, 63), 1);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 12),
              (std::vector<u8>{0x4E, 0x52, 0x02, 0x00, 0x64, 0x00, 0xFF, 0x1F, 0x5E, 0x1F, 0xFF, 0xFF}));
    EXPECT_EQ(page[4 + 4 * 163 - 1], 0xFF);
    // Spare bytes 62-63 keep the image's bytes.
    const std::vector<u8> imageDevice = DeviceOrder(ImagePage(0, 63), 2);
    EXPECT_EQ(page[2048 + 62], imageDevice[2048 + 62]);
    EXPECT_EQ(page[2048 + 63], imageDevice[2048 + 63]);
}

// On the 16-bit device the code runs over the buffer as it lies (words most significant byte
// first), not over the bytes the target reads.
TEST_F(BootRomTest, CodeOverTheBufferOnTheSixteenBitDevice)
{
    Option(kOptSize, 20);
    Build(kBootRom);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const std::vector<u8> buffer = DutPage(PageDataGet(0, 63), 0);
    u8 overBuffer[30];
    u8 overDevice[30];
    CalBootRomEccBitSerial(buffer.data(), overBuffer);
    const std::vector<u8> device = DeviceOrder(buffer, 2);
    CalBootRomEccBitSerial(device.data(), overDevice);
    for (u32 m = 0; m < 30; ++m) {
        EXPECT_EQ(device[2048 + 32 + m], overBuffer[29 - m]) << m;
    }
    EXPECT_NE(std::vector<u8>(overBuffer, overBuffer + 30), std::vector<u8>(overDevice, overDevice + 30));
}

TEST_F(BootRomTest, TooManyBadBlocksFailsThatSocketAlone)
{
    Option(kOptSize, 3);
    Bad(1, {10, 20, 30, 40});
    Bad(3, {10, 20, 30});
    Build(kBootRom);
    ose::DebugOutputClear();
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(sim.host.EventLog().back(), "Found too many bad blocks: 4, on DUT3, max allowed is 3 \n");
    EXPECT_NE(ose::DebugOutput().find("m_usBadBlkFound[skt] 4"), std::string::npos);
    ImageWindow(0, 1);
    const PageData table = PageDataGet(0, 63);
    EXPECT_EQ(table.data[1], nullptr);
    EXPECT_EQ(Translate(30), (std::array<u32, 4>{30, 30, 30, 8189}));
}

TEST_F(BootRomTest, Refusals)
{
    const struct {
        const char* what;
        u32 imgBlocks;
        OptionList options;
        const char* text;
    } cases[] = {
        {"no size", 8192, {}, "Missed Special Feature 'RBA area: Number of blocks'"},
        {"size past the device", 8192, {{kOptSize, 8193}}, "the value of 'RBA area: Number of blocks' is over range!"},
        {"table past the main area", 8192, {{kOptSize, 511}}, "No Enough space for the BB table\n"},
        {"area over the image blocks", 8192, {{kOptSize, 163}, {kOptStart, 4000}}, "'RBA area: Start block' has bad value"},
        {"area past the device end", 100, {{kOptSize, 163}, {kOptStart, 8030}}, "'RBA area: Start block' has bad value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        geometry.imgBlocks = c.imgBlocks;
        const ScopedOptions options(sim.host, c.options);
        ExpectRefused([&] { Build(kBootRom); }, c.text, kFile);
        Destroy();
    }
    // A page the code cannot cover: 4096-byte main areas, with a 64-byte spare.
    geometry = Geometry{8192, 8192, 64, 160, 4096, 64, 8};
    Option(kOptSize, 163);
    EXPECT_EQ(ExpectRaise([&] { Build(kBootRom); }).text, "Only 2048 page devices supportted by this BBM now");
    Destroy();
    geometry = Geometry{8192, 8192, 64, 160, 2048, 64, 16};
    EXPECT_EQ(ExpectRaise([&] { Build(kBootRom); }).text, "Only Large page devices supportted by this BBM now");
    Destroy();
}

// A 32-bit bus has no table layout: the table build raises.
TEST_F(BootRomTest, OtherWordSizesRaise)
{
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 32;
    Option(kOptSize, 163);
    Build(kBootRom);
    const HostException e = ExpectRaise([&] { PowerUp(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Not Supportted A\n");
}

TEST_F(BootRomTest, DebugTexts)
{
    Option(kOptSize, 163);
    ose::DebugOutputClear();
    Build(kBootRom);
    Destroy();
    const std::string out = ose::DebugOutput();
    EXPECT_NE(out.find("BBMgr_BootRom::Initialize () m_dev_word_size = #2Byte\n"), std::string::npos);
    EXPECT_NE(out.find("Number of Reserved blocks=#163\n"), std::string::npos);
    EXPECT_NE(out.find("BBMgr_BootRom: dtor\nBadBlockMgr: dtor\n"), std::string::npos);
}

} // namespace
