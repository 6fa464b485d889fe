// The Monahans relocation table schemes with the "MON: ..." options: "Monahans BBM" (108) and
// its four variants by table-page code (201, 230, 233, 248).
#include "ecc/Monahans_BCH.h"
#include "support/MonahansFormats.h"
#include "TableCases.h"
#include "support/SchemeFixture.h"

#include "ose/OseKernel.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace monahans_format;

constexpr u32 kMonahans = 108;
constexpr u32 kAtmel = 201;
constexpr u32 kInternal = 230;
constexpr u32 kInternalV2 = 233;
constexpr u32 kBch = 248;
const u32 kFamily[] = {kMonahans, kAtmel, kInternal, kInternalV2, kBch};

// Must be present, or Build raises. The count is taken from the device's end unless the next-block
// option moves it: 16 on an 8192-block device reserves blocks 8176 to 8191.
const char* const kOptReserved = "MON: Number of Reserved blocks";
// One past the highest replacement block: 5000 makes 4999 the first one handed out.
const char* const kOptNext = "MON: Next Block of Reserved Area";
// Works only with the value 1; the tests show 2 behaving as if the option were off.
const char* const kOptForceFill = "MON: Force filling FF to reserved bad block tables";
// A nonzero value makes the scheme write its code into the table page; without it the spare bytes
// stay the image's.
const char* const kOptSpare = "Spare area";
const char* const kOptByteSwap = "ECC Byte Swap Enable";
// First block with on-chip ECC. In the cases below a missing option acts like 1, and -1 acts like
// 0.
const char* const kOptOnChipStart = "OMAP ECC Block Cnt";

// Source path that a raised error carries in its file field. The BCH scheme has its own path here
// although its debug lines use the base class's name.
const std::map<u32, std::string> kFiles = {
    {kMonahans, "..\\BBMgr_Monahans.cpp"},
    {kAtmel, "..\\BBMgr_Monahans_AtmelECC.cpp"},
    {kInternal, "..\\BBMgr_Monahans_InternalECC.cpp"},
    {kInternalV2, "..\\BBMgr_Monahans_InternalECC_V2.cpp"},
    {kBch, "..\\BBMgr_Monahans_with_BCH_ECC.cpp"},
};

enum class Bus { X16, X8 };
std::string BusName(Bus bus) { return bus == Bus::X16 ? "x16" : "x8"; }

class MonahansTest : public SchemeFixture {
protected:
    // Only moves the geometry towards x8; for X16 it keeps what is there. A test that runs both
    // widths in one body has to reset the geometry itself before each call.
    void BusSet(Bus bus)
    {
        if (bus == Bus::X8) {
            geometry.mainWords = 2048;
            geometry.spareWords = 64;
            geometry.devWidth = 8;
        }
    }
    u32 WordSize() const { return geometry.devWidth / 8u; }
    // The table lives in this page of block 0, so its number follows pagesPerBlk: 63 for 64 pages,
    // 15 for 16.
    u32 LastPage() const { return geometry.pagesPerBlk - 1; }

    // DUT `dut`'s bad blocks, reported and remembered.
    void Bad(int dut, const std::set<u32>& blocks)
    {
        for (u32 b : blocks) {
            BadBlocks(dut, {b});
        }
        // This replaces the remembered set instead of adding to it, so give a DUT all its blocks
        // in one call. Otherwise the expected table would lack blocks that had been reported.
        m_bad[dut] = blocks;
    }
    // Not const because the lookup inserts an empty set for a DUT that was never given to Bad.
    // Such a DUT is then expected to have a table with no pairs.
    const std::set<u32>& BadOf(int dut) { return m_bad[dut]; }

    // The table page of a DUT as the format defines it, without a code, in device order.
    std::vector<u8> ExpectedTableDevice(const Reserve& r, int dut)
    {
        // The image page is the base because the table covers only its first bytes; whatever
        // follows must still match the image. The page goes to device order first, since the
        // format is defined there and the x16 buffer holds byte pairs exchanged.
        return TablePageDevice(DeviceOrder(ImagePage(0, LastPage()), WordSize()), r, BadOf(dut));
    }
    std::vector<u8> TableDevicePage(const PageData& data, int dut) { return DeviceOrder(DutPage(data, dut), WordSize()); }

    std::map<int, std::set<u32>> m_bad;
};

// ---- table and translation, every scheme of the family, both bus widths ----

class MonahansFamilyTest : public MonahansTest, public ::testing::WithParamInterface<std::tuple<u32, Bus>> {};

// One socket each for no bad block, a bad block inside the reserved area, bad blocks at both its
// ends, and a full list. Expected values come from the format helpers, then a few are checked by
// hand so that an error shared by helper and scheme would still show.
TEST_P(MonahansFamilyTest, TablesAndReplacementsPerSocket)
{
    const auto [id, bus] = GetParam();
    BusSet(bus);
    Option(kOptReserved, 16);
    Bad(0, {});
    Bad(1, {100, 8190});                         // 100 -> 8191; 8190 skipped, in the reserved area
    Bad(2, {5, 6, 8176, 8191});                  // 8176 is the reserved area's first block
    Bad(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 8180, 8185});  // exactly 16: passes
    Build(id);
    // 8192 blocks less 16 reserved. Blocks from 8176 on lose their program flag but keep the erase
    // flag.
    EXPECT_EQ(scheme->NumBlocksProgGet(), 8176u);
    EXPECT_EQ(scheme->NumBlocksReadGet(), 8176u);
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 8175));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 8176));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 8191));
    EXPECT_TRUE(sim.host.BlockOpMapGet(0, 8191)) << "erase stays";
    EXPECT_EQ(sim.host.BlockOpMapCommits(), 1u);
    ASSERT_FALSE(PowerUp());
    EXPECT_TRUE(sim.host.MisCompares().empty());

    const Reserve reserve{16, 8192};
    for (int dut = 0; dut < 4; ++dut) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        const std::vector<u32> replacements = reserve.Replacements(BadOf(dut));
        u32 j = 0;
        // The set iterates in ascending order, and replacements[j] belongs to the j-th bad block.
        // So j must advance for bad blocks in the reserved area too, although those are not
        // translated. DUT 1: j = 0 is 100 with 8191, j = 1 is 8190 with no replacement.
        for (u32 block : BadOf(dut)) {
            if (block < 8176) {
                EXPECT_EQ(Translate(block)[dut], replacements[j]) << "block " << block;
            }
            ++j;
        }
        EXPECT_EQ(Translate(99)[dut], 99u);
        EXPECT_EQ(Translate(8175)[dut], 8175u);
    }
    EXPECT_EQ(Translate(100)[1], 8191u);
    // Of the 16 reserved blocks 14 are good on DUT 3. Counting down gives 8191 to 8186 (6), 8184
    // to 8181 (4) and 8179 to 8176 (4), so the 14th bad block, 14, gets the very last one.
    EXPECT_EQ(Translate(14)[3], 8176u) << "14th good block down, 8185 and 8180 skipped";

    // PageDataGet lays the table over the window's page, so the window has to be open before the
    // call.
    ImageWindow(0, 1);
    const PageData table = PageDataGet(0, LastPage());
    ASSERT_EQ(table.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(TableDevicePage(table, dut), ExpectedTableDevice(reserve, dut)) << "DUT " << dut;
    }
    // Hand-worked: DUT 0 has no bad block; DUT 1's pairs 100/8191 and 8190/0xFFFF.
    const std::vector<u8> empty = TableDevicePage(table, 0);
    // Two header bytes, then the pair count as a little-endian 16-bit value, here 0.
    EXPECT_EQ(std::vector<u8>(empty.begin(), empty.begin() + 4), (std::vector<u8>{0x4E, 0x52, 0x00, 0x00}));
    // Room for 16 pairs of 4 bytes is kept whatever the count, and unused pairs stay 0xFF. The
    // table therefore ends at 4 + 16 * 4 = 68, where the image's own bytes resume.
    EXPECT_EQ(std::vector<u8>(empty.begin() + 4, empty.begin() + 68), std::vector<u8>(64, 0xFF));
    EXPECT_EQ(empty[68], DeviceOrder(ImagePage(0, LastPage()), WordSize())[68]);
    const std::vector<u8> two = TableDevicePage(table, 1);
    // Count 2, then little-endian pairs of bad block and replacement: 64 00 is 100, FF 1F is 8191,
    // FE 1F is 8190. FF FF marks a bad block of the reserved area, which gets no replacement.
    EXPECT_EQ(std::vector<u8>(two.begin(), two.begin() + 12),
              (std::vector<u8>{0x4E, 0x52, 0x02, 0x00, 0x64, 0x00, 0xFF, 0x1F, 0xFE, 0x1F, 0xFF, 0xFF}));

    // Every other page is the image's, for all DUTs at once.
    const PageData other = PageDataGet(0, LastPage() - 1);
    EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_GANG);
    // Compares pointers, not contents: the scheme must hand out the window's page itself.
    EXPECT_EQ(other.data[0], WindowPage(0, LastPage() - 1));
    // A read of the table page lands at the image page's place.
    EXPECT_EQ(PageDataGetRead(0, LastPage()), WindowPage(0, LastPage()));
}

INSTANTIATE_TEST_SUITE_P(Schemes, MonahansFamilyTest,
                         ::testing::Combine(::testing::ValuesIn(kFamily), ::testing::Values(Bus::X16, Bus::X8)),
                         [](const auto& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names; this yields for example Id108_x16.
                             return "Id" + std::to_string(std::get<0>(info.param)) + "_" +
                                    BusName(std::get<1>(info.param));
                         });

// ---- the table page's code, "Spare area" nonzero ----

struct CodeCase {
    u32 id;
    OptionList options;
    // Writes the expected code into a device-order table page.
    void (*code)(std::vector<u8>& device, u32 wordSize);
    const char* name;
};

// Four 512-byte sectors, six bytes each, packed at the end of the spare area: sector 0 at 2088,
// sector 3 at 2106 to 2111, the last byte of the page. Computed in device order, so the bus width
// makes no difference.
void SixByteExpected(std::vector<u8>& device, u32)
{
    for (u32 j = 0; j < 4; ++j) {
        const std::array<u8, 6> ecc = SixByteCode(&device[512 * j]);
        std::copy(ecc.begin(), ecc.end(), device.begin() + 2048 + 40 + 6 * j);
    }
}

// The Atmel code runs over the buffer; its bytes go in order into the buffer on 8 bits and in
// pairs exchanged on 16 bits (or in order with the byte swap option).
void AtmelExpectedPlaced(std::vector<u8>& device, u32 wordSize, bool inOrder)
{
    // The code is calculated over buffer order, so on x16 it sees each byte pair exchanged and
    // differs from the x8 code for the same device content.
    std::vector<u8> buffer = BufferOrder(device, wordSize);
    for (u32 j = 0; j < 4; ++j) {
        const std::array<u8, 6> ecc = AtmelCode(&buffer[512 * j]);
        for (u32 m = 0; m < 6; ++m) {
            // m ^ 1 swaps 0 with 1, 2 with 3 and 4 with 5. The return to device order swaps them
            // back, so by default the code bytes lie in order on an x16 device; with the byte swap
            // option they end up exchanged there.
            buffer[2048 + 40 + 6 * j + (wordSize == 2 && !inOrder ? m ^ 1 : m)] = ecc[m];
        }
    }
    device = DeviceOrder(buffer, wordSize);
}
void AtmelExpected(std::vector<u8>& device, u32 wordSize) { AtmelExpectedPlaced(device, wordSize, false); }
void AtmelSwappedExpected(std::vector<u8>& device, u32 wordSize) { AtmelExpectedPlaced(device, wordSize, true); }

void OnChipRoomExpected(std::vector<u8>& device, u32)
{
    for (u32 j = 0; j < 4; ++j) {
        // The upper 8 bytes of each 16-byte spare group are left erased: 2056 to 2063 for the
        // first, 2104 to 2111 for the last. The lower 8 stay as the image has them.
        std::fill(device.begin() + 2048 + 16 * j + 8, device.begin() + 2048 + 16 * j + 16, 0xFF);
    }
}

// The boot ROM's code over the page as the target reads it: device byte 32 + m = parity 29 - m.
void BchExpected(std::vector<u8>& device, u32)
{
    u8 parity[30];
    CalBootRomEccBitSerial(device.data(), parity);
    for (u32 m = 0; m < 30; ++m) {
        // Thirty bytes in reverse order: parity 29 goes to 2080 and parity 0 to 2109. Bytes 2110
        // and 2111 keep the image's content.
        device[2048 + 32 + m] = parity[29 - m];
    }
}

// InternalV2 appears twice because its choice depends on block 0. By default on-chip ECC starts at
// block 1, so the table page needs the six-byte code; with a start of 0 the device covers block 0
// and the page only leaves room.
const CodeCase kCodeCases[] = {
    {kMonahans, {}, SixByteExpected, "Monahans"},
    {kAtmel, {}, AtmelExpected, "Atmel"},
    {kAtmel, {{kOptByteSwap, 1}}, AtmelSwappedExpected, "AtmelByteSwap"},
    {kAtmel, {{kOptByteSwap, 0}}, AtmelExpected, "AtmelByteSwapZero"},
    {kInternal, {}, OnChipRoomExpected, "Internal"},
    {kInternalV2, {}, SixByteExpected, "InternalV2"},
    {kInternalV2, {{kOptOnChipStart, 0}}, OnChipRoomExpected, "InternalV2OnChipFrom0"},
    {kBch, {}, BchExpected, "Bch"},
};

class MonahansCodeTest : public MonahansTest, public ::testing::WithParamInterface<std::tuple<CodeCase, Bus>> {};

TEST_P(MonahansCodeTest, TablePageCarriesTheSchemesCode)
{
    const auto& [c, bus] = GetParam();
    BusSet(bus);
    Option(kOptReserved, 8);
    Option(kOptSpare, 1);
    for (const auto& [name, value] : c.options) {
        Option(name, value);
    }
    // The reserved area is 8184 to 8191, so 7 goes to 8191, 300 skips the bad 8190 and goes to
    // 8189, and 8190 itself has no replacement. DUTs 0 and 2 have no bad blocks, yet their empty
    // tables must carry a code too.
    Bad(1, {7, 300, 8190});
    Bad(3, {4000});
    Build(c.id);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    const PageData table = PageDataGet(0, LastPage());
    for (int dut = 0; dut < 4; ++dut) {
        std::vector<u8> expected = ExpectedTableDevice(Reserve{8, 8192}, dut);
        // The code must be written last, since it covers the table bytes already in the page.
        c.code(expected, WordSize());
        EXPECT_EQ(TableDevicePage(table, dut), expected) << "DUT " << dut;
    }
    // The code lies in the table page only.
    EXPECT_EQ(DutPage(PageDataGet(0, 0), 1), ImagePage(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Codes, MonahansCodeTest,
                         ::testing::Combine(::testing::ValuesIn(kCodeCases), ::testing::Values(Bus::X16, Bus::X8)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + BusName(std::get<1>(info.param));
                         });

// The same table content as the target sees it gives the same BCH parity on the device on
// either bus width.
TEST_F(MonahansTest, BchParityOnTheDeviceIsTheSameOnBothBusWidths)
{
    std::vector<u8> devices[2];
    for (Bus bus : {Bus::X16, Bus::X8}) {
        // BusSet does not restore x16 values, so each round starts from a fresh geometry whatever
        // the order of the widths.
        geometry = Geometry{};
        BusSet(bus);
        Option(kOptReserved, 8);
        Option(kOptSpare, 1);
        Bad(2, {9, 10});
        Build(kBch);
        ASSERT_FALSE(PowerUp());
        ImageWindow(0, 1);
        // The same device content: the x8 buffer holds it as it is, the x16 buffer exchanged.
        std::vector<u8> content(2112);
        for (std::size_t k = 0; k < content.size(); ++k) {
            // Neighbouring bytes differ (5, 18, 31, ...), so a missing or doubled pair exchange
            // changes the result.
            content[k] = static_cast<u8>(k * 13 + 5);
        }
        const std::vector<u8> buffer = BufferOrder(content, WordSize());
        // Overwrites the window's page in place, before PageDataGet builds the table and code over
        // it.
        std::copy(buffer.begin(), buffer.end(), WindowPage(0, LastPage()));
        devices[bus == Bus::X8] = TableDevicePage(PageDataGet(0, LastPage()), 2);
        Destroy();
    }
    // The 30 parity bytes are compared first so that a code error is reported on its own; the
    // whole page, table included, follows.
    EXPECT_EQ(std::vector<u8>(devices[0].begin() + 2080, devices[0].begin() + 2110),
              std::vector<u8>(devices[1].begin() + 2080, devices[1].begin() + 2110));
    EXPECT_EQ(devices[0], devices[1]);
}

TEST_F(MonahansTest, BchWorkingCopyRefusedRaises)
{
    Option(kOptReserved, 8);
    Option(kOptSpare, 1);
    Build(kBch);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    // Set only after Build and PowerUp, so the refused allocation is the one PageDataGet makes for
    // its working copy.
    sim.host.MemAllocFailAfter(0);
    ExpectRefused([&] { PageDataGet(0, LastPage()); }, "No Enough memory allocated\n", kFiles.at(kBch));
}

// ---- on-chip ECC ----

TEST_F(MonahansTest, OnChipEccStatePerBlock)
{
    // Answer 0 means off and 15 on. With a start of 100, block 99 is off and block 100 is on. The
    // other schemes ignore the block: Internal is on throughout, the rest are off.
    const struct {
        u32 id;
        bool optionSet;
        u32 start;
        std::vector<std::pair<int, int>> states;  // block, answer
    } cases[] = {
        {kMonahans, false, 0, {{0, 0}, {5000, 0}}},
        {kAtmel, false, 0, {{0, 0}}},
        {kBch, false, 0, {{0, 0}}},
        {kInternal, false, 0, {{0, 15}, {1, 15}, {8175, 15}}},
        {kInternalV2, false, 0, {{0, 0}, {1, 15}, {8175, 15}}},
        {kInternalV2, true, 0, {{0, 15}, {1, 15}}},
        {kInternalV2, true, 100, {{0, 0}, {99, 0}, {100, 15}}},
        {kInternalV2, true, 0xFFFFFFFFu, {{0, 15}}},  // -1: on everywhere
    };
    for (const auto& c : cases) {
        // Options outlive Destroy, so a start value from the case before would otherwise leak into
        // one that expects the default.
        sim.host.OptionClear(kOptOnChipStart);
        if (c.optionSet) {
            Option(kOptOnChipStart, c.start);
        }
        Option(kOptReserved, 16);
        Build(c.id);
        for (const auto& [block, state] : c.states) {
            EXPECT_EQ(scheme->QueryExpOnChipECCState(block), state) << c.id << " start " << c.start << " block " << block;
        }
        Destroy();
    }
}

// "OMAP ECC Block Cnt" is read before the page check.
TEST_F(MonahansTest, OnChipStartReadBeforeThePageCheck)
{
    geometry.mainWords = 2048;
    geometry.spareWords = 64;  // 128 spare bytes
    Option(kOptReserved, 16);
    // The x16 page is 4096 + 128 bytes here and is refused. The options asked for up to then
    // reveal the order: the on-chip start has been read, the reserved count has not.
    EXPECT_EQ(ExpectRaise([&] { Build(kInternalV2); }).text, "Only Large page devices supportted by this BBM now");
    EXPECT_EQ(sim.host.OptionsAsked().count(kOptOnChipStart), 1u);
    EXPECT_EQ(sim.host.OptionsAsked().count(kOptReserved), 0u);
    Destroy();
}

// ---- the 23 pages below the table page ----

TEST_F(MonahansTest, ForceFillLeavesThePagesBelowTheTableErased)
{
    for (u32 value : {1u, 2u}) {
        Option(kOptReserved, 16);
        Option(kOptForceFill, value);
        Build(kMonahans);
        ASSERT_FALSE(PowerUp());
        ImageWindow(0, 2);
        // Pages on both sides of each limit: the erased range is 63 - 23 = 40 up to 62, and page
        // 63 must keep the table.
        for (u32 page : {0u, 39u, 40u, 50u, 62u, 63u}) {
            const PageData data = PageDataGet(0, page);
            const bool erased = value == 1 && page >= 40 && page <= 62;
            if (erased) {
                EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_GANG) << page;
                // Null pointers for all DUTs in gang mode are how the scheme says that a page has
                // nothing to program.
                EXPECT_EQ(data.data, (std::array<u8*, 4>{})) << page;
            } else if (page == 63) {
                EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            } else {
                EXPECT_EQ(data.data[0], WindowPage(0, page)) << page;
            }
        }
        EXPECT_EQ(PageDataGet(1, 50).data[0], WindowPage(1, 50)) << "block 1 is the image's";
        Destroy();
    }
}

// Blocks of fewer pages than the 24 the option touches: every page below the table is left
// erased, and the last page still carries the table.
TEST_F(MonahansTest, ForceFillOnBlocksOfSixteenPages)
{
    // The table is in page 15, and 15 - 23 would fall below zero. The range has to stop at page 0
    // and not wrap around in unsigned arithmetic.
    geometry.pagesPerBlk = 16;
    Option(kOptReserved, 16);
    Option(kOptForceFill, 1);
    Bad(1, {33});
    Build(kMonahans);
    ASSERT_FALSE(PowerUp());
    ImageWindow(0, 1);
    EXPECT_EQ(PageDataGet(0, 0).data, (std::array<u8*, 4>{}));
    EXPECT_EQ(PageDataGet(0, 14).data, (std::array<u8*, 4>{}));
    EXPECT_EQ(TableDevicePage(PageDataGet(0, 15), 1), ExpectedTableDevice(Reserve{16, 8192}, 1));
}

// ---- sockets with too many bad blocks ----

TEST_F(MonahansTest, TooManyBadBlocksFailsThatSocketAlone)
{
    Option(kOptReserved, 4);
    Bad(0, {10, 11, 12, 13});        // exactly the reserved blocks
    // 8190 lies in the reserved area but still counts towards the limit, which makes five against
    // four allowed.
    Bad(2, {20, 21, 22, 23, 8190});  // one more
    Build(kMonahans);
    // False although DUT 2 failed: the notification goes on as long as some socket is left.
    EXPECT_FALSE(PowerUp());
    ASSERT_EQ(sim.host.MisCompares().size(), 1u);
    EXPECT_EQ(sim.host.MisCompares()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_EQ(sim.host.MisCompares()[0].dutMask, 0x4);
    EXPECT_EQ(sim.host.MisCompares()[0].address, 0u);
    EXPECT_EQ(sim.host.MisCompares()[0].data, 1u);
    EXPECT_EQ(sim.host.EventLog().back(), "Found too many bad blocks: 5, on DUT2, max allowed is 4 \n");
    // The failed socket has no table: no table page, and its blocks stay where they are (its
    // list is longer than the replacement list).
    ImageWindow(0, 1);
    const PageData table = PageDataGet(0, LastPage());
    EXPECT_EQ(table.data[2], nullptr);
    EXPECT_NE(table.data[0], nullptr);
    EXPECT_EQ(Translate(23), (std::array<u32, 4>{23, 23, 23, 23}));
    // DUT 0 uses its list to the end: 10 to 13 go to 8191, 8190, 8189 and 8188. The other DUTs
    // keep block 13 because it is good there.
    EXPECT_EQ(Translate(13), (std::array<u32, 4>{8188, 13, 13, 13}));
}

TEST_F(MonahansTest, NoSocketLeftEndsTheNotification)
{
    Option(kOptReserved, 1);
    for (int dut = 0; dut < 4; ++dut) {
        Bad(dut, {50, 60});
    }
    Build(kMonahans);
    EXPECT_TRUE(PowerUp());
    // One entry for each socket, not one with a combined mask.
    EXPECT_EQ(sim.host.MisCompares().size(), 4u);
}

// ---- the next block of the reserved area ----

TEST_F(MonahansTest, NextReservedBlockBelowTheDeviceEnd)
{
    geometry.imgBlocks = 4000;
    Option(kOptReserved, 16);
    Option(kOptNext, 5000);
    Bad(1, {100, 4990, 6000});
    Build(kMonahans);
    // The image's 4000 blocks are the limit here, being fewer than the device less its reserve.
    EXPECT_EQ(scheme->NumBlocksProgGet(), 4000u);
    // The replacements are 4984 to 4999 and must stay programmable. Block 8176, in the device's
    // last 16, has its flag off even though the reserve lies elsewhere.
    EXPECT_TRUE(sim.host.BlockOpMapGet(1, 4999));
    EXPECT_FALSE(sim.host.BlockOpMapGet(1, 8176));
    ASSERT_FALSE(PowerUp());
    EXPECT_EQ(Translate(100)[1], 4999u);
    ImageWindow(0, 1);
    EXPECT_EQ(TableDevicePage(PageDataGet(0, LastPage()), 1), ExpectedTableDevice(Reserve{16, 5000}, 1));
}

// ---- refusals ----

TEST_F(MonahansTest, Refusals)
{
    // Most values sit just past a limit. 511 reserved blocks need 4 + 4 * 511 = 2048 bytes, the
    // whole main area, which is already refused. Next block 8191 puts the lowest replacement at
    // 8175, still an image block; next block 15 would put it at -1.
    const struct {
        const char* what;
        Geometry geometry;
        OptionList options;
        const char* text;
    } cases[] = {
        {"2048-word pages", {8192, 8192, 64, 160, 2048, 64, 16}, {{kOptReserved, 16}},
         "Only Large page devices supportted by this BBM now"},
        {"small pages", {8192, 8192, 32, 160, 256, 8, 16}, {{kOptReserved, 16}},
         "Only Large page devices supportted by this BBM now"},
        {"no reserved count", {}, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"reserved count past the device", {}, {{kOptReserved, 8193}},
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"table past the main area", {}, {{kOptReserved, 511}}, "No Enough space for the BB table\n"},
        {"next block past the device", {}, {{kOptReserved, 16}, {kOptNext, 8193}},
         "'MON: Next Block of Reserved Area' has bad value"},
        {"replacements inside the image blocks", {}, {{kOptReserved, 16}, {kOptNext, 8191}},
         "'MON: Next Block of Reserved Area' has bad value"},
        {"replacements below block 0", {8192, 0, 64, 160, 1024, 32, 16}, {{kOptReserved, 16}, {kOptNext, 15}},
         "'MON: Next Block of Reserved Area' has bad value"},
        {"sector codes past the spare area", {8192, 8192, 64, 160, 4096, 64, 8}, {{kOptReserved, 16}, {kOptSpare, 1}},
         "Only 2048 page devices supportted by this BBM now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        geometry = c.geometry;
        const ScopedOptions options(sim.host, c.options);
        ExpectRefused([&] { Build(kMonahans); }, c.text, kFiles.at(kMonahans));
        Destroy();
    }
}

TEST_F(MonahansTest, LimitsThatPass)
{
    // The passing side of the same limits. 510 reserved blocks need 2044 bytes; next block 116
    // with 16 reserved starts at 100, the first block above the image. The 4096-byte page is
    // accepted because no code is asked for.
    const struct {
        const char* what;
        Geometry geometry;
        OptionList options;
    } cases[] = {
        {"the largest table", {}, {{kOptReserved, 510}}},
        {"a large reserved area", {8192, 8192, 64, 160, 1024, 32, 16}, {{kOptReserved, 500}, {kOptNext, 8192}}},
        {"next block just above the image blocks", {8192, 100, 64, 160, 1024, 32, 16}, {{kOptReserved, 16}, {kOptNext, 116}}},
        {"4096-byte pages without a code", {8192, 8192, 64, 160, 4096, 64, 8}, {{kOptReserved, 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        geometry = c.geometry;
        const ScopedOptions options(sim.host, c.options);
        Build(kMonahans);
        EXPECT_FALSE(PowerUp());
        Destroy();
    }
}

TEST_F(MonahansTest, BufferRefusedRaisesAndLeavesNothing)
{
    Option(kOptReserved, 16);
    // Each round lets one more allocation succeed, so Build is cut off at eight different points.
    // The loop relies on Build making at least eight allocations; with fewer, the last rounds
    // would no longer raise.
    for (u32 after = 0; after < 8; ++after) {
        sim.host.MemAllocFailAfter(after);
        ExpectRefused([&] { Build(kAtmel); }, "No Enough memory allocated\n", kFiles.at(kAtmel));
        Destroy();
        // Checked after Destroy, so buffers obtained before the refusal must be released even
        // though Build did not finish.
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u) << after;
    }
}

TEST_F(MonahansTest, PagesOutsideTheProgrammedBlocksRaise)
{
    Option(kOptReserved, 16);
    Build(kMonahans);
    ASSERT_FALSE(PowerUp());
    ImageWindow(8175, 1);
    EXPECT_EQ(PageDataGet(8175, 63).data[0], WindowPage(8175, 63));
    // Each value is the first one out of range: block 8176 begins the reserved area, and page 64
    // follows the last page, 63.
    for (const auto& [block, page] : {std::pair{8176u, 0u}, std::pair{0u, 64u}}) {
        const HostException e = ExpectRaise([&] { PageDataGet(block, page); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file, kFiles.at(kMonahans));
    }
}

// A 32-bit bus: the table header is not written, only a debug line says so.
TEST_F(MonahansTest, OtherWordSizesWriteNoTable)
{
    // 512 words of 4 bytes keep the page at 2048 + 64 bytes, so only the word size differs from
    // the usual case.
    geometry.mainWords = 512;
    geometry.spareWords = 16;
    geometry.devWidth = 32;
    Option(kOptReserved, 16);
    Bad(1, {44});
    Build(kMonahans);
    // PowerUp prints the text looked for, so earlier output is dropped first.
    ose::DebugOutputClear();
    ASSERT_FALSE(PowerUp());
    EXPECT_NE(ose::DebugOutput().find("Not Supportted A\n"), std::string::npos);
    ImageWindow(0, 1);
    const std::vector<u8> page = DutPage(PageDataGet(0, LastPage()), 1);
    // Header and all 16 pairs stay erased: 4 + 64 = 68 bytes. The image's bytes follow as usual.
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 68), std::vector<u8>(68, 0xFF));
    const std::vector<u8> imagePage = ImagePage(0, LastPage());
    EXPECT_EQ(std::vector<u8>(page.begin() + 68, page.end()), std::vector<u8>(imagePage.begin() + 68, imagePage.end()));
    // Replacement works from the scheme's own lists, so it does not suffer from the missing table.
    EXPECT_EQ(Translate(44)[1], 8191u);
}

// ---- debug texts ----

TEST_F(MonahansTest, DebugTextsNameTheClass)
{
    const std::map<u32, std::string> classes = {
        {kMonahans, "BBMgr_Monahans"},
        {kAtmel, "BBMgr_Monahans_AtmelECC"},
        {kInternal, "BBMgr_Monahans_InternalECC"},
        {kInternalV2, "BBMgr_Monahans_InternalECC_V2"},
        {kBch, "BBMgr_Monahans"},
    };
    Option(kOptReserved, 12);
    Option(kOptSpare, 4);
    for (const auto& [id, name] : classes) {
        ose::DebugOutputClear();
        Build(id);
        Destroy();
        // Read after Destroy, because the destructor lines are part of what is checked.
        const std::string out = ose::DebugOutput();
        EXPECT_NE(out.find(name + "::Initialize () m_dev_word_size = #2Byte\n"), std::string::npos) << id;
        EXPECT_NE(out.find("Number of Reserved blocks=#12\n"), std::string::npos) << id;
        EXPECT_NE(out.find("Need to Update ECC field\n"), std::string::npos) << id;
        // Matched as one string, so nothing may be printed between the two lines. A derived scheme
        // thus reports one destructor line under its own name, and the BCH scheme reports the base
        // name.
        const std::string dtor = name + ": dtor\nBadBlockMgr: dtor\n";
        EXPECT_NE(out.find(dtor), std::string::npos) << id;
    }
}

} // namespace
