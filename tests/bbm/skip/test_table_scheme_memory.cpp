// The table-writing skip schemes when the host refuses memory: whichever allocation is refused,
// the scheme raises 553 with its own text, and everything it took is given back.
#include "support/SchemeFixture.h"

#include <string>

namespace {

using TableSchemeMemoryTest = SchemeFixture;

TEST_F(TableSchemeMemoryTest, EveryRefusedAllocationRaises553)
{
    const struct {
        u32 id;
        bool eightBit;    // the scheme needs an 8-bit large-page device
        u32 allocations;  // host allocations of Initialize
        const char* text; // the message, or its beginning
    } cases[] = {
        {39, false, 8, "No enough memory"},        // Skip PalmOne
        {84, true, 5, "Allocation of DPS Failed."},  // Skip with DPS
        {166, false, 4, "No enough memory"},       // Skip HCC EFFS
        {238, false, 4, "No enough memory"},       // MTK Android Nand Writer 6516
        {247, false, 8, "No enough memory"},       // Skip BBT
    };
    for (const auto& c : cases) {
        geometry.devWidth = c.eightBit ? 8 : 16;
        geometry.mainWords = c.eightBit ? 2048 : 1024;
        geometry.spareWords = c.eightBit ? 64 : 32;
        for (u32 refused = 0; refused < c.allocations; ++refused) {
            SCOPED_TRACE(testing::Message() << "ID " << c.id << ", allocation " << refused);
            sim.host.MemAllocFailAfter(refused);
            HostException e = ExpectRaise([&] { Build(c.id); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text.rfind(c.text, 0), 0u) << e.text;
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
