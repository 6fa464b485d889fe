// The job runner's command line and options files.
#include "JobSpec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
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
                                           "--option", "Some text = hello", "--ops", "program,verify,read",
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
    EXPECT_EQ(spec.ops, (std::vector<JobOp>{JobOp::Program, JobOp::Verify, JobOp::Read}));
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
    EXPECT_EQ(spec.progress, ProgressStyle::Lines);
    EXPECT_EQ(ParseCommandLine({"--quiet"}).progress, ProgressStyle::None);
    EXPECT_EQ(ParseCommandLine({"--fpga-revision", "255"}).fpgaRevision, 255u);
}

TEST(JobSpec, AValueAfterEqualsIsTheSameAsTheNextArgument)
{
    const JobSpec spaced = ParseCommandLine({"--image", "a.bin", "--option", "Bad block handling type=1", "--ops",
                                             "erase,read", "--fpga", "standard", "--sockets", "2", "--bad-blocks",
                                             "2:7", "--read-out", "r.bin"});
    const JobSpec attached = ParseCommandLine({"--image=a.bin", "--option=Bad block handling type=1", "--ops=erase,read",
                                               "--fpga=standard", "--sockets=2", "--bad-blocks=2:7", "--read-out=r.bin"});
    EXPECT_EQ(attached.imagePath, spaced.imagePath);
    ASSERT_EQ(attached.options.size(), 1u);
    EXPECT_EQ(attached.options[0].name, "Bad block handling type") << "the value keeps its own '='";
    EXPECT_EQ(attached.options[0].number, 1u);
    EXPECT_EQ(attached.ops, spaced.ops);
    EXPECT_EQ(attached.fpga, spaced.fpga);
    EXPECT_EQ(attached.socketMask, spaced.socketMask);
    EXPECT_EQ(attached.badBlocks, spaced.badBlocks);
    EXPECT_EQ(attached.readOutPath, spaced.readOutPath);
}

TEST(JobSpec, NumbersAreDecimalOrHexadecimalNeverOctal)
{
    struct Case {
        std::string text;
        std::optional<u32> value;
    };
    const Case cases[] = {
        {"10", 10},           {"010", 10},  {"08", 8},     {"0", 0},           {"0x10", 16},
        {"0X1f", 31},         {"4294967295", 0xFFFFFFFFu}, {"0xFFFFFFFF", 0xFFFFFFFFu},
        {"4294967296", {}},   {"0x", {}},   {"1e3", {}},   {"-1", {}},         {"+1", {}},
        {"0o7", {}},          {"12abc", {}},
    };
    for (const Case& c : cases) {
        const JobOption option = ParseOption("N=" + c.text, "test");
        EXPECT_EQ(option.number, c.value) << c.text;
        if (c.value) {
            const JobSpec spec = ParseCommandLine({"--bad-blocks", "1:" + c.text});
            EXPECT_EQ(spec.badBlocks.at(1), std::vector<u32>{*c.value}) << c.text;
        } else {
            EXPECT_THROW(ParseCommandLine({"--bad-blocks", "1:" + c.text}), JobUsageError) << c.text;
        }
    }
}

TEST(JobSpec, TheDemoSuppliesItsSchemeAndBadBlocksAsDefaults)
{
    const JobSpec demo = ParseCommandLine({"--demo"});
    EXPECT_TRUE(demo.demo);
    ASSERT_EQ(demo.options.size(), 1u);
    EXPECT_EQ(demo.options[0].name, "Bad block handling type");
    EXPECT_EQ(demo.options[0].number, 1u);
    EXPECT_EQ(demo.defaultBadBlocks, DemoBadBlocks());
    EXPECT_TRUE(demo.badBlocks.empty());
    EXPECT_EQ(demo.dumpDir, "") << "no dump unless asked for";

    // Every other argument applies on top: the scheme given replaces the demo's, and a socket's
    // own bad blocks come beside the demo's defaults of the others.
    const JobSpec onTop = ParseCommandLine({"--demo", "--option", "Bad block handling type=6", "--bad-blocks", "2:9",
                                            "--fpga", "kelvory", "--sockets", "2,3", "--ops", "erase", "--dump", "d"});
    ASSERT_EQ(onTop.options.size(), 1u);
    EXPECT_EQ(onTop.options[0].number, 6u);
    EXPECT_EQ(onTop.badBlocks, (std::map<u32, std::vector<u32>>{{2, {9}}}));
    EXPECT_EQ(onTop.defaultBadBlocks, DemoBadBlocks());
    EXPECT_EQ(onTop.fpga, FpgaBuild::Kelvory);
    EXPECT_EQ(onTop.socketMask, 0b0110u);
    EXPECT_EQ(onTop.ops, std::vector<JobOp>{JobOp::Erase});
    EXPECT_EQ(onTop.dumpDir, "d");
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
        {{"--options", "/nonexistent/options.txt"},
         "--options: cannot read '/nonexistent/options.txt': No such file or directory"},
        {{"--options", "/"}, "--options: '/' is a directory"},
        {{"--fpga-revision", "256"}, "--fpga-revision: 256 is not 0 to 255"},
        {{"--seed", "5"}, "--seed: only with --random-bad-blocks"},
        {{"--bad-blocks", "1:"}, "--bad-blocks: no block given for socket 1 in '1:'"},
        {{"--bad-blocks", "1:4,,5"}, "--bad-blocks: not a number: ''"},
        {{"--ops", ""}, "--ops: no operation given"},
        {{"--sockets", ""}, "--sockets: no socket given"},
        {{"--read-out", "r.bin", "--ops", "erase,verify"}, "--read-out: the operations (--ops) include no read"},
        {{"--image="}, "--image: missing value"},
        {{"--demo=1"}, "--demo: takes no value"},
        {{"--quiet=no"}, "--quiet: takes no value"},
    };
    for (const Case& c : cases) {
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "accepted: " << c.args[0];
        } catch (const JobUsageError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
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
