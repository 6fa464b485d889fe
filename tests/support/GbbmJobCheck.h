// Whole jobs of the GBBM schemes shared by the IDs that run the same code or the same layout:
// erase, program, verify and read on four sockets with different factory bad blocks; per socket
// the user blocks on their replacements and the PCB blocks with the pages their formats define.
#pragma once

#include "support/GbbmFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace scheme_job {

// "Samsung GBBM2" and "Samsung GBBM2_UPCB" on devices of 32 blocks: the RBA from 24, the
// unlocked area from 6; locked and unlocked bad blocks, the RBA's first and last blocks, none,
// the RBA's inside. The job has run when the object is made.
struct Gbbm2Job {
    static constexpr u32 kDevice = 32;
    const gbbm_format::Layout l{kDevice, 24, 8, 0, 6, kDevice};
    const gbbm_format::Gbbm2Case c;
    SchemeJob job;
    JobRun run;
    std::map<u32, gbbm_format::Gbbm2Built> built;
    std::vector<u8> image;

    Gbbm2Job(u32 scheme, bool upcbVariant, const std::vector<std::string>& options)
        : c{gbbm_format::PageGeometry{}, l, true, upcbVariant}
    {
        job.scheme = scheme;
        job.deviceBlocks = kDevice;
        job.bad = {{1, {3, 10}}, {2, {24, 31}}, {3, {}}, {4, {5, 27}}};
        job.options = {"RBA area: Start block=24", "RBA area: Number of blocks=8", "UBA area: Start block=0",
                       "Unlocked area: Start block=6", "OS: Start block=0", "OS: Number of blocks=0"};
        job.options.insert(job.options.end(), options.begin(), options.end());
        run = RunSchemeJob(job);
        for (u32 socket = 1; socket <= 4; ++socket) {
            built[socket] = gbbm_format::Gbbm2Build(c, job.BadOf(socket));
        }
        image = ImageBytes(job);
    }

    u32 User() const { return l.UserBlocks(); }

    // The user blocks and the three PCB blocks (UPCB, second UPCB, LPCB), whose pages start from
    // the image's pages of their own blocks, an LPCB page 0 from image block `lpcbFrom`; a read
    // of `readBlocks` logical blocks.
    Expectation Of(u32 lpcbFrom, u32 readBlocks) const
    {
        using namespace gbbm_format;
        const u32 user = User();
        Expectation e;
        e.readBlocks = readBlocks;
        for (u32 logical = 0; logical < user + 3; ++logical) {
            e.blocks.push_back(logical);
        }
        e.physical = [this, user](u32 socket, u32 logical) {
            const Walk& w = built.at(socket).w;
            const u32 pcb[] = {w.up[0], w.up[1], w.down[0]};
            return logical < user ? UserBlock(l, w, logical) : pcb[logical - user];
        };
        e.page = [this, user, lpcbFrom](u32 socket, u32 logical, u32 page) {
            const Page own = PageOf(image, kPageBytes, logical, page);
            if (logical < user) {
                return own;
            }
            return Gbbm2Out(c, built.at(socket), logical - user, page, own, PageOf(image, kPageBytes, lpcbFrom, page));
        };
        return e;
    }
};

inline void CheckGbbm22Job(u32 scheme)
{
    using namespace gbbm_format;
    constexpr u32 kGbbm22Device = 32;
    const Layout l{kGbbm22Device, 20, 12, 0, 6, kGbbm22Device};
    SchemeJob job;
    job.scheme = scheme;
    job.deviceBlocks = kGbbm22Device;
    job.fpga = FpgaBuild::Accelerated;
    job.bad = {{1, {2, 8}}, {2, {20, 31}}, {3, {}}, {4, {4, 22, 30}}};
    job.options = {"RBA area: Start block=20", "RBA area: Number of blocks=12", "UBA area: Start block=0",
                   "Unlocked area: Start block=6", "NumOfPartEntry=2", "Partition 1 ID=1", "Partition 1 Attribute=2",
                   "Partition 1 Start=0", "Partition 1 Length=6", "Partition 2 ID=0x102", "Partition 2 Attribute=0",
                   "Partition 2 Start=6", "Partition 2 Length=14", "EPIAID=0x1234", "EPIASize=0x40",
                   "EPIAInf1=EPIA of the job"};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    Gbbm22Case c;
    c.l = l;
    c.swapped = true;
    c.partitions = {{1, 2, 0, 6}, {0x102, 0, 6, 14}};
    c.epiaId = 0x1234;
    c.epiaSize = 0x40;
    c.epia1 = "EPIA of the job";
    std::map<u32, Gbbm22Built> built;
    for (u32 socket = 1; socket <= 4; ++socket) {
        built[socket] = Gbbm22Build(c, job.BadOf(socket));
    }
    const std::vector<u8> image = ImageBytes(job);
    const u32 user = l.UserBlocks();
    Expectation e;
    e.readBlocks = user;
    for (u32 logical = 0; logical < user + 6; ++logical) {
        e.blocks.push_back(logical);  // the user blocks, then the six PCB blocks
    }
    e.physical = [&](u32 socket, u32 logical) {
        const Walk& w = built[socket].w;
        const u32 pcb[] = {w.up[0], w.up[1], w.up[2], w.up[3], w.down[0], w.down[1]};
        return logical < user ? UserBlock(l, w, logical) : pcb[logical - user];
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        return logical < user ? PageOf(image, kPageBytes, logical, page)
                              : Gbbm22Out(c, built[socket], logical - user, page);
    };
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
}

} // namespace scheme_job
