#include "JobRunner.h"

#include "BadBlockMgr.h"
#include "DeviceModule.h"
#include "FlashAlg64.h"
#include "JobImage.h"
#include "JobReport.h"
#include "SimProgrammer.h"
#include "host/ModuleSession.h"
#include "nand/NandImageFile.h"
#include "ose/OseKernel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

constexpr u32 kDemoImageBlocks = 64;
constexpr u32 kDemoBadBlocksPerSocket = 6;
// The demo's bad blocks lie in the first blocks, some inside the image, so that its dumps stay
// small; block 0 stays good, as the skip scheme requires.
constexpr u32 kDemoBadBlockRange = 2 * kDemoImageBlocks;
constexpr u32 kDemoSeed = 2026;
constexpr u8 kDefaultAcceleratedRevision = 6;
constexpr u8 kDefaultKelvoryRevision = 2;
constexpr u32 kProgramVerifyMap = 1;
// The host's current-operation word while it erases, blank-checks or reads: neither a program
// nor a verify.
constexpr u32 kJobOpOther = 0;
const char* const kSchemeOption = "Bad block handling type";

FpgaSettings FpgaFor(const JobSpec& spec)
{
    switch (spec.fpga) {
    case FpgaBuild::Standard:
        return FpgaSettings::Standard(static_cast<u16>(spec.fpgaRevision.value_or(8)));
    case FpgaBuild::Kelvory:
        return FpgaSettings::Kelvory(static_cast<u8>(spec.fpgaRevision.value_or(kDefaultKelvoryRevision)));
    case FpgaBuild::Accelerated:
        break;
    }
    return FpgaSettings::Accelerated(static_cast<u8>(spec.fpgaRevision.value_or(kDefaultAcceleratedRevision)));
}

u8 DutMaskOfSockets(u8 socketMask)
{
    u8 duts = 0;
    for (u32 socket = 1; socket <= 4; ++socket) {
        if (socketMask & (1u << (socket - 1))) {
            duts |= static_cast<u8>(1u << DutOfSocket(socket));
        }
    }
    return duts;
}

std::string DevicePath(const std::string& dir, u32 socket, const char* suffix)
{
    return (std::filesystem::path(dir) / ("socket-" + std::to_string(socket) + suffix)).string();
}

// The job's image windows, as the host pages the image in.
ImagePageInfo Window(std::vector<u8>& bytes, const ImageGeometry& geometry, u32 firstBlock, u32 blocks)
{
    ImagePageInfo info{};
    const u64 offset = static_cast<u64>(firstBlock) * geometry.BlockBytes();
    info.beg_data_p = bytes.data() + offset;
    info.end_data_p = info.beg_data_p + static_cast<u64>(blocks) * geometry.BlockBytes() - 1;
    info.beg_data_offset = static_cast<u32>(offset);
    info.beg_data_offset_hi = static_cast<u32>(offset >> 32);
    info.beg_blk = firstBlock;
    info.num_blks = blocks;
    info.ms_position = MS_POSITION_FROM_OFFSET;
    return info;
}

// Address modes of the description: two column and three row cycles, or one column cycle (a
// small page's column fits a byte) and three row cycles.
constexpr u32 kAleStyleLargePage = 3;
constexpr u32 kAleStyleSmallPage = 1;
constexpr u32 kNandFlagLargePage = 1u << 0;

// The module's device description shaped like the job's devices while the job runs: their
// block count, bus width, page's main and spare words, page class (address cycles, read
// confirm) and the sector table that places each block in the image. The description's
// mutable tables go back as they were, as a fresh load of the module would have them.
class DescriptionShape {
public:
    DescriptionShape(u32 blocks, const DeviceShape& shape)
        : m_saved(alg_params), m_savedParms(_parms), m_savedSectors(std::begin(_sects), std::end(_sects))
    {
        std::copy(std::begin(default_BBmark_16bitsmallpage), std::end(default_BBmark_16bitsmallpage), m_savedMarkTable);
        alg_params.dev_blocks = blocks;
        alg_params.img_blocks = blocks;
        alg_params.blk_bad_max = std::min(alg_params.blk_bad_max, blocks / 4);
        alg_params.main_words = shape.mainWords;
        alg_params.spare_words = shape.spareWords;
        alg_params.ale_style = shape.smallPage ? kAleStyleSmallPage : kAleStyleLargePage;
        _parms.bus_width = static_cast<u8>(shape.busWidth);
        _parms.nand_flags = shape.smallPage ? _parms.nand_flags & ~kNandFlagLargePage : _parms.nand_flags | kNandFlagLargePage;
        const u32 blockWords = alg_params.pages_per_blk * (shape.mainWords + shape.spareWords);
        for (u32 k = 0; k < DEVICE_NUM_SECTORS; ++k) {
            _sects[k] = {k * blockWords, k * blockWords + blockWords - 1};
        }
    }
    ~DescriptionShape()
    {
        alg_params = m_saved;
        _parms = m_savedParms;
        std::copy(m_savedSectors.begin(), m_savedSectors.end(), std::begin(_sects));
        std::copy(std::begin(m_savedMarkTable), std::end(m_savedMarkTable), default_BBmark_16bitsmallpage);
    }
    DescriptionShape(const DescriptionShape&) = delete;
    DescriptionShape& operator=(const DescriptionShape&) = delete;

private:
    StdNandParamsPins m_saved;
    DEVPARMS m_savedParms;
    std::vector<DEVSECTORS> m_savedSectors;
    u16 m_savedMarkTable[DEFAULT_BBMARK_CODES];
};

// The simulated device of the job: one cell a bus word, with the address cycles of the shape.
NandGeometry DeviceGeometry(const DeviceShape& shape, u32 blocks)
{
    NandGeometry geometry;
    geometry.blocks = blocks;
    geometry.mainWords = shape.mainWords;
    geometry.spareWords = shape.spareWords;
    geometry.smallPage = shape.smallPage;
    geometry.columnCycles = shape.smallPage ? 1 : 2;
    return geometry;
}

class Job {
public:
    Job(const JobSpec& spec, std::ostream& out, std::ostream& err, JobOutcome* outcome)
        : m_spec(spec), m_out(out), m_err(err), m_outcome(outcome)
    {
    }

    int Run();

private:
    void SetUpDevices();
    void SetUpHost();
    void RunOperation(JobOp op, FlashAlg64& alg);
    u32 ReadEverySocket(FlashAlg64& alg, u8 duts);
    u32 OverWindows(const char* name, const std::function<u32(ImagePageInfo&)>& call, std::vector<u8>& bytes);
    void Record(const std::string& name, u32 result, u8 activeBefore, std::size_t reportsBefore);
    void SaveDevices();
    void WarnUnreadOptions();

    const JobSpec& m_spec;
    std::ostream& m_out;
    std::ostream& m_err;
    JobOutcome* m_outcome;
    ImageGeometry m_geometry;
    LoadedImage m_image;
    std::map<u32, std::vector<u8>> m_readBack;  // by socket
    std::unique_ptr<SimProgrammer> m_sim;
    JobReport m_report;
};

void Job::SetUpDevices()
{
    const NandDevice::FactoryMark mark =
        m_spec.singleWordFactoryMarks ? NandDevice::FactoryMark::SingleWord : NandDevice::FactoryMark::MarkPages;
    for (u32 socket = 1; socket <= 4; ++socket) {
        NandDevice& device = m_sim->Dut(static_cast<int>(DutOfSocket(socket)));
        const std::string kept = m_spec.devicesDir.empty() ? "" : DevicePath(m_spec.devicesDir, socket, ".pages");
        if (!kept.empty() && std::filesystem::exists(kept)) {
            if (!nand_file::LoadSparse(device, kept)) {
                throw JobUsageError("--devices: cannot read '" + kept + "'");
            }
            continue;  // a kept device already carries its factory marks
        }
        if (auto it = m_spec.badBlocks.find(socket); it != m_spec.badBlocks.end()) {
            for (u32 block : it->second) {
                if (block >= m_geometry.deviceBlocks) {
                    throw JobUsageError("--bad-blocks: block " + std::to_string(block) + " is past the device end");
                }
            }
            device.FactoryBadBlocksSet(it->second, mark);
        }
        if (m_spec.randomBadBlocks) {
            device.FactoryBadBlocksRandom(m_spec.seed * 4u + socket, *m_spec.randomBadBlocks, mark);
        }
    }
}

void Job::SetUpHost()
{
    SimHost& host = m_sim->host;
    for (const JobOption& option : m_spec.options) {
        host.OptionTextSet(option.name, option.text);
        if (option.number) {
            host.OptionSet(option.name, *option.number);
        }
    }
    // Program, verify and blank check cover the image's blocks only, as the host's map selects.
    for (u32 block = m_image.blocks; block < m_geometry.deviceBlocks; ++block) {
        host.BlockOpMapSet(kProgramVerifyMap, block, false);
    }
    // The host keeps the one copy of the image; the windows are over its bytes.
    host.ImageSet(std::move(m_image.bytes));
    host.ActiveDutsSet(DutMaskOfSockets(m_spec.socketMask));
}

void Job::Record(const std::string& name, u32 result, u8 activeBefore, std::size_t reportsBefore)
{
    const auto& all = m_sim->host.MisCompares();
    std::vector<SimHost::MisCompareReport> failures(all.begin() + static_cast<std::ptrdiff_t>(reportsBefore), all.end());
    m_report.Add(name, result, activeBefore, std::move(failures));
}

u32 Job::OverWindows(const char* name, const std::function<u32(ImagePageInfo&)>& call, std::vector<u8>& bytes)
{
    u32 result = RES_PASS;
    for (u32 first = 0; first < m_image.blocks && result == RES_PASS; first += kJobWindowBlocks) {
        const u32 blocks = std::min(kJobWindowBlocks, m_image.blocks - first);
        ImagePageInfo info = Window(bytes, m_geometry, first, blocks);
        // The programmer's mass storage streams the job's image: its windows may take that path.
        info.xfer_mode = &bytes == &m_sim->host.ImageBytes() ? XFER_MODE_MASS_STORAGE : 0;
        result = call(info);
        m_err << "\r" << name << ": block " << first + blocks << " of " << m_image.blocks << std::flush;
    }
    m_err << "\n";
    return result;
}

void Job::RunOperation(JobOp op, FlashAlg64& alg)
{
    const u8 activeBefore = m_sim->host.ActiveDuts();
    const std::size_t reportsBefore = m_sim->host.MisCompares().size();
    u32 result = RES_PASS;
    m_sim->host.JobOpSet(kJobOpOther);
    switch (op) {
    case JobOp::Erase:
        m_err << "erase\n";
        result = alg.Erase();
        break;
    case JobOp::BlankCheck:
        m_err << "blank check\n";
        result = alg.BlankCheck();
        break;
    case JobOp::Program:
        m_sim->host.JobOpSet(AlgorithmTypes::JOB_OP_PROGRAM);
        result = OverWindows("program", [&](ImagePageInfo& info) { return alg.Program(info); }, m_sim->host.ImageBytes());
        break;
    case JobOp::Verify:
        m_sim->host.JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
        result = OverWindows("verify", [&](ImagePageInfo& info) { return alg.Verify(info); }, m_sim->host.ImageBytes());
        break;
    case JobOp::Read:
        result = ReadEverySocket(alg, activeBefore);
        break;
    }
    Record(JobOpName(op), result, activeBefore, reportsBefore);
}

// The host reads one socket at a time through the single-socket port, each into an image of its own.
u32 Job::ReadEverySocket(FlashAlg64& alg, u8 duts)
{
    u32 result = RES_PASS;
    for (u32 socket = 1; socket <= 4 && result == RES_PASS; ++socket) {
        const u32 dut = DutOfSocket(socket);
        if (!(duts & (1u << dut))) {
            continue;
        }
        std::vector<u8>& bytes = m_readBack[socket];
        bytes.assign(m_sim->host.Image().size(), 0xFF);
        m_sim->host.SingleSocketSelect(static_cast<u8>(dut));
        const std::string name = "read socket " + std::to_string(socket);
        result = OverWindows(name.c_str(), [&](ImagePageInfo& info) { return alg.Read(info); }, bytes);
        // Back to all the sockets that were in the job, less any the read failed.
        const u8 left = m_sim->host.ActiveDuts();
        m_sim->host.GangSelect(static_cast<u8>((duts & ~(1u << dut)) | left));
        duts = static_cast<u8>((duts & ~(1u << dut)) | left);
    }
    return result;
}

void Job::SaveDevices()
{
    const u8 active = DutMaskOfSockets(m_spec.socketMask);
    if (!m_spec.devicesDir.empty()) {
        std::filesystem::create_directories(m_spec.devicesDir);
        for (u32 socket = 1; socket <= 4; ++socket) {
            const std::string path = DevicePath(m_spec.devicesDir, socket, ".pages");
            if (!nand_file::SaveSparse(m_sim->Dut(static_cast<int>(DutOfSocket(socket))), path)) {
                m_err << "nandjob: cannot write '" << path << "'\n";
            }
        }
    }
    if (!m_spec.dumpDir.empty()) {
        std::filesystem::create_directories(m_spec.dumpDir);
        for (u32 socket = 1; socket <= 4; ++socket) {
            if (!(active & (1u << DutOfSocket(socket)))) {
                continue;
            }
            const std::string path = DevicePath(m_spec.dumpDir, socket, ".bin");
            const long blocks = nand_file::DumpRaw(m_sim->Dut(static_cast<int>(DutOfSocket(socket))), path);
            if (blocks < 0) {
                m_err << "nandjob: cannot write '" << path << "'\n";
            } else {
                m_out << "dump: " << path << " (blocks 0 to " << blocks - 1
                      << "; every later block is erased)\n";
            }
        }
    }
    if (!m_spec.readOutPath.empty() && !m_readBack.empty()) {
        // The image read from the lowest-numbered socket that was read.
        const auto& [socket, bytes] = *m_readBack.begin();
        std::ofstream file(m_spec.readOutPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (file) {
            m_out << "read-back image: " << m_spec.readOutPath << " (socket " << socket << ")\n";
        } else {
            m_err << "nandjob: cannot write '" << m_spec.readOutPath << "'\n";
        }
    }
}

void Job::WarnUnreadOptions()
{
    for (const JobOption& option : m_spec.options) {
        if (m_sim->host.OptionsAsked().count(option.name) == 0) {
            m_err << "nandjob: warning: option '" << option.name << "' was never read by the module\n";
        }
    }
}

int Job::Run()
{
    const DeviceShape shape = m_spec.Shape();
    m_geometry.deviceBlocks = m_spec.deviceBlocks;
    m_geometry.mainBytes = shape.MainBytes();
    m_geometry.spareBytes = shape.SpareBytes();
    if (m_spec.demo) {
        m_image = DemoImage(m_geometry, kDemoImageBlocks);
    } else if (!m_spec.imagePath.empty()) {
        m_image = LoadImageFile(m_spec.imagePath, m_geometry);
        if (m_image.fileBytes != m_image.bytes.size()) {
            m_err << "nandjob: image '" << m_spec.imagePath << "' is " << m_image.fileBytes
                  << " bytes: padded with 0xFF to " << m_image.bytes.size() << " bytes (" << m_image.blocks
                  << " blocks)\n";
        }
    }
    SimProgrammerConfig config;
    config.fpga = FpgaFor(m_spec);
    config.geometry = DeviceGeometry(shape, m_geometry.deviceBlocks);
    m_sim = std::make_unique<SimProgrammer>(config);
    SetUpDevices();
    SetUpHost();
    if (m_spec.beforeRun) {
        m_spec.beforeRun(*m_sim);
    }
    const DescriptionShape description(m_geometry.deviceBlocks, shape);
    ose::DebugOutputClear();
    ose::DebugEcho(m_spec.debug);

    int status = JOB_EXIT_PASS;
    {
        ModuleSession module;
        TarvellAlgorithm* handle = module.Connect(&m_sim->host);
        if (handle == nullptr) {
            m_err << "nandjob: the module handed back no algorithm object\n";
            return JOB_EXIT_MODULE_ERROR;
        }
        // The host reaches the whole object from its TarvellAlgorithm part, as for type 5.
        FlashAlg64& alg = *static_cast<FlashAlg64*>(static_cast<FlashAlg*>(handle));
        try {
            alg.Initialize();
            const u8 activeBefore = m_sim->host.ActiveDuts();
            alg.PowerUp();
            Record("powerup", RES_PASS, activeBefore, 0);
            for (JobOp op : m_spec.ops) {
                if (m_sim->host.ActiveDuts() == 0) {
                    m_err << "nandjob: no socket is left; the job stops\n";
                    break;
                }
                RunOperation(op, alg);
                if (m_report.Rows().back().result != RES_PASS) {
                    break;
                }
            }
            // The power-down re-scan fails the sockets whose marks changed: a row of its own.
            const u8 activeAtPowerDown = m_sim->host.ActiveDuts();
            const std::size_t reportsAtPowerDown = m_sim->host.MisCompares().size();
            alg.PowerDown();
            Record("powerdown", RES_PASS, activeAtPowerDown, reportsAtPowerDown);
        } catch (const HostException& e) {
            m_out << "module error " << e.code << " at " << e.file << " line " << e.line;
            m_out << (e.text.empty() ? std::string() : ": " + e.text) << "\n";
            status = JOB_EXIT_MODULE_ERROR;
        }
        module.Destroy();
    }

    m_out << "--- event log ---\n" << m_sim->host.EventLogText();
    if (m_spec.debug) {
        m_out << "--- debug output ---\n" << ose::DebugOutput();
    }
    m_out << "--- results ---\n";
    m_report.Print(m_out);
    SaveDevices();
    WarnUnreadOptions();
    if (m_outcome != nullptr) {
        m_outcome->readBack = m_readBack;
        for (u32 socket = 1; socket <= 4; ++socket) {
            m_outcome->devices.insert_or_assign(socket, m_sim->Dut(static_cast<int>(DutOfSocket(socket))).Store());
        }
    }
    if (status == JOB_EXIT_PASS && !m_report.AllPassed()) {
        status = JOB_EXIT_FAIL;
    }
    return status;
}

} // namespace

JobSpec DemoJobSpec()
{
    JobSpec spec;
    spec.demo = true;
    spec.fpga = FpgaBuild::Accelerated;
    spec.options.push_back(ParseOption(std::string(kSchemeOption) + "=1", "demo"));
    u32 state = kDemoSeed;
    for (u32 socket = 1; socket <= 4; ++socket) {
        std::vector<u32>& blocks = spec.badBlocks[socket];
        while (blocks.size() < kDemoBadBlocksPerSocket) {
            state = state * 1103515245u + 12345u;
            const u32 block = 1 + (state >> 8) % (kDemoBadBlockRange - 1);
            if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) {
                blocks.push_back(block);
            }
        }
        std::sort(blocks.begin(), blocks.end());
    }
    spec.dumpDir = "build/demo";
    return spec;
}

int RunJob(const JobSpec& spec, std::ostream& out, std::ostream& err, JobOutcome* outcome)
{
    Job job(spec, out, err, outcome);
    return job.Run();
}

void ListSchemes(std::ostream& out)
{
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::BB_QUERY_FP query = BadBlockMgr::BBQ_Ptrs[i];
        const char* name = nullptr;
        const char* file = nullptr;
        u32 id = 0;
        if (query != nullptr && BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_NAME, &name) &&
            BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file) &&
            BadBlockMgr::QueryUniqueID(query, &id)) {
            out << id << '\t' << name << '\t' << file << '\n';
        }
    }
}

int JobMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        JobSpec spec = ParseCommandLine(args);
        if (spec.help) {
            out << UsageText();
            return JOB_EXIT_PASS;
        }
        if (spec.listSchemes) {
            ListSchemes(out);
            return JOB_EXIT_PASS;
        }
        if (spec.demo) {
            JobSpec demo = DemoJobSpec();
            demo.debug = spec.debug;
            if (!spec.dumpDir.empty()) {
                demo.dumpDir = spec.dumpDir;
            }
            spec = demo;
        } else if (spec.imagePath.empty()) {
            throw JobUsageError("no image: give --image FILE or --demo");
        }
        return RunJob(spec, out, err);
    } catch (const JobUsageError& e) {
        err << "nandjob: " << e.what() << "\n";
        return JOB_EXIT_USAGE;
    }
}
