// What one run of the job runner is asked to do, as read from its command line.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Bad usage or input: the runner prints the message on one line and exits with status 2.
struct JobUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class JobOp { Erase, BlankCheck, Program, Verify, Read };

enum class FpgaBuild { Standard, Accelerated, Kelvory };

// How the runner shows the progress of each operation on its error stream: not at all, a line
// at each quarter (a log or a pipe), or one line rewritten in place (a terminal).
enum class ProgressStyle { None, Lines, Terminal };

// The option that chooses the bad-block scheme; the module refuses a job without it.
inline constexpr const char* kSchemeOptionName = "Bad block handling type";

// An option as the host holds it: always its text, and its number when the text is one.
struct JobOption {
    std::string name;
    std::string text;
    std::optional<u32> number;
};

class SimProgrammer;

// The page shape of a job's devices. The module knows one device (x16, 1024 + 32 words a page);
// the library's callers may run their jobs on the other shapes the schemes are written for, the
// module's description following the shape while the job runs.
struct DeviceShape {
    u32 busWidth = 16;   // 8 or 16
    u32 mainWords = 1024;
    u32 spareWords = 32;
    // 512-byte class: one column cycle, no read confirm (the page loads after its address), 0x50
    // reads the spare area.
    bool smallPage = false;

    u32 BusBytes() const { return busWidth / 8; }
    u32 MainBytes() const { return mainWords * BusBytes(); }
    u32 SpareBytes() const { return spareWords * BusBytes(); }
    u32 PageBytes() const { return MainBytes() + SpareBytes(); }
    bool operator==(const DeviceShape&) const = default;
};

namespace device_shape {
constexpr DeviceShape kModule{16, 1024, 32, false};    // the module's device: 2112 bytes a page
constexpr DeviceShape kX8Page2048{8, 2048, 64, false};  // the same bytes a page on an 8-bit bus
constexpr DeviceShape kX8Page4096{8, 4096, 224, false};
constexpr DeviceShape kX16Page2048{16, 2048, 64, false};  // 4224 bytes a page
constexpr DeviceShape kX8Page512{8, 512, 16, true};
constexpr DeviceShape kX16Page256{16, 256, 8, true};      // 528 bytes a page
} // namespace device_shape

struct JobSpec {
    bool demo = false;  // the built-in image, unless imagePath names one
    bool help = false;
    bool listSchemes = false;
    bool debug = false;
    std::string imagePath;
    std::vector<JobOption> options;
    std::vector<JobOp> ops{JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify, JobOp::Read};
    FpgaBuild fpga = FpgaBuild::Accelerated;
    std::optional<u32> fpgaRevision;
    u8 socketMask = 0xF;  // bit s-1 for socket s as the user numbers them
    std::map<u32, std::vector<u32>> badBlocks;  // by socket 1-4
    // Factory bad blocks of a new device (not one kept in devicesDir) whose socket has none in
    // badBlocks: the demo job's.
    std::map<u32, std::vector<u32>> defaultBadBlocks;
    std::optional<u32> randomBadBlocks;
    u32 seed = 1;
    std::string devicesDir;
    std::string dumpDir;
    std::string readOutPath;
    ProgressStyle progress = ProgressStyle::Lines;

    // For callers of the library (not on the command line): devices of fewer blocks, with the
    // module's description following them, an 8-bit variant of the device (2048 main and 64 spare
    // bytes a page, so the image's page layout stays the same) or another page shape (which wins
    // over the bus width), factory marks of one word, and a look at the programmer before the job
    // starts (faults, stop requests, device contents).
    u32 deviceBlocks = 8192;
    u32 deviceBusWidth = 16;  // 16 or 8
    std::optional<DeviceShape> deviceShape;
    // Factory bad blocks carry 0x0000 in spare word 0 of page 0 only, not 0x00 in every spare
    // byte of both mark pages.
    bool singleWordFactoryMarks = false;
    std::function<void(SimProgrammer&)> beforeRun;

    // The shape the job's devices take.
    DeviceShape Shape() const;
};

// DUT position of a socket as the user numbers it (socket 4 is DUT 0).
constexpr u32 DutOfSocket(u32 socket) { return 4u - socket; }
constexpr u32 SocketOfDut(u32 dut) { return 4u - dut; }

// Reads the command line; throws JobUsageError for bad usage. Every option takes its value as
// the next argument or after '=' (--name=value). With --demo, the demo job's scheme and bad
// blocks are the defaults the other arguments override.
JobSpec ParseCommandLine(const std::vector<std::string>& args);
// The demo job's factory bad blocks: six a socket, seeded, some inside its image, block 0 good.
std::map<u32, std::vector<u32>> DemoBadBlocks();
// Reads NAME=VALUE lines ('#' starts a comment) from `path` into the job's options; JobUsageError (with the
// system's reason) when it cannot be read or is a directory.
void ReadOptionsFile(const std::string& path, JobSpec& spec);
// Parses one NAME=VALUE; `where` names the place for the error message.
JobOption ParseOption(const std::string& assignment, const std::string& where);

const char* JobOpName(JobOp op);
std::string UsageText();
