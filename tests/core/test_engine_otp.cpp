// One-time-programmable areas over a synthetic NAND_OTP_Info description (the product's device
// has none), and the protection operations, on four simulated devices.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

#include "NandOTPInfo.h"

namespace {

// The OTP area is sector 31 of a sector table of its own: 16 words reached at block 30, page 5,
// column 4, behind two vendor command bytes.
constexpr u32 kOtpSector = 31;
constexpr u32 kOtpBlock = 30;
constexpr u32 kOtpPage = 5;
constexpr u32 kOtpColumn = 4;
constexpr u32 kOtpWords = 16;
constexpr u32 kBlockWords = 64 * 1056;
constexpr u32 kOtpReport = kOtpPage | kOtpBlock << 12;

class EngineOtp : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        for (u32 k = 0; k < kOtpSector; ++k) {
            m_sectors[k] = {k * kBlockWords, k * kBlockWords + kBlockWords - 1};
        }
        m_sectors[kOtpSector] = {kOtpSector * kBlockWords, kOtpSector * kBlockWords + kOtpWords - 1};
        m_entry = {kOtpSector, kOtpBlock, kOtpPage, kOtpColumn};
        m_otp = {};
        m_otp.count = 1;
        m_otp.entry_len = 2;
        m_otp.entry_cmds[0] = 0x29;
        m_otp.entry_cmds[1] = 0x2A;
        m_otp.flags = NAND_OTP_Info::kFlagReadConfirm | NAND_OTP_Info::kFlagProgConfirm;
        m_otp.read_confirm = 0x30;
        m_otp.prog_confirm = 0x10;
        m_otp.entries_p = &m_entry;

        // The window holds blocks 30 and the OTP sector right after it.
        m_window.assign((kBlockWords + kOtpWords) * 2, 0xFF);
        for (u32 k = 0; k < kOtpWords; ++k) {
            m_window[kBlockWords * 2 + 2 * k] = static_cast<u8>(0xA0 + k);
            m_window[kBlockWords * 2 + 2 * k + 1] = static_cast<u8>(k);
        }
        m_info = Window(kOtpBlock, 2);
    }

    ImagePageInfo Window(u32 firstBlock, u32 blocks)
    {
        ImagePageInfo info{};
        info.beg_data_p = m_window.data();
        info.end_data_p = m_window.data() + m_window.size() - 1;
        info.beg_blk = firstBlock;
        info.num_blks = blocks;
        info.ms_position = MS_POSITION_FROM_OFFSET;
        return info;
    }

    // Word k of the OTP sector as the image holds it.
    static u16 OtpWord(u32 k) { return static_cast<u16>((0xA0 + k) << 8 | k); }

    StdNandProbe& CreateWithOtp()
    {
        void* place = LM_Phapi::AlignedBufGet(sizeof(StdNandProbe));
        nand = new (place) StdNandProbe(&m_parms, _pins, m_sectors, &m_params, &m_otp, 0, 0, 0, 0, 0, false);
        nand->ProgApiPtrSet(&sim->host);
        nand->Initialize();
        nand->PowerUp();
        return *nand;
    }

    std::vector<u16> DeviceOtpWords(int dut)
    {
        std::vector<u16> words;
        for (u32 k = 0; k < kOtpWords; ++k) {
            words.push_back(Dut(dut).Word(kOtpBlock, kOtpPage, kOtpColumn + k));
        }
        return words;
    }

    DEVSECTOR m_sectors[kOtpSector + 1] = {};
    NAND_OTP_Entry m_entry = {};
    NAND_OTP_Info m_otp = {};
    std::vector<u8> m_window;
    ImagePageInfo m_info = {};
};

TEST_F(EngineOtp, ProgramSendsTheEntrySequenceAndTheSectorWordsAtTheEntrysPlace)
{
    CreateWithOtp();
    Dut(1).Trace().Enable(true);
    EXPECT_EQ(nand->ProgramOTP(m_info), RES_PASS);

    std::vector<u16> expected;
    for (u32 k = 0; k < kOtpWords; ++k) {
        expected.push_back(OtpWord(k));
    }
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(DeviceOtpWords(dut), expected) << "DUT " << dut;
    }
    EXPECT_NE(ose::DebugOutput().find("StdNand::ProgramOTP() sector #0\n"), std::string::npos);

    // After the reset: the entry bytes, 0x80, column 4 and row 30 * 64 + 5, the words, 0x10.
    const u32 row = kOtpBlock * 64 + kOtpPage;
    std::vector<NandCycle> tail = {{NandCycle::CMD, 0x29, false}, {NandCycle::CMD, 0x2A, false},
                                   {NandCycle::CMD, 0x80, false}, {NandCycle::ADDR, kOtpColumn, false},
                                   {NandCycle::ADDR, 0, false},   {NandCycle::ADDR, row & 0xFF, false},
                                   {NandCycle::ADDR, row >> 8, false}, {NandCycle::ADDR, 0, false}};
    for (u32 k = 0; k < kOtpWords; ++k) {
        tail.push_back({NandCycle::DIN, OtpWord(k), false});
    }
    tail.push_back({NandCycle::CMD, 0x10, false});
    const std::vector<NandCycle>& cycles = Dut(1).Trace().Cycles();
    ASSERT_GE(cycles.size(), tail.size());
    EXPECT_EQ(std::vector<NandCycle>(cycles.end() - static_cast<std::ptrdiff_t>(tail.size()), cycles.end()), tail);
}

TEST_F(EngineOtp, VerifyReportsEachMismatchingWordAndFailsOnlyWhenNoSocketIsLeft)
{
    CreateWithOtp();
    // DUT 2 already carries a zero at word 3 of the area: programming cannot set it back.
    std::vector<u16> page(1056, 0xFFFF);
    page[kOtpColumn + 3] = 0x0000;
    DevicePageWrite(2, kOtpBlock, kOtpPage, page);
    ASSERT_EQ(nand->ProgramOTP(m_info), RES_PASS);

    EXPECT_EQ(nand->VerifyOTP(m_info), RES_PASS);
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    const SimHost::MisCompareReport& report = Host().MisCompares()[0];
    EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(report.dutMask, 0x4);
    EXPECT_EQ(report.address, kOtpReport + 3);
    EXPECT_EQ(report.data, OtpWord(3));

    // A window image that differs everywhere fails every socket: 11.
    for (u32 k = 0; k < kOtpWords; ++k) {
        m_window[kBlockWords * 2 + 2 * k] ^= 0xFF;
    }
    EXPECT_EQ(nand->VerifyOTP(m_info), RES_VERIFY_FAIL);
}

TEST_F(EngineOtp, ReadFillsTheSectorsPlaceInTheWindow)
{
    CreateWithOtp();
    ASSERT_EQ(nand->ProgramOTP(m_info), RES_PASS);
    std::fill(m_window.begin(), m_window.end(), u8{0});
    EXPECT_EQ(nand->ReadOTP(m_info), RES_PASS);
    for (u32 k = 0; k < kOtpWords; ++k) {
        EXPECT_EQ(m_window[kBlockWords * 2 + 2 * k], 0xA0 + k);
        EXPECT_EQ(m_window[kBlockWords * 2 + 2 * k + 1], k);
    }
    // Nothing before the sector's place was written.
    EXPECT_EQ(m_window[kBlockWords * 2 - 1], 0);
}

TEST_F(EngineOtp, BlankCheckFollowsTheMapUnlessForced)
{
    CreateWithOtp();
    EXPECT_EQ(nand->BlankCheckOTP(), RES_PASS);
    EXPECT_TRUE(Logged("StdNand::BlankCheckOTP()\n"));
    EXPECT_TRUE(Logged("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"));
    ASSERT_EQ(nand->ProgramOTP(m_info), RES_PASS);

    // Every socket differs at the first word: all fail, none is left.
    Host().BlockOpMapSet(1, kOtpSector, false);
    EXPECT_EQ(nand->BlankCheckOTP(), RES_PASS);
    EXPECT_TRUE(Host().MisCompares().empty());
    Host().BlockOpMapSet(1, kOtpSector, true);
    EXPECT_EQ(nand->BlankCheckOTP(), RES_BLANK_FAIL);
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    EXPECT_EQ(Host().MisCompares()[0].op, AlgorithmTypes::DEV_OP_BLANKCHECK);
    EXPECT_EQ(Host().MisCompares()[0].dutMask, 0xF);
    EXPECT_EQ(Host().MisCompares()[0].address, kOtpReport);
    EXPECT_EQ(Host().MisCompares()[0].data, 0xFFFF);
}

TEST_F(EngineOtp, ForcedBlankCheckTakesEntriesTheMapLeavesOut)
{
    Host().OptionSet("Force OTP Blank Check", 1);
    CreateWithOtp();
    ASSERT_EQ(nand->ProgramOTP(m_info), RES_PASS);
    Host().BlockOpMapSet(1, kOtpSector, false);
    EXPECT_EQ(nand->BlankCheckOTP(), RES_BLANK_FAIL);
}

TEST_F(EngineOtp, EntriesOutsideTheWindowOrTheMapAreLeftAlone)
{
    CreateWithOtp();
    const std::vector<u16> erased(kOtpWords, 0xFFFF);
    ImagePageInfo before = Window(kOtpBlock - 1, 2);  // sectors 29 and 30
    EXPECT_EQ(nand->ProgramOTP(before), RES_PASS);
    EXPECT_EQ(DeviceOtpWords(0), erased);

    Host().BlockOpMapSet(1, kOtpSector, false);
    EXPECT_EQ(nand->ProgramOTP(m_info), RES_PASS);
    EXPECT_EQ(DeviceOtpWords(0), erased);
    EXPECT_EQ(ose::DebugOutput().find("StdNand::ProgramOTP()"), std::string::npos);
}

TEST_F(EngineOtp, ASectorPastTheWindowsEndIsRefused)
{
    CreateWithOtp();
    m_info.end_data_p = m_window.data() + kBlockWords * 2 + 2 * kOtpWords - 2;  // one byte short
    const HostException e = ExpectRaise([&] { nand->ProgramOTP(m_info); });
    EXPECT_EQ(e.code, EXC_BLOCK_RANGE);
}

TEST_F(EngineOtp, WithoutOtpInformationNothingRuns)
{
    CreateInitialized();
    nand->PowerUp();
    Dut(0).Trace().Enable(true);
    EXPECT_EQ(nand->ProgramOTP(m_info), RES_PASS);
    EXPECT_EQ(nand->VerifyOTP(m_info), RES_PASS);
    EXPECT_EQ(nand->ReadOTP(m_info), RES_PASS);
    EXPECT_EQ(nand->BlankCheckOTP(), RES_PASS);
    EXPECT_TRUE(Dut(0).Trace().Cycles().empty());
}

TEST_F(EngineOtp, ProtectionOperationsPass)
{
    CreateInitialized();
    EXPECT_EQ(nand->Protect(), RES_PASS);
    EXPECT_EQ(nand->VerifySecProt(), RES_PASS);
    EXPECT_EQ(nand->ReadSecProt(), RES_PASS);
    EXPECT_NE(ose::DebugOutput().find("StdNand::Protect()\n"), std::string::npos);
}

} // namespace
