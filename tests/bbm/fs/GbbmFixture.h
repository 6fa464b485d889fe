// The scheme fixture for the GBBM schemes: a layout's options and the sockets' bad blocks.
#pragma once

#include "support/GbbmFormats.h"
#include "support/SchemeFixture.h"

#include <array>
#include <vector>

namespace gbbm_test {

using BadPerDut = std::array<std::vector<u32>, 4>;

// A small device: 256 blocks, the last 56 the RBA, the unlocked area from block 60.
inline constexpr gbbm_format::Layout kLayout{256, 200, 56, 4, 60, 256};
// Bad blocks per DUT: none; below the UBA, locked, unlocked, at the RBA start and the device end;
// at the unlocked area's start and inside the RBA; a run at the RBA's start.
inline const BadPerDut kBad = {{{}, {1, 10, 100, 200, 255}, {59, 60, 199, 230, 254}, {201, 202, 203, 250, 251}}};

class GbbmFixture : public SchemeFixture {
protected:
    void LayoutOptions(const gbbm_format::Layout& l)
    {
        geometry.devBlocks = l.devBlocks;
        geometry.imgBlocks = l.imgBlocks;
        Option("RBA area: Start block", l.rbaStart);
        Option("RBA area: Number of blocks", l.rbaBlocks);
        Option("UBA area: Start block", l.ubaStart);
        Option("Unlocked area: Start block", l.unlockedStart);
    }
    void BadBlocksOf(const BadPerDut& bad)
    {
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }
    gbbm_format::PageGeometry Pages() const
    {
        return {geometry.mainWords, geometry.spareWords, geometry.devWidth, geometry.pagesPerBlk};
    }
    bool Swapped() { return geometry.devWidth == 16 && !sim.host.HostFlagGet(8); }
    bool Logged(const std::string& line) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

} // namespace gbbm_test
