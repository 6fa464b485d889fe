/*
 * Runs one programming job on four simulated sockets and prints its outcome. JobMain parses the
 * arguments and hands a JobSpec to RunJob, whose Job loads the image, checks paths, builds the
 * simulator, sets up devices and host, calls the module's operations in order and then writes
 * results and outputs. The order matters: the image is checked against the job's geometry, and its
 * bytes move into the host before an operation runs. A job that cannot start leaves as
 * JobUsageError, a module error arrives as HostException and is caught in RunModule, and socket
 * failures are taken from the host's reports.
 */
#include "JobRunner.h"

#include "BadBlockMgr.h"
#include "DeviceModule.h"
#include "FlashAlg64.h"
#include "JobFiles.h"
#include "JobImage.h"
#include "JobProgress.h"
#include "JobReport.h"
#include "SimProgrammer.h"
#include "host/ModuleSession.h"
#include "nand/NandImageFile.h"
#include "ose/OseKernel.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

constexpr u8 kDefaultAcceleratedRevision = 6;
constexpr u8 kDefaultKelvoryRevision = 2;
constexpr u32 kEraseMap = 0;
constexpr u32 kProgramVerifyMap = 1;
// The host's current-operation word while it erases, blank-checks or reads: neither a program
// nor a verify.
constexpr u32 kJobOpOther = 0;
// Event-log lines that say why the module refused a job, shown with its error (whose own text
// may be only the last detail it traced).
constexpr const char* kRefusalReasons[] = {"Datafile has invalid bad block mark"};

// Takes the revision from the spec or else the build's default, which is 8 for Standard. The
// accelerated case breaks to the last return, so each path returns a value.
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

// Socket n is bit n - 1 of the incoming mask but bit DutOfSocket(n) of the result, so the two
// kinds of mask must not be mixed. A mask of 0x5 gives the DUT bits of sockets 1 and 3.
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

// Socket 3 with the suffix ".pages" gives "socket-3.pages" inside dir. Kept devices and dumps
// share this naming and differ in the suffix.
std::string DevicePath(const std::string& dir, u32 socket, const char* suffix)
{
    return (std::filesystem::path(dir) / ("socket-" + std::to_string(socket) + suffix)).string();
}

// A window of the job's image, as the host pages the image in: blocks [firstBlock, firstBlock +
// blocks) held at `data`.
ImagePageInfo Window(u8* data, const ImageGeometry& geometry, u32 firstBlock, u32 blocks)
{
    ImagePageInfo info{};
    // Worked out in 64 bits and then split in two: at 135168 bytes a block, block 32768 starts at
    // 0x108000000, stored as low word 0x08000000 and high word 1.
    const u64 offset = static_cast<u64>(firstBlock) * geometry.BlockBytes();
    info.beg_data_p = data;
    // Points at the last byte, not one past it. A window therefore needs at least one block, and
    // its length is end minus begin plus 1, as ReadBack::Take computes it.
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
    // Saves the globals before the first change to them. The mark table is copied although the
    // constructor leaves it alone, so that the destructor can undo what is written to it during
    // the run. The object must live for as long as the module runs.
    DescriptionShape(u32 blocks, const DeviceShape& shape)
        : m_saved(alg_params), m_savedParms(_parms), m_savedSectors(std::begin(_sects), std::end(_sects))
    {
        std::copy(std::begin(default_BBmark_16bitsmallpage), std::end(default_BBmark_16bitsmallpage), m_savedMarkTable);
        alg_params.dev_blocks = blocks;
        alg_params.img_blocks = blocks;
        // Lowers the limit to a quarter of the device where it is higher: 1024 blocks allow at
        // most 256 bad ones.
        alg_params.blk_bad_max = std::min(alg_params.blk_bad_max, blocks / 4);
        alg_params.main_words = shape.mainWords;
        alg_params.spare_words = shape.spareWords;
        alg_params.ale_style = shape.smallPage ? kAleStyleSmallPage : kAleStyleLargePage;
        _parms.bus_width = static_cast<u8>(shape.busWidth);
        _parms.nand_flags = shape.smallPage ? _parms.nand_flags & ~kNandFlagLargePage : _parms.nand_flags | kNandFlagLargePage;
        // Main and spare words both count, so the sectors lie end to end: with 1056 words a page
        // and 64 pages a block, sector 1 runs from word 67584 to 135167.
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

// Progress of one operation shown from its start to its end, however the operation ends.
class ProgressScope {
public:
    ProgressScope(JobProgress& progress, const std::string& name, u32 total) : m_progress(progress)
    {
        m_progress.Begin(name, total);
    }
    ~ProgressScope() { m_progress.End(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    JobProgress& m_progress;
};

// Erase and blank check are one call each: the module polls the host once a block, so the
// polls count the blocks done.
class PollCounter {
public:
    PollCounter(SimHost& host, JobProgress& progress) : m_host(host)
    {
        // The observer captures this object and the progress by address, so the counter cannot be
        // copied and both must live until the destructor clears it. Polls beyond the total leave
        // the count at the total, as Update limits it.
        m_host.PollObserverSet([this, &progress] { progress.Update(++m_polls); });
    }
    ~PollCounter() { m_host.PollObserverSet({}); }
    PollCounter(const PollCounter&) = delete;
    PollCounter& operator=(const PollCounter&) = delete;

private:
    SimHost& m_host;
    u32 m_polls = 0;
};

// One socket's read-back as the windows of its read come in, kept whole (for the job's outcome),
// written to the read-out file, or both. Pages the read leaves, and windows after a failed read,
// read as erased, as in an image-sized buffer filled with 0xFF.
class ReadBack {
public:
    // Either target may be null. The kept bytes are cleared, so a second read of a socket replaces
    // the first, and the full size is reserved so that appending windows does not reallocate.
    ReadBack(u64 imageBytes, std::vector<u8>* kept, OutputFile* file) : m_imageBytes(imageBytes), m_kept(kept), m_file(file)
    {
        if (m_kept != nullptr) {
            m_kept->clear();
            m_kept->reserve(static_cast<std::size_t>(imageBytes));
        }
    }

    // Appends without looking at the window's offset, so windows must arrive in ascending order
    // and without gaps.
    void Take(const ImagePageInfo& window)
    {
        const std::size_t bytes = static_cast<std::size_t>(window.end_data_p - window.beg_data_p) + 1;
        m_taken += bytes;
        if (m_kept != nullptr) {
            m_kept->insert(m_kept->end(), window.beg_data_p, window.beg_data_p + bytes);
        }
        if (m_file != nullptr) {
            m_file->Write(window.beg_data_p, bytes);
        }
    }

    // Must follow the last Take. If three of four equal windows were taken, the last quarter is
    // filled with 0xFF in both targets.
    void Finish()
    {
        if (m_kept != nullptr) {
            m_kept->resize(static_cast<std::size_t>(m_imageBytes), 0xFF);
        }
        if (m_file != nullptr && m_taken < m_imageBytes) {
            m_file->Fill(0xFF, static_cast<std::size_t>(m_imageBytes - m_taken));
        }
    }

private:
    u64 m_imageBytes;
    std::vector<u8>* m_kept;
    OutputFile* m_file;
    u64 m_taken = 0;
};

// One run of one job. m_sim is null until Run creates it, so the methods that reach the host or a
// device depend on that step. The spec and both streams are held by reference and must outlive the
// Job; m_outcome may be null.
class Job {
public:
    Job(const JobSpec& spec, std::ostream& out, std::ostream& err, JobOutcome* outcome)
        : m_spec(spec), m_out(out), m_err(err), m_outcome(outcome), m_progress(err, spec.progress)
    {
    }

    int Run();

private:
    void LoadImage();
    void CheckKeptDevices() const;
    void PrepareOutputs() const;
    void SetUpDevices();
    void SetUpHost();
    int RunModule();
    void Call(const char* operation);
    void RunOperation(JobOp op, FlashAlg64& alg);
    u32 Polled(const std::string& name, u32 map, const std::function<u32()>& call);
    u32 OverWindows(const std::string& name, const std::function<u8*(u32 first)>& data,
                    const std::function<u32(ImagePageInfo&)>& call,
                    const std::function<void(const ImagePageInfo&)>& done);
    u32 ReadEverySocket(FlashAlg64& alg, u8 duts);
    u32 ReadSocket(FlashAlg64& alg, u32 socket);
    void Record(const std::string& name, u32 result, u8 activeBefore, std::size_t reportsBefore);
    std::string ModuleErrorLine(const HostException& e) const;
    bool WriteOutputs();
    bool WriteDevices();
    bool WriteDumps();
    bool FinishReadOut();
    void WarnUnreadOptions();
    std::string KeptDevicePath(u32 socket) const { return DevicePath(m_spec.devicesDir, socket, ".pages"); }
    bool KeptDevice(u32 socket) const;

    const JobSpec& m_spec;
    std::ostream& m_out;
    std::ostream& m_err;
    JobOutcome* m_outcome;
    JobProgress m_progress;
    ImageGeometry m_geometry;
    // SetUpHost moves the bytes to the host; the block count stays valid here and bounds the
    // windows.
    LoadedImage m_image;
    std::map<u32, std::vector<u8>> m_readBack;  // by socket, for the outcome
    // Created by the first socket read when a read-out path was given, and null until then.
    std::unique_ptr<OutputFile> m_readOut;
    // 0 matches no socket, since sockets count from 1.
    u32 m_readOutSocket = 0;
    std::unique_ptr<SimProgrammer> m_sim;
    JobReport m_report;
    // The module call running, and where the event log stood when it began.
    const char* m_call = "";
    std::size_t m_callLogStart = 0;
    // Set once PowerUp has returned; without it WriteOutputs writes no files.
    bool m_poweredUp = false;
};

bool Job::KeptDevice(u32 socket) const
{
    std::error_code ec;
    // This overload does not throw: a path that cannot be examined counts as no kept device.
    return !m_spec.devicesDir.empty() && std::filesystem::exists(KeptDevicePath(socket), ec);
}

void Job::LoadImage()
{
    if (!m_spec.imagePath.empty()) {
        m_image = LoadImageFile(m_spec.imagePath, m_geometry);
        if (m_image.fileBytes != m_image.bytes.size()) {
            m_err << "nandjob: image '" << m_spec.imagePath << "' is " << m_image.fileBytes
                  << " bytes: padded with 0xFF to " << m_image.bytes.size() << " bytes (" << m_image.blocks
                  << " blocks)\n";
        }
    } else if (m_spec.demo) {
        m_image = DemoImage(m_geometry, kDemoImageBlocks);
    }
}

// A kept device carries the factory marks it was made with: bad blocks given for it would be
// ignored.
void Job::CheckKeptDevices() const
{
    for (u32 socket = 1; socket <= 4; ++socket) {
        if (!KeptDevice(socket)) {
            continue;
        }
        const std::string why = "socket " + std::to_string(socket) + "'s device is loaded from '" +
                                KeptDevicePath(socket) + "' with the bad blocks it has";
        // Looks at the blocks given for this socket and not at defaultBadBlocks, so a default list
        // does not refuse a kept device; SetUpDevices passes over it there.
        if (m_spec.badBlocks.count(socket) != 0) {
            throw JobUsageError("--bad-blocks: " + why);
        }
        if (m_spec.randomBadBlocks) {
            throw JobUsageError("--random-bad-blocks: " + why);
        }
    }
}

void Job::PrepareOutputs() const
{
    // The directories are made here, and WriteDevices and WriteDumps rely on them after the run.
    // The read-out file is only tested now and opened for its contents in ReadSocket.
    if (!m_spec.devicesDir.empty()) {
        OutputDirPrepare("--devices", m_spec.devicesDir);
    }
    if (!m_spec.dumpDir.empty()) {
        OutputDirPrepare("--dump", m_spec.dumpDir);
    }
    if (!m_spec.readOutPath.empty()) {
        OutputFileCheck("--read-out", m_spec.readOutPath);
    }
}

void Job::SetUpDevices()
{
    const NandDevice::FactoryMark mark =
        m_spec.singleWordFactoryMarks ? NandDevice::FactoryMark::SingleWord : NandDevice::FactoryMark::MarkPages;
    for (u32 socket = 1; socket <= 4; ++socket) {
        NandDevice& device = m_sim->Dut(static_cast<int>(DutOfSocket(socket)));
        if (KeptDevice(socket)) {
            const std::string kept = KeptDevicePath(socket);
            // Cleared so that a refusal without a system error can be told from a failed read,
            // which picks the message below.
            errno = 0;
            if (!nand_file::LoadSparse(device, kept)) {
                const std::string why = errno != 0 ? SystemReason(errno) : "not a device file of this page size";
                throw JobUsageError("--devices: cannot read '" + kept + "': " + why);
            }
            continue;  // a kept device already carries its factory marks
        }
        const auto own = m_spec.badBlocks.find(socket);
        const auto fallback = m_spec.defaultBadBlocks.find(socket);
        // The socket's own list replaces the default one rather than adding to it. An own list
        // that is empty still counts as found, so it switches the defaults off.
        const std::vector<u32>* blocks = own != m_spec.badBlocks.end() ? &own->second
                                         : fallback != m_spec.defaultBadBlocks.end() ? &fallback->second
                                                                                     : nullptr;
        if (blocks != nullptr) {
            // The whole list is checked before the device is marked.
            for (u32 block : *blocks) {
                if (block >= m_geometry.deviceBlocks) {
                    throw JobUsageError("--bad-blocks: block " + std::to_string(block) + " is past the device end");
                }
            }
            device.FactoryBadBlocksSet(*blocks, mark);
        }
        if (m_spec.randomBadBlocks) {
            // Gives each socket its own seed: job seed 7 yields 29 to 32 and job seed 8 yields 33
            // to 36, so neighbouring job seeds share none.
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
        // The erase map is not narrowed here. An image of 64 blocks on a device of 8192 switches
        // off blocks 64 to 8191 in this map.
        host.BlockOpMapSet(kProgramVerifyMap, block, false);
    }
    // The host keeps the one copy of the image; the windows are over its bytes.
    host.ImageSet(std::move(m_image.bytes));
    host.ActiveDutsSet(DutMaskOfSockets(m_spec.socketMask));
}

void Job::Record(const std::string& name, u32 result, u8 activeBefore, std::size_t reportsBefore)
{
    const auto& all = m_sim->host.MisCompares();
    // The host's list grows over the whole job, so an operation's own reports are those from
    // reportsBefore on. The caller must take that index before the module call.
    std::vector<SimHost::MisCompareReport> failures(all.begin() + static_cast<std::ptrdiff_t>(reportsBefore), all.end());
    m_report.Add(name, result, activeBefore, std::move(failures));
}

void Job::Call(const char* operation)
{
    // Only the pointer is kept, so the string must outlive the call. RunModule names the failed
    // call by it, and ModuleErrorLine searches the log from the position taken here.
    m_call = operation;
    m_callLogStart = m_sim->host.EventLog().size();
}

u32 Job::Polled(const std::string& name, u32 map, const std::function<u32()>& call)
{
    // Counts the blocks enabled in the map, which is the number of polls expected when each of
    // them is handled.
    u32 total = 0;
    for (u32 block = 0; block < m_geometry.deviceBlocks; ++block) {
        total += m_sim->host.BlockOpMapGet(map, block) ? 1 : 0;
    }
    const ProgressScope progress(m_progress, name, total);
    // Declared after the progress scope and so destroyed before it: the observer is gone by the
    // time the progress ends.
    const PollCounter polls(m_sim->host, m_progress);
    const u32 result = call();
    if (result == RES_PASS) {
        m_progress.Update(total);  // blocks the scheme leaves alone count as done
    }
    return result;
}

// Walks the image from block 0 and stops after the first result other than RES_PASS. data supplies
// the window's memory, call hands it to the module, and done, when set, sees the window even if
// the call failed. With windows of 16 blocks, an image of 40 would go as 16, 16 and 8; an image of
// no blocks makes no call and passes.
u32 Job::OverWindows(const std::string& name, const std::function<u8*(u32 first)>& data,
                     const std::function<u32(ImagePageInfo&)>& call,
                     const std::function<void(const ImagePageInfo&)>& done)
{
    const ProgressScope progress(m_progress, name, m_image.blocks);
    u32 result = RES_PASS;
    for (u32 first = 0; first < m_image.blocks && result == RES_PASS; first += kJobWindowBlocks) {
        const u32 blocks = std::min(kJobWindowBlocks, m_image.blocks - first);
        ImagePageInfo info = Window(data(first), m_geometry, first, blocks);
        result = call(info);
        if (done) {
            done(info);
        }
        m_progress.Update(first + blocks);
    }
    return result;
}

void Job::RunOperation(JobOp op, FlashAlg64& alg)
{
    // Both values are taken before the module runs, because a failing socket can leave the active
    // mask and add reports during the operation.
    const u8 activeBefore = m_sim->host.ActiveDuts();
    const std::size_t reportsBefore = m_sim->host.MisCompares().size();
    Call(JobOpName(op));
    // Program and verify windows lie over the host's image, which its mass storage also streams.
    const auto overImage = [this](const char* name, const std::function<u32(ImagePageInfo&)>& call) {
        // The callable is captured by reference, which holds because OverWindows finishes before
        // overImage returns. The empty last argument means that nothing is collected per window.
        return OverWindows(
            name,
            [this](u32 first) {
                // Points into the host's own bytes instead of copying them; the block number is
                // widened first so that the product is formed in 64 bits.
                return m_sim->host.ImageBytes().data() + static_cast<u64>(first) * m_geometry.BlockBytes();
            },
            [&call](ImagePageInfo& info) {
                info.xfer_mode = XFER_MODE_MASS_STORAGE;
                return call(info);
            },
            {});
    };
    u32 result = RES_PASS;
    // Reset first, so that the word of an earlier program or verify does not stay set during an
    // erase, blank check or read.
    m_sim->host.JobOpSet(kJobOpOther);
    switch (op) {
    case JobOp::Erase:
        result = Polled("erase", kEraseMap, [&] { return alg.Erase(); });
        break;
    case JobOp::BlankCheck:
        result = Polled("blank check", kProgramVerifyMap, [&] { return alg.BlankCheck(); });
        break;
    case JobOp::Program:
        m_sim->host.JobOpSet(AlgorithmTypes::JOB_OP_PROGRAM);
        result = overImage("program", [&](ImagePageInfo& info) { return alg.Program(info); });
        break;
    case JobOp::Verify:
        m_sim->host.JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
        result = overImage("verify", [&](ImagePageInfo& info) { return alg.Verify(info); });
        break;
    case JobOp::Read:
        result = ReadEverySocket(alg, activeBefore);
        break;
    }
    // Not reached when the module throws: the report then holds the error and no row for this
    // operation.
    Record(JobOpName(op), result, activeBefore, reportsBefore);
}

// The host reads one socket at a time through the single-socket port.
u32 Job::ReadEverySocket(FlashAlg64& alg, u8 duts)
{
    u32 result = RES_PASS;
    for (u32 socket = 1; socket <= 4 && result == RES_PASS; ++socket) {
        const u32 dut = DutOfSocket(socket);
        // Sockets that were not active when the read began are passed over.
        if (!(duts & (1u << dut))) {
            continue;
        }
        m_sim->host.SingleSocketSelect(static_cast<u8>(dut));
        result = ReadSocket(alg, socket);
        // Back to all the sockets that were in the job, less any the read failed.
        const u8 left = m_sim->host.ActiveDuts();
        // The read socket's bit is replaced by what is still active after its read. With duts 0xF,
        // a failure of DUT 1 leaves 0 and gives 0xD, while a pass leaves 0x2 and gives 0xF again.
        duts = static_cast<u8>((duts & ~(1u << dut)) | left);
        // Done after a failed read too, so that power-down works on the remaining sockets and not
        // on the single one.
        m_sim->host.GangSelect(duts);
    }
    return result;
}

// One socket's read, a window at a time into a buffer of one window, each window handed to the
// socket's read-back.
u32 Job::ReadSocket(FlashAlg64& alg, u32 socket)
{
    // The first socket read claims the read-out file; later sockets find m_readOut set and do not
    // match m_readOutSocket.
    if (!m_spec.readOutPath.empty() && !m_readOut) {
        m_readOut = std::make_unique<OutputFile>(m_spec.readOutPath);
        m_readOutSocket = socket;
    }
    // The size is asked of the host because the image bytes were moved there. The address of the
    // map element stays valid, since std::map does not move its elements when others are added.
    ReadBack readBack(m_sim->host.Image().size(), m_outcome != nullptr ? &m_readBack[socket] : nullptr,
                      m_readOutSocket == socket ? m_readOut.get() : nullptr);
    std::vector<u8> window(static_cast<std::size_t>(kJobWindowBlocks) * m_geometry.BlockBytes());
    const u32 result = OverWindows(
        "read socket " + std::to_string(socket),
        [&](u32) {
            // The buffer is reused, so without this fill the pages a read leaves would show bytes
            // of the window before.
            std::fill(window.begin(), window.end(), static_cast<u8>(0xFF));
            return window.data();
        },
        [&](ImagePageInfo& info) { return alg.Read(info); },
        [&](const ImagePageInfo& info) { readBack.Take(info); });
    // Runs after a failed read as well, so the read-back still has the size of the image.
    readBack.Finish();
    return result;
}

std::string Job::ModuleErrorLine(const HostException& e) const
{
    std::string line = "module error " + std::to_string(e.code) + " at " + e.file + " line " + std::to_string(e.line);
    const auto& log = m_sim->host.EventLog();
    std::string reason;
    // Searches the lines logged since the running call began; min keeps the start within the log
    // if it has become shorter. If several lines match, the last one is used.
    for (std::size_t k = std::min(m_callLogStart, log.size()); k < log.size(); ++k) {
        for (const char* prefix : kRefusalReasons) {
            if (log[k].rfind(prefix, 0) == 0) {
                reason = log[k].substr(0, log[k].find_last_not_of("\r\n") + 1);
            }
        }
    }
    // Cuts trailing line ends. When the text holds nothing else, find_last_not_of returns npos and
    // adding 1 wraps to 0, which gives an empty string.
    std::string text = e.text.substr(0, e.text.find_last_not_of("\r\n") + 1);
    // Puts the reason first and the exception's text in brackets after it, unless the text already
    // contains the reason.
    if (!reason.empty() && text.find(reason) == std::string::npos) {
        text = text.empty() ? reason : reason + " (" + text + ")";
    }
    return text.empty() ? line : line + ": " + text;
}

int Job::RunModule()
{
    ModuleSession module;
    TarvellAlgorithm* handle = module.Connect(&m_sim->host);
    if (handle == nullptr) {
        m_err << "nandjob: the module handed back no algorithm object\n";
        // Makes the verdict read "module error 0 in connect"; m_poweredUp is still false, so no
        // device is written.
        m_report.ModuleError("connect", 0);
        return JOB_EXIT_MODULE_ERROR;
    }
    // The host reaches the whole object from its TarvellAlgorithm part, as for type 5.
    FlashAlg64& alg = *static_cast<FlashAlg64*>(static_cast<FlashAlg*>(handle));
    int status = JOB_EXIT_PASS;
    try {
        Call("initialize");
        alg.Initialize();
        const u8 activeBefore = m_sim->host.ActiveDuts();
        Call("powerup");
        alg.PowerUp();
        m_poweredUp = true;
        // Starts at report 0, so reports made during Initialize count towards power-up. The code
        // is fixed at RES_PASS, and sockets that failed show through their reports.
        Record("powerup", RES_PASS, activeBefore, 0);
        for (JobOp op : m_spec.ops) {
            // Leaves the loop and not the method, so power-down still runs and gets its row.
            if (m_sim->host.ActiveDuts() == 0) {
                m_err << "nandjob: no socket is left; the job stops\n";
                break;
            }
            RunOperation(op, alg);
            // back() has an element because RunOperation has just added its row. Later operations
            // are not tried after a result other than RES_PASS.
            if (m_report.Rows().back().result != RES_PASS) {
                break;
            }
        }
        // The power-down re-scan fails the sockets whose marks changed: a row of its own.
        const u8 activeAtPowerDown = m_sim->host.ActiveDuts();
        const std::size_t reportsAtPowerDown = m_sim->host.MisCompares().size();
        Call("powerdown");
        alg.PowerDown();
        Record("powerdown", RES_PASS, activeAtPowerDown, reportsAtPowerDown);
    } catch (const HostException& e) {
        m_out << ModuleErrorLine(e) << "\n";
        // The throw has skipped the remaining operations and power-down; m_call still names the
        // call that was running.
        m_report.ModuleError(m_call, e.code);
        status = JOB_EXIT_MODULE_ERROR;
    }
    // Reached after a normal end and after a caught module error alike.
    module.Destroy();
    return status;
}

// Saves all four sockets, in the job or not, under the paths that KeptDevice looks for, so a later
// job with the same directory loads them. A failure on one socket does not stop the others.
bool Job::WriteDevices()
{
    bool written = true;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const std::string path = KeptDevicePath(socket);
        errno = 0;
        if (!nand_file::SaveSparse(m_sim->Dut(static_cast<int>(DutOfSocket(socket))), path)) {
            m_err << "nandjob: --devices: cannot write '" << path << "': " << SystemReason(errno) << "\n";
            written = false;
        }
    }
    return written;
}

bool Job::WriteDumps()
{
    bool written = true;
    // Taken from the spec and not from the host's current mask, so that sockets that failed during
    // the job are dumped too.
    const u8 active = DutMaskOfSockets(m_spec.socketMask);
    for (u32 socket = 1; socket <= 4; ++socket) {
        if (!(active & (1u << DutOfSocket(socket)))) {
            continue;
        }
        const std::string path = DevicePath(m_spec.dumpDir, socket, ".bin");
        errno = 0;
        // A negative value means failure and anything else is a count, so 10 is shown as blocks 0
        // to 9.
        const long blocks = nand_file::DumpRaw(m_sim->Dut(static_cast<int>(DutOfSocket(socket))), path);
        if (blocks < 0) {
            m_err << "nandjob: --dump: cannot write '" << path << "': " << SystemReason(errno) << "\n";
            written = false;
        } else if (blocks == 0) {
            m_out << "dump: " << path << " (empty: every block is erased)\n";
        } else {
            m_out << "dump: " << path << " (blocks 0 to " << blocks - 1 << "; every later block is erased)\n";
        }
    }
    return written;
}

bool Job::FinishReadOut()
{
    // Needs m_readOut to exist. An error from an earlier window also surfaces here, because Close
    // returns false after any failure.
    if (!m_readOut->Close()) {
        m_err << "nandjob: --read-out: " << m_readOut->Error() << "\n";
        return false;
    }
    m_out << "read-back image: " << m_spec.readOutPath << " (socket " << m_readOutSocket << ")\n";
    return true;
}

// The outputs after the results, each failure said with its reason; false when one failed. A
// job the module refused before power-up left the devices as they were: it writes none.
bool Job::WriteOutputs()
{
    // Pushes the results out before the error lines that may follow, so the two streams keep their
    // order on a shared terminal.
    m_out << std::flush;
    if (!m_poweredUp) {
        if (!m_spec.dumpDir.empty() || !m_spec.devicesDir.empty()) {
            m_err << "nandjob: the job ended before power-up: no device written\n";
        }
        return true;
    }
    bool written = true;
    if (!m_spec.devicesDir.empty()) {
        written = WriteDevices() && written;
    }
    if (!m_spec.dumpDir.empty()) {
        // The call stands to the left of && so that it runs even when an earlier output failed.
        written = WriteDumps() && written;
    }
    if (m_readOut) {
        written = FinishReadOut() && written;
    }
    return written;
}

void Job::WarnUnreadOptions()
{
    for (const JobOption& option : m_spec.options) {
        // Meaningful only after the run, once the host has noted the names asked for. A job that
        // stopped early can leave an option unread as well.
        if (m_sim->host.OptionsAsked().count(option.name) == 0) {
            m_err << "nandjob: warning: option '" << option.name << "' was never read by the module\n";
        }
    }
}

int Job::Run()
{
    const DeviceShape shape = m_spec.Shape();
    // The geometry comes first, because LoadImage measures and lays out the image by it.
    m_geometry.deviceBlocks = m_spec.deviceBlocks;
    m_geometry.mainBytes = shape.MainBytes();
    m_geometry.spareBytes = shape.SpareBytes();
    // Everything that can refuse the job does so before it starts.
    LoadImage();
    CheckKeptDevices();
    PrepareOutputs();

    SimProgrammerConfig config;
    config.fpga = FpgaFor(m_spec);
    config.geometry = DeviceGeometry(shape, m_geometry.deviceBlocks);
    m_sim = std::make_unique<SimProgrammer>(config);
    SetUpDevices();
    SetUpHost();
    // The hook finds the devices and the host set up and runs before the module connects.
    if (m_spec.beforeRun) {
        m_spec.beforeRun(*m_sim);
    }
    // Lives until Run returns, so the module's description keeps the job's shape through the
    // results and outputs.
    const DescriptionShape description(m_geometry.deviceBlocks, shape);
    // The debug output is not held by the Job, so it is emptied to keep an earlier job's text out
    // of this one's.
    ose::DebugOutputClear();
    ose::DebugEcho(m_spec.debug);

    int status = RunModule();

    m_out << "--- event log ---\n" << m_sim->host.EventLogText();
    if (m_spec.debug) {
        m_out << "--- debug output ---\n" << ose::DebugOutput();
    }
    m_out << "--- results ---\n";
    m_report.Print(m_out);
    m_out << m_report.Verdict() << "\n";
    const bool written = WriteOutputs();
    WarnUnreadOptions();
    if (m_outcome != nullptr) {
        // The read-backs are moved because nothing below uses them; device contents are handed
        // over for all four sockets.
        m_outcome->readBack = std::move(m_readBack);
        for (u32 socket = 1; socket <= 4; ++socket) {
            m_outcome->devices.insert_or_assign(socket, m_sim->Dut(static_cast<int>(DutOfSocket(socket))).Store());
        }
    }
    // A pass from RunModule means that no module error was raised; failed operations and sockets
    // are known from the report.
    if (status == JOB_EXIT_PASS && !m_report.AllPassed()) {
        status = JOB_EXIT_FAIL;
    }
    // A failed output replaces both a pass and JOB_EXIT_FAIL, but a module error keeps its own
    // exit code.
    if (!written && status != JOB_EXIT_MODULE_ERROR) {
        status = JOB_EXIT_USAGE;
    }
    return status;
}

} // namespace

// Goes through the parser, so the spec equals the one the --demo option gives.
JobSpec DemoJobSpec() { return ParseCommandLine({"--demo"}); }

int RunJob(const JobSpec& spec, std::ostream& out, std::ostream& err, JobOutcome* outcome)
{
    Job job(spec, out, err, outcome);
    // A JobUsageError from here passes to the caller; JobMain is one that catches it.
    return job.Run();
}

void ListSchemes(std::ostream& out)
{
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::BB_QUERY_FP query = BadBlockMgr::BBQ_Ptrs[i];
        const char* name = nullptr;
        const char* file = nullptr;
        u32 id = 0;
        // An entry is listed when it is not null and all three queries succeed. The && chain stops
        // at the first failure, so name, file and id are printed only after their queries reported
        // success.
        if (query != nullptr && BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_NAME, &name) &&
            BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file) &&
            BadBlockMgr::QueryUniqueID(query, &id)) {
            out << id << '\t' << name << '\t' << file << '\n';
        }
    }
}

int JobMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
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
        // Tested after help and the scheme list, which need no image.
        if (!spec.demo && spec.imagePath.empty()) {
            throw JobUsageError("no image: give --image FILE or --demo");
        }
        // A style of None stays in force even on a terminal.
        if (errIsTerminal && spec.progress != ProgressStyle::None) {
            spec.progress = ProgressStyle::Terminal;
        }
        return RunJob(spec, out, err);
    } catch (const JobUsageError& e) {
        // Other exception types are not caught here and reach the caller.
        err << "nandjob: " << e.what() << "\n";
        return JOB_EXIT_USAGE;
    }
}
