// A full-device job (an image of every block, four sockets) programmed and verified on the
// sequencer path, the CPU path and the Kelvory streaming path, and read back on each. Program
// and verify's wall time is given as a ratio to a plain memcpy plus memcmp of the same bytes in
// this process, and its peak memory against the bytes programmed plus the image. The read runs
// on devices that hold the image, each socket in turn through the single-socket port, the first
// socket's read-back written to a file: its wall time against program and verify on the same
// path, its peak memory against the image plus one socket's read-back. Usage: bench_job [blocks
// [path]] (default 8192 blocks, every path; a path name's first word, e.g. "CPU", runs that path
// alone for profiling). Exits 1 when a job fails or a read-back differs from the image.
#include "JobImage.h"
#include "JobRunner.h"
#include "SimProgrammer.h"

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
    int status;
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
    return {seconds, PeakRss(), differ != 0 ? 1 : 0};
}

JobSpec BenchSpec(const std::string& path, u32 blocks, FpgaBuild fpga, std::vector<JobOp> ops)
{
    JobSpec spec;
    spec.imagePath = path;
    spec.fpga = fpga;
    spec.deviceBlocks = blocks;
    spec.ops = std::move(ops);
    spec.progress = ProgressStyle::None;
    spec.options.push_back(ParseOption("Bad block handling type=1", "bench"));
    return spec;
}

Figures ProgramVerify(const std::string& path, u32 blocks, FpgaBuild fpga)
{
    PeakRssReset();
    const JobSpec spec = BenchSpec(path, blocks, fpga, {JobOp::Program, JobOp::Verify});
    std::ofstream sink("/dev/null");
    const auto start = std::chrono::steady_clock::now();
    const int status = RunJob(spec, sink, sink);
    return {Seconds(start), PeakRss(), status};
}

// The devices as a gang program leaves them: every page of the image on each socket, the
// sockets' identical pages held once.
void DevicesHoldTheImage(SimProgrammer& sim)
{
    for (int dut = 1; dut < static_cast<int>(kSockets); ++dut) {
        sim.Dut(dut).Store().PoolShare(sim.Dut(0).Store());
    }
    const std::vector<u8>& image = sim.host.Image();
    const u32 pageWords = sim.Dut(0).Store().PageWords();
    std::vector<u16> words(pageWords);
    const u32 pages = static_cast<u32>(image.size() / (2u * pageWords));
    for (u32 page = 0; page < pages; ++page) {
        const u8* bytes = image.data() + static_cast<std::size_t>(page) * 2u * pageWords;
        for (u32 k = 0; k < pageWords; ++k) {
            words[k] = static_cast<u16>(bytes[2 * k] << 8 | bytes[2 * k + 1]);
        }
        for (int dut = 0; dut < static_cast<int>(kSockets); ++dut) {
            sim.Dut(dut).Store().PageProgram(page, words.data());
        }
    }
}

// The read job's own time: the devices' filling before it is left out.
Figures Read(const std::string& path, const std::string& readOut, u32 blocks, FpgaBuild fpga)
{
    PeakRssReset();
    JobSpec spec = BenchSpec(path, blocks, fpga, {JobOp::Read});
    spec.readOutPath = readOut;
    double fillSeconds = 0;
    spec.beforeRun = [&fillSeconds](SimProgrammer& sim) {
        const auto start = std::chrono::steady_clock::now();
        DevicesHoldTheImage(sim);
        fillSeconds = Seconds(start);
    };
    std::ofstream sink("/dev/null");
    const auto start = std::chrono::steady_clock::now();
    const int status = RunJob(spec, sink, sink);
    return {Seconds(start) - fillSeconds, PeakRss(), status};
}

// Blocks of the read-back that equal the image's, from block 0; -1 when a later block is not
// erased (a read covers the blocks its scheme reads, the rest of the read-back stays erased).
long BlocksReadBack(const std::string& readBack, const std::string& image, u32 blockBytes)
{
    std::ifstream got(readBack, std::ios::binary);
    std::ifstream want(image, std::ios::binary);
    std::vector<char> x(blockBytes);
    std::vector<char> y(blockBytes);
    const std::vector<char> erased(blockBytes, static_cast<char>(0xFF));
    long equal = 0;
    bool past = false;
    while (got.read(x.data(), blockBytes) && want.read(y.data(), blockBytes)) {
        past = past || x != y;
        if (!past) {
            ++equal;
        } else if (x != erased) {
            return -1;
        }
    }
    return got.eof() || want.eof() ? equal : -1;
}
} // namespace

int main(int argc, char** argv)
{
    const u32 blocks = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 10)) : 8192;
    ImageGeometry geometry;
    geometry.deviceBlocks = blocks;
    const std::string path = "/tmp/bench_job_image.bin";
    const std::string readOut = "/tmp/bench_job_read.bin";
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
    constexpr double kReadGoal = 2.0;
    constexpr double kMemoryGoal = 1.2;
    const std::string only = argc > 2 ? argv[2] : "";
    bool failed = base.status != 0;
    for (const auto& p : paths) {
        if (!only.empty() && std::string(p.name).rfind(only + " ", 0) != 0) {
            continue;
        }
        const Figures pv = ProgramVerify(path, blocks, p.fpga);
        std::printf("%-15s program+verify %.2f s = %.1fx memcpy+memcmp (goal %.0fx); peak memory %.1f MB = %.2fx "
                    "programmed+image (goal %.1fx); job status %d\n",
                    p.name, pv.seconds, pv.seconds / base.seconds, p.goal, pv.peak / 1e6,
                    static_cast<double>(pv.peak) / static_cast<double>(programmed + imageBytes), kMemoryGoal,
                    pv.status);
        std::remove(readOut.c_str());
        const Figures read = Read(path, readOut, blocks, p.fpga);
        const long readBlocks = BlocksReadBack(readOut, path, geometry.BlockBytes());
        std::printf("%-15s read of %u sockets %.2f s = %.2fx program+verify (goal %.0fx); peak memory %.1f MB = %.2fx "
                    "image+one read-back (goal %.1fx, the simulated devices' cells included); job status %d; ",
                    p.name, kSockets, read.seconds, read.seconds / pv.seconds, kReadGoal, read.peak / 1e6,
                    static_cast<double>(read.peak) / static_cast<double>(2 * imageBytes), kMemoryGoal, read.status);
        if (readBlocks > 0) {
            std::printf("read-back equals the image over blocks 0 to %ld, erased after\n", readBlocks - 1);
        } else {
            std::printf("read-back DIFFERS from the image\n");
        }
        failed = failed || pv.status != 0 || read.status != 0 || readBlocks <= 0;
    }
    std::remove(readOut.c_str());
    std::remove(path.c_str());
    return failed ? 1 : 0;
}
