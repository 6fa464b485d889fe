#include "EfsLayout.h"

#include "PartitionGapPass.h"
#include "PartitionMapWalk.h"
#include "TextFormat.h"

namespace {

const char* const kOptDevFsStart = "EFS: Device Start block";
const char* const kOptImgFsStart = "EFS: Image Start block";
const char* const kOptBootSize = "EFS: Boot/Code Partition Size";

const char* const kFsStartBad = "Device FS Start block is bad on DUT %d.";
const char* const kPaddingTooSmall =
    "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n";
const char* const kReservedTooSmall = "Reserved block array too small, need:%d blocks on DUT%d \n";

// An absent option keeps the value the member has.
void OptionRead(FlashProgAPI* api_p, const char* name, u32& member)
{
    u32 value = 0;
    if (api_p->SpecialFeatureGet(name, &value)) {
        member = value;
    }
}

void BadValue(FlashProgAPI* api_p, const char* option, u16 line, const char* file)
{
    api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, TextFormat("'%s' has bad value", option).c_str());
}

} // namespace

void EfsLayout::LayoutBuild(BadBlockMgr& scheme, const char* file)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    OptionRead(api_p, kOptDevFsStart, m_efs_dev_fs_start);
    OptionRead(api_p, kOptImgFsStart, m_efs_img_fs_start);
    OptionRead(api_p, kOptBootSize, m_efs_boot_size);
    if (m_efs_img_fs_start > m_efs_dev_fs_start) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Device FS start is less than the Image FS start.");
    }
    if (m_efs_dev_fs_start >= scheme.m_dev_blocks) {
        BadValue(api_p, kOptDevFsStart, __LINE__, file);
    }
    // A boot/code partition reaching into the file system would be overwritten by it.
    if (m_efs_boot_size > m_efs_img_fs_start) {
        BadValue(api_p, kOptBootSize, __LINE__, file);
    }
    m_efs_padding = m_efs_dev_fs_start - m_efs_boot_size;
    m_block_map_p.Take(api_p, scheme.m_dev_blocks, __LINE__, file);
    PartitionGapPass::SwitchRange(api_p, scheme.m_dev_blocks, m_efs_boot_size, m_efs_img_fs_start - m_efs_boot_size,
                                  false);
}

std::string EfsLayout::CheckFailText(const BadBlockMgr& scheme, u32 dut, DUT_CHECK_E check) const
{
    const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1));
    const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(scheme, dut);
    if (check == CHECK_ALL_IN_PADDING) {
        return bad.Count() > m_efs_padding ? TextFormat(kReservedTooSmall, static_cast<int>(bad.Count()), socket)
                                           : std::string();
    }
    if (check == CHECK_FS_START_AND_PADDING && bad.Contains(m_efs_dev_fs_start)) {
        return TextFormat(kFsStartBad, socket);
    }
    return bad.CountIn(0, m_efs_dev_fs_start) > m_efs_padding
               ? TextFormat(kPaddingTooSmall, static_cast<int>(m_efs_padding), socket)
               : std::string();
}

bool EfsLayout::ScanDone(BadBlockMgr& scheme, bool noSocketLeft, DUT_CHECK_E check, GAP_E gap)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    EraseMapRestore(api_p);
    if (noSocketLeft) {
        return true;
    }
    bool result = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const std::string text = CheckFailText(scheme, dut, check);
        if (text.empty()) {
            continue;
        }
        api_p->EventLogPost(text.c_str());
        if (api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1) == 0) {
            result = true;
        }
    }
    if (!result) {
        MapBlocks(scheme, gap);
    }
    return result;
}

void EfsLayout::MapBlocks(BadBlockMgr& scheme, GAP_E gap)
{
    const u32 devBlocks = scheme.m_dev_blocks;
    const u32 progBlocks = scheme.NumBlocksProgGet();
    std::vector<u32> gapWithoutBlock;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32* table = m_block_map_p[dut];
        if (table == nullptr) {
            continue;
        }
        const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(scheme, dut);
        const s64 cursor = PartitionMapWalk::Walk(bad, 0, m_efs_boot_size - 1, 0, table, devBlocks);
        if (gap == GAP_SKIPPED) {
            PartitionMapWalk::Walk(bad, m_efs_boot_size, m_efs_img_fs_start - 1, cursor, table, devBlocks);
        }
        for (u32 logical = m_efs_boot_size; logical < m_efs_img_fs_start; ++logical) {
            if (gap == GAP_NO_BLOCK) {
                table[logical] = PartitionBlockTables::NO_BLOCK;
            } else if (table[logical] >= m_efs_dev_fs_start) {
                // The skipped gap has blocks until its cursor reaches the file system.
                table[logical] = PartitionBlockTables::NO_BLOCK;
                gapWithoutBlock.push_back(logical);
            }
        }
        PartitionMapWalk::Walk(bad, m_efs_img_fs_start, progBlocks - 1, m_efs_dev_fs_start, table, devBlocks);
    }
    if (gap == GAP_SKIPPED) {
        UnusedGapBlocksOffErase(scheme, gapWithoutBlock, progBlocks);
    }
}

void EfsLayout::EraseMapRestore(FlashProgAPI* api_p)
{
    for (u32 block : m_erase_off) {
        api_p->BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, true);
    }
    m_erase_off.clear();
}

// The erase map is read by device block, the same for every DUT: a gap block without a block
// leaves it only when no DUT holds data of any logical block there.
void EfsLayout::UnusedGapBlocksOffErase(const BadBlockMgr& scheme, const std::vector<u32>& candidates,
                                         u32 logicalBlocks)
{
    const u32 devBlocks = scheme.m_dev_blocks;
    std::vector<bool> holdsData(devBlocks, false);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32* table = m_block_map_p[dut];
        for (u32 logical = 0; table != nullptr && logical < logicalBlocks && logical < devBlocks; ++logical) {
            if (table[logical] < devBlocks) {
                holdsData[table[logical]] = true;
            }
        }
    }
    for (u32 block : candidates) {
        if (!holdsData[block] && scheme.m_api_p->BlockOpMapGet(BadBlockMgr::MAP_ERASE, block)) {
            scheme.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, false);
            m_erase_off.push_back(block);
            holdsData[block] = true;  // once
        }
    }
}
