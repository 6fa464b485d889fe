// What the FlashFX scheme tests share: the fixture with its event-log and failure look-ups, and
// the BMP pages each DUT is handed, as bytes.
#pragma once

#include "support/FlashFxFormats.h"
#include "support/SchemeFixture.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

class FlashFxSchemeTest : public SchemeFixture {
protected:
    // The event log holds `line` as one entry.
    bool Logged(const std::string& line) const
    {
        const auto& log = sim.host.EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // The sockets failed at power-up, as (DUT mask, data word) of their DEV_OP_READ reports.
    std::vector<std::pair<u8, u16>> ReadFailures() const
    {
        std::vector<std::pair<u8, u16>> out;
        for (const auto& report : sim.host.MisCompares()) {
            EXPECT_EQ(report.op, AlgorithmTypes::DEV_OP_READ);
            EXPECT_EQ(report.address, 0u);
            out.emplace_back(report.dutMask, report.data);
        }
        return out;
    }

    // The bad blocks of all four DUTs, in place of those set before.
    void BadSets(const std::vector<flashfx_format::BadSet>& bad)
    {
        ClearBadBlocks();
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            for (u32 b : bad[dut]) {
                BadBlocks(dut, {b});
            }
        }
    }

    // A new set of devices: no bad blocks, every socket in, nothing logged or failed yet.
    void NextDevices()
    {
        Destroy();
        ClearBadBlocks();
        sim.host.EventLogClear();
        sim.host.MisComparesClear();
        sim.host.ActiveDutsSet(0xF);
    }

    struct Translation {
        u32 logical;
        std::array<u32, MAX_SOCKET_NUM> physical;
    };
    void ExpectTranslations(std::initializer_list<Translation> table)
    {
        for (const Translation& t : table) {
            EXPECT_EQ(Translate(t.logical), t.physical) << "logical " << t.logical;
        }
    }

    // Bad blocks of a DUT from a range [first, first + count) with a step.
    void BadRange(int dut, u32 first, u32 count, u32 step = 1)
    {
        for (u32 k = 0; k < count; ++k) {
            BadBlocks(dut, {first + k * step});
        }
    }

    // Page 0 of the BMP copy `copy` of every DUT.
    std::vector<flashfx_format::Bytes> BmpPages(u32 bmpLogical, u32 copy)
    {
        const PageData data = PageDataGet(bmpLogical + copy, 0);
        EXPECT_EQ(data.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        std::vector<flashfx_format::Bytes> pages;
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            pages.push_back(DutPage(data, dut));
        }
        return pages;
    }

    u32 MainBytes() const { return geometry.mainWords * geometry.devWidth / 8; }
    u32 SpareBytes() const { return geometry.spareWords * geometry.devWidth / 8; }
    bool Wide() const { return geometry.devWidth == 16; }
};
