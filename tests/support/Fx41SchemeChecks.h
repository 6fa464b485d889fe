// Checks the FlashFX 4.1 and composite scheme tests share: the blocks a scheme (the composite
// or one of its inner schemes) has listed, and the order of the debug traces its life leaves.
#pragma once

#include "BadBlockMgr.h"
#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// The blocks of DUT `dut`'s bad-block list in `scheme`.
inline std::set<u32> ListedBlocks(const BadBlockMgr& scheme, int dut)
{
    std::set<u32> out;
    for (u32 k = 0; k < scheme.m_bad_blk_listed[dut]; ++k) {
        out.insert(scheme.m_bad_blk_list[dut][k].bad_blk);
    }
    return out;
}

// The debug output holds `lines`, each after the one before it.
inline void ExpectTracedInOrder(const std::vector<std::string>& lines)
{
    const std::string out = ose::DebugOutput();
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "not traced after the lines before it: " << line;
        at = found + line.size();
    }
}
