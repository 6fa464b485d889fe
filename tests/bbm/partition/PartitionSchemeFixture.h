// A partition scheme driven as the engine drives it, with its partitions given as options: the
// helpers read back what the scheme left in the host's program map and in its tables.
#pragma once

#include "support/PartitionFormats.h"
#include "support/SchemeFixture.h"

#include <array>
#include <set>
#include <string>
#include <vector>

class PartitionSchemeFixture : public SchemeFixture {
protected:
    void SetPartitions(const partition_format::Partitions& parts, const std::string& prefix = "QMP")
    {
        for (const auto& [name, value] : partition_format::OptionValues(parts, prefix)) {
            Option(name, value);
        }
    }

    // The same partitions in both option families ("QMP" and "IMP").
    void SetPartitionsEverywhere(const partition_format::Partitions& parts)
    {
        SetPartitions(parts, "QMP");
        SetPartitions(parts, "IMP");
    }

    // The blocks whose program flag is on.
    std::set<u32> ProgramOn()
    {
        std::set<u32> on;
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            if (sim.host.BlockOpMapGet(1, block)) {
                on.insert(block);
            }
        }
        return on;
    }

    // DUT `dut`'s translation of every logical block of the device.
    std::vector<u32> Table(int dut)
    {
        std::vector<u32> table(geometry.devBlocks);
        for (u32 logical = 0; logical < geometry.devBlocks; ++logical) {
            table[logical] = Translate(logical)[dut];
        }
        return table;
    }

    // What the registration of `id` answers for the display name and the file name (empty when
    // there is no such registration or it does not answer).
    struct Registered {
        std::string name;
        std::string file;
    };
    static Registered RegistrationOf(u32 id)
    {
        BadBlockMgr::BB_QUERY_FP query = nullptr;
        const char* name = nullptr;
        const char* file = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &query) ||
            !BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_NAME, &name) ||
            !BadBlockMgr::QueryName(query, BadBlockMgr::BB_QUERY_FILE_NAME, &file)) {
            return {};
        }
        return {name, file};
    }

    // The bad-block set of a DUT, given as the list the fixture was told.
    void BadBlockSet(int dut, const std::set<u32>& blocks)
    {
        for (u32 block : blocks) {
            BadBlocks(dut, {block});
        }
    }

    // The next device set: each DUT's bad blocks from `bad` (DUT 0 first), every socket back in
    // the operation and no socket failure remembered.
    void DevicesSet(const std::array<std::set<u32>, MAX_SOCKET_NUM>& bad)
    {
        ClearBadBlocks();
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            BadBlockSet(dut, bad[dut]);
        }
        sim.host.ActiveDutsSet(0xF);
        sim.host.MisComparesClear();
    }

    // Every block's program flag on or off, as the host may hand the map over.
    void ProgramMapSetAll(bool on)
    {
        for (u32 block = 0; block < geometry.devBlocks; ++block) {
            sim.host.BlockOpMapSet(1, block, on);
        }
    }

    // The event-log lines that begin with `prefix`.
    std::vector<std::string> LogLines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : sim.host.EventLog()) {
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};
