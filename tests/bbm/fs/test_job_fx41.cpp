// A whole job (erase, program, verify, read on four sockets with different factory bad blocks)
// through the job runner for "Datalight FlashFX Pro 4.1": per socket the image blocks where the
// scheme replaces them, the map pages with their spare patches byte for byte, what a read
// returns, and the socket it fails. The engine's image covers the device, so the map blocks lie
// near its end and the image file reaches them.
#include "SimProgrammer.h"
#include "support/Fx41Formats.h"
#include "support/Fx41JobCheck.h"
#include "support/SchemeJob.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using namespace scheme_job;
using flashfx_format::Bytes;
using fx41_format::FlashFxArea;

constexpr u32 kBlockSizeCode = 17;  // 64 pages of 2048 main bytes

TEST(FlashFx41Job, ReplacementsAndPatchedMapPagesPerSocket)
{
    const FlashFxMapJob j(210, "fx41");
    j.ExpectReservedAreaTooSmallOnSocket3();
    const FlashFxArea fx{FlashFxMapJob::kBlocks, FlashFxMapJob::kBlocks};
    const u32 bmp = fx.BmpLogical();
    std::map<u32, flashfx_format::MapLayout> layout;
    for (u32 socket = 1; socket <= 4; ++socket) {
        layout[socket] = fx.Layout(BadSetOf(j.job, socket), kMainBytes);
    }
    const Expectation e = j.Of([&](u32 socket, u32 logical) { return fx.Physical(layout.at(socket), logical); },
                               [&](u32 socket, u32 copy) {
                                   return fx.MapPage(layout.at(socket), kMainBytes, kSpareBytes, true, kBlockSizeCode, copy);
                               });
    CheckDevices(j.job, j.run, e, {FlashFxMapJob::kFailed});
    CheckNothingElse(j.job, j.run, e);
    // Worked out by hand: socket 1's blocks 5 and 9 on 173 and 172 below the map pair at the top;
    // socket 2's map pair one lower, under its bad top block; socket 4's block 20 on the free
    // block under the pair. The status byte 0x0F sits in the high half of spare word 3 as the
    // buffer holds it, the code of sector 0 at spare words 4-7.
    EXPECT_EQ(e.physical(1, 5), 173u);
    EXPECT_EQ(e.physical(1, 9), 172u);
    EXPECT_EQ(e.physical(2, bmp), 173u);
    EXPECT_EQ(e.physical(4, 20), 173u);
    const Bytes map = DeviceBytes(j.run, 2, 173, 0);
    EXPECT_EQ(map[kMainBytes + 7], 0x0F);
    const std::array<u8, 3> code = fx41_format::StoredEcc(flashfx_format::PairsExchanged(map).data());
    EXPECT_EQ((Bytes{map[kMainBytes + 9], map[kMainBytes + 8], map[kMainBytes + 11]}), Bytes(code.begin(), code.end()));
}

} // namespace
