// The runner's result table.
#include "JobReport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(JobReport, ShowsEachSocketAndDecodesFailingAddresses)
{
    JobReport report;
    report.Add("erase", RES_PASS, 0xF, {});
    report.Add("program", RES_PASS, 0b0111, {{AlgorithmTypes::DEV_OP_PROGRAM, 0b0010, (17u << 12) | 3u, 0x1234}});
    EXPECT_FALSE(report.AllPassed());
    std::ostringstream out;
    report.Print(out);
    EXPECT_EQ(out.str(),
              "operation  result           Skt1  Skt2  Skt3  Skt4 \n"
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

} // namespace
