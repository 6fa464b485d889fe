// The job runner's command line and options files.
#include "JobSpec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(JobSpec, DefaultsAreTheWholeJobOnFourSocketsOfTheAcceleratedBuild)
{
    const JobSpec spec = ParseCommandLine({});
    EXPECT_EQ(spec.ops.size(), 5u);
    EXPECT_EQ(spec.fpga, FpgaBuild::Accelerated);
    EXPECT_EQ(spec.socketMask, 0xFu);
}

TEST(JobSpec, ReadsEveryArgumentOfTheCommandLine)
{
    const JobSpec spec = ParseCommandLine({"--image", "a.bin", "--option", "Bad block handling type=0x1",
                                           "--option", "Some text = hello", "--ops", "program,verify",
                                           "--fpga", "kelvory", "--fpga-revision", "2", "--sockets", "1,3",
                                           "--bad-blocks", "3:5,9", "--random-bad-blocks", "4", "--seed", "7",
                                           "--devices", "d", "--dump", "o", "--read-out", "r.bin", "--debug"});
    EXPECT_EQ(spec.imagePath, "a.bin");
    ASSERT_EQ(spec.options.size(), 2u);
    EXPECT_EQ(spec.options[0].name, "Bad block handling type");
    EXPECT_EQ(spec.options[0].number, 1u);
    EXPECT_EQ(spec.options[1].name, "Some text");
    EXPECT_EQ(spec.options[1].text, "hello");
    EXPECT_FALSE(spec.options[1].number.has_value());
    EXPECT_EQ(spec.ops, (std::vector<JobOp>{JobOp::Program, JobOp::Verify}));
    EXPECT_EQ(spec.fpga, FpgaBuild::Kelvory);
    EXPECT_EQ(spec.fpgaRevision, 2u);
    EXPECT_EQ(spec.socketMask, 0b0101u);
    EXPECT_EQ(spec.badBlocks.at(3), (std::vector<u32>{5, 9}));
    EXPECT_EQ(spec.randomBadBlocks, 4u);
    EXPECT_EQ(spec.seed, 7u);
    EXPECT_EQ(spec.devicesDir, "d");
    EXPECT_EQ(spec.dumpDir, "o");
    EXPECT_EQ(spec.readOutPath, "r.bin");
    EXPECT_TRUE(spec.debug);
}

TEST(JobSpec, BadUsageSaysWhatAndWhere)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--ops", "erase,burn"}, "--ops: unknown operation 'burn'"},
        {{"--fpga", "fast"}, "--fpga: unknown build 'fast'"},
        {{"--sockets", "5"}, "--sockets: socket 5 is not 1 to 4"},
        {{"--bad-blocks", "12"}, "--bad-blocks: expected SOCKET:BLOCK"},
        {{"--bad-blocks", "2:x"}, "--bad-blocks: not a number: 'x'"},
        {{"--option", "novalue"}, "--option: malformed option 'novalue'"},
        {{"--image"}, "--image: missing value"},
        {{"--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"--options", "/nonexistent/options.txt"}, "--options: cannot read '/nonexistent/options.txt'"},
    };
    for (const Case& c : cases) {
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "accepted: " << c.args[0];
        } catch (const JobUsageError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST(JobSpec, OptionsFileTakesNameValueLinesAndComments)
{
    const std::string path = testing::TempDir() + "nandjob-options.txt";
    {
        std::ofstream out(path);
        out << "# job options\n"
            << "Bad block handling type = 1   # skip\n"
            << "\n"
            << "Spare area=2\n";
    }
    JobSpec spec;
    ReadOptionsFile(path, spec);
    ASSERT_EQ(spec.options.size(), 2u);
    EXPECT_EQ(spec.options[0].name, "Bad block handling type");
    EXPECT_EQ(spec.options[0].number, 1u);
    EXPECT_EQ(spec.options[1].name, "Spare area");

    {
        std::ofstream out(path);
        out << "Spare area=2\n"
            << "broken line\n";
    }
    try {
        ReadOptionsFile(path, spec);
        ADD_FAILURE() << "a malformed line was accepted";
    } catch (const JobUsageError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":2: malformed option 'broken line' (expected NAME=VALUE)");
    }
    std::remove(path.c_str());
}

} // namespace

#include "JobImage.h"

namespace {

TEST(JobImage, ShortImagesArePaddedWithErasedBytesToWholeBlocks)
{
    const ImageGeometry geometry;
    const std::string path = testing::TempDir() + "nandjob-image.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "\x01\x02\x03";
    }
    const LoadedImage image = LoadImageFile(path, geometry);
    EXPECT_EQ(image.fileBytes, 3u);
    EXPECT_EQ(image.blocks, 1u);
    ASSERT_EQ(image.bytes.size(), 64u * 2112u);
    EXPECT_EQ(image.bytes[2], 0x03);
    EXPECT_EQ(image.bytes[3], 0xFF);
    EXPECT_EQ(image.bytes.back(), 0xFF);
    std::remove(path.c_str());

    EXPECT_THROW(LoadImageFile("/nonexistent/image.bin", geometry), JobUsageError);
    ImageGeometry tiny;
    tiny.deviceBlocks = 0;
    std::ofstream(path, std::ios::binary) << "x";
    EXPECT_THROW(LoadImageFile(path, tiny), JobUsageError) << "larger than the device";
    std::remove(path.c_str());
}

TEST(JobImage, DemoImagePagesAllDifferAndKeepTheMarkWordsErased)
{
    const ImageGeometry geometry;
    const LoadedImage image = DemoImage(geometry, 2);
    ASSERT_EQ(image.bytes.size(), 2u * 64u * 2112u);
    for (u32 page = 0; page < 128; ++page) {
        const u8* p = &image.bytes[page * 2112u];
        EXPECT_EQ(p[2048], 0xFF);
        EXPECT_EQ(p[2051], 0xFF);
        if (page > 0) {
            EXPECT_NE(std::memcmp(p, p - 2112, 2048), 0);
        }
    }
    EXPECT_EQ(DemoImage(geometry, 2).bytes, image.bytes) << "deterministic";
}

} // namespace
