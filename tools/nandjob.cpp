// The job runner: plays the programmer firmware's part for one job on the simulated programmer.
#include "JobRunner.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return JobMain(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
