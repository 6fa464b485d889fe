#include "RbaTables.h"

#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
const char* const kLayoutLine = "Device Total Blocks=%d, Reserved Area Blocks = %d";
const char* const kUserStartLine = "User Block Start=%d";
const char* const kImageTooLarge = "Image blks exceed device blks";
const char* const kUbaPastEnd = "UBA area exceeds device size.";
const char* const kRbaPastEnd = "RBA area exceeds device size.";
const char* const kUbaInRba = "UBA start block is in RBA area.";
const char* const kNotEnoughReserved = "Not enough blocks for reserved %d on DUT%d \n";
const char* const kBlockZeroBad = "0 block is bad block on DUT%d \n";
const char* const kTableFull = "Too many bad blocks for the bad block table: %d on DUT%d \n";

bool Listed(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 block)
{
    for (u32 k = 0; k < listed; ++k) {
        if (list[k].bad_blk == block) {
            return true;
        }
    }
    return false;
}

// The walk of the rule over one list; false in `room` when an entry found no replacement.
RbaMapping ReplacementsAssign(BadBlockMgr::BadBlkTable* list, u32 listed, const RbaMapRule& rule, bool& room)
{
    RbaMapping mapping{0, rule.firstCandidate, 0, false};
    room = true;
    s64 candidate = rule.firstCandidate;
    for (u32 k = 0; k < listed; ++k) {
        BadBlockMgr::BadBlkTable& entry = list[k];
        if (entry.bad_blk >= rule.entriesBelow) {
            entry.replace_blk = entry.bad_blk;
            continue;
        }
        ++mapping.entries;
        while (candidate >= rule.lowestCandidate && Listed(list, listed, static_cast<u32>(candidate))) {
            --candidate;
            ++mapping.count;
        }
        if (candidate < rule.lowestCandidate) {
            entry.replace_blk = BadBlockMgr::NO_BLOCK;
            room = false;
            continue;
        }
        entry.replace_blk = static_cast<u32>(candidate);
        mapping.count += rule.countHandouts ? 1 : 0;
        --candidate;
    }
    mapping.nextCandidate = static_cast<u32>(candidate);
    return mapping;
}

void BlockMapFill(u32* map, u32 devBlocks, u32 ubaStart, const BadBlockMgr::BadBlkTable* list, u32 listed,
                  u32 remapBelow)
{
    for (u32 m = 0; m < devBlocks; ++m) {
        map[m] = m < devBlocks - ubaStart ? ubaStart + m : BadBlockMgr::NO_BLOCK;
    }
    for (u32 k = 0; k < listed; ++k) {
        const u32 bad = list[k].bad_blk;
        if (bad >= ubaStart && bad < remapBelow && bad - ubaStart < devBlocks) {
            map[bad - ubaStart] = list[k].replace_blk;
        }
    }
}
} // namespace

void RbaLayoutCheck(BadBlockMgr& mgr, const RbaLayout& layout, const char* file)
{
    FlashProgAPI* api = mgr.m_api_p;
    const u32 d = mgr.m_dev_blocks;
    api->EventLogPost(TextFormat(kLayoutLine, static_cast<int>(d), static_cast<int>(layout.rbaBlocks)).c_str());
    api->EventLogPost(TextFormat(kUserStartLine, static_cast<int>(layout.ubaStart)).c_str());
    const u64 rbaEnd = u64{layout.rbaStart} + layout.rbaBlocks;
    if (mgr.m_img_blocks > d) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kImageTooLarge);
    }
    if (layout.ubaStart >= d) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kUbaPastEnd);
    }
    // A start past the device end leaves the block count wrapped: past the end as well.
    if (layout.rbaStart > d || rbaEnd > d) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kRbaPastEnd);
    }
    if (layout.rbaStart <= layout.ubaStart && layout.ubaStart <= rbaEnd) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kUbaInRba);
    }
    if (mgr.m_blk_bad_max > layout.rbaBlocks) {
        mgr.m_blk_bad_max = layout.rbaBlocks;
    }
}

RbaMapping RbaDutMap(BadBlockMgr& mgr, u32 dut, const RbaLayout& layout, const RbaMapRule& rule, u32* map,
                     const RbaDutFailFn& fail)
{
    BadBlockMgr::BadBlkTable* list = mgr.m_bad_blk_list[dut];
    const u32 listed = mgr.m_bad_blk_listed[dut];
    const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1));
    const std::string noRoom = TextFormat(kNotEnoughReserved, static_cast<int>(listed), socket);
    bool noSocketLeft = false;
    if (mgr.m_blk_bad_max < listed) {
        noSocketLeft = fail(dut, noRoom.c_str());
    }
    if (rule.blockZeroRule && Listed(list, listed, 0)) {
        noSocketLeft = fail(dut, TextFormat(kBlockZeroBad, socket).c_str()) || noSocketLeft;
    }
    bool room = true;
    RbaMapping mapping = ReplacementsAssign(list, listed, rule, room);
    if (!room) {
        noSocketLeft = fail(dut, noRoom.c_str()) || noSocketLeft;
    }
    if (mapping.entries > rule.tableCapacity) {
        noSocketLeft = fail(dut, TextFormat(kTableFull, static_cast<int>(mapping.entries), socket).c_str()) ||
                       noSocketLeft;
    }
    BlockMapFill(map, mgr.m_dev_blocks, layout.ubaStart, list, listed, rule.remapBelow);
    mapping.noSocketLeft = noSocketLeft;
    return mapping;
}

u32 RbaEntriesBelow(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 bound)
{
    u32 count = 0;
    for (u32 k = 0; k < listed; ++k) {
        count += list[k].bad_blk < bound ? 1 : 0;
    }
    return count;
}

void RbaSocketTables::Take(FlashProgAPI* api_p, u32 devBlocks, u32 pageBytes, u8 pageFill, u16 line,
                           const char* file, const char* failText)
{
    m_devBlocks = devBlocks;
    dwBlockMap.Take(api_p, devBlocks * sizeof(u32), 0xFF, line, file, failText);
    m_BBTPage_p.Take(api_p, pageBytes, pageFill, line, file, failText);
}

void RbaSocketTables::Release()
{
    dwBlockMap.Release();
    m_BBTPage_p.Release();
}

void RbaSocketTables::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical < m_devBlocks ? BlockMap(dut)[logical] : BadBlockMgr::NO_BLOCK;
    }
}

bool RbaSocketTables::MapAll(BadBlockMgr& mgr, const RbaLayout& layout, const RbaMapRule& rule,
                             const RbaDutFailFn& fail, const DutPartFn& own)
{
    dbgprintf("MapBlocks()\n");
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        dbgprintf("BadBlockNum[%d] = %d\n", static_cast<int>(dut), static_cast<int>(mgr.m_bad_blk_listed[dut]));
        dbgprintf("m_usRBAStart#%d\n", static_cast<int>(layout.rbaStart));
        const RbaMapping mapping = RbaDutMap(mgr, dut, layout, rule, BlockMap(dut), fail);
        noSocketLeft = own(dut, mapping) || mapping.noSocketLeft || noSocketLeft;
    }
    return noSocketLeft;
}
