// The job runner as scripts and people use it: its exit statuses, messages and listings.
#include "JobRunner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

RunResult RunNandjob(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = JobMain(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(JobRunner, BadUsageAndInputExitWithTwoAndOneLineSayingWhat)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{}, "nandjob: no image: give --image FILE or --demo\n"},
        {{"--image", "/nonexistent/image.bin"}, "nandjob: --image: cannot read '/nonexistent/image.bin'\n"},
        {{"--ops", "erase,burn"}, "nandjob: --ops: unknown operation 'burn' (erase, blank, program, verify, read)\n"},
        {{"--option", "=5"}, "nandjob: --option: malformed option '=5' (expected NAME=VALUE)\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunNandjob(c.args);
        EXPECT_EQ(r.status, JOB_EXIT_USAGE);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

TEST(JobRunner, ListsTheRegisteredSchemesInRegistrationOrder)
{
    const RunResult r = RunNandjob({"--list-schemes"});
    EXPECT_EQ(r.status, JOB_EXIT_PASS);
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "0\tNone\t..\\BBMgr_None.cpp");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "1\tSkip Bad Blocks\t..\\BBMgr_Skip.cpp");
}

TEST(JobRunner, HelpShowsTheCommandLine)
{
    const RunResult r = RunNandjob({"--help"});
    EXPECT_EQ(r.status, JOB_EXIT_PASS);
    EXPECT_EQ(r.out.rfind("usage: nandjob [--demo] [--image FILE]", 0), 0u);
}

TEST(JobRunner, TheDemoJobHasSixBadBlocksPerSocketSomeInsideTheImageAndBlockZeroGood)
{
    const JobSpec demo = DemoJobSpec();
    ASSERT_EQ(demo.badBlocks.size(), 4u);
    bool insideImage = false;
    for (const auto& [socket, blocks] : demo.badBlocks) {
        EXPECT_EQ(blocks.size(), 6u);
        EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
        EXPECT_NE(blocks.front(), 0u);
        insideImage = insideImage || blocks.front() < 64;
    }
    EXPECT_TRUE(insideImage);
    EXPECT_NE(demo.badBlocks.at(1), demo.badBlocks.at(2)) << "every socket has its own bad blocks";
}

} // namespace
