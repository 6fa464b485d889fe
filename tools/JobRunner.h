// One programming job on the simulated programmer, played as the programmer's firmware plays it:
// load the module, hand it the host with signal 3, Initialize, PowerUp, the operations, PowerDown,
// then signals 4 and 252.
#pragma once

#include "JobSpec.h"

#include <ostream>

// Job exit statuses.
enum JobExit : int {
    JOB_EXIT_PASS = 0,
    JOB_EXIT_FAIL = 1,
    JOB_EXIT_USAGE = 2,
    JOB_EXIT_MODULE_ERROR = 3,
};

// Blocks of image the host pages in for one program, verify or read call.
constexpr u32 kJobWindowBlocks = 16;

// The built-in demo job: seeded factory bad blocks on four sockets, a 64-block image, "Skip Bad
// Blocks", the accelerated FPGA, all five operations.
JobSpec DemoJobSpec();

int RunJob(const JobSpec& spec, std::ostream& out, std::ostream& err);

// Prints the registered schemes in registration order: ID, tab, display name, tab, file name.
void ListSchemes(std::ostream& out);

// The whole command: parse, then run; bad usage gives status 2 with a one-line message.
int JobMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
