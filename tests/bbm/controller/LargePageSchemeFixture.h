// A scheme on a 2048 + 64-byte page of either bus, driven as the engine drives it, with the
// looks the table-scheme tests take at the host: event-log lines and the DUTs failed.
#pragma once

#include "support/SchemeFixture.h"

#include <array>
#include <set>
#include <string>

class LargePageSchemeFixture : public SchemeFixture {
protected:
    void LargePage(u32 blocks, u8 width)
    {
        geometry.devBlocks = blocks;
        geometry.imgBlocks = blocks;
        geometry.devWidth = width;
        geometry.mainWords = width == 8 ? 2048 : 1024;
        geometry.spareWords = width == 8 ? 64 : 32;
    }
    u32 WordSize() const { return geometry.devWidth / 8u; }
    // The bad blocks of every DUT, in place of those set before.
    void DutsBad(const std::array<std::set<u32>, MAX_SOCKET_NUM>& bad)
    {
        ClearBadBlocks();
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(static_cast<int>(dut), {b});
            }
        }
    }
    bool Logged(const std::string& line) const
    {
        for (const std::string& posted : sim.host.EventLog()) {
            if (posted == line) {
                return true;
            }
        }
        return false;
    }
    // The DUTs the scheme failed through the host, all with DEV_OP_READ.
    u8 FailedDuts() const
    {
        u8 failed = 0;
        for (const auto& report : sim.host.MisCompares()) {
            EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
            failed = static_cast<u8>(failed | report.dutMask);
        }
        return failed;
    }
};
