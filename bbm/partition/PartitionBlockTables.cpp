#include "PartitionBlockTables.h"

namespace {
constexpr u8 kNoBlockByte = 0xFF;
} // namespace

const char* const PartitionBlockTables::kNoMemory = "No enough memory for the partition block tables";

void PartitionBlockTables::Take(FlashProgAPI* api_p, u32 entries, u16 line, const char* file, const char* failText)
{
    if (m_tables[0] == nullptr) {
        m_entries = entries;
    }
    m_tables.Take(api_p, m_entries * static_cast<u32>(sizeof(u32)), kNoBlockByte, line, file, failText);
}

void PartitionBlockTables::Fill(u32 dut, u32 value) const
{
    u32* table = (*this)[dut];
    for (u32 k = 0; table != nullptr && k < m_entries; ++k) {
        table[k] = value;
    }
}

void PartitionBlockTables::FillIdentity(u32 dut) const
{
    u32* table = (*this)[dut];
    for (u32 k = 0; table != nullptr && k < m_entries; ++k) {
        table[k] = k;
    }
}

void PartitionBlockTables::UnmappedToItself(u32 logical) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32* table = (*this)[dut];
        if (table != nullptr && logical < m_entries && table[logical] == NO_BLOCK) {
            table[logical] = logical;
        }
    }
}

void PartitionBlockTables::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32* table = (*this)[dut];
        physical[dut] = table != nullptr && logical < m_entries ? table[logical] : NO_BLOCK;
    }
}
