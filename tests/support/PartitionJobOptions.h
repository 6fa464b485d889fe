// The option lines of the EFS and v2.1 partition schemes for whole jobs on the runner's device
// (x16, 1024 + 32 words a page), shared by the whole-job tests of those schemes.
#pragma once

#include "support/PartitionFormats.h"
#include "support/PartitionLayouts.h"
#include "support/SchemeJob.h"

#include <string>
#include <vector>

namespace partition_job {

// A block of the image in device words.
constexpr u32 kBlockWords = scheme_job::kPageBytes / 2 * scheme_job::kPages;

inline std::vector<std::string> EfsOptions(const partition_layout::Efs& efs)
{
    return {"EFS: Boot/Code Partition Size=" + std::to_string(efs.boot),
            "EFS: Image Start block=" + std::to_string(efs.imgFs),
            "EFS: Device Start block=" + std::to_string(efs.devFs)};
}

// The v2.1 options: the partitions numbered from 0, their count, and the data offset in words.
inline std::vector<std::string> V21Options(const partition_format::Partitions& parts, u32 offsetBlocks)
{
    std::vector<std::string> options{"QMP Max Partitions=" + std::to_string(parts.size()),
                                     "QMP Data Offset=" + std::to_string(offsetBlocks * kBlockWords)};
    for (const auto& [name, value] : partition_format::OptionValues(parts, "QMP", static_cast<u32>(parts.size()), 0)) {
        options.push_back(name + "=" + std::to_string(value));
    }
    return options;
}

} // namespace partition_job
