// Whole jobs through the job runner's library with schemes of the test's own: translations that
// leave the device on every path, map changes that a scheme never commits, and raises of the
// host that a scheme catches or lets pass.
#include "BBSchemeRegistration.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"
#include "skip/BBMgr_Skip.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace scheme_job;

constexpr u32 kOffDeviceScheme = 60101;
constexpr u32 kDeviceBlocks = 16;
constexpr u32 kProgramBlocks = kDeviceBlocks - kDeviceBlocks / 4;  // the skip layout's count

// What the test scheme does besides "Skip Bad Blocks".
struct TestSchemeSettings {
    // By DUT: logical blocks and the block past the device end they translate to.
    std::map<u32, std::map<u32, u32>> offDevice;
};

class TestScheme : public BBMgr_Skip {
public:
    static inline TestSchemeSettings settings;

    TestScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<TestScheme>(params); }

    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        BBMgr_Skip::BlockNumTranslate(logical, physical);
        for (const auto& [dut, blocks] : settings.offDevice) {
            if (const auto it = blocks.find(logical); it != blocks.end()) {
                physical[dut] = it->second;
            }
        }
    }
};

BB_SCHEME_REGISTER("Test: scheme of the engine jobs", "..\\test_engine_jobs.cpp", kOffDeviceScheme,
                   TestScheme::Construct)

u32 CountOf(const std::string& text, const std::string& part)
{
    u32 count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// ---- translations that leave the device ----

// Socket 3 (DUT 1) gets NO_BLOCK for logical blocks 2 and 5; socket 2 (DUT 2) gets the first
// block past the device end for 3 and a block far past it for 6.
const std::map<u32, std::set<u32>> kSatOut = {{3, {2, 5}}, {2, {3, 6}}};
bool SatOut(u32 socket, u32 logical)
{
    const auto it = kSatOut.find(socket);
    return it != kSatOut.end() && it->second.count(logical) != 0;
}

struct PathCase {
    const char* name;
    FpgaBuild fpga;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class OffDeviceJob : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        TestScheme::settings = {};
        TestScheme::settings.offDevice = {
            {DutOfSocket(3), {{2, BadBlockMgr::NO_BLOCK}, {5, BadBlockMgr::NO_BLOCK}}},
            {DutOfSocket(2), {{3, kDeviceBlocks}, {6, kDeviceBlocks + 100}}},
        };
    }
    void TearDown() override { TestScheme::settings = {}; }

    SchemeJob Job() const
    {
        SchemeJob job;
        job.scheme = kOffDeviceScheme;
        job.fpga = GetParam().fpga;
        job.deviceBlocks = kDeviceBlocks;
        job.imageBlocks = kDeviceBlocks;
        job.bad = {{1, {4}}, {2, {1, 9}}, {3, {7}}, {4, {}}};
        job.ops = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify, JobOp::Read};
        return job;
    }
};

// Every other block of each socket lies where the skip layout puts it, the blocks without a device
// block are nowhere on their socket, and reading them gives erased pages.
TEST_P(OffDeviceJob, ADutSitsOutTheBlocksItHasNoDeviceBlockFor)
{
    const SchemeJob job = Job();
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::vector<u8> image = ImageBytes(job);
    const std::vector<u8> erased(job.PageBytes(), 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const std::vector<u32> bad = job.BadOf(socket);
        std::set<u32> held(bad.begin(), bad.end());
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < kProgramBlocks; ++logical) {
            const bool satOut = SatOut(socket, logical);
            const u32 physical = SkipTranslate(logical, bad);
            if (!satOut) {
                held.insert(physical);
            }
            for (u32 page : {0u, 1u, 63u}) {
                const std::vector<u8> expected = satOut ? erased : PageOf(image, job.PageBytes(), logical, page);
                if (!satOut) {
                    EXPECT_EQ(DeviceBytes(run, socket, physical, page), expected) << "logical " << logical;
                }
                EXPECT_EQ(PageOf(readBack, job.PageBytes(), logical, page), expected) << "read-back of " << logical;
            }
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held);
    }
}

TEST_P(OffDeviceJob, EachBlockIsTracedOnceAnOperation)
{
    SchemeJob job = Job();
    job.ops = {JobOp::Program};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const std::string debug = ose::DebugOutput();
    for (const auto& [block, mask] : std::map<u32, u32>{{2, 0x2}, {3, 0x4}, {5, 0x2}, {6, 0x4}}) {
        const std::string trace = "log_blk " + std::to_string(block) + " has no device block on DUT mask 0x" +
                                  std::to_string(mask) + ": sat out\n";
        EXPECT_EQ(CountOf(debug, trace), 1u) << trace;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, OffDeviceJob,
                         ::testing::Values(PathCase{"Cpu", FpgaBuild::Standard},
                                           PathCase{"Sequencer", FpgaBuild::Accelerated},
                                           PathCase{"Streaming", FpgaBuild::Kelvory}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
