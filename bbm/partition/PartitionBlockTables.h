// The per-DUT block tables of the partition schemes: for each DUT one 32-bit physical block per
// logical block of the device, all ones where the DUT has no block. Taken from the host's
// memory service and given back when the owner goes, whatever path it leaves by.
#pragma once

#include "DutHostBuffers.h"

class PartitionBlockTables {
public:
    static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

    static const char* const kNoMemory;  // "No enough memory for the partition block tables"

    // Takes the tables still missing, `entries` each, every entry NO_BLOCK. A refusal raises 553
    // `failText` at `line` of `file`.
    void Take(FlashProgAPI* api_p, u32 entries, u16 line, const char* file, const char* failText = kNoMemory);
    void Release() { m_tables.Release(); }

    // DUT `dut`'s table, null before Take.
    u32* operator[](u32 dut) const { return reinterpret_cast<u32*>(m_tables[dut]); }
    u32 Entries() const { return m_entries; }
    void Fill(u32 dut, u32 value) const;
    // Every logical block of DUT `dut` on the device block of its own number.
    void FillIdentity(u32 dut) const;
    // Logical block `logical` on the device block of its own number in every table that maps it
    // to no block.
    void UnmappedToItself(u32 logical) const;

    // physical[d] = entry `logical` of DUT d's table; NO_BLOCK for a block past the tables or a
    // DUT without one.
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const;

private:
    DutHostBuffers m_tables;
    u32 m_entries = 0;
};
