// Whole jobs (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "File System style", "Samsung GBBM2_UPCB", "AMAX GBBM v2.2",
// "FlashFX Pro 3.0 with MarvelECC" and "FlashFX Pro 4.1 with OMAP": per socket the image blocks
// on the blocks the scheme chooses, the generated pages with the bytes their formats define,
// nothing else on the devices, what a read returns, and the socket the scheme fails.
#include "support/FlashFxFormats.h"
#include "support/Fx41Formats.h"
#include "support/Fx41JobCheck.h"
#include "support/GbbmFormats.h"
#include "support/GbbmJobCheck.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace scheme_job;
using flashfx_format::Bytes;

constexpr u32 kBlockSizeCode = 17;  // 64 pages of 2048 main bytes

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
    e.blocks.resize(kRbaStart);
    std::iota(e.blocks.begin(), e.blocks.end(), 0u);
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
    const UpcbCase& c = GetParam();
    const Gbbm2Job j(28, true, {"LPCB location in image file=" + std::to_string(c.location)});
    const SchemeJob& job = j.job;
    const JobRun& run = j.run;
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;
    const u32 user = j.User();
    constexpr u32 kDevice = Gbbm2Job::kDevice;
    Expectation e = j.Of(c.location == 0 ? user + 2 : kDevice - 1, user + 3);
    ReadBackOfTheDevice(e, job, run);
    if (c.location == 1) {
        // The read of the LPCB block goes to the image block it came from, the device's last,
        // and leaves its own block of the read-back erased.
        e.readBlocks = kDevice;
        e.readBack = [user, held = e.readBack](u32 socket, u32 logical, u32 page) {
            if (logical == kDevice - 1) {
                return held(socket, user + 2, page);
            }
            return logical < user + 2 ? held(socket, logical, page) : Bytes(kPageBytes, 0xFF);
        };
    }
    CheckDevices(job, run, e);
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

// The FlashFX Pro 3.0 layout with the map built by a walk from the top block down and each
// sector's Monahans code in the map pages' spare. Socket 4's second bad block lies in the
// reserved area under the BMP pair, where the walk passes it.
TEST(FlashFx30MvEccJob, TopWalkReplacementsAndBmpPagesWithSectorCodes)
{
    using namespace flashfx_format;
    const FlashFxMapJob j(142, "fx30_mvecc", {20, 173});
    j.ExpectReservedAreaTooSmallOnSocket3();
    const fx41_format::FlashFxArea fx{FlashFxMapJob::kBlocks, FlashFxMapJob::kBlocks};
    std::map<u32, MapLayout> layout;
    for (u32 socket = 1; socket <= 4; ++socket) {
        layout[socket] =
            TopWalkMap(fx.devBlocks, fx.Reserved(), MapEntries(kMainBytes), BadSetOf(j.job, socket), 0, false);
    }
    const BmpHeader header{fx.BmpLogical(), kBlockSizeCode, fx.Reserved()};
    const Expectation e = j.Of([&](u32 socket, u32 logical) { return fx.Physical(layout.at(socket), logical); },
                               [&](u32 socket, u32 copy) {
                                   return MvEccBmpPage(kMainBytes, kSpareBytes, true, header, layout.at(socket).map, copy);
                               });
    CheckDevices(j.job, j.run, e, {FlashFxMapJob::kFailed});
    CheckNothingElse(j.job, j.run, e);
    // Worked out by hand: socket 1's BMP pair on the two top blocks, 5 and 9 on 173 and 172;
    // socket 2's pair one lower under its bad top; socket 4's 20 past its bad 173, marked as the
    // walk passes it, on 172.
    const u32 bmp = fx.BmpLogical();
    EXPECT_EQ(e.physical(1, bmp), 174u);
    EXPECT_EQ(e.physical(1, 5), 173u);
    EXPECT_EQ(e.physical(1, 9), 172u);
    EXPECT_EQ(e.physical(2, bmp), 173u);
    EXPECT_EQ(e.physical(4, 20), 172u);
    EXPECT_EQ(layout.at(4).map[2], kBad);
    EXPECT_EQ(layout.at(4).map[3], kReplaces + 20);
}

// ---- "FlashFX Pro 4.1 with OMAP" ----

// The layout of "Datalight FlashFX Pro 4.1", with the map pages' spare byte 3 cleared instead
// of the status byte and sector codes.
TEST(FlashFx41OmapJob, ReplacementsAndClearedSpareByteOfTheMapPages)
{
    const FlashFxMapJob j(212, "fx41_omap");
    j.ExpectReservedAreaTooSmallOnSocket3();
    const fx41_format::FlashFxArea fx{FlashFxMapJob::kBlocks, FlashFxMapJob::kBlocks};
    std::map<u32, flashfx_format::MapLayout> layout;
    for (u32 socket = 1; socket <= 4; ++socket) {
        layout[socket] = fx.Layout(BadSetOf(j.job, socket), kMainBytes);
    }
    const flashfx_format::BmpHeader header{fx.BmpLogical(), kBlockSizeCode, fx.Reserved()};
    const Expectation e = j.Of([&](u32 socket, u32 logical) { return fx.Physical(layout.at(socket), logical); },
                               [&](u32 socket, u32 copy) {
                                   return fx41_format::OmapMapPage(
                                       flashfx_format::BmpPage(kMainBytes, kSpareBytes, true, header,
                                                               layout.at(socket).map, copy),
                                       kMainBytes, true);
                               });
    CheckDevices(j.job, j.run, e, {FlashFxMapJob::kFailed});
    CheckNothingElse(j.job, j.run, e);
    // Socket 2's map pair under its bad top block. The target reads spare words low byte first:
    // its spare byte 3 is the high byte of spare word 1.
    EXPECT_EQ(e.physical(2, fx.BmpLogical()), 173u);
    EXPECT_EQ(j.run.Device(2).Word(173 * kPages, kMainBytes / 2 + 1), 0x00FF);
}

} // namespace
