// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "File System style", "Samsung GBBM2_UPCB", "AMAX GBBM v2.2",
// "FlashFX Pro 3.0 with MarvelECC" and "FlashFX Pro 4.1 with OMAP": per socket the image blocks
// on the blocks the scheme chooses, the generated pages with the bytes their formats define,
// nothing else on the devices, what a read returns, and the socket the scheme fails.
#include "JobImage.h"
#include "SimProgrammer.h"
#include "support/FlashFxFormats.h"
#include "support/Fx41Formats.h"
#include "support/Fx41JobCheck.h"
#include "support/GbbmFormats.h"
#include "support/GbbmJobCheck.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace scheme_job;
using flashfx_format::Bytes;

constexpr u32 kBlockSizeCode = 17;  // 64 pages of 2048 main bytes

std::vector<u32> Upto(u32 count)
{
    std::vector<u32> blocks(count);
    for (u32 k = 0; k < count; ++k) {
        blocks[k] = k;
    }
    return blocks;
}

// ---- "File System style" ----

// Devices of 16 blocks: the reserved area is the top 4 (the most bad blocks allowed).
TEST(FsStyleJob, ReplacementsFromTheReservedAreaAndTheMapInPage0)
{
    constexpr u32 kBlocks = 16;
    constexpr u32 kRbaStart = kBlocks - kBlocks / 4;
    SchemeJob job;
    job.scheme = 11;
    // Socket 2 a bad block of the reserved area, which gets a replacement too; socket 3 block 0,
    // which holds the map; socket 4 the reserved area's first block, passed over as a candidate.
    job.bad = {{1, {5, 9}}, {2, {13}}, {3, {0, 7}}, {4, {2, 12}}};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Block 0 for map table is bad on DUT2.")) << run.out;

    // Each listed block, ascending, takes the next reserved block that is not listed itself.
    auto pairsOf = [&](u32 socket) {
        std::vector<std::pair<u32, u32>> pairs;
        const std::vector<u32> bad = job.BadOf(socket);
        const std::set<u32> listed(bad.begin(), bad.end());
        u32 next = kRbaStart;
        for (u32 block : listed) {
            while (listed.count(next)) {
                ++next;
            }
            pairs.emplace_back(block, next++);
        }
        return pairs;
    };
    const std::vector<u8> image = ImageBytes(job);
    Expectation e;
    e.readBlocks = kRbaStart;
    e.blocks = Upto(kRbaStart);
    e.physical = [&](u32 socket, u32 logical) {
        for (const auto& [bad, replacement] : pairsOf(socket)) {
            if (bad == logical) {
                return replacement;
            }
        }
        return logical;
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        const Bytes imagePage = PageOf(image, kPageBytes, logical, page);
        // The runner's host keeps 16-bit image values high byte first: so are the numbers.
        return logical == 0 && page == 0 ? flashfx_format::FsMapPage(imagePage, pairsOf(socket), true) : imagePage;
    };
    ReadBackOfTheDevice(e, job, run);
    CheckDevices(job, run, e, {3});
    CheckNothingElse(job, run, e);
    // Worked out by hand: socket 1's 5 and 9 on 12 and 13; socket 4's 2 on 13 past its bad 12,
    // and its map entries from byte 8, high byte first.
    EXPECT_EQ(e.physical(1, 5), 12u);
    EXPECT_EQ(e.physical(1, 9), 13u);
    EXPECT_EQ(e.physical(4, 2), 13u);
    const Bytes map = DeviceBytes(run, 4, 0, 0);
    EXPECT_EQ(Bytes(map.begin() + 8, map.begin() + 17), (Bytes{0x00, 0x02, 0x00, 0x0D, 0x00, 0x0C, 0x00, 0x0E, 0xFF}));
}

// ---- "Samsung GBBM2_UPCB" ----

struct UpcbCase {
    const char* name;
    u32 location;  // "LPCB location in image file"
};

class Gbbm2UpcbJob : public ::testing::TestWithParam<UpcbCase> {};

// Both UPCB blocks carry the unlocked PCB page, each naming the other; the LPCB block's page 0
// starts from the image block the location option names (after the UPCB blocks, or the device's
// last); the read covers the three PCB blocks.
TEST_P(Gbbm2UpcbJob, ReplacementsAndBothUpcbBlocksPerSocket)
{
    using namespace gbbm_format;
    constexpr u32 kDevice = 32;
    const UpcbCase& c = GetParam();
    const Layout l{kDevice, 24, 8, 0, 6, kDevice};
    SchemeJob job;
    job.scheme = 28;
    job.deviceBlocks = kDevice;
    // Locked and unlocked bad blocks; the RBA's first and last blocks; none; the RBA's inside.
    job.bad = {{1, {3, 10}}, {2, {24, 31}}, {3, {}}, {4, {5, 27}}};
    job.options = {"RBA area: Start block=24",
                   "RBA area: Number of blocks=8",
                   "UBA area: Start block=0",
                   "Unlocked area: Start block=6",
                   "OS: Start block=0",
                   "OS: Number of blocks=0",
                   "LPCB location in image file=" + std::to_string(c.location)};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    const Gbbm2Case g{PageGeometry{}, l, true, true};
    std::map<u32, Gbbm2Built> built;
    for (u32 socket = 1; socket <= 4; ++socket) {
        built[socket] = Gbbm2Build(g, job.BadOf(socket));
    }
    const std::vector<u8> image = ImageBytes(job);
    auto imagePage = [&](u32 block, u32 page) { return PageOf(image, kPageBytes, block, page); };
    const u32 user = l.UserBlocks();
    const u32 lpcbFrom = c.location == 0 ? user + 2 : kDevice - 1;
    Expectation e;
    e.readBlocks = user + 3;
    e.blocks = Upto(user + 3);
    e.physical = [&](u32 socket, u32 logical) {
        const Walk& w = built[socket].w;
        const u32 pcb[] = {w.up[0], w.up[1], w.down[0]};
        return logical < user ? UserBlock(l, w, logical) : pcb[logical - user];
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical < user) {
            return imagePage(logical, page);
        }
        return Gbbm2Out(g, built[socket], logical - user, page, imagePage(logical, page), imagePage(lpcbFrom, page));
    };
    ReadBackOfTheDevice(e, job, run);
    if (c.location != 1) {
        CheckDevices(job, run, e);
    } else {
        // The read of the LPCB block goes to the image block it came from, the device's last,
        // and leaves its own block of the read-back erased.
        SchemeJob noRead = job;
        noRead.ops = {JobOp::Erase, JobOp::Program, JobOp::Verify};
        CheckDevices(noRead, run, e);
        for (u32 socket = 1; socket <= 4; ++socket) {
            SCOPED_TRACE("socket " + std::to_string(socket));
            ASSERT_EQ(run.outcome.readBack.count(socket), 1u);
            const std::vector<u8>& readBack = run.outcome.readBack.at(socket);
            for (u32 logical = 0; logical < kDevice; ++logical) {
                for (u32 page = 0; page < kPages; ++page) {
                    Bytes expected(kPageBytes, 0xFF);
                    if (logical < user + 2) {
                        expected = e.readBack(socket, logical, page);
                    } else if (logical == kDevice - 1) {
                        expected = e.readBack(socket, user + 2, page);
                    }
                    ASSERT_EQ(PageOf(readBack, kPageBytes, logical, page), expected)
                        << "read-back of logical " << logical << " page " << page;
                }
            }
        }
    }
    CheckNothingElse(job, run, e);
    // Socket 2: the UPCB blocks step over the bad RBA start, the LPCB block over the bad last
    // block; its second UPCB block names the first, low byte first, then the pair exchanged.
    EXPECT_EQ(e.physical(2, user), 25u);
    EXPECT_EQ(e.physical(2, user + 1), 26u);
    EXPECT_EQ(e.physical(2, user + 2), 30u);
    const Bytes second = DeviceBytes(run, 2, 26, 0);
    EXPECT_EQ(Bytes(second.begin() + 10, second.begin() + 12), (Bytes{0x00, 25}));
}

INSTANTIATE_TEST_SUITE_P(LpcbLocations, Gbbm2UpcbJob,
                         ::testing::Values(UpcbCase{"AfterTheUpcbBlocks", 0}, UpcbCase{"LastImageBlock", 1},
                                           UpcbCase{"LastImageBlockReadInPlace", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- "AMAX GBBM v2.2" ----

// The code of "GBBM v2.2 for SMD Image Format" with its PCB pages rebuilt at the start of every
// pass: the same devices.
TEST(Gbbm22AmaxJob, PcbBlocksPartitionAndEpiaPagesAsTheSmdScheme) { CheckGbbm22Job(112); }

// ---- "FlashFX Pro 3.0 with MarvelECC" ----

// Devices of 176 blocks: 4 reserved blocks at the top; the BMP blocks after the image's 172.
TEST(FlashFx30MvEccJob, TopWalkReplacementsAndBmpPagesWithSectorCodes)
{
    using namespace flashfx_format;
    constexpr u32 kBlocks = 176;
    constexpr u32 kReserved = kBlocks * 24 / 1024;
    constexpr u32 kBmpLogical = kBlocks - kReserved;
    SchemeJob job;
    job.scheme = 142;
    job.deviceBlocks = kBlocks;
    const ImageFile file("fx30_mvecc", DemoImage(job.Geometry(), kBlocks).bytes);
    job.imagePath = file.Path();
    // Socket 2 has its top block bad; socket 3 more than the reserved area holds beside the BMP
    // pair; socket 4 a bad reserved block under the BMP pair, passed by its replacement.
    job.bad = {{1, {5, 9}}, {2, {175}}, {3, {3, 7, 30}}, {4, {20, 173}}};
    job.programmed = std::set<u32>{0, 5, 9, 20, 100};  // the scheme switches its BMP blocks on
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Reserved block array too small, need:3 blocks on DUT2 \n")) << run.out;

    const std::vector<u8> image = ImageBytes(job);
    std::map<u32, MapLayout> layout;
    for (u32 socket = 1; socket <= 4; ++socket) {
        layout[socket] = TopWalkMap(kBlocks, kReserved, MapEntries(kMainBytes), BadSetOf(job, socket), 0, false);
    }
    const BmpHeader header{kBmpLogical, kBlockSizeCode, kReserved};
    Expectation e;
    e.readBlocks = kBmpLogical;
    e.blocks = {0, 5, 9, 20, 100, kBmpLogical, kBmpLogical + 1};
    e.physical = [&](u32 socket, u32 logical) {
        const MapLayout& map = layout.at(socket);
        if (logical >= kBmpLogical) {
            return map.bmpBlock + (logical - kBmpLogical);
        }
        return map.replacement.count(logical) ? map.replacement.at(logical) : logical;
    };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical < kBmpLogical) {
            return PageOf(image, kPageBytes, logical, page);
        }
        return page == 0 ? MvEccBmpPage(kMainBytes, kSpareBytes, true, header, layout.at(socket).map, logical - kBmpLogical)
                         : Bytes(kPageBytes, 0xFF);
    };
    ReadBackOfTheDevice(e, job, run);
    CheckDevices(job, run, e, {3});
    CheckNothingElse(job, run, e);
    // Worked out by hand: socket 1's BMP pair on the two top blocks, 5 and 9 on 173 and 172;
    // socket 2's pair one lower under its bad top; socket 4's 20 past its bad 173 on 172, whose
    // map marks 173 bad before the replacement.
    EXPECT_EQ(e.physical(1, kBmpLogical), 174u);
    EXPECT_EQ(e.physical(1, 5), 173u);
    EXPECT_EQ(e.physical(1, 9), 172u);
    EXPECT_EQ(e.physical(2, kBmpLogical), 173u);
    EXPECT_EQ(e.physical(4, 20), 172u);
    EXPECT_EQ(layout.at(4).map[2], kBad);
    EXPECT_EQ(layout.at(4).map[3], kReplaces + 20);
}

// ---- "FlashFX Pro 4.1 with OMAP" ----

// Devices of 176 blocks, as for "Datalight FlashFX Pro 4.1": its layout, with the map pages'
// spare byte 3 cleared instead of the status byte and sector codes.
TEST(FlashFx41OmapJob, ReplacementsAndClearedSpareByteOfTheMapPages)
{
    constexpr u32 kBlocks = 176;
    const fx41_format::FlashFxArea fx{kBlocks, kBlocks};
    const u32 bmp = fx.BmpLogical();
    SchemeJob job;
    job.scheme = 212;
    job.deviceBlocks = kBlocks;
    const ImageFile file("fx41_omap", DemoImage(job.Geometry(), kBlocks).bytes);
    job.imagePath = file.Path();
    job.bad = {{1, {5, 9}}, {2, {175}}, {3, {3, 7, 30}}, {4, {20, 172}}};
    job.programmed = std::set<u32>{0, 5, 9, 20, 100};
    const JobRun run = RunSchemeJob(job);
    EXPECT_EQ(run.status, JOB_EXIT_FAIL) << run.out;
    EXPECT_EQ(run.FailedSockets("powerup"), std::set<u32>{3}) << run.out;
    EXPECT_TRUE(run.Printed("Reserved block array too small, need:3 blocks on DUT2 \n")) << run.out;

    const std::vector<u8> image = ImageBytes(job);
    std::map<u32, flashfx_format::MapLayout> layout;
    for (u32 socket = 1; socket <= 4; ++socket) {
        layout[socket] = fx.Layout(BadSetOf(job, socket), kMainBytes);
    }
    const flashfx_format::BmpHeader header{kBlocks - fx.Reserved(), kBlockSizeCode, fx.Reserved()};
    Expectation e;
    e.readBlocks = bmp;
    e.blocks = {0, 5, 9, 20, 100, bmp, bmp + 1};
    e.physical = [&](u32 socket, u32 logical) { return fx.Physical(layout.at(socket), logical); };
    e.page = [&](u32 socket, u32 logical, u32 page) {
        if (logical < bmp) {
            return PageOf(image, kPageBytes, logical, page);
        }
        if (page != 0) {
            return Bytes(kPageBytes, 0xFF);
        }
        return fx41_format::OmapMapPage(
            flashfx_format::BmpPage(kMainBytes, kSpareBytes, true, header, layout.at(socket).map, logical - bmp),
            kMainBytes, true);
    };
    ReadBackOfTheDevice(e, job, run);
    CheckDevices(job, run, e, {3});
    CheckNothingElse(job, run, e);
    // Socket 2's map pair under its bad top block. The target reads spare words low byte first:
    // its spare byte 3 is the high byte of spare word 1.
    EXPECT_EQ(e.physical(2, bmp), 173u);
    EXPECT_EQ(run.Device(2).Word(173 * kPages, kMainBytes / 2 + 1), 0x00FF);
}

} // namespace
