// Whole jobs of "Skip Bad Blocks" on every page shape the job runner's library offers, on the CPU,
// sequencer and streaming paths: four sockets with bad blocks of their own, and which device
// blocks of each socket hold which image pages.
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace scheme_job;

struct GeometryCase {
    const char* name;
    DeviceShape shape;
    FpgaBuild fpga;
};
void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.name; }

class GeometryJob : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryJob, SkipLayoutProgramsVerifiesAndReadsBack)
{
    const GeometryCase& c = GetParam();
    SchemeJob job;
    job.scheme = 1;
    job.shape = c.shape;
    job.fpga = c.fpga;
    job.deviceBlocks = 8;
    job.imageBlocks = job.deviceBlocks;
    job.bad = {{1, {2}}, {2, {1, 5}}, {3, {}}, {4, {3, 7}}};
    job.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify, JobOp::Read};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    EXPECT_EQ(job.PageBytes(), c.shape.PageBytes());

    // As many logical blocks as a device with the most bad blocks allowed (a quarter) holds.
    std::vector<u32> blocks;
    for (u32 logical = 0; logical < job.deviceBlocks - job.deviceBlocks / 4; ++logical) {
        blocks.push_back(logical);
    }
    const Expectation e = SkipExpectation(job, blocks, static_cast<u32>(blocks.size()));
    CheckDevices(job, run, e);
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::vector<u32> bad = job.BadOf(socket);
        std::set<u32> held(bad.begin(), bad.end());
        for (u32 logical : blocks) {
            held.insert(SkipTranslate(logical, bad));
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held) << "socket " << socket;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GeometryJob,
    ::testing::Values(GeometryCase{"X8Page2048Streaming", device_shape::kX8Page2048, FpgaBuild::Kelvory},
                      GeometryCase{"X8Page4096Sequencer", device_shape::kX8Page4096, FpgaBuild::Accelerated},
                      GeometryCase{"X8Page4096Streaming", device_shape::kX8Page4096, FpgaBuild::Kelvory},
                      GeometryCase{"X16Page2048Cpu", device_shape::kX16Page2048, FpgaBuild::Standard},
                      GeometryCase{"X16Page2048Sequencer", device_shape::kX16Page2048, FpgaBuild::Accelerated},
                      GeometryCase{"X16Page2048Streaming", device_shape::kX16Page2048, FpgaBuild::Kelvory},
                      GeometryCase{"X8Page512Cpu", device_shape::kX8Page512, FpgaBuild::Standard},
                      GeometryCase{"X8Page512Sequencer", device_shape::kX8Page512, FpgaBuild::Accelerated},
                      GeometryCase{"X8Page512Streaming", device_shape::kX8Page512, FpgaBuild::Kelvory},
                      GeometryCase{"X16Page256Cpu", device_shape::kX16Page256, FpgaBuild::Standard},
                      GeometryCase{"X16Page256Sequencer", device_shape::kX16Page256, FpgaBuild::Accelerated},
                      GeometryCase{"X16Page256Streaming", device_shape::kX16Page256, FpgaBuild::Kelvory}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
