// Faults one simulated device can be given.
#pragma once

#include "platform/Types.h"

#include <map>
#include <set>
#include <vector>

struct NandFaults {
    struct BitFlip {
        u32 column;
        u16 mask;  // bits inverted on every read of the page
    };
    // Replaces the ID output when not empty.
    std::vector<u16> idWords;
    std::set<u32> programFailBlocks;
    std::set<u32> eraseFailBlocks;
    // Status reads that still show busy after every operation (kForever: never ready).
    u32 busyPolls = 0;
    static constexpr u32 kForever = 0xFFFFFFFFu;
    std::map<u32, std::vector<BitFlip>> readFlips;  // by page number (block * pages + page)
};
