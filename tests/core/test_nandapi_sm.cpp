// The FPGA sequencer, block RAM, Kelvory registers and self-tests of the NAND hardware layer.
#include "NANDAPI.h"
#include "platform/ByteOrder.h"
#include "support/HostFixture.h"

#include <vector>

namespace {
// Runs the FPGA sequencer through NANDHardwareAPI on simulated hardware, along with the Kelvory
// page RAM and the self-tests made by Initialize. For a page operation, CopyData2BRAM places the
// data and SM_SetNandAddr the address; SM_DataWriteBuff8 or SM_DataCompareBuff8 then starts the
// work, and the matching GetResult call collects a mask with one bit per DUT. Api() sets version
// and revision before Initialize, which reads them, and then sets up pins, defaults and page
// parameters in that order. TearDown deletes the object while the fixture's host still exists.
class SequencerTest : public HostFixture {
protected:
    void TearDown() override
    {
        if (m_api != nullptr) {
            m_api->DeleteObj();
        }
        HostFixture::TearDown();
    }
    NANDHardwareAPI& Api(u16 version, u8 revision, bool initialize = true)
    {
        sim.fpga.Settings().version = version;
        sim.fpga.Settings().revision = revision;
        m_api = NANDHardwareAPI::CreateObj();
        if (initialize) {
            EXPECT_EQ(m_api->Initialize(&sim.host, false), 0);
            m_api->InitPins(PIN_CE, static_cast<PIN_NAME_E>(10), PIN_A27, PIN_A28, PIN_A29);
            NAND_API_PARMS parms{1056, 5, 16, 0, 1, {}, 0};
            m_api->SetFPGADefaults();
            m_api->SM_InitNandParameters(&parms);
        }
        return *m_api;
    }
    // Address words of block/page: byte of DUT i in bits 8i..8i+7 of each word.
    static void AddrWords(u32 row, u32 words[5])
    {
        const u8 bytes[5] = {0, 0, u8(row), u8(row >> 8), u8(row >> 16)};
        for (int j = 0; j < 5; ++j) {
            // The multiplication copies the byte into all four DUT positions, so every socket gets
            // the same address. Row 194 gives words[2] = 0xC2C2C2C2.
            words[j] = bytes[j] * 0x01010101u;
        }
    }

    NANDHardwareAPI* m_api = nullptr;
};

TEST_F(SequencerTest, ProgramsAndComparesAPageOnFourSocketsWithOneDutDiffering)
{
    NANDHardwareAPI& api = Api(FPGA_BUILD_ACCELERATED_1, 4);
    EXPECT_NE(sim.host.EventLogText().find("Using Nand accelerated FPGA (0x2A01; revision 4)\n"), std::string::npos);
    std::vector<u8> bytes(2112);
    for (u32 k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<u8>(k * 7 + 1);
    }
    // Block 3, page 2 with 64 pages a block: row 194.
    const u32 row = 3 * 64 + 2;
    u32 words[5];
    AddrWords(row, words);
    // DUT 3 already holds a zero word where the page wants ones: AND programming keeps it.
    sim.Dut(3).FactoryBadBlockWordSet(3, 2);
    api.SM_Clear();
    api.SM_SetSwitchMask(2, 1);
    api.SM_SetNandAddr(words, true);
    // The flag picks the RAM area: true writes at kBram3, false at kBram. The same flag goes to
    // the write and compare calls, so that they work on this data.
    api.CopyData2BRAM(bytes.data(), true, 2112);
    api.SM_DataWriteBuff8(1056, true);
    // Programming reports no failure for DUT 3 although its word 1024 stays 0; the difference
    // appears only in the compare.
    EXPECT_EQ(api.SM_ProgData_GetResult(), 0);
    for (int i = 0; i < 3; ++i) {
        const std::vector<u16> page = sim.Dut(i).PageGet(3, 2);
        for (u32 k = 0; k < 1056; ++k) {
            // Byte 2k is the high half of word k, byte 2k + 1 the low half.
            ASSERT_EQ(page[k], LoadBE16(&bytes[2 * k])) << "DUT " << i << " word " << k;
        }
        EXPECT_EQ(sim.Dut(i).ProgramCount(3, 2), 1u);
    }
    EXPECT_EQ(sim.Dut(3).Word(3, 2, 1024), 0u);

    *RegPtr<u16>(sim.host.CompareMaskAddrGet()) = 0;
    EXPECT_EQ(api.SM_VerData_GetResult(), 0) << "no compare yet";
    api.SM_DataCompareBuff8(1056, true, true);
    EXPECT_EQ(api.SM_VerData_GetResult(), 0x8);
    // DUT 3's word 1024 is 0 where the page has bytes 2048, 2049 = 0x01, 0x08: two bits differ.
    EXPECT_EQ(LoadBE16(&bytes[2048]), 0x0108);
    api.SM_DataCompareBuff8(1056, true, false);
    // With the last argument false the differing bits are counted as well: 0x0108 against 0 is two
    // bits, held for DUT 3 from bit 12. The whole register is compared, so the other DUTs must
    // count none.
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kSmBitError), 2u << 12);
    EXPECT_EQ(api.SM_VerData_GetResult(), 0x8);
    // The CPU must stay off the pins while the sequencer drives them; this counts the accesses
    // that did not.
    EXPECT_EQ(sim.fpga.CpuCyclesWhileSequencerOwnsPins(), 0u);
    api.SM_ResetSwitchMask();
}

TEST_F(SequencerTest, DutTimeoutsAreDecodedAndReset)
{
    NANDHardwareAPI& api = Api(FPGA_BUILD_ACCELERATED_2, 6);
    u32 words[5];
    AddrWords(0, words);
    // Set before the 0xFF command, whose busy phase then never ends on DUTs 0 and 2.
    sim.Dut(0).Faults().busyPolls = NandFaults::kForever;
    sim.Dut(2).Faults().busyPolls = NandFaults::kForever;
    sim.Dut(0).Command(0xFF);
    sim.Dut(2).Command(0xFF);
    // All ones matches the erased pages of DUTs 1 and 3, so only the two busy devices can raise
    // bits in the result.
    const std::vector<u8> blank(2112, 0xFF);
    api.CopyData2BRAM(blank.data(), false, 2112);
    api.SM_SetSwitchMask(0, 0);
    api.SM_SetNandAddr(words, false);
    api.SM_DataCompareBuff8(1056, false, true);
    // The mask 0101 of the hanging DUTs appears in both halves of the byte.
    EXPECT_EQ(api.SM_VerData_GetResult(), 0x55);
    EXPECT_NE(ose::DebugOutput().find("VerData_GetResult: DUT timeout, mask 0x5\n"), std::string::npos);
    // The status has to be cleared once read, or the next operation would report this timeout
    // again.
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kSmStatus) & 0xFF, 0u);
    api.SM_DataWriteBuff8(1056, false);
    EXPECT_EQ(api.SM_ProgData_GetResult(), 0x55);
    sim.Dut(0).Faults().busyPolls = 0;
    sim.Dut(2).Faults().busyPolls = 0;
}

TEST_F(SequencerTest, CopyData2BramCopiesWholeWordsAndATailWithoutOverread)
{
    NANDHardwareAPI& api = Api(FPGA_BUILD_ACCELERATED_1, 4);
    const RegPtr<u32> bram(fpga_plan::kBase + nand_hw::kBram);
    // A known filler makes it visible which words the copy touches.
    bram[0] = 0xAAAAAAAA;
    bram[1] = 0xAAAAAAAA;
    bram[2] = 0xAAAAAAAA;
    const u8 five[5] = {1, 2, 3, 4, 5};
    api.CopyData2BRAM(five, false, 5);
    EXPECT_EQ(bram[0].Get(), 0x01020304u);
    // The fifth byte goes into the top of the next word and the rest is filled with ones, which
    // leave NAND cells unchanged when programmed.
    EXPECT_EQ(bram[1].Get(), 0x05FFFFFFu);
    EXPECT_EQ(bram[2].Get(), 0xAAAAAAAAu);
    // Length zero writes nothing, so the word from the previous copy remains.
    api.CopyData2BRAM(five, false, 0);
    EXPECT_EQ(bram[0].Get(), 0x01020304u);
    api.CopyData2BRAM(five, true, 4);
    EXPECT_EQ(RegPtr<u32>(fpga_plan::kBase + nand_hw::kBram3)[0].Get(), 0x01020304u);
}

TEST_F(SequencerTest, KelvoryStartOpAndPageRamCopy)
{
    NANDHardwareAPI& api = Api(FPGA_BUILD_KELVORY, 2);
    EXPECT_TRUE(api.IsKelvorySupported());
    api.Kelvory_StartOp(AlgorithmTypes::DEV_OP_NONE, 1056, 0x4800, false, true, false);
    // An offset of 0x4800, the end of the page RAM, gives start 0. The next call shows that
    // offsets are stored halved: 0x100 becomes 0x80.
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kKelvPageRamStart), 0u);
    api.Kelvory_StartOp(AlgorithmTypes::DEV_OP_NONE, 1056, 0x100, false, true, true);
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kKelvPageRamStart), 0x80u);
    // The count is passed in words, and both byte counters get twice that: 1056 * 2 = 2112.
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kKelvByteCount1 - fpga_plan::kBase), 2112u);
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kKelvByteCount2 - fpga_plan::kBase), 2112u);
    EXPECT_EQ(sim.fpga.Ctl(nand_hw::kSmCount), 1056u | 1u << 29);

    // A mass-storage load of two sectors from the stream, wrapping at the end of the page RAM.
    std::vector<u8> image(2048);
    for (u32 k = 0; k < image.size(); ++k) {
        image[k] = static_cast<u8>(k ^ 0x5A);
    }
    sim.host.ImageSet(image);
    api.Kelvory_MassStorageSetAddrWrapMode(true);
    // Only one 512 byte sector fits before the end, so with wrap mode on the second sector lands
    // at offset 0. The copy back follows the same wrap and returns both in order.
    api.Kelvory_MassStorageSetBRAMAddr(0x4800 - 512);
    api.SD_MassStorageLoad(2);
    api.SD_MassStorageWaitDone();
    std::vector<u8> out(1024);
    api.Kelvory_CopyBRAMBuffer(out.data(), 1024, 0x4800 - 512, false);
    EXPECT_EQ(out, std::vector<u8>(image.begin(), image.begin() + 1024));
    EXPECT_EQ(ExpectRaise([&] { api.Kelvory_CopyBRAMBuffer(out.data(), 6, 0, false); }).text,
              "assert failed: (nBytes%4)==0");
    EXPECT_EQ(ExpectRaise([&] { api.Kelvory_SetBRAM_Mux(1); }).text, "assert failed: false");

    sim.fpga.Settings().massStorageBusyReads = FpgaSettings::kForever;
    api.SD_MassStorageLoad(1);
    // A load that never finishes ends in a raise instead of an endless wait. The load stays busy,
    // and so the address call after it is refused too.
    const HostException busy = ExpectRaise([&] { api.SD_MassStorageWaitDone(); });
    EXPECT_EQ(busy.code, 553u);
    EXPECT_EQ(ExpectRaise([&] { api.Kelvory_MassStorageSetBRAMAddr(0); }).text, "SM_BUSY\n");
}

TEST_F(SequencerTest, MassStorageAddressReadBackFaultNamesTheRound)
{
    NANDHardwareAPI& api = Api(FPGA_BUILD_KELVORY, 2);
    // Switched on after Api(), so that initialisation itself is not disturbed. The text names
    // round 0, which means the first read-back already stops the call.
    sim.fpga.Settings().pageRamAddrReadBackFault = true;
    EXPECT_EQ(ExpectRaise([&] { api.Kelvory_MassStorageSetBRAMAddr(0x40); }).text, "i=000\n");
}

struct StuckCase {
    u16 version;
    u8 revision;
    // Bus address of the 32-bit cell with the fault; mask selects the bit in it. Register 7 is
    // therefore rounded down to a multiple of four.
    BusAddr cell;
    u32 mask;
    const char* text;
};

TEST_F(SequencerTest, SelfTestsReportTheirCodesOnAStuckBit)
{
    const BusAddr base = fpga_plan::kBase;
    const StuckCase cases[] = {
        {FPGA_BUILD_ACCELERATED_1, 4, fpga_plan::RegisterAddr(7) & ~3u, 0x00010000u, "FPGARegisterTest failed - code 6\n"},
        {FPGA_BUILD_ACCELERATED_1, 4, fpga_plan::RegisterAddr(9), 0x00000004u, "FPGARegisterTest failed - code 7\n"},
        {FPGA_BUILD_ACCELERATED_1, 4, base + nand_hw::kBram + 0x100, 0x80u, "Reset to solve: BRAM failed - code 1"},
        {FPGA_BUILD_ACCELERATED_1, 4, base + nand_hw::kBram3 + 0x100, 0x80u, "Reset to solve: BRAM failed - code 2"},
        {FPGA_BUILD_ACCELERATED_1, 4, base + nand_hw::kAddrBram + 0x4, 0x80000000u, "Reset to solve: BRAM failed - code 51"},
        {FPGA_BUILD_KELVORY, 2, nand_hw::kKelvPageRam + 0x4000, 0x1000u, "Reset to solve: BRAM failed - code 2"},
    };
    for (const StuckCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new simulator for each case keeps one stuck bit from reaching the next. Its host must
        // be registered before the raise is expected, and the object is deleted before the
        // simulator goes out of scope.
        SimProgrammer local;
        LM_Phapi::LMRegisterAPI(&local.host);
        local.fpga.Settings().version = c.version;
        local.fpga.Settings().revision = c.revision;
        local.fpga.StuckBitAdd({c.cell, c.mask, 0});
        NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
        const HostException e = ExpectRaise([&] { api->Initialize(&local.host, false); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, c.text);
        // Initialize has to give back its host memory before it raises, as nothing else would free
        // it.
        EXPECT_EQ(local.host.MemLiveBlocks(), 0u);
        api->DeleteObj();
    }
    // The registered host and the bus last belonged to simulators that are gone, so the fixture's
    // own are put back before TearDown uses them.
    LM_Phapi::LMRegisterAPI(&sim.host);
    BusInstall(&sim.bus);
}
} // namespace
