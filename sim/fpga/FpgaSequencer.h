// The controller's program and compare sequencer: issues the NAND cycles of one page transfer
// on every selected DUT itself, waits for ready and compares against the page in block RAM.
#pragma once

#include "platform/Types.h"

class FpgaController;

class FpgaSequencer {
public:
    // Runs the transfer that status bits 8-10 started.
    void Start(FpgaController& fpga, u32 startBits);
    u32 Transfers() const { return m_transfers; }

private:
    // Waits for every selected DUT; returns the DUTs still busy past the limit.
    u32 WaitReady(FpgaController& fpga, u32 duts);
    void AddressSend(FpgaController& fpga, int dut, bool second, u32 cycles);

    u32 m_transfers = 0;
};
