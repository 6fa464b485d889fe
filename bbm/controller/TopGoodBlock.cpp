#include "TopGoodBlock.h"

#include "partition/PartitionMapWalk.h"

namespace TopGoodBlock {

u32 Search(const BadBlockMgr& scheme, u32 dut, u32 logical)
{
    const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(scheme, dut);
    u32 candidate = logical;
    u32 upper = scheme.m_dev_blocks - 1;
    for (;;) {
        const u32 count = bad.CountIn(candidate, upper);
        if (count == 0) {
            return candidate;
        }
        if (count > candidate) {
            return BadBlockMgr::NO_BLOCK;
        }
        upper = candidate - 1;
        candidate -= count;
    }
}

} // namespace TopGoodBlock
