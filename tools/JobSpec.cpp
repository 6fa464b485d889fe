/*
 * Turns command-line words and options files into a JobSpec, stopping at the first bad word with a
 * JobUsageError that names the argument or file line at fault. ParseCommandLine walks the
 * arguments once and hands each value to a small parser, most of which build on SplitCommas, Trim
 * and ParseNumber. Checks that involve two arguments wait until the walk is over, and the demo
 * defaults come last, so they can see what the user gave. Options and bad blocks add up when their
 * arguments are repeated; for the other values the last one wins.
 */
#include "JobSpec.h"

#include "JobImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Pairs a word with its operation. The one table serves both directions: ParseOps looks up by word
// and JobOpName by value, so a printed name is also a word that --ops accepts.
struct OpName {
    const char* word;
    JobOp op;
};
constexpr OpName kOpNames[] = {
    {"erase", JobOp::Erase}, {"blank", JobOp::BlankCheck}, {"program", JobOp::Program},
    {"verify", JobOp::Verify}, {"read", JobOp::Read},
};

struct FpgaName {
    const char* word;
    FpgaBuild build;
};
// The error text in ParseFpga and the usage text spell these words out again, so a new build has
// to be added there too.
constexpr FpgaName kFpgaNames[] = {
    {"standard", FpgaBuild::Standard}, {"accelerated", FpgaBuild::Accelerated}, {"kelvory", FpgaBuild::Kelvory},
};

// Arguments that take no value.
constexpr const char* kFlags[] = {"--demo", "--help", "-h", "--list-schemes", "--debug", "--quiet"};

constexpr u32 kFpgaRevisionMax = 255;  // the revision is a byte of the FPGA's version register

constexpr u32 kDemoBadBlocksPerSocket = 6;
// The demo's bad blocks lie in the first blocks, some inside the image, so that its dumps stay
// small; block 0 stays good, as the skip scheme requires.
constexpr u32 kDemoBadBlockRange = 2 * kDemoImageBlocks;
// Fixed, so that each demo run gets the same bad blocks.
constexpr u32 kDemoSeed = 2026;
constexpr u32 kDemoScheme = 1;  // "Skip Bad Blocks"

// Strips the carriage return as well, so options files with CRLF line ends parse like the others.
// Inner spaces stay, which option names such as "Bad block handling type" depend on.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    // Text of blanks alone has no first character to keep; without this return, substr would be
    // called with npos and throw.
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Empty parts between commas are kept and a trailing comma adds none: "1,,2" gives "1", "", "2",
// while "1,2," gives "1", "2". Empty text gives an empty list, so callers test for that
// themselves; an empty part fails in their own word or number lookup.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(Trim(part));
    }
    return parts;
}

// Decimal digits, or 0x and hexadecimal digits; a leading zero never makes a number octal.
std::optional<u32> ParseNumber(const std::string& text)
{
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Catches empty text and a bare "0x", which would otherwise come out as 0.
    if (digits.empty()) {
        return std::nullopt;
    }
    const u64 base = hex ? 16 : 10;
    u64 value = 0;
    for (const char c : digits) {
        // Starts at a value that is out of range for the base, so a character matched by no
        // branch, such as a sign, a space or "a" in a decimal number, is rejected below.
        u64 digit = base;
        if (c >= '0' && c <= '9') {
            digit = static_cast<u64>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<u64>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<u64>(c - 'A' + 10);
        }
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Tested after each digit: value is then at most 32 bits wide before the next
        // multiplication, so the 64-bit sum cannot wrap however long the text is. "4294967295"
        // passes and "4294967296" does not.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<u32>(value);
}

// The throwing form of ParseNumber, for arguments that must be numeric; `what` names the argument
// in the message.
u32 RequireNumber(const std::string& text, const std::string& what)
{
    const auto value = ParseNumber(text);
    if (!value) {
        throw JobUsageError(what + ": not a number: '" + text + "'");
    }
    return *value;
}

u32 RequireSocket(const std::string& text, const std::string& what)
{
    const u32 socket = RequireNumber(text, what);
    if (socket < 1 || socket > 4) {
        throw JobUsageError(what + ": socket " + text + " is not 1 to 4");
    }
    return socket;
}

// Keeps the order and any repeats as written: "erase,program,erase" gives three operations.
std::vector<JobOp> ParseOps(const std::string& list)
{
    std::vector<JobOp> ops;
    for (const std::string& word : SplitCommas(list)) {
        const auto* name = std::find_if(std::begin(kOpNames), std::end(kOpNames),
                                        [&](const OpName& n) { return word == n.word; });
        if (name == std::end(kOpNames)) {
            throw JobUsageError("--ops: unknown operation '" + word + "' (erase, blank, program, verify, read)");
        }
        ops.push_back(name->op);
    }
    if (ops.empty()) {
        throw JobUsageError("--ops: no operation given");
    }
    return ops;
}

FpgaBuild ParseFpga(const std::string& word)
{
    const auto* name = std::find_if(std::begin(kFpgaNames), std::end(kFpgaNames),
                                    [&](const FpgaName& n) { return word == n.word; });
    if (name == std::end(kFpgaNames)) {
        throw JobUsageError("--fpga: unknown build '" + word + "' (standard, accelerated, kelvory)");
    }
    return name->build;
}

// Bit 0 stands for socket 1, so "1,3" gives 1 | 4 = 5. Naming a socket twice changes nothing.
u8 ParseSockets(const std::string& list)
{
    u8 mask = 0;
    for (const std::string& word : SplitCommas(list)) {
        mask |= static_cast<u8>(1u << (RequireSocket(word, "--sockets") - 1));
    }
    // Reached with no bit set only when the list is empty, since each word either sets a bit or
    // throws.
    if (mask == 0) {
        throw JobUsageError("--sockets: no socket given");
    }
    return mask;
}

// Parses one SOCKET:BLOCK,... value, for example "2:5,0x10", which appends 5 and 16 to socket 2. A
// further --bad-blocks for the same socket adds to its list.
void ParseBadBlocks(const std::string& list, JobSpec& spec)
{
    const auto colon = list.find(':');
    if (colon == std::string::npos) {
        throw JobUsageError("--bad-blocks: expected SOCKET:BLOCK,BLOCK,... in '" + list + "'");
    }
    const u32 socket = RequireSocket(list.substr(0, colon), "--bad-blocks");
    const std::vector<std::string> words = SplitCommas(list.substr(colon + 1));
    if (words.empty()) {
        throw JobUsageError("--bad-blocks: no block given for socket " + std::to_string(socket) + " in '" + list + "'");
    }
    for (const std::string& word : words) {
        spec.badBlocks[socket].push_back(RequireNumber(word, "--bad-blocks"));
    }
}

// Compares names exactly, including case.
bool HasOption(const JobSpec& spec, const std::string& name)
{
    return std::any_of(spec.options.begin(), spec.options.end(), [&](const JobOption& o) { return o.name == name; });
}

// What the arguments say together, once all are read.
void CheckCombination(const JobSpec& spec, bool seedGiven)
{
    if (seedGiven && !spec.randomBadBlocks) {
        throw JobUsageError("--seed: only with --random-bad-blocks");
    }
    // When --ops is not given, this looks at the operations JobSpec starts with.
    if (!spec.readOutPath.empty() && std::find(spec.ops.begin(), spec.ops.end(), JobOp::Read) == spec.ops.end()) {
        throw JobUsageError("--read-out: the operations (--ops) include no read");
    }
}

// The demo job's scheme and bad blocks, where the arguments gave none of their own.
void ApplyDemoDefaults(JobSpec& spec)
{
    // A scheme given by --option or --options takes the place of the demo's. ParseCommandLine
    // therefore calls this after all arguments are read, wherever --demo stands among them.
    if (!HasOption(spec, kSchemeOptionName)) {
        spec.options.insert(spec.options.begin(),
                            ParseOption(std::string(kSchemeOptionName) + "=" + std::to_string(kDemoScheme), "--demo"));
    }
    // Kept apart from badBlocks, so the blocks the user listed stay distinguishable from the
    // demo's.
    spec.defaultBadBlocks = DemoBadBlocks();
}

} // namespace

DeviceShape JobSpec::Shape() const
{
    // An explicit shape wins outright; the bus width is then not even checked.
    if (deviceShape) {
        return *deviceShape;
    }
    if (deviceBusWidth != 8 && deviceBusWidth != 16) {
        throw JobUsageError("device bus width " + std::to_string(deviceBusWidth) + " is neither 8 nor 16");
    }
    return deviceBusWidth == 8 ? device_shape::kX8Page2048 : device_shape::kModule;
}

// Returns a string literal, valid for the whole run and not to be freed; "?" covers a value
// missing from the table.
const char* JobOpName(JobOp op)
{
    for (const OpName& name : kOpNames) {
        if (name.op == op) {
            return name.word;
        }
    }
    return "?";
}

// Splits at the first '=', so the value may itself contain '=' or be empty, while the name may not
// be empty. "Bad block handling type=1" gives text "1" and number 1; a value that is not wholly a
// number keeps its text and leaves number unset. `where` prefixes the error message.
JobOption ParseOption(const std::string& assignment, const std::string& where)
{
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || Trim(assignment.substr(0, equals)).empty()) {
        throw JobUsageError(where + ": malformed option '" + assignment + "' (expected NAME=VALUE)");
    }
    JobOption option;
    option.name = Trim(assignment.substr(0, equals));
    option.text = Trim(assignment.substr(equals + 1));
    option.number = ParseNumber(option.text);
    return option;
}

void ReadOptionsFile(const std::string& path, JobSpec& spec)
{
    std::error_code ec;
    // Opening a directory as a stream can succeed on some platforms and would then read as an
    // empty file. The error_code form does not throw, so a missing path falls through to the open
    // below and its message.
    if (std::filesystem::is_directory(path, ec)) {
        throw JobUsageError("--options: '" + path + "' is a directory");
    }
    // Cleared first, so that the message below cannot report an error left over from an earlier
    // call.
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        throw JobUsageError("--options: cannot read '" + path + "': " + std::strerror(errno));
    }
    std::string line;
    // Counts blank and comment lines too, so the number in an error message matches the one an
    // editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // With no '#', find gives npos and substr keeps the whole line. A '#' inside a value also
        // starts a comment, so such a value can be given only by --option.
        const std::string content = Trim(line.substr(0, line.find('#')));
        if (!content.empty()) {
            spec.options.push_back(ParseOption(content, path + ":" + std::to_string(number)));
        }
    }
}

// Draws the blocks from a small generator written out here, so the lists come out the same on
// every platform. The state runs on from socket to socket, which gives each socket its own list.
std::map<u32, std::vector<u32>> DemoBadBlocks()
{
    std::map<u32, std::vector<u32>> bad;
    u32 state = kDemoSeed;
    for (u32 socket = 1; socket <= 4; ++socket) {
        std::vector<u32>& blocks = bad[socket];
        while (blocks.size() < kDemoBadBlocksPerSocket) {
            // Relies on unsigned 32-bit wraparound as the generator's modulus.
            state = state * 1103515245u + 12345u;
            // The shift drops the low bits, which repeat with short periods in a generator of this
            // kind. The remainder plus 1 gives 1 up to the range minus 1, so block 0 cannot come
            // up. With the 64-block image the range is 128: the first state, 2338904795, shifts to
            // 9136346, leaves 93 modulo 127 and gives block 94.
            const u32 block = 1 + (state >> 8) % (kDemoBadBlockRange - 1);
            // A repeated draw is dropped and the loop draws again, so each socket ends with
            // distinct blocks. The range must stay well above the count per socket, or the loop
            // could not finish.
            if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) {
                blocks.push_back(block);
            }
        }
        std::sort(blocks.begin(), blocks.end());
    }
    return bad;
}

JobSpec ParseCommandLine(const std::vector<std::string>& args)
{
    JobSpec spec;
    bool seedGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> attached;  // the value of --name=value
        // Splits at the first '=' only, so "--option=NAME=VALUE" leaves "NAME=VALUE" as the value.
        // Cutting arg down to its name lets the comparisons below serve both forms.
        if (const auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            attached = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // Fetches the current argument's value, attached or from the next argument. The second
        // form advances i, so a branch must call this at most once, and the loop then skips the
        // word it consumed.
        const auto value = [&]() -> std::string {
            if (attached) {
                if (attached->empty()) {
                    throw JobUsageError(arg + ": missing value");
                }
                return *attached;
            }
            if (i + 1 >= args.size()) {
                throw JobUsageError(arg + ": missing value");
            }
            return args[++i];
        };
        // Flags do not call value(), so without this test "--quiet=0" would be taken as --quiet. A
        // new flag has to be listed in kFlags to be covered.
        if (attached && std::find(std::begin(kFlags), std::end(kFlags), arg) != std::end(kFlags)) {
            throw JobUsageError(arg + ": takes no value");
        }
        if (arg == "--demo") {
            spec.demo = true;
        } else if (arg == "--help" || arg == "-h") {
            spec.help = true;
        } else if (arg == "--list-schemes") {
            spec.listSchemes = true;
        } else if (arg == "--debug") {
            spec.debug = true;
        } else if (arg == "--quiet") {
            spec.progress = ProgressStyle::None;
        } else if (arg == "--image") {
            spec.imagePath = value();
        } else if (arg == "--option") {
            spec.options.push_back(ParseOption(value(), "--option"));
        } else if (arg == "--options") {
            ReadOptionsFile(value(), spec);
        } else if (arg == "--ops") {
            spec.ops = ParseOps(value());
        } else if (arg == "--fpga") {
            spec.fpga = ParseFpga(value());
        } else if (arg == "--fpga-revision") {
            const std::string text = value();
            const u32 revision = RequireNumber(text, "--fpga-revision");
            if (revision > kFpgaRevisionMax) {
                throw JobUsageError("--fpga-revision: " + text + " is not 0 to 255");
            }
            spec.fpgaRevision = revision;
        } else if (arg == "--sockets") {
            spec.socketMask = ParseSockets(value());
        } else if (arg == "--bad-blocks") {
            ParseBadBlocks(value(), spec);
        } else if (arg == "--random-bad-blocks") {
            spec.randomBadBlocks = RequireNumber(value(), "--random-bad-blocks");
        } else if (arg == "--seed") {
            spec.seed = RequireNumber(value(), "--seed");
            seedGiven = true;
        } else if (arg == "--devices") {
            spec.devicesDir = value();
        } else if (arg == "--dump") {
            spec.dumpDir = value();
        } else if (arg == "--read-out") {
            spec.readOutPath = value();
        } else {
            // No value has been fetched on this path, so args[i] is still the argument as typed,
            // with any "=value" part.
            throw JobUsageError("unknown argument '" + args[i] + "' (see --help)");
        }
    }
    // Runs after the loop so that order does not matter: --seed may come before
    // --random-bad-blocks.
    CheckCombination(spec, seedGiven);
    if (spec.demo) {
        ApplyDemoDefaults(spec);
    }
    return spec;
}

// Words, defaults and limits are written out by hand here, so a change to the tables, the argument
// chain or JobSpec's defaults needs a matching change in this text.
std::string UsageText()
{
    return "usage: nandjob [--demo] [--image FILE] [--option NAME=VALUE]... [--options FILE]\n"
           "              [--ops erase,blank,program,verify,read] [--fpga standard|accelerated|kelvory]\n"
           "              [--fpga-revision N] [--sockets 1,2,3,4] [--bad-blocks SOCKET:BLOCK,BLOCK,...]...\n"
           "              [--random-bad-blocks N [--seed S]] [--devices DIR] [--dump DIR]\n"
           "              [--read-out FILE] [--quiet] [--debug] [--list-schemes] [--help]\n"
           "\n"
           "Runs one programming job on the simulated four-socket programmer (devices of 8192 blocks\n"
           "of 64 pages). Sockets are numbered 1 to 4 as the event log numbers them.\n"
           "\n"
           "The image: whole pages of 2112 bytes (2048 main bytes, then 64 spare bytes) in block order,\n"
           "64 pages a block, each 16-bit device word high byte first; a short last block is padded with\n"
           "0xFF. The first word of each page's spare area carries the factory bad-block mark: it must\n"
           "read 0xFFFF unless \"Check BB Marker In DataFile=0\" is given. An empty image is refused.\n"
           "\n"
           "Options: NAME=VALUE by their exact names, on the command line or one a line in an options\n"
           "file ('#' starts a comment). \"Bad block handling type\" (a scheme's ID, see --list-schemes)\n"
           "is required. Numbers are decimal or 0x-hexadecimal. Any argument's value may also be given\n"
           "as --name=value.\n"
           "\n"
           "Defaults: --ops erase,blank,program,verify,read, --fpga accelerated at revision 6 (kelvory:\n"
           "revision 2; standard: version 8), --sockets 1,2,3,4, --seed 1.\n"
           "--fpga-revision N\n"
           "                the FPGA's revision, 0 to 255 (a standard build's version).\n"
           "--demo          the built-in job: a 64-block image, \"Bad block handling type=1\" and six\n"
           "                factory bad blocks a socket; every other argument applies on top of these.\n"
           "--bad-blocks, --random-bad-blocks\n"
           "                factory bad blocks of new devices (not of devices kept by --devices);\n"
           "                --seed goes with --random-bad-blocks only.\n"
           "--devices DIR   keeps each socket's device as DIR/socket-N.pages between runs.\n"
           "--dump DIR      writes each active socket's device as DIR/socket-N.bin: every page, main\n"
           "                then spare, from block 0 to the last block that is not erased, factory-bad\n"
           "                blocks included.\n"
           "--read-out FILE writes the image read from the lowest-numbered socket read (needs read).\n"
           "--quiet         no progress lines on the error stream.\n"
           "\n"
           "Exit status: 0 all passed, 1 a socket or an operation failed, 2 bad usage or input, or an\n"
           "output that could not be written, 3 the module raised an error.\n";
}
