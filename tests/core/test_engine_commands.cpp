// The engine's NAND command layer, checked through each device's cycle trace.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

namespace {

using C = NandCycle;

class EngineCommands : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        CreateInitialized();
        Host().PinLevelSet(PIN_CE, PIN_LEVEL_LOW, 0, 0);
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            Dut(dut).Trace().Enable(true);
            Dut(dut).Trace().Clear();
        }
    }
    // Command and address cycles only: status and data words are left out.
    std::vector<NandCycle> CmdAddr(int dut)
    {
        std::vector<NandCycle> cycles;
        for (const NandCycle& c : Dut(dut).Trace().Cycles()) {
            if (c.kind == C::CMD || c.kind == C::ADDR) {
                cycles.push_back({c.kind, c.value, false});
            }
        }
        return cycles;
    }
    std::vector<u16> DataIn(int dut)
    {
        std::vector<u16> words;
        for (const NandCycle& c : Dut(dut).Trace().Cycles()) {
            if (c.kind == C::DIN) {
                words.push_back(c.value);
            }
        }
        return words;
    }
    static std::vector<NandCycle> Seq(std::initializer_list<std::pair<C::Kind, u16>> list)
    {
        std::vector<NandCycle> cycles;
        for (const auto& [kind, value] : list) {
            cycles.push_back({kind, value, false});
        }
        return cycles;
    }
};

TEST_F(EngineCommands, BlockAddressGivesEachDutItsOwnRow)
{
    const u32 dieBlocks[4] = {1, 2, 3, 4};
    ASSERT_EQ(nand->BlkAddSet(0x80, false, 7, dieBlocks, 5, 30, false), 0);
    // Row = die block x 64 + page: 69, 133, 197, 261 (0x105); two column cycles first.
    const u16 rows[4][3] = {{69, 0, 0}, {133, 0, 0}, {197, 0, 0}, {5, 1, 0}};
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(CmdAddr(dut), Seq({{C::CMD, 0x70}, {C::CMD, 0x80}, {C::ADDR, 0}, {C::ADDR, 0},
                                     {C::ADDR, rows[dut][0]}, {C::ADDR, rows[dut][1]}, {C::ADDR, rows[dut][2]}}))
            << "DUT " << dut;
    }
}

struct RowOnlyCase {
    u32 mode;
    std::vector<u16> addressBytes;  // DUT 0 at die block 0x123, page 0x2A: row 0x48EA
};

class EngineAddressModes : public EngineCommands, public ::testing::WithParamInterface<RowOnlyCase> {};

TEST_P(EngineAddressModes, RowOnlySendsTheRowCyclesOfTheMode)
{
    nand->m_AleStyle = GetParam().mode;
    const u32 dieBlocks[4] = {0x123, 0x123, 0x123, 0x123};
    ASSERT_EQ(nand->BlkAddSet(0x60, false, 0x123, dieBlocks, 0x2A, 30, true), 0);
    std::vector<u16> sent;
    for (const NandCycle& c : CmdAddr(0)) {
        if (c.kind == C::ADDR) {
            sent.push_back(c.value);
        }
    }
    EXPECT_EQ(sent, GetParam().addressBytes);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineAddressModes,
                         ::testing::Values(RowOnlyCase{0, {0xEA, 0x48}}, RowOnlyCase{1, {0xEA, 0x48, 0x00}},
                                           RowOnlyCase{2, {0xEA, 0x48}}, RowOnlyCase{3, {0xEA, 0x48, 0x00}},
                                           RowOnlyCase{7, {0xEA, 0x48, 0x00}}, RowOnlyCase{8, {}}));

TEST_F(EngineCommands, ResetDieResetsThenReadsPageZero)
{
    ASSERT_EQ(nand->ResetDie(), 0);
    EXPECT_EQ(CmdAddr(1), Seq({{C::CMD, 0xFF}, {C::CMD, 0x70}, {C::CMD, 0x70}, {C::CMD, 0x00}, {C::ADDR, 0},
                               {C::ADDR, 0}, {C::ADDR, 0}, {C::ADDR, 0}, {C::ADDR, 0}, {C::CMD, 0x70},
                               {C::CMD, 0x00}}));
    EXPECT_EQ(Host().PinLevel(PIN_CE), PIN_LEVEL_HIGH);
}

TEST_F(EngineCommands, SequencerAddressWordsPackOneByteOfEachDut)
{
    const u32 dieBlocks[4] = {1, 2, 3, 0x100};
    // Rows 0x42, 0x82, 0xC2, 0x4002.
    u32 out[5] = {9, 9, 9, 9, 9};
    nand->GenerateDevAddr(dieBlocks, 2, out);
    EXPECT_EQ(std::vector<u32>(out, out + 5), (std::vector<u32>{0, 0, 0x02C28242, 0x40000000, 0}));
    nand->m_AleStyle = 1;
    nand->GenerateDevAddr(dieBlocks, 2, out);
    EXPECT_EQ(std::vector<u32>(out, out + 5), (std::vector<u32>{0, 0x02C28242, 0x40000000, 0, 0}));
    nand->m_AleStyle = 8;
    u32 untouched[5] = {7, 7, 7, 7, 7};
    nand->GenerateDevAddr(dieBlocks, 2, untouched);
    EXPECT_EQ(std::vector<u32>(untouched, untouched + 5), (std::vector<u32>{7, 7, 7, 7, 7}));
}

TEST_F(EngineCommands, SequencerParametersFromTheGeometry)
{
    NAND_API_PARMS parms;
    std::memset(&parms, 0xA5, sizeof parms);
    nand->InitAPIParams(&parms);
    EXPECT_EQ(parms.page_words, 1056u);
    EXPECT_EQ(parms.addr_cycles, 5u);
    EXPECT_EQ(parms.data_width, 16u);
    EXPECT_EQ(parms.wait_states, 0u);
    EXPECT_EQ(parms.two_byte_read, 1);
    EXPECT_EQ(parms.busy_poll_delay_us, 0u);
    EXPECT_EQ(parms.reserved[0], 0);
    const std::pair<u32, u32> cycles[] = {{0, 3}, {1, 4}, {2, 4}, {4, 4}, {5, 5}, {7, 5}};
    for (const auto& [mode, count] : cycles) {
        nand->m_AleStyle = mode;
        nand->InitAPIParams(&parms);
        EXPECT_EQ(parms.addr_cycles, count) << "mode " << mode;
    }
    nand->m_AleStyle = 8;
    const HostException e = ExpectRaise([&] { nand->InitAPIParams(&parms); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "m_AleStyle invalid");
}

TEST_F(EngineCommands, BusyWaitReportsOnlyWhenAsked)
{
    Dut(2).Faults().busyPolls = NandFaults::kForever;
    nand->CommandSend(0xFF);
    EXPECT_EQ(nand->BusyWait(30, AlgorithmTypes::DEV_OP_ERASE, 0x1234, false), 0);
    EXPECT_TRUE(Host().MisCompares().empty());

    EXPECT_EQ(nand->BusyWait(30, AlgorithmTypes::DEV_OP_ERASE, 0x1234, true), 0);
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    const SimHost::MisCompareReport& r = Host().MisCompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_ERASE);
    EXPECT_EQ(r.dutMask, 0x4);
    EXPECT_EQ(r.address, 0x1234u);
    EXPECT_EQ(Host().ActiveDuts(), 0xB);
}

TEST_F(EngineCommands, BusyWaitOnTheLastSocketStops)
{
    Host().ActiveDutsSet(0x1);
    Dut(0).Faults().busyPolls = NandFaults::kForever;
    nand->CommandSend(0xFF);
    EXPECT_EQ(nand->BusyWait(30, AlgorithmTypes::DEV_OP_READ, 0, true), 1);
    const u32 dieBlocks[4] = {};
    EXPECT_EQ(nand->BlkAddSet(0x00, true, 0, dieBlocks, 0, 30, false), 0) << "no socket left: nothing is busy";
}

TEST_F(EngineCommands, MisCompareFailsDuts0To3Only)
{
    EXPECT_EQ(nand->MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0, 0x55, 7), 0);
    EXPECT_EQ(nand->MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0xF0, 0x55, 7), 0);
    EXPECT_TRUE(Host().MisCompares().empty());

    EXPECT_EQ(nand->MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0x21, 0x55, 7), 1);
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    EXPECT_EQ(Host().MisCompares()[0].dutMask, 0x1);
    AlgorithmTypes::DEV_OP_E op;
    u64 address = 0;
    LM_Phapi::SocketFailStatusGet(0, op, address);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(address, 0x55u);
    LM_Phapi::SocketFailStatusGet(1, op, address);
    EXPECT_NE(op, AlgorithmTypes::DEV_OP_PROGRAM);
}

TEST_F(EngineCommands, BlockTranslationAsksTheSchemeOnlyInsideItsCounts)
{
    u32 dieBlocks[4];
    u32 dieIndex[4] = {9, 9, 9, 9};
    nand->BlockNumTranslate(5, nullptr, dieBlocks, dieIndex);
    EXPECT_EQ(std::vector<u32>(dieBlocks, dieBlocks + 4), (std::vector<u32>{5, 5, 5, 5}));
    EXPECT_EQ(std::vector<u32>(dieIndex, dieIndex + 4), (std::vector<u32>{0, 0, 0, 0}));

    // Beyond both counts the caller's physical blocks stand.
    u32 physical[4] = {1, 2, 3, 4};
    nand->BlockNumTranslate(kBlocks + 3, physical, dieBlocks, nullptr);
    EXPECT_EQ(std::vector<u32>(physical, physical + 4), (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<u32>(dieBlocks, dieBlocks + 4), (std::vector<u32>{1, 2, 3, 4}));

    // Inside: the scheme's skip translation, per DUT (bad block 2 on DUT 1 only).
    nand->m_BadBlockMgr_p->NewDevicesNotify();
    nand->m_BadBlockMgr_p->ReportBadBlock(0x2, 2);
    nand->BlockNumTranslate(2, physical, dieBlocks, nullptr);
    EXPECT_EQ(std::vector<u32>(physical, physical + 4), (std::vector<u32>{2, 3, 2, 2}));
    EXPECT_EQ(std::vector<u32>(dieBlocks, dieBlocks + 4), (std::vector<u32>{2, 3, 2, 2}));
}

TEST_F(EngineCommands, DutLifeOfThePageData)
{
    u8 byte = 0;
    u8* all[4] = {&byte, &byte, &byte, &byte};
    u8* none[4] = {};
    u8* some[4] = {&byte, nullptr, &byte, &byte};
    EXPECT_EQ(nand->CheckDutlife(BadBlockMgr::DATA_MODE_GANG, all), 0xFF);
    EXPECT_EQ(nand->CheckDutlife(BadBlockMgr::DATA_MODE_GANG, none), 0);
    EXPECT_EQ(nand->CheckDutlife(BadBlockMgr::DATA_MODE_PER_DUT, all), 0xFF);
    EXPECT_EQ(nand->CheckDutlife(BadBlockMgr::DATA_MODE_PER_DUT, none), 0);
    EXPECT_EQ(nand->CheckDutlife(BadBlockMgr::DATA_MODE_PER_DUT, some), 0xD);
    // Data missing only for a DUT that is out anyway: all DUTs that are in take part.
    Host().ActiveDutsSet(0xD);
    EXPECT_EQ(nand->CheckDutlife(BadBlockMgr::DATA_MODE_PER_DUT, some), 0xFF);
}

TEST_F(EngineCommands, PerDutWordsGoToTheirOwnDutAndANullDutGetsErasedWords)
{
    // Big-endian device words: DUT 0 0x1234 0xABCD, DUT 2 0x00FF 0xFF00.
    u8 d0[] = {0x12, 0x34, 0xAB, 0xCD};
    u8 d2[] = {0x00, 0xFF, 0xFF, 0x00};
    u8 d3[] = {0x80, 0x01, 0x7F, 0xFE};
    u8* data[4] = {d0, nullptr, d2, d3};
    nand->PageProgramSet(data, 2);
    EXPECT_EQ(DataIn(0), (std::vector<u16>{0x1234, 0xABCD}));
    EXPECT_EQ(DataIn(1), (std::vector<u16>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(DataIn(2), (std::vector<u16>{0x00FF, 0xFF00}));
    EXPECT_EQ(DataIn(3), (std::vector<u16>{0x8001, 0x7FFE}));
}

TEST_F(EngineCommands, OneDutProgramsAPageAlone)
{
    std::vector<u8> page(2112, 0xFF);
    page[0] = 0x5A;
    page[1] = 0xA5;
    const u32 dieBlocks[4] = {3, 3, 3, 3};
    EXPECT_EQ(nand->PageProgramDut(1, 3, dieBlocks, 4, page.data(), 1056), 0);
    EXPECT_EQ(Dut(1).Word(3, 4, 0), 0x5AA5);
    EXPECT_EQ(Dut(0).Word(3, 4, 0), 0xFFFF);
    EXPECT_EQ(Dut(2).ProgramCount(3, 4), 0u);
    EXPECT_EQ(Host().ActiveDuts(), 0xF) << "the DUTs taken out are back";
}

TEST_F(EngineCommands, OnChipEccIsSwitchedPerDutOnlyWhenItChanges)
{
    nand->SetChipECC(0x5);
    EXPECT_TRUE(Dut(0).EccOn());
    EXPECT_FALSE(Dut(1).EccOn());
    EXPECT_TRUE(Dut(2).EccOn());
    EXPECT_FALSE(Dut(3).EccOn());
    EXPECT_EQ(CmdAddr(0), Seq({{C::CMD, 0xEF}, {C::ADDR, 0x90}, {C::CMD, 0xEE}, {C::ADDR, 0x90}}));
    EXPECT_EQ(DataIn(0), (std::vector<u16>{0x08, 0, 0, 0}));
    EXPECT_EQ(DataIn(1), (std::vector<u16>{0, 0, 0, 0}));
    Dut(0).Trace().Clear();
    nand->SetChipECC(0x5);
    EXPECT_TRUE(Dut(0).Trace().Cycles().empty());
}

} // namespace
