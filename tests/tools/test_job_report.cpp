// The runner's result table and the job's verdict.
#include "JobReport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// DUT bits of sockets as the user numbers them (socket 4 is DUT 0).
constexpr u8 kSkt1 = 0b1000, kSkt2 = 0b0100, kSkt3 = 0b0010, kSkt4 = 0b0001, kAll = 0xF;

SimHost::MisCompareReport Failure(AlgorithmTypes::DEV_OP_E op, u8 duts) { return {op, duts, 0, 0}; }

TEST(JobReport, ShowsEachSocketAndDecodesFailingAddresses)
{
    JobReport report;
    report.Add("erase", RES_PASS, 0xF, {});
    report.Add("program", RES_PASS, 0b0111, {{AlgorithmTypes::DEV_OP_PROGRAM, 0b0010, (17u << 12) | 3u, 0x1234}});
    EXPECT_FALSE(report.AllPassed());
    std::ostringstream out;
    report.Print(out);
    EXPECT_EQ(out.str(),
              "operation  module returned  Skt1  Skt2  Skt3  Skt4 \n"
              "erase      RES_PASS         PASS  PASS  PASS  PASS \n"
              "program    RES_PASS         -     PASS  FAIL  PASS \n"
              "  program Skt3: DEV_OP_PROGRAM at block 17 page 3 (address 0x00011003, data 0x1234)\n");
}

TEST(JobReport, AnOperationResultOtherThanPassFailsTheJob)
{
    JobReport report;
    report.Add("verify", RES_VERIFY_FAIL, 0xF, {});
    EXPECT_FALSE(report.AllPassed());
    JobReport good;
    good.Add("read", RES_PASS, 0xF, {});
    EXPECT_TRUE(good.AllPassed());
    EXPECT_STREQ(ResultCodeName(RES_ABORT), "RES_ABORT");
    EXPECT_STREQ(ResultCodeName(99), "RES_UNKNOWN");
}

TEST(JobReport, TheVerdictNamesEachFailedSocketWithTheOperationWhereItFailed)
{
    struct Row {
        const char* operation;
        u32 result;
        std::vector<SimHost::MisCompareReport> failures;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* moduleErrorIn;  // none: no module error
        const char* verdict;
    };
    const Case cases[] = {
        {"AllPassed", {{"powerup", RES_PASS, {}}, {"program", RES_PASS, {}}}, nullptr, "job PASS"},
        {"SocketsInOrderAtTheirFirstFailure",
         {{"powerup", RES_PASS, {Failure(AlgorithmTypes::DEV_OP_IDCHECK, kSkt2)}},
          {"program", RES_PASS, {}},
          {"verify", RES_PASS, {Failure(AlgorithmTypes::DEV_OP_VERIFY, kSkt4)}},
          {"powerdown", RES_PASS, {Failure(AlgorithmTypes::DEV_OP_BBSCAN, kSkt4)}}},
         nullptr, "job FAIL: Skt2 powerup, Skt4 verify"},
        {"OneReportForTwoSockets",
         {{"erase", RES_PASS, {Failure(AlgorithmTypes::DEV_OP_ERASE, kSkt1 | kSkt3)}}}, nullptr,
         "job FAIL: Skt1 erase, Skt3 erase"},
        {"TheLastSocketFailsTheOperation",
         {{"program", RES_PROG_FAIL, {Failure(AlgorithmTypes::DEV_OP_PROGRAM, kSkt3)}}}, nullptr,
         "job FAIL: Skt3 program"},
        {"AnOperationFailedWithoutASocket", {{"program", RES_ABORT, {}}}, nullptr, "job FAIL: program RES_ABORT"},
        {"TheModuleRaisedAnError", {}, "initialize", "job FAIL: module error 553 in initialize"},
        {"SocketAndModuleError",
         {{"powerup", RES_PASS, {Failure(AlgorithmTypes::DEV_OP_IDCHECK, kSkt1)}}}, "program",
         "job FAIL: Skt1 powerup, module error 553 in program"},
    };
    for (const Case& c : cases) {
        JobReport report;
        for (const Row& row : c.rows) {
            report.Add(row.operation, row.result, kAll, row.failures);
        }
        if (c.moduleErrorIn != nullptr) {
            report.ModuleError(c.moduleErrorIn, 553);
        }
        EXPECT_EQ(report.Verdict(), c.verdict) << c.name;
        EXPECT_EQ(report.AllPassed(), std::string(c.verdict) == "job PASS") << c.name;
    }
}

} // namespace
