// The MTK schemes when the host refuses memory: whichever allocation is refused, the scheme
// raises 553 with its own text, and everything it took is given back.
#include "bbm/mtk/MtkFileTransFixture.h"

#include <gtest/gtest.h>

namespace {

using MtkMemoryTest = MtkFileTransFixture;

TEST_F(MtkMemoryTest, EveryRefusedAllocationRaises553)
{
    const struct {
        u32 id;
        u32 allocations;  // host allocations of Initialize
    } cases[] = {
        // Four maps, four page buffers, four region counters, the placement table.
        {99, 13},
        {157, 13},
        // Four lists, four masks, four page buffers.
        {148, 12},
    };
    for (const auto& c : cases) {
        id = c.id;
        Partitions({{0, 4, 1, 0, 0}, {4, 4, 1, 1, 0}, {16, 256, 0, 4, 4}});
        PlacementTable(16 + 4 + 1, {0, 1, 2, 3});
        Option("Version", 1);
        Option("Feature set", 1);
        Option("Bad Block Table Size", 40);
        Option("Bit Mask Table Size", 1024);
        for (u32 refused = 0; refused < c.allocations; ++refused) {
            SCOPED_TRACE(testing::Message() << "ID " << c.id << ", allocation " << refused);
            sim.host.MemAllocFailAfter(refused);
            const HostException e = ExpectRaise([&] { Build(c.id); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text.rfind("No enough memory for the ", 0), 0u) << e.text;
            Destroy();
            EXPECT_EQ(sim.host.MemLiveBlocks(), 0u);
        }
        // One more allocation than Initialize makes: none is refused.
        sim.host.MemAllocFailAfter(c.allocations);
        Build(c.id);
        Destroy();
        sim.host.MemAllocFailAfter(0, 0);
    }
}

} // namespace
