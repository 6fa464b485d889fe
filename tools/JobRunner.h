// One programming job on the simulated programmer, played as the programmer's firmware plays it:
// load the module, hand it the host with signal 3, Initialize, PowerUp, the operations, PowerDown,
// then signals 4 and 252.
#pragma once

#include "JobSpec.h"
#include "nand/NandPageStore.h"

#include <map>
#include <ostream>

// Job exit statuses. An output that could not be written gives JOB_EXIT_USAGE after the job's
// results, unless the module raised an error.
enum JobExit : int {
    JOB_EXIT_PASS = 0,
    JOB_EXIT_FAIL = 1,
    JOB_EXIT_USAGE = 2,
    JOB_EXIT_MODULE_ERROR = 3,
};

// Blocks of image the host pages in for one program, verify or read call.
constexpr u32 kJobWindowBlocks = 16;

// The built-in demo job, as --demo alone gives it: seeded factory bad blocks on four sockets, a
// 64-block image, "Skip Bad Blocks", the accelerated FPGA, all five operations, no dump.
JobSpec DemoJobSpec();

// What a job leaves behind for its caller: each active socket's read-back image (when the job
// read) and each socket's device cells at the end of the job. A run without an outcome keeps no
// read-back beyond the one written to the job's readOutPath.
struct JobOutcome {
    std::map<u32, std::vector<u8>> readBack;   // by socket 1-4
    std::map<u32, NandPageStore> devices;      // by socket 1-4
};

// Runs the job; JobUsageError for bad input found before the module runs (the image, the output
// paths, bad blocks given for kept devices).
int RunJob(const JobSpec& spec, std::ostream& out, std::ostream& err, JobOutcome* outcome = nullptr);

// Prints the registered schemes in registration order: ID, tab, display name, tab, file name.
void ListSchemes(std::ostream& out);

// The whole command: parse, then run; bad usage gives status 2 with a one-line message. Progress
// is rewritten in place when `errIsTerminal`, else shown a line at each quarter (--quiet: none).
int JobMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal = false);
