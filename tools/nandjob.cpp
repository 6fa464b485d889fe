// The job runner: plays the programmer firmware's part for one job on the simulated programmer.
#include "LM_Phapi.h"
#include "TarvellAlgorithm.h"
#include "SimProgrammer.h"
#include "host/ModuleSession.h"
#include "ose/OseKernel.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bool debug = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0) {
            debug = true;
        }
    }
    ose::DebugEcho(debug);
    SimProgrammer programmer;
    ModuleSession module;
    TarvellAlgorithm* alg = module.Connect(&programmer.host);
    if (alg == nullptr) {
        std::fprintf(stderr, "nandjob: the module handed back no algorithm object\n");
        return 3;
    }
    std::printf("algorithm object received: type %u\n", alg->AlgoTypeGet());
    module.Destroy();
    module.Kill();
    std::printf("--- debug output ---\n%s", ose::DebugOutput().c_str());
    std::printf("--- event log ---\n%s", programmer.host.EventLogText().c_str());
    return 0;
}
