// Shape and timing of one simulated NAND device, in bus words (bytes on an 8-bit device).
// Defaults are the described x16 device.
#pragma once

#include "platform/Types.h"

struct NandGeometry {
    u32 blocks = 8192;
    u32 pagesPerBlock = 64;
    u32 mainWords = 1024;
    u32 spareWords = 32;
    u32 columnCycles = 2;
    u32 rowCycles = 3;
    // 512-byte class: a read loads its page once the address is in (no 0x30 confirm), and 0x50
    // reads from the spare area.
    bool smallPage = false;

    u32 PageWords() const { return mainWords + spareWords; }
    u32 Pages() const { return blocks * pagesPerBlock; }
};

// Busy times in simulated nanoseconds, well inside the engine's poll limits.
struct NandTiming {
    u64 readNs = 3000;
    u64 programNs = 30000;
    u64 eraseNs = 500000;
    u64 resetNs = 5000;
    u64 featureNs = 1000;
};
