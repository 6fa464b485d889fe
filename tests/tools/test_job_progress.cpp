// The progress the runner shows of each operation: lines at each quarter where carriage returns
// would pile up, one line rewritten in place on a terminal, nothing when quiet.
#include "JobProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

std::string Shown(ProgressStyle style, u32 total, const std::vector<u32>& updates)
{
    std::ostringstream err;
    JobProgress progress(err, style);
    progress.Begin("program", total);
    for (u32 done : updates) {
        progress.Update(done);
    }
    progress.End();
    return err.str();
}

std::vector<u32> EveryBlockTo(u32 last)
{
    std::vector<u32> updates;
    for (u32 done = 1; done <= last; ++done) {
        updates.push_back(done);
    }
    return updates;
}

TEST(JobProgress, LinesComeAtEachQuarterWithoutCarriageReturns)
{
    struct Case {
        const char* name;
        u32 total;
        std::vector<u32> updates;
        std::string shown;
    };
    const Case cases[] = {
        {"WindowsOfSixteenBlocks", 64, {16, 32, 48, 64},
         "program: block 16 of 64\nprogram: block 32 of 64\nprogram: block 48 of 64\nprogram: block 64 of 64\n"},
        {"EveryBlock", 10, EveryBlockTo(10),
         "program: block 3 of 10\nprogram: block 5 of 10\nprogram: block 8 of 10\nprogram: block 10 of 10\n"},
        {"OneWindow", 12, {12}, "program: block 12 of 12\n"},
        {"StoppedBeforeAQuarter", 100, {10}, "program: block 10 of 100\n"},
        {"StoppedAfterAQuarter", 100, EveryBlockTo(30), "program: block 25 of 100\nprogram: block 30 of 100\n"},
        {"CountsPastTheTotalAreHeldToIt", 8, {4, 9, 12}, "program: block 4 of 8\nprogram: block 8 of 8\n"},
        {"NothingToDo", 0, {}, "program: block 0 of 0\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(ProgressStyle::Lines, c.total, c.updates), c.shown) << c.name;
    }
}

TEST(JobProgress, ATerminalLineIsRewrittenInPlaceAndClosedAtTheEnd)
{
    EXPECT_EQ(Shown(ProgressStyle::Terminal, 64, {16, 32, 48, 64}),
              "\rprogram: block 16 of 64\rprogram: block 32 of 64\rprogram: block 48 of 64\rprogram: block 64 of 64\n");
    // At most a few hundred rewrites however many blocks, and the last count always.
    const std::string shown = Shown(ProgressStyle::Terminal, 8192, EveryBlockTo(8192));
    EXPECT_LE(std::count(shown.begin(), shown.end(), '\r'), 201);
    EXPECT_EQ(shown.substr(shown.rfind('\r')), "\rprogram: block 8192 of 8192\n");
    EXPECT_EQ(Shown(ProgressStyle::Terminal, 100, {10}), "\rprogram: block 10 of 100\n") << "stopped early";
}

TEST(JobProgress, QuietShowsNothing)
{
    EXPECT_EQ(Shown(ProgressStyle::None, 64, {16, 32, 48, 64}), "");
    EXPECT_EQ(Shown(ProgressStyle::None, 0, {}), "");
}

} // namespace
