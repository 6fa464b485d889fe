// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "Samsung GBBM2.2 For PIA File" (77), "Samsung GBBM2 XSR" (262), "XSR
// with ADI solution" (172) and "Motorola NAND" (174): per socket the image blocks on the blocks
// the layout gives, the generated pages with the bytes their formats define, nothing else on the
// devices, and the read-back the scheme defines.
#include "ose/OseKernel.h"
#include "support/SchemeJob.h"
#include "support/XsrFormats.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using namespace xsr_format;

constexpr u32 kDevice = 32;

std::vector<u32> Upto(u32 count)
{
    std::vector<u32> blocks(count);
    std::iota(blocks.begin(), blocks.end(), 0u);
    return blocks;
}

std::vector<std::string> LayoutOptions(const Layout& l)
{
    return {"RBA area: Start block=" + std::to_string(l.rbaStart),
            "RBA area: Number of blocks=" + std::to_string(l.rbaBlocks),
            "UBA area: Start block=" + std::to_string(l.ubaStart),
            "Unlocked area: Start block=" + std::to_string(l.unlockedStart), "Partition Table Format start size=0"};
}

std::vector<std::string> PartitionOptions(const std::vector<Partition>& given)
{
    std::vector<std::string> options;
    for (std::size_t k = 0; k < given.size(); ++k) {
        const std::string n = "Partition " + std::to_string(k + 1);
        options.push_back(n + " ID=" + std::to_string(given[k].id));
        options.push_back(n + " Attribute=" + std::to_string(given[k].attribute));
        options.push_back(n + " Start=" + std::to_string(given[k].start));
        options.push_back(n + " Length=" + std::to_string(given[k].length));
    }
    return options;
}

u32 Occurrences(const std::string& text, const std::string& part)
{
    u32 count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// An XSR-family job: the layout, the factory bad blocks, the PCB blocks' pages per socket.
struct XsrJob {
    Scheme scheme;
    u32 id;
    Layout l;
    std::vector<Partition> given;
    FpgaBuild fpga = FpgaBuild::Standard;
    BadBlocks bad;
    std::vector<std::string> extra;  // options beyond the layout's and the partitions'
};

struct XsrRun {
    SchemeJob job;
    JobRun run;
    XsrCase c;
    std::map<u32, XsrBuilt> built;
};

XsrRun RunXsrJob(const XsrJob& x)
{
    XsrRun r;
    r.job.scheme = x.id;
    r.job.deviceBlocks = kDevice;
    r.job.fpga = x.fpga;
    r.job.bad = x.bad;
    r.job.options = LayoutOptions(x.l);
    for (const std::vector<std::string>& more : {PartitionOptions(x.given), x.extra}) {
        r.job.options.insert(r.job.options.end(), more.begin(), more.end());
    }
    r.run = RunSchemeJob(r.job);
    r.c.scheme = x.scheme;
    r.c.l = x.l;
    r.c.swapped = true;
    r.c.partitions = ListedPartitions({x.given, 0}, x.scheme != Scheme::ADI, kPages * kMainBytes);
    for (u32 socket = 1; socket <= 4; ++socket) {
        r.built[socket] = XsrBuild(r.c, r.job.BadOf(socket));
    }
    return r;
}

// Data blocks on their replacements (the ADI boot area skipping from block 1), then the PCB
// blocks with their pages.
Expectation XsrExpectation(XsrRun& r, u32 readBlocks, const std::vector<u32>& blocks)
{
    const u32 data = r.c.l.UserBlocks();
    const std::vector<u8> image = ImageBytes(r.job);
    Expectation e;
    e.readBlocks = readBlocks;
    e.blocks = blocks;
    e.physical = [&r, data](u32 socket, u32 logical) {
        const XsrBuilt& b = r.built.at(socket);
        if (logical >= data) {
            return b.pcb.at(logical - data);
        }
        if (r.c.scheme == Scheme::ADI && logical < 8) {
            // Skipped from block 1 on: a bad block 0 fails the socket.
            return logical == 0 ? 0u : GoodBlockFrom(1, logical - 1, r.job.BadOf(socket));
        }
        return UserBlock(r.c.l, b.w, logical);
    };
    e.page = [&r, data, image](u32 socket, u32 logical, u32 page) {
        return logical < data ? PageOf(image, kPageBytes, logical, page)
                              : XsrOut(r.c, r.built.at(socket), logical - data, page);
    };
    return e;
}

// ---- "Samsung GBBM2.2 For PIA File" ----

// Without partition options the list ends at "Partition 1 ID", with three at "Partition 4 ID":
// either way the host's raise for the absent option is caught and the job passes.
TEST(XsrJob, PiaPcbBlocksWithAndWithoutPartitionOptions)
{
    const Layout l{kDevice, 20, 12, 0, 6, kDevice};
    const std::vector<Partition> three = {{1, 0x10, 0, 6}, {2, 0x20, 6, 10}, {0x103, 0x30, 16, 4}};
    for (const std::vector<Partition>& given : {std::vector<Partition>{}, three}) {
        SCOPED_TRACE(std::to_string(given.size()) + " partitions");
        // Locked and unlocked bad blocks; the RBA's first and last blocks; none; inside the RBA.
        XsrRun r = RunXsrJob({Scheme::PIA, 77, l, given, FpgaBuild::Standard,
                              {{1, {3, 10}}, {2, {20, 31}}, {3, {}}, {4, {5, 27}}},
                              {}});
        ASSERT_EQ(r.run.status, JOB_EXIT_PASS) << r.run.out;
        const u32 data = l.UserBlocks();
        const Expectation e = XsrExpectation(r, data + 6, Upto(data + 6));
        CheckDevices(r.job, r.run, e);
        CheckNothingElse(r.job, r.run, e);
        const std::string count = std::to_string(given.size());
        EXPECT_TRUE(r.run.Printed("Partition info number is " + count + " \n")) << r.run.out;
        EXPECT_FALSE(r.run.Printed("module error"));
        const std::string missing = "Missing parameter: Partition " + std::to_string(given.size() + 1) + " ID";
        EXPECT_EQ(Occurrences(ose::DebugOutput(), missing), 1u) << "one trace of the caught raise";
        // Socket 2: the upward PCB blocks step over the bad RBA start, the downward ones over the
        // bad last block; socket 4's locked bad block goes below them.
        EXPECT_EQ(e.physical(2, data), 21u);
        EXPECT_EQ(e.physical(2, data + 4), 30u);
        EXPECT_EQ(e.physical(4, 5), 29u);
    }
}

// ---- "Samsung GBBM2 XSR", on the sequencer path ----

TEST(XsrJob, GbbmXsrPcbBlocksWithSectorCodes)
{
    const Layout l{kDevice, 20, 12, 0, 6, kDevice};
    XsrRun r = RunXsrJob({Scheme::XSR, 262, l, {{1, 2, 0, 6}, {0x102, 0, 6, 14}}, FpgaBuild::Accelerated,
                          {{1, {2, 8}}, {2, {20, 31}}, {3, {}}, {4, {4, 22, 30}}},
                          {}});
    ASSERT_EQ(r.run.status, JOB_EXIT_PASS) << r.run.out;
    const u32 data = l.UserBlocks();
    const Expectation e = XsrExpectation(r, data, Upto(data + 3));
    CheckDevices(r.job, r.run, e);
    CheckNothingElse(r.job, r.run, e);
}

// ---- "XSR with ADI solution", on the sequencer path ----

TEST(XsrJob, AdiBootAreaXsrAreaAndPcbBlocks)
{
    const Layout l{kDevice, 20, 12, 0, 10, kDevice};
    // Boot-area bad blocks (the boot loader's five blocks skip them); a locked block (replaced from
    // the top) and an unlocked one (from the RBA start); the RBA's ends; none; inside the RBA.
    XsrRun r = RunXsrJob({Scheme::ADI, 172, l, {{7, 1, 8, 12}}, FpgaBuild::Accelerated,
                          {{1, {2, 9}}, {2, {20, 31}}, {3, {}}, {4, {1, 3, 15, 27}}},
                          {"BootCode SizeBlock=5"}});
    ASSERT_EQ(r.run.status, JOB_EXIT_PASS) << r.run.out;
    const u32 data = l.UserBlocks();
    std::vector<u32> programmed = Upto(data + 6);
    // The boot area past the boot loader is not programmed.
    programmed.erase(programmed.begin() + 5, programmed.begin() + 8);
    Expectation e = XsrExpectation(r, data + 6, programmed);
    // A read returns whatever the blocks hold, the boot area's unprogrammed blocks included.
    const JobRun& run = r.run;
    e.readBack = [&run, &e](u32 socket, u32 logical, u32 page) {
        return DeviceBytes(run, socket, e.physical(socket, logical), page, kPageBytes);
    };
    CheckDevices(r.job, r.run, e);
    CheckNothingElse(r.job, r.run, e);
    EXPECT_EQ(e.physical(4, 4), 6u);
    EXPECT_EQ(e.physical(1, 9), 29u);
    EXPECT_EQ(e.physical(4, 15), 24u);
    EXPECT_TRUE(r.run.Printed("Partition info number is 1 \n")) << r.run.out;
}

// ---- "Motorola NAND" ----

// Page 0 of each table block holds 0x00 at spare byte 1, the engine's bad-block mark position:
// the marks in the data are not checked.
TEST(XsrJob, MotorolaTablesOnTheHighestGoodBlocks)
{
    SchemeJob job;
    job.scheme = 174;
    job.deviceBlocks = kDevice;
    // The pool's first block and the top; a bad pair and blocks in the pool; none.
    job.bad = {{1, {3, 30}}, {2, {19, 31}}, {3, {}}, {4, {5, 6, 20, 27}}};
    job.options = {"Check BB Marker In DataFile=0"};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    MotorolaCase c;
    c.devBlocks = kDevice;
    c.imgBlocks = kDevice;
    c.badMax = kDevice / 4;  // the engine's allowance for a device of 32 blocks
    std::map<u32, MotorolaBuilt> built;
    for (u32 socket = 1; socket <= 4; ++socket) {
        built[socket] = MotorolaBuild(c, job.BadOf(socket));
    }
    const std::vector<u8> image = ImageBytes(job);
    Expectation e;
    e.readBlocks = c.T();
    e.blocks = Upto(c.T());
    e.physical = [&](u32 socket, u32 logical) { return MotorolaPhysical(c, built.at(socket), logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        return logical < c.T() - 5 ? PageOf(image, kPageBytes, logical, page)
                                   : MotorolaOut(c, built.at(socket), logical, page);
    };
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    // Socket 2's bad block 19 is the pool's first: its tables go below its bad top block.
    EXPECT_EQ(e.physical(2, c.T() - 5), 30u);
    EXPECT_EQ(e.physical(1, 3), 19u);
    EXPECT_EQ(e.physical(4, 6), 21u);
}

} // namespace
