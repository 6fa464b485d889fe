#include "XsrPartitionList.h"

#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using gbbm::PartitionEntry;

namespace {
const char* const kOptFields[] = {"Partition %d ID", "Partition %d Attribute", "Partition %d Start",
                                  "Partition %d Length"};
const char* const kOptBytes = "Partition Table Format start size";
// The text of SFValueGetPrivate's raise for an absent option.
const char* const kMissingPrefix = "Missing parameter: ";

bool MissingOption(const HostException& e)
{
    return e.code == EXC_OPERATION_ERROR && e.text.compare(0, std::strlen(kMissingPrefix), kMissingPrefix) == 0;
}
} // namespace

XsrPartitionList::XsrPartitionList(BadBlockMgr& mgr, const char* file, CountRule rule, bool traceEach)
    : m_mgr(mgr), m_file(file), m_rule(rule), m_trace_each(traceEach), m_read(kPartitions), m_PartTable(kPartitions)
{
}

void XsrPartitionList::Read()
{
    std::fill(m_read.begin(), m_read.end(), PartitionEntry{});
    u32 c = 0;
    try {
        for (; c < kPartitions; ++c) {
            PartitionEntry entry{};
            u32* fields[] = {&entry.id, &entry.attribute, &entry.start, &entry.length};
            for (u32 f = 0; f < std::size(fields); ++f) {
                const std::string name = TextFormat(kOptFields[f], static_cast<int>(c + 1));
                m_mgr.SFValueGetPrivate(name.c_str(), fields[f], __LINE__, m_file);
            }
            m_read[c] = entry;
            if (m_trace_each) {
                dbgprintf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                          "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                          static_cast<int>(c + 1), entry.id, entry.attribute, entry.start, entry.length);
            }
        }
    } catch (const HostException& e) {
        // Only the absence of a partition option ends the list; any other raise goes on up.
        if (!MissingOption(e)) {
            throw;
        }
        FlashProgAPI* api = m_mgr.m_api_p;
        api->EventLogPost(TextFormat("Partition info number is %d \n", static_cast<int>(c)).c_str());
        if (c > 0) {
            const PartitionEntry& last = m_read[c - 1];
            api->EventLogPost(TextFormat("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, "
                                         "m_Length = %4X, \n",
                                         static_cast<int>(c), last.id, last.attribute, last.start, last.length)
                                  .c_str());
        }
    }
    m_read_count = c;

    u32 count = c;
    if (m_rule == CountRule::FILLED_PLUS_ONE) {
        count = 1 + static_cast<u32>(std::count_if(m_read.begin(), m_read.begin() + c, [](const PartitionEntry& e) {
                        return e.start != 0 && e.length != 0;
                    }));
    }
    // The table holds 31 entries: a count of 32 (every partition given and filled) lists all 31.
    m_partition_num = static_cast<u8>(std::min(count, kPartitions));
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

const PartitionEntry* XsrPartitionList::TableFill()
{
    std::fill(m_PartTable.begin(), m_PartTable.end(), PartitionEntry{});
    const u32 blockMainBytes = m_mgr.m_pages_per_blk * m_mgr.m_mainarea_sz_bytes;
    for (u32 k = 0; k < m_partition_num; ++k) {
        PartitionEntry& entry = m_PartTable[k];
        if (k < m_read_count) {
            entry = m_read[k];
        }
        u32 inBytes = 0;
        m_mgr.SFValueGetPrivate(kOptBytes, &inBytes, __LINE__, m_file);
        if (inBytes != 0) {
            entry.start /= blockMainBytes;
            entry.length /= blockMainBytes;
        }
    }
    return m_PartTable.data();
}
