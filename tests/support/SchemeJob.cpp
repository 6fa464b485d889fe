#include "support/SchemeJob.h"

#include "SimProgrammer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace scheme_job {

std::vector<u32> SchemeJob::BadOf(u32 socket) const
{
    const auto it = bad.find(socket);
    return it != bad.end() ? it->second : std::vector<u32>{};
}

DeviceShape SchemeJob::Shape() const
{
    if (shape) {
        return *shape;
    }
    return busWidth == 8 ? device_shape::kX8Page2048 : device_shape::kModule;
}

ImageGeometry SchemeJob::Geometry() const
{
    const DeviceShape device = Shape();
    ImageGeometry geometry;
    geometry.deviceBlocks = deviceBlocks;
    geometry.mainBytes = device.MainBytes();
    geometry.spareBytes = device.SpareBytes();
    return geometry;
}

JobSpec SpecOf(const SchemeJob& job)
{
    JobSpec spec;
    spec.demo = job.imagePath.empty();
    spec.imagePath = job.imagePath;
    spec.fpga = job.fpga;
    spec.ops = job.ops;
    spec.deviceBlocks = job.deviceBlocks;
    spec.deviceBusWidth = job.Shape().busWidth;
    spec.deviceShape = job.Shape();
    spec.badBlocks = job.bad;
    spec.singleWordFactoryMarks = job.singleWordMarks;
    spec.options.push_back(ParseOption("Bad block handling type=" + std::to_string(job.scheme), "test"));
    for (const std::string& option : job.options) {
        spec.options.push_back(ParseOption(option, "test"));
    }
    spec.beforeRun = [job](SimProgrammer& sim) {
        if (job.programmed) {
            for (u32 block = 0; block < job.deviceBlocks; ++block) {
                sim.host.BlockOpMapSet(1, block, job.programmed->count(block) != 0);
            }
        }
        if (job.setUp) {
            job.setUp(sim);
        }
    };
    return spec;
}

JobRun RunSpec(const JobSpec& spec, u32 busWidth)
{
    JobRun run;
    run.busWidth = busWidth != 0 ? busWidth : spec.Shape().busWidth;
    std::ostringstream out;
    std::ostringstream err;
    run.status = RunJob(spec, out, err, &run.outcome);
    run.out = out.str() + err.str();
    return run;
}

JobRun RunSchemeJob(const SchemeJob& job) { return RunSpec(SpecOf(job)); }

JobRun RunOnDevicesOf(SchemeJob job, const JobRun& first, std::function<void(SimProgrammer&)> change)
{
    const std::map<u32, NandPageStore> devices = first.outcome.devices;
    job.setUp = [devices, change, before = job.setUp](SimProgrammer& sim) {
        if (before) {
            before(sim);
        }
        for (const auto& [socket, cells] : devices) {
            sim.Dut(static_cast<int>(DutOfSocket(socket))).Store() = cells;
        }
        if (change) {
            change(sim);
        }
    };
    return RunSchemeJob(job);
}

std::vector<std::string> RowCells(const std::string& out, const std::string& op)
{
    const std::size_t results = out.find("--- results ---");
    if (results == std::string::npos) {
        return {};
    }
    std::istringstream lines(out.substr(results));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        std::string result;
        words >> name >> result;
        if (name == op) {
            std::vector<std::string> cells(4);
            for (std::string& cell : cells) {
                words >> cell;
            }
            return cells;
        }
    }
    return {};
}

std::set<u32> JobRun::FailedSockets(const std::string& op) const
{
    std::set<u32> failed;
    const std::vector<std::string> cells = RowCells(out, op);
    for (u32 socket = 1; socket <= cells.size(); ++socket) {
        if (cells[socket - 1] == "FAIL") {
            failed.insert(socket);
        }
    }
    return failed;
}

ImageFile::ImageFile(const std::string& name, const std::vector<u8>& bytes)
    : m_path(::testing::TempDir() + name + "_image_" + std::to_string(::getpid()) + ".bin")
{
    std::ofstream(m_path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ImageFile::~ImageFile() { std::filesystem::remove(m_path); }

std::vector<u8> ImageBytes(const SchemeJob& job)
{
    if (!job.imagePath.empty()) {
        return LoadImageFile(job.imagePath, job.Geometry()).bytes;
    }
    return DemoImage(job.Geometry(), job.imageBlocks).bytes;
}

std::vector<u8> PageOf(const std::vector<u8>& image, u32 pageBytes, u32 block, u32 page)
{
    const u64 at = (static_cast<u64>(block) * kPages + page) * pageBytes;
    if (at + pageBytes > image.size()) {
        return std::vector<u8>(pageBytes, 0xFF);
    }
    const auto first = image.begin() + static_cast<std::ptrdiff_t>(at);
    return std::vector<u8>(first, first + pageBytes);
}

std::vector<u8> DeviceBytes(const NandPageStore& cells, u32 block, u32 page, u32 busWidth, u32 pageBytes)
{
    const bool wide = busWidth == 16;
    std::vector<u16> words(cells.PageWords());
    cells.PageRead(block * kPages + page, words.data());
    std::vector<u8> bytes;
    bytes.reserve(pageBytes);
    for (u16 word : words) {
        if (wide) {
            bytes.push_back(static_cast<u8>(word >> 8));
        }
        bytes.push_back(static_cast<u8>(word));
    }
    if (pageBytes != 0) {
        bytes.resize(pageBytes, 0xFF);
    }
    return bytes;
}

std::vector<u8> DeviceBytes(const JobRun& run, u32 socket, u32 block, u32 page, u32 pageBytes)
{
    return DeviceBytes(run.Device(socket), block, page, run.busWidth, pageBytes);
}

std::set<u32> HeldBlocks(const NandPageStore& cells, u32 pagesPerBlock)
{
    std::set<u32> blocks;
    for (u32 page : cells.HeldPages()) {
        blocks.insert(page / pagesPerBlock);
    }
    return blocks;
}

u32 GoodBlockFrom(u32 from, u32 logical, const std::vector<u32>& bad)
{
    for (u32 physical = from, good = 0;; ++physical) {
        if (std::find(bad.begin(), bad.end(), physical) == bad.end() && good++ == logical) {
            return physical;
        }
    }
}

void CheckDevices(const SchemeJob& job, const JobRun& run, const Expectation& e, const std::set<u32>& failed)
{
    const u32 pageBytes = job.PageBytes();
    const u32 busWidth = job.Shape().busWidth;
    const u32 markColumn = job.Shape().mainWords;  // spare word 0
    const std::vector<u8> erased(pageBytes, 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const NandPageStore& cells = run.Device(socket);
        const std::vector<u32> bad = job.BadOf(socket);
        for (u32 block : bad) {
            EXPECT_EQ(cells.Word(block * kPages, markColumn), 0x0000) << "factory mark of bad block " << block;
            EXPECT_EQ(cells.Word(block * kPages, 0), 0xFFFF) << "bad block " << block << " left alone";
        }
        if (failed.count(socket)) {
            for (u32 block = 0; block < job.deviceBlocks; ++block) {
                if (std::find(bad.begin(), bad.end(), block) == bad.end()) {
                    EXPECT_EQ(DeviceBytes(cells, block, 0, busWidth, pageBytes), erased) << "nothing on block " << block;
                }
            }
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        const std::set<u32> programmed(e.blocks.begin(), e.blocks.end());
        for (u32 logical : e.blocks) {
            const u32 physical = e.physical(socket, logical);
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_EQ(DeviceBytes(cells, physical, page, busWidth, pageBytes), e.page(socket, logical, page))
                    << "logical " << logical << " physical " << physical << " page " << page;
            }
        }
        const bool read = std::find(job.ops.begin(), job.ops.end(), JobOp::Read) != job.ops.end();
        if (!read) {
            continue;
        }
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < job.deviceBlocks; ++logical) {
            for (u32 page = 0; page < kPages; ++page) {
                std::vector<u8> expected = erased;  // erased, or never read
                if (logical < e.readBlocks && e.readBack) {
                    expected = e.readBack(socket, logical, page);
                } else if (logical < e.readBlocks && programmed.count(logical)) {
                    expected = e.page(socket, logical, page);
                }
                ASSERT_EQ(PageOf(readBack, pageBytes, logical, page), expected)
                    << "read-back of logical " << logical << " page " << page;
            }
        }
    }
}

void CheckNothingElse(const SchemeJob& job, const JobRun& run, const Expectation& e)
{
    for (u32 socket = 1; socket <= 4; ++socket) {
        std::set<u32> expected;
        for (u32 logical : e.blocks) {
            expected.insert(e.physical(socket, logical));
        }
        for (u32 bad : job.BadOf(socket)) {
            expected.insert(bad);
        }
        for (u32 block : HeldBlocks(run.Device(socket))) {
            EXPECT_EQ(expected.count(block), 1u) << "socket " << socket << " block " << block;
        }
    }
}

Expectation SkipExpectation(const SchemeJob& job, std::vector<u32> blocks, u32 readBlocks)
{
    Expectation e;
    e.readBlocks = readBlocks;
    e.blocks = std::move(blocks);
    e.physical = [job](u32 socket, u32 logical) { return SkipTranslate(logical, job.BadOf(socket)); };
    const std::vector<u8> image = ImageBytes(job);
    const u32 pageBytes = job.PageBytes();
    e.page = [image, pageBytes](u32, u32 logical, u32 page) { return PageOf(image, pageBytes, logical, page); };
    return e;
}

SocketLayout PlacedByTable(const std::vector<u32>& table, const std::set<u32>& programmed, u32 deviceBlocks)
{
    SocketLayout layout{{}, table};
    for (u32 logical : programmed) {
        if (table[logical] < deviceBlocks) {
            layout.placed[table[logical]] = logical;
        }
    }
    return layout;
}

void CheckLayoutJob(const SchemeJob& job, const JobRun& run, const std::function<SocketLayout(u32 socket)>& layoutOf,
                    const std::set<u32>& failed)
{
    const std::vector<u8> image = ImageBytes(job);
    const u32 pageBytes = job.PageBytes();
    const std::vector<u8> erased(pageBytes, 0xFF);
    for (u32 socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const bool isFailed = failed.count(socket) != 0;
        const SocketLayout layout = isFailed ? SocketLayout{} : layoutOf(socket);
        const std::vector<u32> bad = job.BadOf(socket);
        std::set<u32> held(bad.begin(), bad.end());
        for (const auto& [physical, logical] : layout.placed) {
            held.insert(physical);
        }
        EXPECT_EQ(HeldBlocks(run.Device(socket)), held);
        if (isFailed) {
            EXPECT_EQ(run.outcome.readBack.count(socket), 0u);
            continue;
        }
        for (const auto& [physical, logical] : layout.placed) {
            for (u32 page = 0; page < kPages; ++page) {
                ASSERT_EQ(DeviceBytes(run, socket, physical, page), PageOf(image, pageBytes, logical, page))
                    << "image block " << logical << " at " << physical << " page " << page;
            }
        }
        ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
        const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
        for (u32 logical = 0; logical < job.deviceBlocks; ++logical) {
            const auto at = layout.placed.find(layout.table[logical]);
            for (u32 page = 0; page < kPages; ++page) {
                const std::vector<u8> expected =
                    at != layout.placed.end() ? PageOf(image, pageBytes, at->second, page) : erased;
                ASSERT_EQ(PageOf(readBack, pageBytes, logical, page), expected)
                    << "read-back of logical " << logical << " (device block " << layout.table[logical] << ") page "
                    << page;
            }
        }
    }
}

} // namespace scheme_job
