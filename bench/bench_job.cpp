// A full-device job (an image of every block, four sockets) programmed and verified on the
// sequencer path, the CPU path and the Kelvory streaming path. Each path's wall time is given as a ratio to a plain memcpy
// plus memcmp of the same bytes in this process, and its peak memory against the bytes
// programmed plus the image. Usage: bench_job [blocks [path]] (default 8192 blocks, every path;
// a path name's first word, e.g. "CPU", runs that path alone for profiling).
#include "JobImage.h"
#include "JobRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
constexpr u32 kSockets = 4;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Peak resident set since the last reset, in bytes.
u64 PeakRss()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
        }
    }
    return 0;
}
void PeakRssReset() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figures {
    double seconds;
    u64 peak;
};

Figures Baseline(const std::string& path, const ImageGeometry& geometry)
{
    PeakRssReset();
    LoadedImage image = LoadImageFile(path, geometry);
    std::vector<u8> device(image.bytes.size());
    const auto start = std::chrono::steady_clock::now();
    int differ = 0;
    for (u32 socket = 0; socket < kSockets; ++socket) {
        std::memcpy(device.data(), image.bytes.data(), image.bytes.size());
        differ |= std::memcmp(device.data(), image.bytes.data(), image.bytes.size());
    }
    const double seconds = Seconds(start);
    if (differ != 0) {
        std::printf("baseline copy differs\n");
    }
    return {seconds, PeakRss()};
}

Figures Job(const std::string& path, u32 blocks, FpgaBuild fpga, int& status)
{
    PeakRssReset();
    JobSpec spec;
    spec.imagePath = path;
    spec.fpga = fpga;
    spec.deviceBlocks = blocks;
    spec.ops = {JobOp::Program, JobOp::Verify};
    spec.options.push_back(ParseOption("Bad block handling type=1", "bench"));
    std::ofstream sink("/dev/null");
    const auto start = std::chrono::steady_clock::now();
    status = RunJob(spec, sink, sink);
    return {Seconds(start), PeakRss()};
}
} // namespace

int main(int argc, char** argv)
{
    const u32 blocks = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 10)) : 8192;
    ImageGeometry geometry;
    geometry.deviceBlocks = blocks;
    const std::string path = "/tmp/bench_job_image.bin";
    u64 imageBytes = 0;
    {
        const LoadedImage image = DemoImage(geometry, blocks);
        imageBytes = image.bytes.size();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    }
    const u64 programmed = kSockets * imageBytes;
    const Figures base = Baseline(path, geometry);
    std::printf("full-device job: %u blocks, image %.1f MB, programmed %.1f MB on %u sockets\n", blocks,
                imageBytes / 1e6, programmed / 1e6, kSockets);
    std::printf("memcpy+memcmp baseline: %.3f s\n", base.seconds);
    const struct {
        const char* name;
        FpgaBuild fpga;
        double goal;
    } paths[] = {{"sequencer path", FpgaBuild::Accelerated, 10},
                 {"CPU path", FpgaBuild::Standard, 40},
                 {"Kelvory path", FpgaBuild::Kelvory, 10}};
    const std::string only = argc > 2 ? argv[2] : "";
    for (const auto& p : paths) {
        if (!only.empty() && std::string(p.name).rfind(only + " ", 0) != 0) {
            continue;
        }
        int status = 0;
        const Figures f = Job(path, blocks, p.fpga, status);
        std::printf("%-15s program+verify %.2f s = %.1fx memcpy+memcmp (goal %.0fx); peak memory %.1f MB = %.2fx "
                    "programmed+image (goal 1.2x); job status %d\n",
                    p.name, f.seconds, f.seconds / base.seconds, p.goal, f.peak / 1e6,
                    static_cast<double>(f.peak) / static_cast<double>(programmed + imageBytes), status);
    }
    std::remove(path.c_str());
    return 0;
}
