// NAND hardware layer against the simulated controller and devices.
#include "NANDAPI.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "support/HostFixture.h"

#include <vector>

namespace {
// Checks NANDHardwareAPI against the simulated FPGA and four simulated devices: which builds
// Initialize accepts, how one address cycle gives each DUT its own byte, and how page compares
// report errors per DUT. Api() must come first, since it creates the object through which Cmd,
// Addr and PageOpen drive the pins. PageWrite goes to a device model directly, so compare data
// reaches the devices without the layer under test. After 0x30 and 0x10 a device is busy, and the
// helpers spin before the next access.
constexpr u16 kNoBytes[4] = {0, 0, 0, 0};

class NandApiTest : public HostFixture {
protected:
    void TearDown() override
    {
        // Null when a test never called Api(). The object was initialised with the fixture's host,
        // so it goes before the host does.
        if (m_api != nullptr) {
            m_api->DeleteObj();
        }
        HostFixture::TearDown();
    }
    NANDHardwareAPI& Api(FpgaSettings settings = {})
    {
        // Initialize judges the build by these two values, so they are set first. Other members of
        // settings are not passed on.
        sim.fpga.Settings().version = settings.version;
        sim.fpga.Settings().revision = settings.revision;
        m_api = NANDHardwareAPI::CreateObj();
        EXPECT_EQ(m_api->Initialize(&sim.host, false), 0);
        m_api->InitPins(PIN_CE, static_cast<PIN_NAME_E>(10), PIN_A27, PIN_A28, PIN_A29);
        return *m_api;
    }
    void Cmd(u8 c)
    {
        // CLE has to be high during the write, which makes it a command cycle; on the gang port
        // the one write reaches every DUT.
        m_api->SetCLE(true);
        *m_api->m_GangPort_p = c;
        m_api->SetCLE(false);
    }
    void Addr(u8 a)
    {
        m_api->SetALE(true);
        *m_api->m_GangPort_p = a;
        m_api->SetALE(false);
    }
    // Page read set-up through the CPU path: 00, two column and three row cycles, 30, wait, 00.
    void PageOpen(u32 row)
    {
        Cmd(0x00);
        // Column 0, then the row low byte first: row 5 is sent as 0, 0, 5, 0, 0.
        for (u8 b : {u8(0), u8(0), u8(row), u8(row >> 8), u8(row >> 16)}) {
            Addr(b);
        }
        Cmd(0x30);
        CpuSpin(1000);
    }
    void PageWrite(int dut, u32 row, const std::vector<u16>& words)
    {
        NandDevice& d = sim.Dut(dut);
        d.Command(0x80);
        for (u8 b : {u8(0), u8(0), u8(row), u8(row >> 8), u8(row >> 16)}) {
            d.Address(b);
        }
        for (u16 w : words) {
            d.DataIn(w);
        }
        d.Command(0x10);
        CpuSpin(100000);
    }

    NANDHardwareAPI* m_api = nullptr;
};

struct BuildCase {
    u16 version;
    u8 revision;
    u32 code;  // 0 = accepted
    const char* line;
    // Expected from SpeedUpInstalled() even where Initialize raised: 0x4B01 revision 1 is refused
    // with code 32 and still reports true.
    bool accelerated;
};

TEST_F(NandApiTest, FpgaBuildChecks)
{
    const BuildCase cases[] = {
        {7, 0, 553, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", false},
        {8, 0, 0, "Using standard FPGA (0x8)\n", false},
        {4095, 0, 0, "Using standard FPGA (0xFFF)\n", false},
        {FPGA_BUILD_NANDX16_TSOP, 0, 0, "Using Nandx16 TSOP FPGA (0x1601)\n", false},
        {FPGA_BUILD_ACCELERATED_1, 2, 32, "Using Nand accelerated FPGA (0x2A01; revision 2)\n", false},
        {FPGA_BUILD_ACCELERATED_2, 3, 0, "Using Nand accelerated FPGA (0x2A02; revision 3)\n", true},
        {FPGA_BUILD_KELVORY, 1, 32, "Using Nand-Kelvory FPGA (0x4B01; revision 1)\n", true},
        {FPGA_BUILD_KELVORY, 2, 0, "Using Nand-Kelvory FPGA (0x4B01; revision 2)\n", true},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts each case with an empty log, so that entry 1 is the line of this build. It is
        // logged before a refusal, so refused builds have it too.
        sim.host.EventLogClear();
        sim.fpga.Settings().version = c.version;
        sim.fpga.Settings().revision = c.revision;
        NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
        if (c.code == 0) {
            EXPECT_EQ(api->Initialize(&sim.host, false), 0);
        } else {
            const HostException e = ExpectRaise([&] { api->Initialize(&sim.host, false); });
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.file, "..\\NANDAPI");
            if (c.code == 32) {
                // to_string writes decimal after the 0x, which matches hexadecimal only for
                // revisions below 10, as here.
                EXPECT_EQ(e.text, "obsolete FPGA revision 0x" + std::to_string(c.revision));
            } else {
                EXPECT_EQ(e.text, "wrong FPGA version");
            }
        }
        ASSERT_GE(sim.host.EventLog().size(), 2u);
        EXPECT_EQ(sim.host.EventLog()[1], c.line);
        EXPECT_EQ(api->SpeedUpInstalled(), c.accelerated);
        api->DeleteObj();
    }
    // A null host gives return value 1 and no raise. The object's pointer is not kept, so its
    // arena block is freed directly.
    EXPECT_EQ(NANDHardwareAPI::CreateObj()->Initialize(nullptr, false), 1);
    LM_Phapi::AlignedBufFree();
}

TEST_F(NandApiTest, AddrWriteSetGivesEachDutItsByteAndRestoresRegisters)
{
    NANDHardwareAPI& api = Api();
    for (int i = 0; i < 4; ++i) {
        // Enabled after Api(), so that cycles from initialisation do not show up in the exact
        // comparison below.
        sim.Dut(i).Trace().Enable(true);
    }
    Cmd(0x90);
    // Register 7 also picks per-DUT bits of ordinary cycles: set it only for the address cycle.
    sim.fpga.RegSet(nand_hw::kRegPerDutSelect, 16, 0x1234);
    const u16 bytes[4] = {0x11, 0x22, 0x33, 0x44};
    api.AddrWriteSet(bytes);
    EXPECT_EQ(sim.fpga.Reg(7, 16), 0x1234u);
    for (int i = 0; i < 4; ++i) {
        // Registers 0 to 3 must read 0 and register 7 its earlier value once the cycle is over, or
        // later cycles would be affected.
        EXPECT_EQ(sim.fpga.Reg(static_cast<u32>(i), 16), 0u);
        const std::vector<NandCycle> expected = {{NandCycle::CMD, 0x90, false}, {NandCycle::ADDR, bytes[i], false}};
        EXPECT_EQ(sim.Dut(i).Trace().Cycles(), expected) << "DUT " << i;
    }
}

TEST_F(NandApiTest, PlainAndCountingComparesPerDut)
{
    NANDHardwareAPI& api = Api();
    std::vector<u16> page(1056);
    for (u32 k = 0; k < page.size(); ++k) {
        // Neighbouring words differ in both bytes, so a compare that is off by one word cannot
        // pass.
        page[k] = static_cast<u16>(k * 0x0101u + 7);
    }
    for (int i = 0; i < 4; ++i) {
        PageWrite(i, 5, page);
    }
    // DUT 1: one bit at word 3. DUT 2: two bits at word 10, three more at word 20.
    sim.Dut(1).Faults().readFlips[5] = {{3, 0x0001}};
    sim.Dut(2).Faults().readFlips[5] = {{10, 0x0101}, {20, 0x7000}};
    *RegPtr<u16>(sim.host.CompareMaskAddrGet()) = 0;

    PageOpen(5);
    Cmd(0x00);
    // Bit i stands for DUT i: 0x6 means DUTs 1 and 2 differ.
    EXPECT_EQ(api.DataCompareBuff16(page.data(), 1056), 0x6);

    struct Case {
        int allowed;
        u16 mask;
        // Word index in the low bits and the error count so far from bit 24 up, taken at the word
        // where the count first exceeds allowed. With 2 allowed, DUT 2 has 2 errors at word 10,
        // which passes, and 5 at word 20, giving 20 | 5 << 24. The value 0xAA means the entry was
        // not written.
        u32 firstOver[4];
    };
    const Case cases[] = {
        {0, 0x6, {0xAA, 3 | 1u << 24, 10 | 2u << 24, 0xAA}},
        {1, 0x4, {0xAA, 0xAA, 10 | 2u << 24, 0xAA}},
        {2, 0x4, {0xAA, 0xAA, 20 | 5u << 24, 0xAA}},
        {5, 0x0, {0xAA, 0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        u32 firstOver[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        // A compare reads the page out of the device, so it is opened again for each round.
        PageOpen(5);
        EXPECT_EQ(api.DataCompareBuff16(page.data(), 1056, c.allowed, firstOver), c.mask) << c.allowed;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(firstOver[i], c.firstOver[i]) << "allowed " << c.allowed << " DUT " << i;
        }
    }
    // Byte form counts the low 8 bits only: DUT 2's 0x0101 flip is one error there.
    std::vector<u8> low(30);
    for (u32 k = 0; k < low.size(); ++k) {
        low[k] = static_cast<u8>(page[k]);
    }
    *RegPtr<u16>(sim.host.CompareMaskAddrGet()) = 0xFF00;
    u32 firstOver[4] = {};
    PageOpen(5);
    // The mask 0xFF00 hides the high byte, so the 0x7000 flip at word 20 does not count.
    EXPECT_EQ(api.DataCompareBuff8(low.data(), 30, 0, firstOver), 0x6);
    EXPECT_EQ(firstOver[2], 10u | 1u << 24);
    // A count of zero compares nothing and reports no DUT.
    EXPECT_EQ(api.DataCompareBuff8(low.data(), 0), 0);
}
} // namespace
