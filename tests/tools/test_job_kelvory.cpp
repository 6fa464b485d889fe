// The job runner's Kelvory build: the whole job streams from the programmer's mass storage and
// leaves the devices as the sequencer build does.
#include "JobRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

constexpr u32 kBlockBytes = 64 * 2112;

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(JobKelvory, StreamedJobLeavesTheSameDevicesAsTheSequencerBuild)
{
    // A folder of this process's own: test programs of other builds may run at the same time.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nandjob-kelvory-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string image(3 * kBlockBytes, '\0');
    u32 state = 11;
    for (char& byte : image) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    std::ofstream((dir / "image.bin").string(), std::ios::binary) << image;

    std::string kelvoryOut;
    for (const char* build : {"kelvory", "accelerated"}) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = JobMain({"--image", (dir / "image.bin").string(), "--fpga", build, "--debug", "--dump",
                                    (dir / build).string(), "--option", "Bad block handling type=1", "--option",
                                    "Check BB Marker In DataFile=0", "--bad-blocks", "2:1", "--ops",
                                    "erase,program,verify"},
                                   out, err);
        EXPECT_EQ(status, JOB_EXIT_PASS) << build << "\n" << out.str();
        if (std::string(build) == "kelvory") {
            kelvoryOut = out.str();
        }
    }
    EXPECT_NE(kelvoryOut.find("StdNand::Program_Kelvory() blk 0 to 2\n"), std::string::npos);
    EXPECT_NE(kelvoryOut.find("StdNand::Verify _Kelvory() blk 0 to 2\n"), std::string::npos);
    for (int socket = 1; socket <= 4; ++socket) {
        const std::string name = "socket-" + std::to_string(socket) + ".bin";
        EXPECT_EQ(FileBytes(dir / "kelvory" / name), FileBytes(dir / "accelerated" / name)) << name;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
