#include "JobSpec.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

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
constexpr FpgaName kFpgaNames[] = {
    {"standard", FpgaBuild::Standard}, {"accelerated", FpgaBuild::Accelerated}, {"kelvory", FpgaBuild::Kelvory},
};

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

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

std::optional<u32> ParseNumber(const std::string& text)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<u32>(value);
}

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

} // namespace

DeviceShape JobSpec::Shape() const
{
    if (deviceShape) {
        return *deviceShape;
    }
    if (deviceBusWidth != 8 && deviceBusWidth != 16) {
        throw JobUsageError("device bus width " + std::to_string(deviceBusWidth) + " is neither 8 nor 16");
    }
    return deviceBusWidth == 8 ? device_shape::kX8Page2048 : device_shape::kModule;
}

const char* JobOpName(JobOp op)
{
    for (const OpName& name : kOpNames) {
        if (name.op == op) {
            return name.word;
        }
    }
    return "?";
}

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
    std::ifstream in(path);
    if (!in) {
        throw JobUsageError("--options: cannot read '" + path + "'");
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string content = Trim(line.substr(0, line.find('#')));
        if (!content.empty()) {
            spec.options.push_back(ParseOption(content, path + ":" + std::to_string(number)));
        }
    }
}

JobSpec ParseCommandLine(const std::vector<std::string>& args)
{
    JobSpec spec;
    auto value = [&](std::size_t& i) -> const std::string& {
        if (i + 1 >= args.size()) {
            throw JobUsageError(args[i] + ": missing value");
        }
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--demo") {
            spec.demo = true;
        } else if (arg == "--help" || arg == "-h") {
            spec.help = true;
        } else if (arg == "--list-schemes") {
            spec.listSchemes = true;
        } else if (arg == "--debug") {
            spec.debug = true;
        } else if (arg == "--image") {
            spec.imagePath = value(i);
        } else if (arg == "--option") {
            spec.options.push_back(ParseOption(value(i), "--option"));
        } else if (arg == "--options") {
            ReadOptionsFile(value(i), spec);
        } else if (arg == "--ops") {
            spec.ops.clear();
            for (const std::string& word : SplitCommas(value(i))) {
                bool known = false;
                for (const OpName& name : kOpNames) {
                    if (word == name.word) {
                        spec.ops.push_back(name.op);
                        known = true;
                    }
                }
                if (!known) {
                    throw JobUsageError("--ops: unknown operation '" + word +
                                        "' (erase, blank, program, verify, read)");
                }
            }
        } else if (arg == "--fpga") {
            const std::string& word = value(i);
            bool known = false;
            for (const FpgaName& name : kFpgaNames) {
                if (word == name.word) {
                    spec.fpga = name.build;
                    known = true;
                }
            }
            if (!known) {
                throw JobUsageError("--fpga: unknown build '" + word + "' (standard, accelerated, kelvory)");
            }
        } else if (arg == "--fpga-revision") {
            spec.fpgaRevision = RequireNumber(value(i), "--fpga-revision");
        } else if (arg == "--sockets") {
            spec.socketMask = 0;
            for (const std::string& word : SplitCommas(value(i))) {
                spec.socketMask |= static_cast<u8>(1u << (RequireSocket(word, "--sockets") - 1));
            }
        } else if (arg == "--bad-blocks") {
            const std::string& list = value(i);
            const auto colon = list.find(':');
            if (colon == std::string::npos) {
                throw JobUsageError("--bad-blocks: expected SOCKET:BLOCK,BLOCK,... in '" + list + "'");
            }
            const u32 socket = RequireSocket(list.substr(0, colon), "--bad-blocks");
            for (const std::string& word : SplitCommas(list.substr(colon + 1))) {
                spec.badBlocks[socket].push_back(RequireNumber(word, "--bad-blocks"));
            }
        } else if (arg == "--random-bad-blocks") {
            spec.randomBadBlocks = RequireNumber(value(i), "--random-bad-blocks");
        } else if (arg == "--seed") {
            spec.seed = RequireNumber(value(i), "--seed");
        } else if (arg == "--devices") {
            spec.devicesDir = value(i);
        } else if (arg == "--dump") {
            spec.dumpDir = value(i);
        } else if (arg == "--read-out") {
            spec.readOutPath = value(i);
        } else {
            throw JobUsageError("unknown argument '" + arg + "' (see --help)");
        }
    }
    if (spec.socketMask == 0) {
        throw JobUsageError("--sockets: no socket given");
    }
    return spec;
}

std::string UsageText()
{
    return "usage: nandjob [--demo] [--image FILE] [--option NAME=VALUE]... [--options FILE]\n"
           "              [--ops erase,blank,program,verify,read] [--fpga standard|accelerated|kelvory]\n"
           "              [--fpga-revision N] [--sockets 1,2,3,4] [--bad-blocks SOCKET:BLOCK,BLOCK,...]...\n"
           "              [--random-bad-blocks N --seed S] [--devices DIR] [--dump DIR]\n"
           "              [--read-out FILE] [--debug] [--list-schemes] [--help]\n"
           "\n"
           "Runs one programming job on the simulated four-socket programmer. Sockets are numbered\n"
           "1 to 4 as the event log numbers them. Options are given by their exact names.\n"
           "--dump writes each active socket's device as DIR/socket-N.bin up to its last programmed\n"
           "block; --devices keeps the devices' contents between runs.\n"
           "Exit status: 0 all passed, 1 a socket or an operation failed, 2 bad usage or input,\n"
           "3 the module raised an error.\n";
}
