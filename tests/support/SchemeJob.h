// Whole jobs through the job runner's library for the scheme tests: say the scheme, the factory
// bad blocks of each socket, the options and the logical blocks to program, run erase, program,
// verify and read on four sockets, then look at what each socket's device holds.
//
//   SchemeJob job;
//   job.scheme = 26;
//   job.bad = {{1, {3}}, {2, {}}, {3, {1, 2}}, {4, {9}}};
//   job.programmed = std::set<u32>{0, 1, 5};
//   const JobRun run = RunSchemeJob(job);
//   EXPECT_EQ(DeviceBytes(run, 3, SkipTranslate(5, job.BadOf(3)), 0), ImagePageBytes(job, 5, 0));
#pragma once

#include "JobImage.h"
#include "JobRunner.h"
#include "JobSpec.h"
#include "nand/NandPageStore.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SimProgrammer;

namespace scheme_job {

using BadBlocks = std::map<u32, std::vector<u32>>;  // factory bad blocks by socket 1-4

constexpr u32 kPages = 64;
constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kPageBytes = kMainBytes + kSpareBytes;
constexpr u32 kAllSockets = 0xF;

struct SchemeJob {
    u32 scheme = 1;
    BadBlocks bad;
    // Logical blocks left on in the program map (all others off); unset = the host's map as is.
    std::optional<std::set<u32>> programmed;
    std::vector<std::string> options;  // "NAME=VALUE"
    std::vector<JobOp> ops{JobOp::Erase, JobOp::Program, JobOp::Verify, JobOp::Read};
    FpgaBuild fpga = FpgaBuild::Standard;
    u32 deviceBlocks = 16;
    u32 busWidth = 16;  // 8: the x8 device of 2048 + 64 bytes a page
    // Another page shape (device_shape::...), which wins over `busWidth`.
    std::optional<DeviceShape> shape;
    // Factory marks in spare word 0 of page 0 only (JobSpec::singleWordFactoryMarks).
    bool singleWordMarks = false;
    u32 imageBlocks = 64;  // of the built-in demo image, or of `imagePath` when given
    std::string imagePath;
    // Runs on the programmer before the job starts: device contents, image bytes, faults.
    std::function<void(SimProgrammer&)> setUp;

    std::vector<u32> BadOf(u32 socket) const;
    DeviceShape Shape() const;
    ImageGeometry Geometry() const;
    u32 PageBytes() const { return Geometry().PageBytes(); }
};

struct JobRun {
    int status = 0;
    std::string out;  // what the runner printed, its errors behind
    JobOutcome outcome;
    u32 busWidth = 16;

    const NandPageStore& Device(u32 socket) const { return outcome.devices.at(socket); }
    // Sockets whose cell in the result row of `op` ("powerup", "program", ...) reads FAIL.
    std::set<u32> FailedSockets(const std::string& op) const;
    bool Printed(const std::string& text) const { return out.find(text) != std::string::npos; }
};

JobRun RunSchemeJob(const SchemeJob& job);

// An image of more blocks than the runner's demo image: written to a file of the test's own,
// named by `name` and the process (other builds may run the same test at once), removed when it
// goes. A job takes it through `imagePath`.
class ImageFile {
public:
    ImageFile(const std::string& name, const std::vector<u8>& bytes);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
// The job description RunSchemeJob hands the runner, for tests that change it further.
JobSpec SpecOf(const SchemeJob& job);
// Bus width 0: the job description's own.
JobRun RunSpec(const JobSpec& spec, u32 busWidth = 0);
// A second session on the devices a first one left: `change` runs on them before the job (after
// the job's own set-up).
JobRun RunOnDevicesOf(SchemeJob job, const JobRun& first, std::function<void(SimProgrammer&)> change = {});

// The socket cells of one result row ("PASS", "FAIL" or "-"), Skt1 first; empty when absent.
std::vector<std::string> RowCells(const std::string& out, const std::string& op);

// The bytes of the job's image (the demo image unless the job names a file).
std::vector<u8> ImageBytes(const SchemeJob& job);
std::vector<u8> PageOf(const std::vector<u8>& image, u32 pageBytes, u32 block, u32 page);

// A device page as bytes in image order: words high byte first on an x16 device, one byte a
// cell on an 8-bit one; `pageBytes` of them (0: the whole page).
std::vector<u8> DeviceBytes(const NandPageStore& cells, u32 block, u32 page, u32 busWidth, u32 pageBytes = 0);
std::vector<u8> DeviceBytes(const JobRun& run, u32 socket, u32 block, u32 page, u32 pageBytes = 0);
// Device blocks holding any programmed cell.
std::set<u32> HeldBlocks(const NandPageStore& cells, u32 pagesPerBlock = kPages);

// The logical-th good block at or above `from`, counting past the listed bad blocks.
u32 GoodBlockFrom(u32 from, u32 logical, const std::vector<u32>& bad);
inline u32 SkipTranslate(u32 logical, const std::vector<u32>& bad) { return GoodBlockFrom(0, logical, bad); }

// What a scheme puts where, per socket, worked out by the test independently of the module.
struct Expectation {
    u32 readBlocks = 0;  // logical blocks a read returns
    // The logical blocks programmed and, per socket, their physical blocks and page contents.
    std::vector<u32> blocks;
    std::function<u32(u32 socket, u32 logical)> physical;
    std::function<std::vector<u8>(u32 socket, u32 logical, u32 page)> page;
    // What a read returns of a logical block below readBlocks; unset: its pages when it is
    // programmed, erased pages otherwise.
    std::function<std::vector<u8>(u32 socket, u32 logical, u32 page)> readBack;
};

// On every socket: the factory marks of its bad blocks (and nothing else on them); for a socket
// in `failed`, nothing on any good block and no read-back; for the others, every page of every
// expected block, and a read-back of the expected pages where a read returns them and erased
// pages elsewhere.
void CheckDevices(const SchemeJob& job, const JobRun& run, const Expectation& e, const std::set<u32>& failed = {});

// On every socket, no block holds data but the physical blocks of the expected logical blocks
// and the factory bad blocks (blocks the expectation fills with 0xFF hold none).
void CheckNothingElse(const SchemeJob& job, const JobRun& run, const Expectation& e);

// The "Skip Bad Blocks" layout of `blocks` with the image's pages, read over `readBlocks`.
Expectation SkipExpectation(const SchemeJob& job, std::vector<u32> blocks, u32 readBlocks);

// What one socket holds by a table scheme: each device block that carries data and the image
// block whose pages it holds, and the socket's table (logical block to device block, all ones or
// any block past the device = none).
struct SocketLayout {
    std::map<u32, u32> placed;
    std::vector<u32> table;
};

// The layout of the logical blocks `programmed` by `table`: those on a device of `deviceBlocks`
// blocks hold their own image block.
SocketLayout PlacedByTable(const std::vector<u32>& table, const std::set<u32>& programmed, u32 deviceBlocks);

// Per socket: its bad blocks and the placed blocks hold cells and nothing else does; every page
// of a placed block is its image block's page; a read of every logical block of the device
// returns what the device holds at the table's entry (erased where the entry is off the device or
// holds nothing). A socket in `failed` holds nothing but its factory marks and is not read.
void CheckLayoutJob(const SchemeJob& job, const JobRun& run, const std::function<SocketLayout(u32 socket)>& layoutOf,
                    const std::set<u32>& failed = {});

} // namespace scheme_job
