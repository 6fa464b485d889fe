// Build, revision and fault settings of the simulated FPGA NAND controller.
#pragma once

#include "NANDAPI.h"
#include "platform/Types.h"

#include <vector>

struct FpgaSettings {
    u16 version = 8;  // register 12 bits 0-15: a standard build by default
    u8 revision = 0;  // register 12 bits 24-31
    // Status reads for which the sequencer shows busy after a start.
    u32 sequencerBusyReads = 2;
    // The sequencer's own ready wait per transfer: longer counts as a DUT time-out.
    u64 sequencerReadyLimitNs = 2000000;
    u32 sequencerReadyLimitPolls = 100000;
    // Mass-storage control reads that show busy after a load (kForever: never clears).
    u32 massStorageBusyReads = 2;
    static constexpr u32 kForever = 0xFFFFFFFFu;
    u32 massStorageErrorBits = 0;          // bits 11-13 shown on every read
    bool pageRamAddrReadBackFault = false;  // base + 0x250 reads back with bit 3 flipped

    static FpgaSettings Standard(u16 version = 8) { return {version, 0}; }
    static FpgaSettings Accelerated(u8 revision, u16 build = FPGA_BUILD_ACCELERATED_1) { return {build, revision}; }
    static FpgaSettings Kelvory(u8 revision) { return {FPGA_BUILD_KELVORY, revision}; }
};

// A bit that reads back stuck whatever is written (self-test faults).
struct FpgaStuckBit {
    BusAddr cell;  // 4-aligned
    u32 mask;
    u32 value;
};
