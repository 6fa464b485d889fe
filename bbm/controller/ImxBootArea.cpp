#include "ImxBootArea.h"

#include "ByteFields.h"
#include "TextFormat.h"
#include "TopGoodBlock.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

#include <cstring>

namespace {
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";
const char* const kNoMapMemory = "No enough memory for the block maps";
const char* const kEntryPastDevice = "DPS entry %d: block %u is past the device";

constexpr u32 kAreas = 1 + MAX_SOCKET_NUM;
constexpr u8 kErased = 0xFF;

// Descriptor entries: 48 bytes from byte 96, kind and logical block at +4 and +8.
constexpr u32 kEntryFirstAt = 96;
constexpr u32 kEntryStride = 48;
constexpr u32 kEntryKindField = 4;
constexpr u32 kEntryBlockField = 8;
// The sector layout's first spare bytes follow the first 512 data bytes.
constexpr u32 kFirstSectorData = 512;
} // namespace

u32 ImxBootArea::ImageEnd(const BadBlockMgr& scheme)
{
    const u32 kept = scheme.m_blk_bad_max + kBootBlocks;
    return scheme.m_dev_blocks > kept ? scheme.m_dev_blocks - kept : 0;
}

void ImxBootArea::MapsTake(const BadBlockMgr& scheme)
{
    m_maps.Take(m_api_p, scheme.m_dev_blocks, __LINE__, m_file, kNoMapMemory);
}

void ImxBootArea::Load(const BadBlockMgr& scheme, const char* logText, const char* debugText)
{
    AreaRead(scheme);
    CompareWordOutOfWorkspace(kMagic, kMagicAt, logText, debugText);
    EntriesRead(scheme);
}

void ImxBootArea::AreaRead(const BadBlockMgr& scheme)
{
    m_area_bytes = m_layout.pages * scheme.m_page_sz_bytes;
    void* space = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&space);
    if (space == nullptr || size < kAreas * m_area_bytes) {
        m_api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, m_file, kWorkSpaceSmall);
    }
    m_work_space_p = static_cast<u8*>(space);
    std::memset(m_work_space_p, kErased, m_area_bytes);
    const u64 at = u64{BootStart(scheme)} * scheme.m_pages_per_blk * scheme.m_page_sz_bytes;
    void* area = m_work_space_p;
    m_api_p->ImageDataRead(at, &area, m_area_bytes);
}

void ImxBootArea::EntriesRead(const BadBlockMgr& scheme)
{
    for (u32 k = 0; k < kEntries; ++k) {
        m_entries[k] = {GetWordOutOfWorkspace(EntryFieldOffset(k, kEntryKindField)),
                        GetWordOutOfWorkspace(EntryFieldOffset(k, kEntryBlockField))};
        if (m_entries[k].kind != kUnusedKind && m_entries[k].logical >= scheme.m_dev_blocks) {
            m_api_p->ExceptionThrow(
                EXC_OPERATION_ERROR, __LINE__, m_file,
                TextFormat(kEntryPastDevice, static_cast<int>(k), static_cast<unsigned>(m_entries[k].logical)).c_str());
        }
    }
}

u32 ImxBootArea::EntryFieldOffset(u32 k, u32 field) const
{
    const u32 entry = kEntryFirstAt + kEntryStride * k;
    return (entry > kFirstSectorData ? entry + m_layout.highShift : entry) + field;
}

u32 ImxBootArea::GetWordOutOfWorkspace(u32 offset) const { return ByteFields::GetLE32(m_work_space_p + offset); }

void ImxBootArea::PutWordIntoWorkspace(u32 value, u32 offset) { ByteFields::PutLE32(m_work_space_p + offset, value); }

void ImxBootArea::CompareWordOutOfWorkspace(u32 value, u32 offset, const char* logText, const char* debugText) const
{
    if (GetWordOutOfWorkspace(offset) == value) {
        return;
    }
    if (logText != nullptr) {
        m_api_p->EventLogPost(logText);
    }
    if (debugText != nullptr) {
        dbgprintf("%s", debugText);
    }
    m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, m_file, nullptr);
}

void ImxBootArea::CopiesRefresh()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memcpy(DutArea(dut), m_work_space_p, m_area_bytes);
    }
}

void ImxBootArea::MapBlocks(BBMgr_Skip& scheme)
{
    const u32 skipped = scheme.m_dev_blocks - scheme.m_blk_bad_max;
    const u32 bootStart = BootStart(scheme);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_maps.Fill(dut, PartitionBlockTables::NO_BLOCK);
    }
    u32 physical[MAX_SOCKET_NUM];
    for (u32 logical = 0; logical < skipped; ++logical) {
        scheme.BBMgr_Skip::BlockNumTranslate(logical, physical, 0);
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            m_maps[dut][logical] = physical[dut];
        }
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32* map = m_maps[dut];
        for (u32 logical = scheme.m_dev_blocks; logical-- > bootStart;) {
            map[logical] = TopGoodBlock::Search(scheme, dut, logical);
        }
        // The boot blocks are the DUT's highest good blocks: whatever skip-translates onto them
        // from below is kept off the device rather than programmed twice.
        const u32 lowestBoot = map[bootStart];
        for (u32 logical = 0; logical < bootStart; ++logical) {
            if (map[logical] != PartitionBlockTables::NO_BLOCK && map[logical] >= lowestBoot) {
                map[logical] = PartitionBlockTables::NO_BLOCK;
            }
        }
    }
}

u32 ImxBootArea::MapEntry(u32 dut, u32 logical) const
{
    u32 physical[MAX_SOCKET_NUM];
    m_maps.Translate(logical, physical);
    return physical[dut];
}

void ImxBootArea::PatchCommon(const BadBlockMgr& scheme, u32 dut)
{
    u8* area = DutArea(dut);
    // The target's first free block: where the block after the image would go on this DUT.
    ByteFields::PutLE32(area + kFirstFreeAt, BadBlockMgr::SkipTranslateList(scheme.m_bad_blk_list[dut],
                                                                           scheme.m_bad_blk_listed[dut],
                                                                           ImageEnd(scheme), 0));
    ByteFields::PutLE32(area + kBadCountAt, scheme.m_bad_blk_listed[dut]);
    for (u32 k = 0; k < kEntries; ++k) {
        if (m_entries[k].kind != kUnusedKind) {
            ByteFields::PutLE32(area + EntryFieldOffset(k, kEntryBlockField), MapEntry(dut, m_entries[k].logical));
        }
    }
}

bool ImxBootArea::BootPageGet(const BadBlockMgr& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                              u8* data[MAX_SOCKET_NUM]) const
{
    if (block < BootStart(scheme) || page >= m_layout.pages) {
        return false;
    }
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = DutArea(dut) + page * scheme.m_page_sz_bytes;
    }
    return true;
}
