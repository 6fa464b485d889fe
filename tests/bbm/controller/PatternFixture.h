// A scheme fixture for tests that give each DUT its own set of factory bad blocks and look for
// lines in the host's event log.
#pragma once

#include "support/SchemeFixture.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

class PatternFixture : public SchemeFixture {
protected:
    // DUT i gets the bad blocks patterns[i] (and loses those of the previous device set).
    void BadBlocksOf(const std::vector<std::set<u32>>& patterns)
    {
        ClearBadBlocks();
        for (std::size_t dut = 0; dut < patterns.size(); ++dut) {
            for (u32 b : patterns[dut]) {
                BadBlocks(static_cast<int>(dut), {b});
            }
        }
    }
    bool EventLogHas(const std::string& text) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), text) != log.end();
    }
};
