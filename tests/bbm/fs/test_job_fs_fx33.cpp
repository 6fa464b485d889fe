// Whole jobs (erase, program, verify, read) through the job runner for the FlashFX 3.3 schemes:
// per socket, the image blocks on their own blocks or on their replacements from the device top,
// the header page on the header block with the bytes its format defines, nothing of the image in
// the reserved area, and a read-back through the same translation.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"
#include "support/Fx33Formats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

using namespace scheme_job;
using namespace fx33_format;

struct JobScheme {
    u32 id;
    const char* label;
    u32 headerFromImageEnd;
    bool headerOnHighest;
    // The header pages of BCM5892 and Tera carry 0x0F in the spare word the engine reads for
    // factory marks on the 16-bit device: the data-file check is switched off for them.
    std::vector<std::string> options;
};

const JobScheme kFx33{206, "FX33", 2, false, {}};
const JobScheme kBcm5892{208, "BCM5892", 2, false, {"Check BB Marker In DataFile=0"}};
const JobScheme kTera{263, "Tera", 1, true, {"ECC store from=32", "Check BB Marker In DataFile=0"}};

constexpr u32 kEccFrom = 32;

// What the job should leave on one socket.
class SocketModel {
public:
    SocketModel(const SchemeJob& job, const JobScheme& s, u32 badMax, u32 socket)
        : m_job(job), m_scheme(s), m_badMax(badMax), m_bad(job.BadOf(socket))
    {
        const u32 d = job.deviceBlocks;
        m_layout = LayOut(d, badMax, m_bad, s.headerOnHighest);
        const u32 reservedStart = d - (badMax + 2);
        // The image's blocks the host selects, less the reserved area; the header block always.
        for (u32 logical = 0; logical < std::min(d, job.imageBlocks); ++logical) {
            const bool selected = !job.programmed || job.programmed->count(logical) != 0;
            if ((selected && logical < reservedStart) || logical == HeaderLogical()) {
                m_held[Physical(logical)] = logical;
            }
        }
        const HeaderSpec spec{d, badMax, kPages, kMainBytes, 0};
        m_header = Header(spec, m_layout);
    }

    const Layout& Expected() const { return m_layout; }
    u32 HeaderLogical() const { return m_job.deviceBlocks - m_scheme.headerFromImageEnd; }
    u32 Physical(u32 logical) const { return PhysicalOf(m_layout, logical, HeaderLogical()); }
    bool IsBad(u32 block) const { return std::find(m_bad.begin(), m_bad.end(), block) != m_bad.end(); }

    // A page of a physical block: the image page of the logical block it holds (the header page
    // for page 0 of the header block), erased when it holds none.
    std::vector<u8> Page(const std::vector<u8>& image, u32 physical, u32 page) const
    {
        const auto held = m_held.find(physical);
        if (held == m_held.end()) {
            return std::vector<u8>(m_job.PageBytes(), 0xFF);
        }
        const std::vector<u8> imagePage = PageOf(image, m_job.PageBytes(), held->second, page);
        if (held->second != HeaderLogical() || page != 0) {
            return imagePage;
        }
        const PageSpec spec{kMainBytes, m_job.busWidth == 16};
        switch (m_scheme.id) {
        case 208:
            return Bcm5892HeaderPage(spec, imagePage, m_header, 0, kEccFrom);
        case 263:
            return TeraHeaderPage(spec, imagePage, m_header, 0, kEccFrom);
        default:
            return Fx33HeaderPage(spec, imagePage, m_header, 0);
        }
    }

private:
    const SchemeJob& m_job;
    const JobScheme& m_scheme;
    u32 m_badMax;
    std::vector<u32> m_bad;
    Layout m_layout;
    std::map<u32, u32> m_held;  // physical -> logical
    std::vector<u8> m_header;
};

// Every socket's device and read-back against its model; a socket in `failed` holds nothing and
// reads nothing back.
void CheckFx33Devices(const SchemeJob& job, const JobRun& run, const JobScheme& s, u32 badMax,
                      const std::set<u32>& failed = {})
{
    const std::vector<u8> image = ImageBytes(job);
    const std::vector<u8> erased(job.PageBytes(), 0xFF);
    const u32 markColumn = job.busWidth == 16 ? kMainBytes / 2 : kMainBytes;
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const NandPageStore& cells = run.Device(socket);
        const SocketModel model(job, s, badMax, socket);
        for (u32 block = 0; block < job.deviceBlocks; ++block) {
            if (model.IsBad(block)) {
                EXPECT_EQ(cells.Word(block * kPages, markColumn), 0x0000) << "factory mark of bad block " << block;
                EXPECT_EQ(cells.Word(block * kPages, 0), 0xFFFF) << "bad block " << block << " left alone";
                continue;
            }
            for (u32 page = 0; page < kPages; ++page) {
                const std::vector<u8> expected = failed.count(socket) ? erased : model.Page(image, block, page);
                ASSERT_EQ(DeviceBytes(cells, block, page, job.busWidth, job.PageBytes()), expected)
                    << "physical " << block << " page " << page;
            }
        }
        if (failed.count(socket)) {
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        ASSERT_EQ(model.Expected().failure, Failure::None);
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < std::min(job.deviceBlocks, job.imageBlocks); ++logical) {
            const u32 physical = model.Physical(logical);
            if (model.IsBad(physical)) {
                continue;  // a bad block of the top area stands for itself: it reads its factory marks
            }
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_EQ(PageOf(readBack, job.PageBytes(), logical, page), model.Page(image, physical, page))
                    << "read-back of logical " << logical << " (physical " << physical << ") page " << page;
            }
        }
    }
}

struct JobCase {
    JobScheme scheme;
    u32 busWidth;
    FpgaBuild fpga;
};

std::string CaseLabel(const JobCase& c)
{
    return std::string(c.scheme.label) + "_x" + std::to_string(c.busWidth) +
           (c.fpga == FpgaBuild::Accelerated ? "_sequencer" : "_cpu");
}
void PrintTo(const JobCase& c, std::ostream* os) { *os << CaseLabel(c); }

class Fx33Job : public ::testing::TestWithParam<JobCase> {};

// 16 blocks with at most 4 bad ones: the top area's floor is block 12, the reserved area 10-15.
TEST_P(Fx33Job, FourSocketsOneWithTheMostBadBlocksAllowed)
{
    const JobCase& c = GetParam();
    SchemeJob job;
    job.scheme = c.scheme.id;
    job.busWidth = c.busWidth;
    job.fpga = c.fpga;
    // Socket 1: exactly the most bad blocks, every replacement needed (13 down to 10). Socket 2:
    // the last block bad, standing for itself. Socket 4: a bad block at the floor, replaced too.
    job.bad = {{1, {1, 4, 8, 9}}, {2, {3, 15}}, {3, {}}, {4, {5, 12}}};
    job.options = c.scheme.options;
    job.options.push_back("BB: max allowed=4");
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    CheckFx33Devices(job, run, c.scheme, 4);
    // Socket 1's replacements fill the reserved area below the header blocks.
    const SocketModel full(job, c.scheme, 4, 1);
    EXPECT_EQ(full.Physical(1), 13u);
    EXPECT_EQ(full.Physical(9), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, Fx33Job,
    ::testing::Values(JobCase{kFx33, 16, FpgaBuild::Standard}, JobCase{kFx33, 8, FpgaBuild::Standard},
                      JobCase{kBcm5892, 16, FpgaBuild::Standard}, JobCase{kTera, 16, FpgaBuild::Accelerated}),
    [](const auto& info) { return CaseLabel(info.param); });

// Without "BB: max allowed" the scheme takes its own default (3 of 128 blocks), not the engine's:
// a socket with four bad blocks is refused by the scheme; a socket whose bad block inside the
// reserved area leaves no room for its replacements is refused too; the others are programmed.
TEST(Fx33JobDefaults, SchemesOwnLimitAndAReservedAreaWithoutRoom)
{
    SchemeJob job;
    job.scheme = 206;
    job.deviceBlocks = 128;
    job.imageBlocks = 128;
    // The demo image's pages over the whole device, so that the header block lies in the image.
    // Named by process, as other builds may run this test at the same time.
    job.imagePath = ::testing::TempDir() + "fx33_image_" + std::to_string(::getpid()) + ".bin";
    const struct Removal {
        std::string path;
        ~Removal() { std::filesystem::remove(path); }
    } removal{job.imagePath};
    ImageGeometry geometry;
    geometry.deviceBlocks = job.deviceBlocks;
    const LoadedImage demo = DemoImage(geometry, job.imageBlocks);
    std::ofstream(job.imagePath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(demo.bytes.data()), static_cast<std::streamsize>(demo.bytes.size()));
    job.programmed = std::set<u32>{0, 2, 6, 7, 8, 40, 100, 122, 123, 127};
    job.bad = {{1, {2, 40, 90, 100}}, {2, {10, 20, 124}}, {3, {126}}, {4, {7}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), (std::set<u32>{1, 2})) << run.out;
    EXPECT_TRUE(run.Printed("To many bad blocks on Skt1, need:5 blocks")) << run.out;
    EXPECT_TRUE(run.Printed("Not enough good blocks in reserved area for replacements on Skt2")) << run.out;
    for (const char* op : {"erase", "program", "verify", "read"}) {
        EXPECT_TRUE(run.FailedSockets(op).empty()) << op << "\n" << run.out;
    }
    CheckFx33Devices(job, run, kFx33, 3, {1, 2});
}

} // namespace
