// A whole job (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "Monahans_FX41_MIX": per socket the front area's blocks where the
// Monahans scheme relocates them and its table page, the FlashFX area's blocks where the FlashFX
// 4.1 scheme replaces them and its stamped map pages, byte for byte, what a read returns, and the
// program map as the inner schemes and the composite leave it.
#include "SimProgrammer.h"
#include "support/Fx41Formats.h"
#include "support/Fx41JobCheck.h"
#include "support/MonahansFormats.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scheme_job;
using flashfx_format::Bytes;
using fx41_format::FlashFxArea;

// Devices of 192 blocks: the Monahans front area 0-5, its tail of 4 blocks from 188, the FlashFX
// area of 182 blocks between them with 4 reserved; the FlashFX scheme's own map block numbers
// are 178 and 179, the composite's map blocks 184 and 185.
constexpr u32 kBlocks = 192;
constexpr u32 kM = 6;
constexpr u32 kR = 4;
constexpr u32 kFxEnd = kBlocks - kR;

std::set<u32> SetOf(const std::vector<u32>& blocks) { return {blocks.begin(), blocks.end()}; }

TEST(MixJob, MonahansFrontFlashFxAreaAndTheirPagesPerSocket)
{
    const FlashFxArea fx{kBlocks - kM - kR, kBlocks - kM - kR};
    const u32 own = fx.BmpLogical();
    const u32 mapBlock = kM + own;
    ASSERT_EQ(own, 178u);
    SchemeJob job;
    job.scheme = 236;
    job.deviceBlocks = kBlocks;
    const ImageFile file("mix", DemoImage(job.Geometry(), kBlocks).bytes);
    job.imagePath = file.Path();
    job.options = {"MON: Number of Reserved blocks=" + std::to_string(kR)};
    // Socket 1: a front block; socket 2: two FlashFX blocks; socket 3: a front block, a FlashFX
    // block and the FlashFX area's top block, under which its map pair moves; socket 4: a tail
    // block (no relocation) and a FlashFX block. The Monahans scheme lists them all.
    job.bad = {{1, {3}}, {2, {9, 100}}, {3, {2, 50, 187}}, {4, {45, 189}}};
    // The host's selection leaves the FlashFX scheme's own map block numbers off: the FlashFX
    // scheme switches them on, and, image blocks here, they are programmed. The composite
    // switches its map blocks on.
    job.programmed = std::set<u32>{0, 1, 2, 3, 5, 6, 9, 50, 100, 150, 183};
    const JobRun run = RunSchemeJob(job);
    ASSERT_EQ(run.status, JOB_EXIT_PASS) << run.out;

    // The front area's blocks where the Monahans scheme relocates them, from the top down.
    const monahans_format::Reserve reserve{kR, kBlocks};
    auto front = [&](u32 socket, u32 number) {
        const std::set<u32> bad = SetOf(job.BadOf(socket));
        const std::vector<u32> relocated = reserve.Replacements(bad);
        u32 j = 0;
        for (u32 b : bad) {
            if (b == number) {
                return relocated[j];
            }
            ++j;
        }
        return number;
    };
    const CompositeLayout layout(
        job, fx, kM, kFxEnd, [](u32 logical) { return fx41_format::MixRoute(logical, kM, kR, kBlocks); }, front);
    // Block 0's last page: each socket's relocation table over the image's page.
    const std::vector<u8> image = ImageBytes(job);
    std::map<u32, Bytes> tablePage;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const Bytes imageDevice = monahans_format::DeviceOrder(PageOf(image, kPageBytes, 0, kPages - 1), 2);
        tablePage[socket] = monahans_format::BufferOrder(
            monahans_format::TablePageDevice(imageDevice, reserve, SetOf(job.BadOf(socket))), 2);
    }
    const Expectation e = layout.Of(job, run, {0, 1, 2, 3, 5, 6, 9, 50, 100, 150, own, own + 1, 183, mapBlock, mapBlock + 1},
                                    mapBlock, [&](u32 socket, u32 logical, u32 page) {
                                        return logical == 0 && page == kPages - 1 ? tablePage.at(socket)
                                                                                  : PageOf(image, kPageBytes, logical, page);
                                    });
    CheckDevices(job, run, e);
    CheckNothingElse(job, run, e);
    // By hand: the front blocks relocated from the top down (socket 1's 3 and socket 3's 2 on
    // 191); socket 2's FlashFX blocks under the map pair at the area's top (187 and 186) on 185
    // and 184; socket 3's map pair one lower, under its bad 187; the tail block 189 listed by the
    // Monahans scheme with no relocation.
    EXPECT_EQ(e.physical(1, 3), 191u);
    EXPECT_EQ(e.physical(3, 2), 191u);
    EXPECT_EQ(e.physical(2, 9), 185u);
    EXPECT_EQ(e.physical(2, 100), 184u);
    EXPECT_EQ(e.physical(2, mapBlock), 186u);
    EXPECT_EQ(e.physical(3, mapBlock), 185u);
    const Bytes table4 = monahans_format::DeviceOrder(tablePage.at(4), 2);
    EXPECT_EQ(Bytes(table4.begin(), table4.begin() + 12),
              (Bytes{0x4E, 0x52, 0x02, 0x00, 0x2D, 0x00, 0xBF, 0x00, 0xBD, 0x00, 0xFF, 0xFF}));
}

} // namespace
