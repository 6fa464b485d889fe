// The partition list of the XSR-family GBBM schemes: "Partition 1 ID", "Partition 1 Attribute",
// "Partition 1 Start", "Partition 1 Length" and so on up to partition 31, read until the first
// option that is absent. That absence ends the list (the host's raise for it is caught here); it
// does not end the initialisation. The partition info page lists the entries the count rule gives,
// their start and length turned from bytes into blocks when "Partition Table Format start size"
// says so.
#pragma once

#include "BadBlockMgr.h"
#include "GbbmPages.h"

#include <vector>

class XsrPartitionList {
public:
    static constexpr u32 kPartitions = 31;

    // How many entries the partition info page counts.
    enum class CountRule {
        FILLED_PLUS_ONE,  // 1 + the partitions read with a nonzero start and length
        READ,             // the partitions read
    };

    // `file`: the scheme's source file name for its error reports; `traceEach`: a debug line for
    // every partition read.
    XsrPartitionList(BadBlockMgr& mgr, const char* file, CountRule rule, bool traceEach);

    // InitializePartInfo: the options, the count, their lines.
    void Read();
    u32 Count() const { return m_partition_num; }
    // The table the partition info page lists: Count() entries, those past the partitions read
    // zero; with "Partition Table Format start size" nonzero the starts and lengths were given in
    // bytes and become blocks.
    const gbbm::PartitionEntry* TableFill();

private:
    BadBlockMgr& m_mgr;
    const char* m_file;
    CountRule m_rule;
    bool m_trace_each;
    u32 m_read_count = 0;
    u8 m_partition_num = 0;
    std::vector<gbbm::PartitionEntry> m_read;       // the partitions as read
    std::vector<gbbm::PartitionEntry> m_PartTable;  // what the partition info page lists
};
