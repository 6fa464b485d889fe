#include "GbbmLayout.h"

#include "TextFormat.h"
#include "platform/Ose.h"

namespace gbbm {

namespace {
const char* const kRbaSizeBad = "'RBA area: Number of blocks' has bad value";
const char* const kImageOverDevice = "Image blks exceed device blks";
const char* const kUbaOverDevice = "UBA area exceeds device size.";
const char* const kRbaOverDevice = "RBA area exceeds device size.";
const char* const kRbaNotAtEnd = "RBA area is not at the end of the device";
const char* const kUbaInRba = "UBA start block is in RBA area.";
const char* const kUnlockedBelowUba = "Start of second partition is below UBA start";
const char* const kUnlockedInRba = "Start of second partition overlaps with RBA area";
const char* const kImageUnderLayout = "Image blks below UBA start + RBA blks";
const char* const kPastDevice = "effective block number exceeds device size";
const char* const kOverflow = "RBA table overflow";

bool Listed(const BadBlockMgr::BadBlkTable* list, u32 listed, s64 block)
{
    for (u32 k = 0; k < listed; ++k) {
        if (list[k].bad_blk == block) {
            return true;
        }
    }
    return false;
}

// The next free block from `cursor` in steps of `step` (+1 up, -1 down), or -1 when the device
// has none that way.
s64 FreeBlockFrom(const BadBlockMgr::BadBlkTable* list, u32 listed, s64 cursor, s64 step, u32 devBlocks)
{
    while (cursor >= 0 && cursor < devBlocks && Listed(list, listed, cursor)) {
        cursor += step;
    }
    return cursor >= 0 && cursor < devBlocks ? cursor : -1;
}
} // namespace

void Areas::LimitsRead(BadBlockMgr& mgr, u32 pcbBlocks, const char* file)
{
    mgr.SFValueGetPrivate(kOptUnlockedStart, &unlockedStart, __LINE__, file);
    mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_size, &rbaBlocks, __LINE__, file);
    // The limit sizes the bad-block lists: an RBA that cannot hold the PCB blocks, or one larger
    // than the device, is refused before any list is made.
    if (rbaBlocks < pcbBlocks || rbaBlocks > mgr.m_dev_blocks) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kRbaSizeBad);
    }
    mgr.m_blk_bad_max = rbaBlocks - pcbBlocks;
}

void Areas::AreasRead(BadBlockMgr& mgr, const char* file)
{
    mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_start, &rbaStart, __LINE__, file);
    mgr.m_api_p->EventLogPost(TextFormat("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(rbaStart),
                                         static_cast<int>(rbaBlocks))
                                  .c_str());
    mgr.SFValueGetPrivate(BadBlockMgr::m_spec_func_UBA_start, &ubaStart, __LINE__, file);
    mgr.m_api_p->EventLogPost(TextFormat("m_usUBAStartNo=%d", static_cast<int>(ubaStart)).c_str());
}

void Areas::UnlockedPost(FlashProgAPI* api) const
{
    api->EventLogPost(TextFormat("m_UnlockedAreaStartBlk=%d", static_cast<int>(unlockedStart)).c_str());
}

void Areas::Check(const BadBlockMgr& mgr, const char* file)
{
    const u32 devBlocks = mgr.m_dev_blocks;
    const u32 imgBlocks = mgr.m_img_blocks;
    const u64 rbaEnd = u64{rbaStart} + rbaBlocks;
    const char* refusal = nullptr;
    if (imgBlocks > devBlocks) {
        refusal = kImageOverDevice;
    } else if (ubaStart >= devBlocks) {
        refusal = kUbaOverDevice;
    } else if (rbaEnd > devBlocks) {
        refusal = kRbaOverDevice;
    } else if (rbaEnd != devBlocks) {
        refusal = kRbaNotAtEnd;
    } else if (rbaStart <= ubaStart && ubaStart <= rbaEnd) {
        refusal = kUbaInRba;
    } else if (unlockedStart < ubaStart) {
        refusal = kUnlockedBelowUba;
    } else if (unlockedStart >= rbaStart) {
        refusal = kUnlockedInRba;
    } else if (u64{ubaStart} + rbaBlocks > imgBlocks) {
        // The user block count would wrap.
        refusal = kImageUnderLayout;
    }
    if (refusal != nullptr) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, refusal);
    }
    userBlocks = rbaStart > ubaStart ? imgBlocks - ubaStart - rbaBlocks : imgBlocks - ubaStart;
}

u32 Areas::UserBlock(const BadBlockMgr& mgr, u32 logical, const char* file) const
{
    u64 block = u64{logical} + ubaStart;
    if (ubaStart <= rbaStart && rbaStart <= block) {
        block += rbaBlocks;
    }
    if (block >= mgr.m_dev_blocks) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kPastDevice);
    }
    return static_cast<u32>(block);
}

bool ReplacementWalk(BadBlockMgr::BadBlkTable* list, u32 listed, const Areas& areas, u32 devBlocks,
                     const PcbCounts& counts, PcbBlocks& pcb)
{
    s64 down = s64{devBlocks} - 1;
    for (u32 k = 0; k < counts.down; ++k) {
        down = FreeBlockFrom(list, listed, down, -1, devBlocks);
        if (down < 0) {
            return false;
        }
        pcb.down[k] = static_cast<u32>(down--);
    }
    s64 up = areas.rbaStart;
    for (u32 k = 0; k < counts.up; ++k) {
        up = FreeBlockFrom(list, listed, up, 1, devBlocks);
        if (up < 0) {
            return false;
        }
        pcb.up[k] = static_cast<u32>(up++);
    }
    for (u32 k = 0; k < listed; ++k) {
        const u32 bad = list[k].bad_blk;
        if (bad < counts.lockedFrom) {
            continue;
        }
        if (areas.Locked(bad)) {
            down = FreeBlockFrom(list, listed, down, -1, devBlocks);
            if (down < 0) {
                return false;
            }
            list[k].replace_blk = static_cast<u32>(down--);
        } else if (areas.Unlocked(bad)) {
            up = FreeBlockFrom(list, listed, up, 1, devBlocks);
            if (up < 0) {
                return false;
            }
            list[k].replace_blk = static_cast<u32>(up++);
        } else {
            list[k].replace_blk = bad;
        }
    }
    // The last block handed out upward must lie below the last one handed out downward.
    return up - 1 < down + 1;
}

bool ReplacementsChoose(BadBlockMgr& mgr, const Areas& areas, const PcbCounts& counts,
                        PcbBlocks (&pcb)[MAX_SOCKET_NUM], bool trace, const DutFailFn& fail, u16 line,
                        const char* file)
{
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 listed = mgr.m_bad_blk_listed[dut];
        if (listed > mgr.m_blk_bad_max) {
            const std::string text = TextFormat("Reserved block array too small, need:%d blocks on DUT%d \n",
                                                static_cast<int>(listed), static_cast<int>(dut + 1));
            noSocketLeft = fail(dut, text.c_str()) || noSocketLeft;
            continue;
        }
        if (!ReplacementWalk(mgr.m_bad_blk_list[dut], listed, areas, mgr.m_dev_blocks, counts, pcb[dut])) {
            mgr.m_api_p->ExceptionThrow(EXC_CONFIG_ERROR, line, file, kOverflow);
        }
        if (trace) {
            dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", static_cast<int>(dut),
                      static_cast<int>(pcb[dut].up[2]), static_cast<int>(dut), static_cast<int>(pcb[dut].down[0]));
        }
    }
    return noSocketLeft;
}

void UserBlockTranslate(const BadBlockMgr& mgr, const Areas& areas, u32 logical, u32 physical[MAX_SOCKET_NUM],
                        const char* file)
{
    const u32 block = areas.UserBlock(mgr, logical, file);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = Replacement(mgr, dut, block);
    }
}

u32 WordsProg(const BadBlockMgr& mgr, const Areas& areas, u32 block)
{
    const bool spare = mgr.m_spare_prog_enabled != 0 || block >= areas.userBlocks;
    return mgr.m_mainarea_sz_words + (spare ? mgr.m_spare_sz_words : 0);
}

u32 WordsRead(const BadBlockMgr& mgr)
{
    return mgr.m_mainarea_sz_words + (mgr.m_spare_prog_enabled == 1 ? mgr.m_spare_sz_words : 0);
}

u32 Replacement(const BadBlockMgr& mgr, u32 dut, u32 block)
{
    for (u32 k = 0; k < mgr.m_bad_blk_listed[dut]; ++k) {
        if (mgr.m_bad_blk_list[dut][k].bad_blk == block) {
            return mgr.m_bad_blk_list[dut][k].replace_blk;
        }
    }
    return block;
}

std::string MapTooSmallText(const BadBlockMgr& mgr, u32 dut)
{
    return TextFormat("Map table is too small for %d blocks on DUT%d \n", static_cast<int>(mgr.m_bad_blk_listed[dut]),
                      static_cast<int>(dut + 1));
}

} // namespace gbbm
