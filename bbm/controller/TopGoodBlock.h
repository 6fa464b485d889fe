// Placement of the last logical blocks of a layout on a DUT's highest good blocks, in order: the
// top logical block on the highest good block, the next one on the next lower good block.
#pragma once

#include "BadBlockMgr.h"

namespace TopGoodBlock {

// The block of logical block `logical` (at most m_dev_blocks - 1) on DUT `dut`: a candidate at
// the logical block and an upper bound at the device's last block, the candidate lowered by the
// DUT's listed bad blocks between the two and the bound moved below the old candidate, until no
// listed block lies between them. NO_BLOCK when the candidate would fall below block 0.
u32 Search(const BadBlockMgr& scheme, u32 dut, u32 logical);

} // namespace TopGoodBlock
