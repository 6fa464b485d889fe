#include "BBMgr_PAN_BootArea.h"

#include "TextFormat.h"

namespace {

// Boot area by page geometry: the first row that matches the device's page wins.
struct BootAreaRow {
    u32 main_words;
    u32 pages_per_blk;
    u32 boot_area_blocks;
    u32 reserve_blocks;
};
constexpr BootAreaRow findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
} // namespace

BBMgrPAN_BootArea::BBMgrPAN_BootArea(const char* file, BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_boot_area_blocks(0), m_boot_reserve_blocks(0), m_file(file)
{
    const BootAreaRow* row = nullptr;
    for (const BootAreaRow& candidate : findNumBootBlocks) {
        if (candidate.main_words == m_mainarea_sz_words && candidate.pages_per_blk == m_pages_per_blk) {
            row = &candidate;
            break;
        }
    }
    // A device smaller than its boot area could not hold the replacement blocks either.
    if (row == nullptr || m_dev_blocks < row->boot_area_blocks) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, "Device with these parameters is not found in table");
    }
    m_boot_area_blocks = row->boot_area_blocks;
    m_boot_reserve_blocks = row->reserve_blocks;
    for (auto& map : m_boot_map) {
        map.reset(new u32[m_boot_area_blocks]());
    }
}

void BBMgrPAN_BootArea::Initialize()
{
    BadBlockMgr::Initialize();
    for (u32 block = DataPartEnd(); block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
}

// Blocks past the boot area are never replaced: they stay at their own block.
void BBMgrPAN_BootArea::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical < m_boot_area_blocks ? m_boot_map[dut][logical] : logical;
    }
}

u32 BBMgrPAN_BootArea::NumBlocksProgGet()
{
    return m_img_blocks < DataPartEnd() ? m_img_blocks : DataPartEnd();
}

u32 BBMgrPAN_BootArea::BootAreaBadCount(u32 dut) const
{
    u32 count = 0;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        count += m_bad_blk_list[dut][k].bad_blk < m_boot_area_blocks ? 1 : 0;
    }
    return count;
}

std::string BBMgrPAN_BootArea::BootAreaTooManyText(u32 dut) const
{
    return TextFormat("Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                      static_cast<int>(SocketNumChange(dut + 1)), static_cast<int>(BootAreaBadCount(dut)));
}

// A socket whose reserve runs out fails alone, like one over the limit; the others go on.
bool BBMgrPAN_BootArea::BadBlocksReadNotify()
{
    u8 failed = 0;
    bool noSocketLeft = BadBlockListsCheck(true, &failed);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u8 bit = static_cast<u8>(1u << dut);
        const std::string limit = BootLimitBroken(dut);
        if (!limit.empty()) {
            failed = static_cast<u8>(failed | bit);
            noSocketLeft = DutFail(dut, limit.c_str()) || noSocketLeft;
        }
        if (!BootMapBuild(dut) && !(failed & bit)) {
            noSocketLeft = DutFail(dut, BootAreaTooManyText(dut).c_str()) || noSocketLeft;
        }
    }
    return noSocketLeft;
}

bool BBMgrPAN_BootArea::BootMapBuild(u32 dut)
{
    u32* map = m_boot_map[dut].get();
    for (u32 block = 0; block < m_boot_area_blocks; ++block) {
        map[block] = block;
    }
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    bool enough = true;
    for (u32 k = 0; k < listed; ++k) {
        const u32 bad = list[k].bad_blk;
        if (bad >= DataPartEnd()) {
            continue;
        }
        // The k-th block from the top, moved down past the bad blocks at or above it.
        s64 replacement = s64{m_boot_area_blocks} - 1 - k;
        for (u32 m = listed; m-- > 0;) {
            const u32 other = list[m].bad_blk;
            if (replacement <= other && other < m_boot_area_blocks) {
                --replacement;
            }
        }
        if (replacement < DataPartEnd()) {
            map[bad] = NO_BLOCK;
            enough = false;
        } else {
            map[bad] = static_cast<u32>(replacement);
        }
    }
    return enough;
}
