// The job runner as scripts and people use it: its exit statuses, messages and listings, and
// what a run writes or leaves alone.
#include "JobImage.h"
#include "JobRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

RunResult RunNandjob(const std::vector<std::string>& args, bool errIsTerminal = false)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = JobMain(args, out, err, errIsTerminal);
    return {status, out.str(), err.str()};
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void FileWrite(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of the usage cases, in a directory of this process (other builds on the machine may
// run these tests at the same time): "{dir}" in a case's texts stands for it.
class UsageFiles {
public:
    UsageFiles() : m_dir(fs::temp_directory_path() / ("nandjob-usage-" + std::to_string(::getpid())))
    {
        fs::remove_all(m_dir);
        // Two blocks of the demo's pages (factory mark words erased), and one block whose first
        // page carries a factory mark in its spare area's first word.
        ImageGeometry geometry;
        const std::vector<u8> image = DemoImage(geometry, 2).bytes;
        FileWrite(m_dir / "image.bin", std::string(image.begin(), image.end()));
        std::string marked(image.begin(), image.begin() + geometry.BlockBytes());
        marked[geometry.mainBytes] = marked[geometry.mainBytes + 1] = '\0';
        FileWrite(m_dir / "marked.bin", marked);
        FileWrite(m_dir / "empty.bin", "");
        FileWrite(m_dir / "file", "x");
        fs::create_directories(m_dir / "adir");
    }
    ~UsageFiles() { fs::remove_all(m_dir); }
    UsageFiles(const UsageFiles&) = delete;
    UsageFiles& operator=(const UsageFiles&) = delete;

    std::string Expand(std::string text) const
    {
        for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
            text.replace(at, 5, m_dir.string());
        }
        return text;
    }
    fs::path Path(const std::string& text) const { return Expand(text); }

private:
    fs::path m_dir;
};

// Files a case sets up (a name ending in '/' is a directory), or expects after the run.
struct FileState {
    std::string path;
    std::optional<std::string> bytes;  // none: absent (after the run) or a directory (before)
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<FileState> before;
    int status;
    // Without `ran`, the whole error output, and nothing on the output; with it, texts the
    // error output holds.
    std::string err;
    bool ran = false;
    std::vector<std::string> outHolds = {};  // texts the output holds (a job that ran)
    std::vector<FileState> after = {};
    bool terminal = false;                   // the error stream is a terminal
    std::vector<std::string> errLacks = {};  // texts the error output does not hold
};
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> kSkip = {"--option", "Bad block handling type=1"};

std::vector<std::string> Args(std::vector<std::string> first, const std::vector<std::string>& then = {})
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::vector<UsageCase> UsageCases()
{
    const std::string image = "{dir}/image.bin";
    return {
        // Bad usage and input: status 2, one line, nothing run.
        {"NoImage", {}, {}, 2, "nandjob: no image: give --image FILE or --demo\n"},
        {"UnknownOperation", {"--ops", "erase,burn"}, {}, 2,
         "nandjob: --ops: unknown operation 'burn' (erase, blank, program, verify, read)\n"},
        {"MalformedOption", {"--option", "=5"}, {}, 2, "nandjob: --option: malformed option '=5' (expected NAME=VALUE)\n"},
        {"MissingImage", {"--image", "{dir}/none.bin"}, {}, 2,
         "nandjob: --image: cannot read '{dir}/none.bin': No such file or directory\n"},
        {"EmptyImage", Args({"--image", "{dir}/empty.bin"}, kSkip), {}, 2, "nandjob: --image: '{dir}/empty.bin' is empty\n"},
        {"ImageIsADirectory", Args({"--image", "{dir}/adir"}, kSkip), {}, 2,
         "nandjob: --image: '{dir}/adir' is a directory\n"},
        {"ImageIsADevice", Args({"--image", "/dev/zero"}, kSkip), {}, 2,
         "nandjob: --image: '/dev/zero' is not a regular file\n"},
        {"OptionsFileIsADirectory", {"--demo", "--options", "{dir}/adir"}, {}, 2,
         "nandjob: --options: '{dir}/adir' is a directory\n"},
        {"RevisionPastAByte", {"--demo", "--fpga-revision", "256"}, {}, 2,
         "nandjob: --fpga-revision: 256 is not 0 to 255\n"},
        {"SeedWithoutRandomBadBlocks", {"--demo", "--seed", "5"}, {}, 2, "nandjob: --seed: only with --random-bad-blocks\n"},
        {"EmptyBadBlockList", {"--demo", "--bad-blocks", "1:"}, {}, 2,
         "nandjob: --bad-blocks: no block given for socket 1 in '1:'\n"},
        {"FlagWithAValue", {"--demo=yes"}, {}, 2, "nandjob: --demo: takes no value\n"},
        {"ReadOutWithoutRead", {"--demo", "--ops", "erase,program", "--read-out", "{dir}/r.bin"}, {}, 2,
         "nandjob: --read-out: the operations (--ops) include no read\n", false, {}, {{"{dir}/r.bin", {}}}},

        // Bad blocks given for devices kept by --devices would be ignored; the demo's own are
        // only defaults for new devices and the kept device is read (here it is no device file).
        {"BadBlocksForAKeptDevice", {"--demo", "--devices", "{dir}/kept", "--bad-blocks", "2:5"},
         {{"{dir}/kept/socket-2.pages", "x"}}, 2,
         "nandjob: --bad-blocks: socket 2's device is loaded from '{dir}/kept/socket-2.pages' with the bad blocks it "
         "has\n"},
        {"RandomBadBlocksForAKeptDevice", {"--demo", "--devices", "{dir}/kept", "--random-bad-blocks", "3"},
         {{"{dir}/kept/socket-2.pages", "x"}}, 2,
         "nandjob: --random-bad-blocks: socket 2's device is loaded from '{dir}/kept/socket-2.pages' with the bad "
         "blocks it has\n"},
        {"KeptDeviceThatIsNoDeviceFile", {"--demo", "--devices", "{dir}/kept"}, {{"{dir}/kept/socket-2.pages", "x"}}, 2,
         "nandjob: --devices: cannot read '{dir}/kept/socket-2.pages': not a device file of this page size\n", false,
         {}, {{"{dir}/kept/socket-2.pages", "x"}}},

        // Output paths that cannot be written stop the job before it runs.
        {"DumpIsAFile", {"--demo", "--dump", "{dir}/file", "--read-out", "{dir}/r.bin"}, {}, 2,
         "nandjob: --dump: '{dir}/file' is not a directory\n", false, {}, {{"{dir}/r.bin", {}}, {"{dir}/file", "x"}}},
        {"DumpUnderProc", {"--demo", "--dump", "/proc/nandjob-dump"}, {}, 2,
         "nandjob: --dump: cannot create directory '/proc/nandjob-dump': No such file or directory\n"},
        {"DevicesIsAFile", {"--demo", "--devices", "{dir}/file"}, {}, 2,
         "nandjob: --devices: '{dir}/file' is not a directory\n"},
        {"DevicesUnderAFile", {"--demo", "--devices", "{dir}/file/devices"}, {}, 2,
         "nandjob: --devices: cannot create directory '{dir}/file/devices': Not a directory\n"},
        {"ReadOutIsADirectory", {"--demo", "--read-out", "{dir}/adir"}, {}, 2,
         "nandjob: --read-out: '{dir}/adir' is a directory\n"},
        {"ReadOutInAMissingDirectory", {"--demo", "--read-out", "{dir}/missing/r.bin", "--dump", "{dir}/dump"}, {}, 2,
         "nandjob: --read-out: cannot write '{dir}/missing/r.bin': No such file or directory\n", false, {},
         {{"{dir}/dump/socket-1.bin", {}}}},

        // Outputs that fail after the job: the results first, then the reason, status 2.
        {"DumpFileCannotBeWritten", Args({"--image", image, "--ops", "blank", "--sockets", "1,2", "--dump", "{dir}/dump"}, kSkip),
         {{"{dir}/dump/socket-1.bin/", {}}}, 2,
         "nandjob: --dump: cannot write '{dir}/dump/socket-1.bin': Is a directory\n", true,
         {"blank      RES_PASS         PASS  PASS  -     -    \n", "job PASS\n",
          "dump: {dir}/dump/socket-2.bin (empty: every block is erased)\n"}},
        {"ReadOutCannotBeWritten", Args({"--image", image, "--ops", "read", "--sockets", "3", "--read-out", "/dev/full"}, kSkip),
         {}, 2, "nandjob: --read-out: cannot write '/dev/full': No space left on device\n", true, {"job PASS\n"}},

        // A job the module refused before power-up leaves earlier dumps as they were.
        {"RefusedBeforePowerUpWritesNoDump",
         {"--demo", "--option", "Bad block handling type=999", "--dump", "{dir}/dump"},
         {{"{dir}/dump/socket-1.bin", "earlier"}}, 3, "nandjob: the job ended before power-up: no device written\n", true,
         {"module error 553 at", "job FAIL: module error 553 in initialize\n"},
         {{"{dir}/dump/socket-1.bin", "earlier"}, {"{dir}/dump/socket-2.bin", {}}}},

        // The image's factory marks: refused with the event log's reason, or programmed as given.
        {"ImageMarksRefused", Args({"--image", "{dir}/marked.bin", "--ops", "program", "--sockets", "1"}, kSkip), {}, 3,
         "", true,
         {"Datafile has invalid bad block mark: blk=0, page=0 (m_DataWidth = 16",
          "job FAIL: module error 553 in program\n"}},
        {"ImageMarksProgrammedAsGiven",
         Args({"--image", "{dir}/marked.bin", "--ops", "program", "--sockets", "1", "--option",
               "Check BB Marker In DataFile=0", "--quiet"},
              kSkip),
         {}, 0, "", true, {"program    RES_PASS         PASS  -     -     -    \n", "job PASS\n"}, {}, false,
         {"block"}},

        // The demo's defaults with every other argument on top (the image too), and progress on a
        // terminal.
        {"DemoTakesArgumentsOnTop",
         {"--demo", "--image", "{dir}/image.bin", "--sockets", "1,2", "--ops", "blank", "--fpga", "standard",
          "--option", "Bad block handling type=23", "--bad-blocks", "2:3", "--dump", "{dir}/dump"},
         {}, 0, "\rblank check: block 2 of 2\n", true,
         {"Using standard FPGA (0x8)\n", "Bad blocking scheme = Thales Navigation Skip\n",
          "Skt2 bad blocks= < 1> 3,\nSkt1 bad blocks= < 6> 50, 66, 81, 94, 119, 124,\n",
          "blank      RES_PASS         PASS  PASS  -     -    \n", "job PASS\n",
          "dump: {dir}/dump/socket-2.bin (blocks 0 to 3; every later block is erased)\n"},
         {{"{dir}/dump/socket-3.bin", {}}}, true, {"never read"}},
    };
}

class JobUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(JobUsage, ExitStatusMessageAndWhatWasWritten)
{
    const UsageCase& c = GetParam();
    const UsageFiles files;
    for (const FileState& file : c.before) {
        if (file.bytes) {
            FileWrite(files.Path(file.path), *file.bytes);
        } else {
            fs::create_directories(files.Path(file.path));
        }
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(files.Expand(arg));
    }
    const RunResult r = RunNandjob(args, c.terminal);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.ran) {
        EXPECT_NE(r.out.find("--- results ---"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(files.Expand(c.err)), std::string::npos) << r.err;
        for (const std::string& text : c.outHolds) {
            EXPECT_NE(r.out.find(files.Expand(text)), std::string::npos) << files.Expand(text) << "\n---\n" << r.out;
        }
    } else {
        EXPECT_EQ(r.err, files.Expand(c.err));
        EXPECT_EQ(r.out, "") << "nothing run";
    }
    for (const std::string& text : c.errLacks) {
        EXPECT_EQ(r.err.find(text), std::string::npos) << text << "\n---\n" << r.err;
    }
    if (!c.terminal) {
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no carriage returns when the error stream is no terminal";
    }
    for (const FileState& file : c.after) {
        const fs::path path = files.Path(file.path);
        if (file.bytes) {
            EXPECT_EQ(FileBytes(path), *file.bytes) << path;
        } else {
            EXPECT_FALSE(fs::exists(path)) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JobUsage, ::testing::ValuesIn(UsageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JobRunner, ListsTheRegisteredSchemesInRegistrationOrder)
{
    const RunResult r = RunNandjob({"--list-schemes"});
    EXPECT_EQ(r.status, JOB_EXIT_PASS);
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "0\tNone\t..\\BBMgr_None.cpp");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "1\tSkip Bad Blocks\t..\\BBMgr_Skip.cpp");
}

TEST(JobRunner, HelpShowsTheCommandLineTheImageFormatAndTheDefaults)
{
    const RunResult r = RunNandjob({"--help"});
    EXPECT_EQ(r.status, JOB_EXIT_PASS);
    EXPECT_EQ(r.out.rfind("usage: nandjob [--demo] [--image FILE]", 0), 0u);
    for (const char* text : {"whole pages of 2112 bytes (2048 main bytes, then 64 spare bytes) in block order",
                             "must\nread 0xFFFF unless \"Check BB Marker In DataFile=0\" is given",
                             "\"Bad block handling type\" (a scheme's ID, see --list-schemes)\nis required",
                             "Numbers are decimal or 0x-hexadecimal", "--name=value",
                             "Defaults: --ops erase,blank,program,verify,read, --fpga accelerated at revision 6",
                             "--sockets 1,2,3,4, --seed 1.",
                             "to the last block that is not erased, factory-bad\n                blocks included"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

TEST(JobRunner, TheDemoJobHasSixBadBlocksPerSocketSomeInsideTheImageAndBlockZeroGood)
{
    const JobSpec demo = DemoJobSpec();
    ASSERT_EQ(demo.defaultBadBlocks.size(), 4u);
    bool insideImage = false;
    for (const auto& [socket, blocks] : demo.defaultBadBlocks) {
        EXPECT_EQ(blocks.size(), 6u);
        EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
        EXPECT_NE(blocks.front(), 0u);
        insideImage = insideImage || blocks.front() < 64;
    }
    EXPECT_TRUE(insideImage);
    EXPECT_NE(demo.defaultBadBlocks.at(1), demo.defaultBadBlocks.at(2)) << "every socket has its own bad blocks";
    EXPECT_EQ(demo.dumpDir, "") << "the demo writes a dump only when asked";
}

} // namespace
