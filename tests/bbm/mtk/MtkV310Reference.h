// The small IM file the tests of "MTK WCT/SE2/CS5 Style V310" (232) lay out, the plan each of
// four bad-block patterns gives under it (hand-worked from the plan's rules), and the fields of
// every page the plan patches, from the pages' definitions. Shared by the scheme tests and the
// whole jobs.
#pragma once

#include "support/MtkWctFormats.h"

#include <array>
#include <map>
#include <set>
#include <vector>

namespace mtk_v310 {

using Bytes = std::vector<u8>;
using mtk_wct::Entry;

// Boot images 0 (blocks 1-2) and 1 (3-4, 4 bad blocks allowed); code images 0 (10-12, 5
// allowed), 1 (13-15, rotating with a mapping table), 2 (16-18, its table from page 1), the
// U-Image (19-20) and the B-Image (21-22); the FS image 30-39 in two regions: one at 30 (map
// data in block 31, data blocks 32-34, two groups), one at 35 (map data in 36, data 37-39). The
// control list names blocks 100 to 149.
inline mtk_wct::ImFile Standard(u32 ioWidth)
{
    mtk_wct::ImFile f;
    f.ioWidth = ioWidth;
    f.boot = {{1, 2, 0, 0}, {3, 2, 0, 4}};
    f.images = {{10, 3, 0, 5}, {13, 3, 0x41, 0}, {16, 3, 0x21, 0}, {19, 2, 0x10, 0}, {21, 2, 0x80, 0}, {30, 10, 0x04, 0}};
    for (u32 k = 0; k < 50; ++k) {
        f.ctrl.push_back(100 + k);
    }
    f.regions[30] = {1, 2, 3, 3, 100,
                     {Entry(200, 0), Entry(201, 1), Entry(202, 0), Entry(210, 0), Entry(211, 1), Entry(212, 0), Entry(213, 1),
                      Entry(220, 0)}};
    f.regions[35] = {1, 1, 3, 3, 40, {Entry(300, 0), Entry(301, 0), Entry(302, 0), Entry(310, 0), Entry(311, 0), Entry(320, 0)}};
    return f;
}

// The logical blocks the plan programs.
inline std::vector<u32> Programmed()
{
    std::vector<u32> blocks = {0, 1, 2, 3, 4};
    for (u32 b = 10; b < 23; ++b) {
        blocks.push_back(b);
    }
    for (u32 b : {31u, 32u, 33u, 34u, 36u, 37u, 38u, 39u}) {
        blocks.push_back(b);
    }
    return blocks;
}

// One DUT's plan.
struct DutPlan {
    std::map<u32, u32> blocks;  // logical -> physical
    std::array<u32, 2> bootFirst;
    std::array<u32, 2> bootLimit;
    u32 lastBoot;
    u32 firstCode;
    u32 codeLimit;
    std::array<u32, 5> codeFirst;  // pages
    std::array<u32, 5> codeLimitPage;
    std::array<u32, 5> codeLast;
    std::map<u32, u32> index;  // logical -> control-list position
    std::map<u32, std::vector<std::pair<u32, u32>>> fsMap;  // map-data block -> {byte, 16-bit value}
};

// DUT 0: none. DUT 1: boot image 0's block 1 and code image 0's list entry 107 bad. DUT 2: FS
// data blocks 200, 201 and 301 and the reserve 211 bad. DUT 3: the last block and code image 1's
// entry 112 bad.
inline std::set<u32> Pattern(int dut, u32 lastBlock)
{
    const std::vector<std::set<u32>> patterns = {{}, {1, 107}, {200, 201, 211, 301}, {lastBlock, 112}};
    return patterns[static_cast<std::size_t>(dut)];
}

inline DutPlan PlanOf(int dut, u32 lastBlock)
{
    DutPlan p = {
        {{0, lastBlock}, {1, 0},   {2, 1},   {3, 102}, {4, 103}, {10, 106}, {11, 107}, {12, 108}, {13, 113},
         {14, 111},      {15, 112}, {16, 114}, {17, 115}, {18, 116}, {19, 117}, {20, 118}, {21, 119}, {22, 120},
         {31, 220},      {32, 200}, {33, 201}, {34, 202}, {36, 320}, {37, 300}, {38, 301}, {39, 302}},
        {64, 128},
        {128, 384},
        5,
        6,
        10,
        {384, 704, 896, 1088, 1216},
        {703, 895, 1087, 1215, 1343},
        {575, 895, 1087, 1215, 1343},
        {{14, 11}, {15, 12}, {16, 14}, {17, 15}, {18, 16}, {19, 17}},
        {},
    };
    auto set = [&](std::initializer_list<std::pair<const u32, u32>> blocks) {
        for (const auto& [logical, physical] : blocks) {
            p.blocks[logical] = physical;
        }
    };
    switch (dut) {
    case 1:
        // Boot image 0 on 0 and 2, everything behind one list entry further; 107 replaced by
        // the first entry behind code image 0's own (110).
        set({{2, 2}, {3, 103}, {4, 104}, {10, 110}, {11, 108}, {12, 109}, {13, 114}, {14, 112}, {15, 113}, {16, 115},
             {17, 116}, {18, 117}, {19, 118}, {20, 119}, {21, 120}, {22, 121}});
        p.bootFirst = {64, 192};
        p.bootLimit = {192, 448};
        p.lastBoot = 6;
        p.firstCode = 7;
        p.codeLimit = 11;
        p.codeFirst = {448, 768, 960, 1152, 1280};
        p.codeLimitPage = {767, 959, 1151, 1279, 1407};
        p.codeLast = {703, 959, 1151, 1279, 1407};
        p.index = {{14, 12}, {15, 13}, {16, 15}, {17, 16}, {18, 17}, {19, 18}};
        break;
    case 2:
        // Region 0: data block 0 on entry 3 (slot 3 / 2 groups = 1), data block 1 on entry 6
        // (3); each group's slot at 100 - 16 + 2 x group holds that + 1. Region 1: data block 1
        // on entry 3 (3 / 1 = 3), its group's slot at 40 - 16.
        set({{32, 210}, {33, 213}, {38, 310}});
        p.fsMap = {{31, {{0, 1}, {2, 3}, {84, 2}, {86, 4}}}, {36, {{2, 3}, {24, 4}}}};
        break;
    case 3:
        // The re-mark block below the bad last block; 112 passed over, the rotation on 111, 113
        // and 114.
        set({{0, lastBlock - 1}, {13, 114}, {14, 111}, {15, 113}, {16, 115}, {17, 116}, {18, 117}, {19, 118}, {20, 119},
             {21, 120}, {22, 121}});
        p.codeFirst = {384, 704, 960, 1152, 1280};
        p.codeLimitPage = {703, 959, 1151, 1279, 1407};
        p.codeLast = {575, 959, 1151, 1279, 1407};
        p.index = {{14, 11}, {15, 13}, {16, 15}, {17, 16}, {18, 17}, {19, 18}};
        break;
    default:
        break;
    }
    return p;
}

// The fields the plan patches into page (block, page) of `target` (the image page in the
// target's order); false when the page is not patched.
inline bool Patch(u32 block, u32 page, const DutPlan& p, Bytes& target)
{
    auto put = [&](u32 at, u32 value) { mtk_format::PutLE(&target[at], value, 4); };
    constexpr u32 kPages = 64;
    if (block == 1 && page == 1) {
        // BRLYT: boot image 1's first page, the last boot image's limit page, then boot image
        // 1's first and limit pages.
        put(12, p.bootFirst[1]);
        put(16, p.bootLimit[1]);
        put(28, p.bootFirst[1]);
        put(32, p.bootLimit[1]);
        return true;
    }
    if (block == 10 && page == 0) {
        put(64, p.firstCode);  // CBR
        return true;
    }
    if (block == 10 && page == 2) {
        // List: code images 1 and 2 (the U-Image and the final B-Image are not listed).
        put(20, p.lastBoot);
        put(24, p.firstCode);
        put(28, p.codeLimit);
        put(52, p.codeFirst[1]);
        put(56, p.codeLimitPage[1]);
        put(68, p.codeFirst[2]);
        put(72, p.codeLimitPage[2]);
        return true;
    }
    if (block == 10 && page == 3) {
        // Space: entries of code images 1 and 2, the U-Image's and B-Image's ranges, the sum.
        for (u32 k = 1; k <= 2; ++k) {
            const u32 w = 2 + 3 * (k - 1);
            put(4 * w, p.codeFirst[k] / kPages);
            put(4 * w + 4, p.codeLast[k] / kPages);
            put(4 * w + 8, p.codeLast[k] / kPages);
        }
        put(128, p.codeFirst[3] / kPages);
        put(132, p.codeLast[3] / kPages);
        put(136, p.codeFirst[4] / kPages);
        put(140, p.codeLast[4] / kPages);
        u32 sum = 0;
        for (u32 w = 0; w < 67; ++w) {
            sum += mtk_format::GetLE(&target[4 * w], 4);
        }
        put(268, sum);
        return true;
    }
    // Mapping tables: code image 1 from page 0, code image 2 (attribute 0x21) from page 1, each
    // the list positions of the blocks behind its start block.
    if ((block == 13 && page == 0) || (block == 16 && page == 1)) {
        for (u32 i = 0; i < 3; ++i) {
            put(4 * i, p.index.at(block + i + 1));
        }
        return true;
    }
    const auto fs = p.fsMap.find(block);
    if (fs != p.fsMap.end() && page == 0) {
        for (const auto& [at, value] : fs->second) {
            mtk_format::PutLE(&target[at], value, 2);
        }
        return true;
    }
    return false;
}

// The re-mark page with the default text and mark, in the target's order.
inline Bytes RemarkPage(u32 pageBytes)
{
    Bytes page(pageBytes, 0xFF);
    const std::string text = "REMARKED BLOCK";
    std::copy(text.begin(), text.end(), page.begin());
    mtk_format::PutLE(&page[512], 0x1234, 2);
    return page;
}

// What DUT `dut` gets at page (logical, page) of an image that holds `imagePage` there.
inline Bytes DevicePage(u32 logical, u32 page, const DutPlan& p, const Bytes& imagePage, const mtk_wct::ImageGeom& g)
{
    if (logical == 0) {
        const Bytes remark = page == 0 ? RemarkPage(g.PageBytes()) : Bytes(g.PageBytes(), 0xFF);
        return g.wide ? mtk_format::Exchanged(remark) : remark;
    }
    Bytes target = g.wide ? mtk_format::Exchanged(imagePage) : imagePage;
    if (Patch(logical, page, p, target)) {
        return mtk_wct::PatchedPage(target, g);
    }
    return mtk_wct::Sectors(imagePage, g.mainBytes);
}

} // namespace mtk_v310
