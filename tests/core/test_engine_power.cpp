// Power-up (supplies, reset, the safety ID loop, the factory scan, the scheme's notifications),
// the host's ID check and power-down with its consistency check, on four simulated devices.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

#include "lm_alg.h"

namespace {

// Runs the engine's power-up, ID check and power-down and judges them by what the simulated host
// recorded: log lines, miscompare reports, supply calls and the active mask. Marks and faults that
// belong to the initial state are set on the devices before CreateInitialized; a change meant to
// happen during the cycle is made between PowerUp and PowerDown.
class EnginePower : public EngineFixture {
protected:
    // Different factory bad blocks on each socket (DUT i is socket 4 - i).
    void FactoryMarks()
    {
        // Block 17 is marked on DUTs 0 and 2 so that one block carries two socket bits, while DUT
        // 1 has no bad block and covers the empty list.
        Dut(0).FactoryBadBlocksSet({3, 17});
        Dut(1).FactoryBadBlocksSet({});
        Dut(2).FactoryBadBlocksSet({5, 17, 30});
        Dut(3).FactoryBadBlockWordSet(9, 1);  // marked on the second mark page
    }
    std::vector<u32> SchemeList(int dut)
    {
        // Reads the scheme's own per-DUT list up to its listed count, so a comparison checks
        // length and order as well as content.
        const BadBlockMgr& scheme = *nand->m_BadBlockMgr_p;
        std::vector<u32> blocks;
        for (u32 k = 0; k < scheme.m_bad_blk_listed[dut]; ++k) {
            blocks.push_back(scheme.m_bad_blk_list[dut][k].bad_blk);
        }
        return blocks;
    }
    std::vector<SimHost::MisCompareReport> Reports(AlgorithmTypes::DEV_OP_E op)
    {
        std::vector<SimHost::MisCompareReport> reports;
        // Filtering by operation keeps ID failures apart from read failures, so a test can demand
        // exactly one report of its kind.
        for (const auto& r : Host().MisCompares()) {
            if (r.op == op) {
                reports.push_back(r);
            }
        }
        return reports;
    }
};

TEST_F(EnginePower, PowerUpHandsEachSocketsBadBlocksToTheSchemeAscending)
{
    FactoryMarks();
    CreateInitialized();
    nand->PowerUp();

    EXPECT_TRUE(Logged("StdNand::IDCheckLoop: count = 256"));
    // The log numbers sockets downwards: DUT 0 appears as Skt4 and DUT 3 as Skt1.
    EXPECT_TRUE(Logged("Skt4 bad blocks= < 2> 3, 17,"));
    EXPECT_TRUE(Logged("Skt3 bad blocks= < 0>"));
    EXPECT_TRUE(Logged("Skt2 bad blocks= < 3> 5, 17, 30,"));
    EXPECT_TRUE(Logged("Skt1 bad blocks= < 1> 9,"));
    EXPECT_EQ(SchemeList(0), (std::vector<u32>{3, 17}));
    EXPECT_EQ(SchemeList(1), (std::vector<u32>{}));
    EXPECT_EQ(SchemeList(2), (std::vector<u32>{5, 17, 30}));
    EXPECT_EQ(SchemeList(3), (std::vector<u32>{9}));
    // One byte per block, with bit i standing for DUT i. Block 17 is bad on DUTs 0 and 2, so 0x1 |
    // 0x4 = 0x5; block 9 is bad on DUT 3, so 0x8.
    const u8* info = nand->m_PrimaryBadBlockInfo_p;
    EXPECT_EQ(info[3], 0x1);
    EXPECT_EQ(info[17], 0x5);
    EXPECT_EQ(info[9], 0x8);
    EXPECT_EQ(info[4], 0x0);
    EXPECT_TRUE(Host().MisCompares().empty());

    // Supplies: 1, 3, then 2 with the wait flag.
    const auto& supplies = Host().SupplyCalls();
    // Stops the test before the indexing below could run past a shorter list. Further supply calls
    // are allowed.
    ASSERT_GE(supplies.size(), 3u);
    EXPECT_EQ(supplies[0].supply, 1);
    EXPECT_EQ(supplies[0].level, 180);
    EXPECT_EQ(supplies[1].supply, 3);
    EXPECT_EQ(supplies[1].level, 160);
    EXPECT_EQ(supplies[2].supply, 2);
    EXPECT_EQ(supplies[2].level, 800);
    EXPECT_EQ(supplies[2].flag, 1);

    nand->PowerDown();
    EXPECT_TRUE(Host().MisCompares().empty());
    // Power-down clears the table: this byte held 0x5 a moment ago. The last supply call must then
    // be supply 3 at level 0.
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[17], 0);
    EXPECT_EQ(Host().SupplyCalls().back().supply, 3);
    EXPECT_EQ(Host().SupplyCalls().back().level, 0);
}

TEST_F(EnginePower, PowerDownReportsABlockWhoseMarkChanged)
{
    FactoryMarks();
    CreateInitialized();
    nand->PowerUp();
    // The scan at power-up recorded 0x0 for this block. Power-down scans again, finds bit 1 set
    // for DUT 1, and the difference 0x2 becomes both the logged value and the report's mask.
    Dut(1).FactoryBadBlockSet(12);  // grows bad during the cycle
    nand->PowerDown();
    EXPECT_TRUE(Logged("Inconsistent Bad Block Info: Block 12 was 0x0, now it's 0x2\n"));
    const auto reports = Reports(AlgorithmTypes::DEV_OP_READ);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x2);
    EXPECT_EQ(reports[0].address, 0u);
}

TEST_F(EnginePower, PowerDownComparesNothingWhenAskedNotToOrWhenStopped)
{
    Host().OptionSet("Check BB Marker In DataFile", 0);
    CreateInitialized();
    nand->PowerUp();
    Dut(1).FactoryBadBlockSet(12);
    nand->PowerDown();
    EXPECT_TRUE(Host().MisCompares().empty());

    // With the option cleared the comparison is on again, so what silences the second half is the
    // stop alone. Block 12 is already marked at the second power-up and belongs to its baseline;
    // block 13 is the fresh change.
    Host().OptionClear("Check BB Marker In DataFile");
    nand->Initialize();
    nand->PowerUp();
    Dut(2).FactoryBadBlockSet(13);
    // Set after PowerUp so that the stop hits the power-down and not the scan it would be compared
    // with.
    Host().StopAtPoll(1);
    nand->PowerDown();
    EXPECT_TRUE(Host().MisCompares().empty());
}

TEST_F(EnginePower, AChangeOnAnInactiveSocketIsNotReported)
{
    CreateInitialized();
    nand->PowerUp();
    Dut(3).FactoryBadBlockSet(20);
    // DUT 3 was still active when power-up scanned it. Mask 0x7 takes out bit 3 before power-down,
    // so its new mark must not count as a difference.
    Host().ActiveDutsSet(0x7);
    nand->PowerDown();
    EXPECT_TRUE(Host().MisCompares().empty());
}

TEST_F(EnginePower, AWrongIdFailsOnlyThatSocket)
{
    FactoryMarks();
    // The second ID word is 0xB4 where 0xB3 is expected. The report carries the expected word, not
    // the one read.
    Dut(1).Faults().idWords = {0x2C, 0xB4};
    CreateInitialized();
    nand->PowerUp();
    const auto reports = Reports(AlgorithmTypes::DEV_OP_IDCHECK);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x2);
    EXPECT_EQ(reports[0].data, 0xB3);
    EXPECT_EQ(reports[0].address, 0u);
    EXPECT_TRUE(Logged("StdNand::IDCheckLoop(): failed on socket(s): 3, "));
    // The failing DUT leaves the active mask: 0xF without bit 1 is 0xD.
    EXPECT_EQ(Host().ActiveDuts(), 0xD);
    // The others were scanned and handed to the scheme.
    EXPECT_EQ(SchemeList(2), (std::vector<u32>{5, 17, 30}));
    EXPECT_TRUE(Logged("Skt3 bad blocks= <disabled> "));
    nand->PowerDown();
}

TEST_F(EnginePower, ForcelyClosedSafetyIdCheckRunsNoIdLoopButScans)
{
    FactoryMarks();
    // The same wrong ID that fails a socket in the test above, so an empty miscompare list shows
    // that the ID loop did not run.
    Dut(1).Faults().idWords = {0x2C, 0xB4};
    Host().OptionSet("forcely close safety ID check", 1);
    CreateInitialized();
    nand->PowerUp();
    EXPECT_FALSE(Logged("StdNand::IDCheckLoop: count = 256"));
    EXPECT_TRUE(Host().MisCompares().empty());
    EXPECT_EQ(SchemeList(0), (std::vector<u32>{3, 17}));
    nand->PowerDown();
}

TEST_F(EnginePower, HostIdCheckReportsExtraIdsAtTheirAddress)
{
    Host().OptionSet("extra ID: check extra IDs", 2);
    Host().OptionSet("extra ID: 1th ID value", 0x51);
    Host().OptionSet("extra ID: 2th ID value", 0x66);
    for (int dut = 0; dut < 4; ++dut) {
        // DUT 2 alone differs, in the last word: 0x67 instead of 0x66. That gives one report with
        // mask 1 << 2 = 0x4 and the expected 0x66 as its data.
        Dut(dut).Faults().idWords = {0x2C, 0xB3, 0x51, dut == 2 ? u16{0x67} : u16{0x66}};
    }
    CreateInitialized();
    // IDCheck is called here without PowerUp, so the test drives chip enable low itself. The call
    // returns true despite the mismatch; the failure shows in the host's miscompare list.
    Host().PinLevelSet(PIN_CE, PIN_LEVEL_LOW, 0, 0);
    EXPECT_TRUE(nand->IDCheck());
    ASSERT_EQ(Host().MisCompares().size(), 1u);
    EXPECT_EQ(Host().MisCompares()[0].dutMask, 0x4);
    EXPECT_EQ(Host().MisCompares()[0].address, 0xED01u);
    EXPECT_EQ(Host().MisCompares()[0].data, 0x66);
}

TEST_F(EnginePower, ADeviceThatNeverBecomesReadyFailsItsSocketWithoutAHang)
{
    FactoryMarks();
    // One socket that stays busy is reported as a read failure and dropped, 0xF without bit 2
    // being 0xB, while the scan goes on for the rest.
    Dut(2).Faults().busyPolls = NandFaults::kForever;
    CreateInitialized();
    nand->PowerUp();
    const auto reports = Reports(AlgorithmTypes::DEV_OP_READ);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x4);
    EXPECT_EQ(Host().ActiveDuts(), 0xB);
    EXPECT_EQ(SchemeList(0), (std::vector<u32>{3, 17}));
    nand->PowerDown();
}

TEST_F(EnginePower, NoDeviceBecomingReadyStopsPowerUp)
{
    for (int dut = 0; dut < 4; ++dut) {
        // With no ready device left there is nothing to go on with, so power-up raises instead of
        // dropping sockets one by one.
        Dut(dut).Faults().busyPolls = NandFaults::kForever;
    }
    CreateInitialized();
    const HostException e = ExpectRaise([&] { nand->PowerUp(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Unknown error calling ResetDie");
    EXPECT_EQ(e.file, "..\\stdnand.cpp");
}

// ---- the module as the host sees it: AlgoCreate, the whole device, signal 4 ----

class EngineWholeDevice : public HostFixture {};

TEST_F(EngineWholeDevice, AlgoCreateEngineRunsAPowerCycleOnTheWholeDevice)
{
    // A global, set to 0 before and after the run so that no value passes between tests.
    bDisable_Kelvory = 0;
    sim.host.OptionSet("Bad block handling type", 1);
    sim.Dut(0).FactoryBadBlocksSet({1, 8191});
    sim.Dut(3).FactoryBadBlocksSet({4000});
    TarvellAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    // The host pointer goes in first, since Initialize and PowerUp work through the host.
    alg->ProgApiPtrSet(&sim.host);
    alg->Initialize();
    alg->PowerUp();
    const std::string log = sim.host.EventLogText();
    EXPECT_NE(log.find("Skt4 bad blocks= < 2> 1, 8191,"), std::string::npos) << log;
    EXPECT_NE(log.find("Skt1 bad blocks= < 1> 4000,"), std::string::npos);
    sim.Dut(2).FactoryBadBlockSet(7);
    alg->PowerDown();
    EXPECT_NE(sim.host.EventLogText().find("Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x4\n"),
              std::string::npos);
    // The object lives in an LM_Phapi buffer, so it is taken down through this call and not with
    // delete.
    TarvellAlgorithm::AlgorithmDestruct(alg);
    bDisable_Kelvory = 0;
}

} // namespace
