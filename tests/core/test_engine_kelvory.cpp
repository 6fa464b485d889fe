// The Kelvory streaming path on the whole simulated programmer: the support query, the seek and
// the fill accounting against the FPGA model's mass-storage port, the pseudo page check, and
// program and verify streamed from the same image the windows come from, compared with the CPU
// and sequencer paths.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

#include <map>

namespace {

constexpr u32 kImageBlocks = 8;
constexpr u32 kWindowBlocks = 4;
constexpr u32 kPages = 64;
constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = 2 * kPageWords;
constexpr u32 kBlockBytes = kPages * kPageBytes;

class KelvoryProbe : public StdNandProbe {
public:
    using StdNandProbe::StdNandProbe;
    using StdNand::m_LastStreamPos;
};

class EngineKelvory : public EngineFixture {
protected:
    static SimProgrammerConfig KelvoryDevices()
    {
        SimProgrammerConfig config = SmallDevices();
        config.fpga = FpgaSettings::Kelvory(2);
        return config;
    }
    EngineKelvory() : EngineFixture(KelvoryDevices()) {}

    void SetUp() override
    {
        EngineFixture::SetUp();
        u32 state = 7;
        m_image.resize(kImageBlocks * kBlockBytes);
        for (u8& byte : m_image) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<u8>(state >> 16);
        }
        HostSetUp();
    }

    // Options, image, bad blocks (different on each socket) and the program map of the job.
    void HostSetUp()
    {
        Host().OptionSet("Bad block handling type", 1);
        Host().OptionSet("Check BB Marker In DataFile", 0);
        Host().ImageSet(m_image);
        for (u32 block = kImageBlocks; block < kBlocks; ++block) {
            Host().BlockOpMapSet(1, block, false);
        }
        Dut(0).FactoryBadBlocksSet({3});
        Dut(1).FactoryBadBlocksSet({});
        Dut(2).FactoryBadBlocksSet({1, 5});
        Dut(3).FactoryBadBlocksSet({6, 7});
    }

    KelvoryProbe& CreateKelvory()
    {
        void* place = LM_Phapi::AlignedBufGet(sizeof(KelvoryProbe));
        nand = new (place) KelvoryProbe(&m_parms, _pins, _sects, &m_params, 0, 0, 0, 0, 0, false);
        nand->ProgApiPtrSet(&sim->host);
        nand->Initialize();
        nand->PowerUp();
        return static_cast<KelvoryProbe&>(*nand);
    }

    ImagePageInfo Window(u32 firstBlock, u32 blocks)
    {
        return ImageWindowOver(m_image, kBlockBytes, firstBlock, blocks, XFER_MODE_MASS_STORAGE);
    }

    // Program, then verify, of the whole image window by window.
    std::pair<u32, u32> ProgramVerify()
    {
        u32 programmed = RES_PASS;
        for (u32 first = 0; first < kImageBlocks && programmed == RES_PASS; first += kWindowBlocks) {
            ImagePageInfo info = Window(first, kWindowBlocks);
            programmed = nand->Program(info);
        }
        Host().JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
        u32 verified = RES_PASS;
        for (u32 first = 0; first < kImageBlocks && verified == RES_PASS; first += kWindowBlocks) {
            ImagePageInfo info = Window(first, kWindowBlocks);
            verified = nand->Verify(info);
        }
        return {programmed, verified};
    }

    // Every page each device holds, block by block, up to the last block the image can reach.
    std::vector<std::vector<u16>> Dump()
    {
        std::vector<std::vector<u16>> pages;
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 block = 0; block < kImageBlocks + 3; ++block) {
                for (u32 page = 0; page < kPages; ++page) {
                    pages.push_back(Dut(dut).PageGet(block, page));
                }
            }
        }
        return pages;
    }

    // The same job on a programmer with another FPGA build.
    std::vector<std::vector<u16>> DumpOfJobOn(FpgaSettings fpga)
    {
        Destroy();
        SimProgrammerConfig config = SmallDevices();
        config.fpga = fpga;
        sim.reset();  // the bus goes with the old programmer
        sim = std::make_unique<SimProgrammer>(config);
        bDisable_Kelvory = 0;
        HostSetUp();
        CreateKelvory();
        EXPECT_EQ(ProgramVerify(), (std::pair<u32, u32>{RES_PASS, RES_PASS}));
        return Dump();
    }

    // Clears bits of one word of a device page, as a worn cell would.
    void CorruptWord(int dut, u32 block, u32 page, u32 column)
    {
        std::vector<u16> words(kPageWords, 0xFFFF);
        words[column] = static_cast<u16>(~Dut(dut).Word(block, page, column));
        DevicePageWrite(dut, block, page, words);
    }

    FpgaMassStorage& Port() { return sim->fpga.MassStorage(); }

    std::vector<u8> m_image;
};

TEST_F(EngineKelvory, SupportFollowsTheBuildAndTheDisableReasons)
{
    Create();
    EXPECT_TRUE(nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_BASE, nullptr));
    EXPECT_EQ(ExpectRaise([&] { nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, nullptr); }).code,
              EXC_CONFIG_ERROR);
    nand->Initialize();
    void* out = &m_image;
    EXPECT_TRUE(nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(nand->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), nullptr));

    Host().OptionSet("Skip Free Pages", 1);
    nand->Initialize();
    EXPECT_TRUE(Logged("Disable Kelvory as Skip Free Pages enabled.\n"));
    EXPECT_FALSE(nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, nullptr));
}

TEST_F(EngineKelvory, SeekOnlyWhenTheStreamStandsElsewhere)
{
    CreateKelvory();
    int fill = 0;
    int need = 0;
    int untouched = 77;
    u32 offset = 0;
    EXPECT_EQ(nand->Kelvory_Seek(0, fill, need, untouched, offset), 1);
    EXPECT_EQ(Port().Seeks(), 0u);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ((std::vector<int>{fill, need, static_cast<int>(offset)}), (std::vector<int>{8192, 0, 0}));

    EXPECT_EQ(nand->Kelvory_Seek(5 * kBlockBytes, fill, need, untouched, offset), 1);
    EXPECT_EQ(Port().Seeks(), 1u);
    EXPECT_TRUE(ose::DebugOutput().find("StdNand::PV_Kelvory: runnning Seek\n") != std::string::npos);

    Port().SeekFailSet(true);
    EXPECT_EQ(ExpectRaise([&] { nand->Kelvory_Seek(0, fill, need, untouched, offset); }).code, EXC_SEEK_ERROR);
}

TEST_F(EngineKelvory, MassStorageThatNeverFinishesRaises553)
{
    CreateKelvory();
    sim->fpga.Settings().massStorageBusyReads = FpgaSettings::kForever;
    ImagePageInfo info = Window(0, kWindowBlocks);
    const HostException e = ExpectRaise([&] { nand->PV_Kelvory(info, AlgorithmTypes::DEV_OP_PROGRAM); });
    EXPECT_EQ(e.code, EXC_OPERATION_ERROR);
}

TEST_F(EngineKelvory, PseudoPageDescribesOnePageAndRefusesAnUnfilledOne)
{
    CreateKelvory();
    ImagePageInfo info{};
    ASSERT_EQ(nand->CreatePseudoImagePageInfo(info, 3, 2), 1);
    const u64 offset = (3ull * kPages + 2) * kPageBytes;
    EXPECT_EQ(info.end_data_p - info.beg_data_p, static_cast<std::ptrdiff_t>(kPageBytes - 1));
    EXPECT_EQ(info.beg_data_offset, offset);
    EXPECT_EQ(info.ms_position, offset);
    EXPECT_EQ((std::vector<u32>{info.beg_blk, info.num_blks, info.xfer_mode}), (std::vector<u32>{3, 1, 1}));
    EXPECT_EQ(info.beg_data_p[0], 0xDE);
    EXPECT_EQ(info.beg_data_p[kPageBytes - 1], 0xDE);

    // Seven filler bytes at the start and eight at the end are still a filled page.
    std::memset(info.beg_data_p + 7, 0x00, kPageBytes - 15);
    nand->DestroyPseudoImagePageInfo(info);
    EXPECT_EQ(info.beg_data_p, nullptr);

    // A scheme that wrote only the first half: refused, and the buffer is back all the same.
    nand->CreatePseudoImagePageInfo(info, 0, 0);
    std::memset(info.beg_data_p, 0x00, kPageBytes / 2);
    const HostException e = ExpectRaise([&] { nand->DestroyPseudoImagePageInfo(info); });
    EXPECT_EQ(e.code, EXC_CONFIG_ERROR);
    EXPECT_EQ(e.text, "Kelvory not compatible with this BBM\n");
}

TEST_F(EngineKelvory, DeviceContentsEqualTheCpuAndSequencerPaths)
{
    CreateKelvory();
    EXPECT_EQ(ProgramVerify(), (std::pair<u32, u32>{RES_PASS, RES_PASS}));
    EXPECT_TRUE(Host().MisCompares().empty());
    EXPECT_NE(ose::DebugOutput().find("StdNand::Program_Kelvory() blk 0 to 3\n"), std::string::npos);
    EXPECT_NE(ose::DebugOutput().find("StdNand::Verify _Kelvory() blk 4 to 7\n"), std::string::npos);
    // Spot check against the image: logical block 5 lies at physical 7 on DUT 2 (1 and 5 bad).
    EXPECT_EQ(Dut(2).Word(7, 9, 0), m_image[5 * kBlockBytes + 9 * kPageBytes] << 8 |
                                         m_image[5 * kBlockBytes + 9 * kPageBytes + 1]);
    const std::vector<std::vector<u16>> kelvory = Dump();

    EXPECT_EQ(DumpOfJobOn(FpgaSettings::Accelerated(6)), kelvory);
    EXPECT_EQ(DumpOfJobOn(FpgaSettings::Standard()), kelvory);
}

TEST_F(EngineKelvory, AContinuingWindowDoesNotSeekAndTheHostLearnsWhereTheStreamStands)
{
    CreateKelvory();
    ImagePageInfo first = Window(0, kWindowBlocks);
    ASSERT_EQ(nand->Program(first), RES_PASS);
    EXPECT_EQ(Port().ReportedPosition(), kWindowBlocks * kBlockBytes - 8192);
    ImagePageInfo second = Window(kWindowBlocks, kWindowBlocks);
    ASSERT_EQ(nand->Program(second), RES_PASS);
    EXPECT_EQ(Port().Seeks(), 0u);
    EXPECT_EQ(static_cast<KelvoryProbe*>(nand)->m_LastStreamPos, static_cast<u64>(kWindowBlocks) * kBlockBytes);

    // Verify starts the stream over: one seek back, then it continues again.
    Host().JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
    ASSERT_EQ(nand->Verify(first), RES_PASS);
    ASSERT_EQ(nand->Verify(second), RES_PASS);
    EXPECT_EQ(Port().Seeks(), 1u);
}

TEST_F(EngineKelvory, AFailingSocketIsReportedAtTheLogicalBlockAndPage)
{
    CreateKelvory();
    ASSERT_EQ(ProgramVerify(), (std::pair<u32, u32>{RES_PASS, RES_PASS}));
    // Logical block 6 lies at physical 8 on DUT 3 (6 and 7 bad).
    CorruptWord(3, 8, 10, 100);
    Host().JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
    ImagePageInfo second = Window(kWindowBlocks, kWindowBlocks);
    EXPECT_EQ(nand->Verify(second), RES_PASS);
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    const SimHost::MisCompareReport& report = Host().MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(report.dutMask, 0x8);
    EXPECT_EQ(report.address, 6u << 12 | 10u);
    EXPECT_NE(ose::DebugOutput().find("Prog/Verify fail @ blk 6, page 10\n"), std::string::npos);
}

TEST_F(EngineKelvory, OnTheSameStreamAgainAFailureWithNoSocketLeftEndsTheVerify)
{
    CreateKelvory();
    ImagePageInfo first = Window(0, kWindowBlocks);
    ASSERT_EQ(nand->Program(first), RES_PASS);
    for (int dut = 0; dut < 4; ++dut) {
        CorruptWord(dut, 2, 63, 0);  // block 2 is good on every socket
    }
    Host().JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
    EXPECT_EQ(nand->Verify(first), RES_VERIFY_FAIL);
    EXPECT_NE(ose::DebugOutput().find("Final Prog/Verify fail @ blk 2, page 63\n"), std::string::npos);
}

TEST_F(EngineKelvory, ABlockTheMapLeavesOutStillPassesInTheStream)
{
    CreateKelvory();
    ASSERT_EQ(ProgramVerify(), (std::pair<u32, u32>{RES_PASS, RES_PASS}));
    // Block 1 off in the middle of the first window: blocks 2 and 3 must meet their own bytes.
    Host().BlockOpMapSet(1, 1, false);
    CorruptWord(1, 3, 0, 5);  // DUT 1 has no bad block: logical 3 is physical 3
    ImagePageInfo first = Window(0, kWindowBlocks);
    EXPECT_EQ(nand->Verify(first), RES_PASS);
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    EXPECT_EQ(Host().MisCompares()[0].dutMask, 0x2);
    EXPECT_EQ(Host().MisCompares()[0].address, 3u << 12 | 0u);
}

TEST_F(EngineKelvory, AStopBeforeTheFirstBlockGives6AndStillTakesTheStream)
{
    CreateKelvory();
    Host().StopAtPoll(1);
    ImagePageInfo first = Window(0, kWindowBlocks);
    EXPECT_EQ(nand->PV_Kelvory(first, AlgorithmTypes::DEV_OP_PROGRAM), RES_PROG_FAIL);
    EXPECT_NE(ose::DebugOutput().find("StdNand::Program_Kelvory() blk 0 to 3 - Calc CRC\n"), std::string::npos);
    Host().StopAtPoll(0);
    // The whole window went through the page RAM: the next window continues without a seek.
    ImagePageInfo second = Window(kWindowBlocks, kWindowBlocks);
    EXPECT_EQ(nand->Program(second), RES_PASS);
    EXPECT_EQ(Port().Seeks(), 0u);
}

TEST_F(EngineKelvory, OtherOperationsAreRefused)
{
    CreateKelvory();
    ImagePageInfo first = Window(0, kWindowBlocks);
    EXPECT_EQ(ExpectRaise([&] { nand->PV_Kelvory(first, AlgorithmTypes::DEV_OP_READ); }).code, EXC_ASSERT);
}

} // namespace
