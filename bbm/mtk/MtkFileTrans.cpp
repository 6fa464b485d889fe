#include "MtkFileTrans.h"

#include "ByteFields.h"
#include "LM_Phapi.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstdlib>
#include <cstring>

namespace {
const char* const kOptStart = "MTK Partition %d Start";
const char* const kOptSize = "MTK Partition %d Size";
const char* const kOptCodeFlag = "MTK Partition %d CodeFlag";

const char* const kAddressTooLarge = "Partition Address exceeds device size.";
const char* const kBadValue = "'%s' has bad value";
const char* const kPageTooSmall = "MTK spare layout does not fit the page";
const char* const kNoMapMemory = "No enough memory for the MTK block maps";
const char* const kNoPageMemory = "No enough memory for the MTK page buffers";
const char* const kNoRegionMemory = "No enough memory for the MTK region counters";
const char* const kNoTableMemory = "No enough memory for the FS placement table";
const char* const kTableShort = "Image Error: FS placement table lies past the image end";

using MtkTexts::CODE_PAST_DEVICE;
using MtkTexts::FS_AFTER_CODE;
using MtkTexts::PARTITION_FULL;
using MtkTexts::TOO_MANY_BAD;
using MtkTexts::TOO_MANY_BAD_FS;

constexpr u32 kCodeFlagCode = 1;
constexpr u32 kCodeFlagFs = 0;
constexpr u32 kTagENFB = 1;
constexpr u32 kTagRESB = 2;
// Code partitions laid one behind the other start at this index at the earliest.
constexpr u32 kBehindFirst = 2;
constexpr u32 kPlacementValueBytes = 4;
// Mapping table pages hold a quarter of the main area's bus words as entries.
constexpr u32 kMappingWordsPerEntry = 4;

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }

void PatternTrace(MtkPatternWhen, u32, u32 logical, u32 physical)
{
    dbgprintf("Make Pattern blk %d ==> %d\n", static_cast<int>(logical), static_cast<int>(physical));
}
} // namespace

void MtkFileTrans::Raise(u16 line, const std::string& text) const
{
    m_owner.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, m_names.file, text.c_str());
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

bool MtkFileTrans::DutFail(u32 dut, const std::string& text) const
{
    m_owner.m_api_p->EventLogPost(text.c_str());
    return m_owner.m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1) == 0;
}

u32 MtkFileTrans::OptionRead(const char* format, u32 partition)
{
    u32 value = 0;
    m_owner.SFValueGetPrivate(TextFormat(format, static_cast<int>(partition + 1)).c_str(), &value, __LINE__,
                              m_names.file);
    return value;
}

void MtkFileTrans::PartitionsRead()
{
    const u32 devBlocks = m_owner.m_dev_blocks;
    for (u32 i = 0; i < PARTITIONS; ++i) {
        Partition& p = m_partitions[i];
        p.start = OptionRead(kOptStart, i);
        p.size = OptionRead(kOptSize, i);
        p.codeFlag = OptionRead(kOptCodeFlag, i);
        p.tagFlag = OptionRead(m_names.tagOption, i);
        p.maxBlocks = m_names.maxBlocksOption != nullptr ? OptionRead(m_names.maxBlocksOption, i) : 0;
        if (!p.Used()) {
            continue;
        }
        if (p.start > devBlocks) {
            Raise(__LINE__, kAddressTooLarge);
        }
        // The table, mapping and space entries of a partition read the map up to its end.
        if (u64{p.start} + p.size > devBlocks) {
            Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptSize, static_cast<int>(i + 1)).c_str()));
        }
        if (p.codeFlag != kCodeFlagCode && p.codeFlag != kCodeFlagFs) {
            Raise(__LINE__, TextFormat(kBadValue, TextFormat(kOptCodeFlag, static_cast<int>(i + 1)).c_str()));
        }
    }
    m_Codepart_num = PARTITIONS;
    for (u32 i = 0; i < PARTITIONS; ++i) {
        if (m_partitions[i].codeFlag == kCodeFlagFs) {
            m_Codepart_num = i;
            break;
        }
    }
    m_fs_index = m_Codepart_num;
    m_has_fs = m_fs_index < PARTITIONS && m_partitions[m_fs_index].Used();
    m_FS_Start = devBlocks;
    m_region_num = 0;
    m_logical_blk_num = 0;
    if (m_has_fs) {
        const Partition& fs = m_partitions[m_fs_index];
        m_FS_Start = fs.start;
        m_region_num = fs.size / MTK_REGION_BLOCKS;
        m_logical_blk_num = m_names.fsCountFromMaxBlocks ? fs.maxBlocks : fs.tagFlag;
        // The FS blocks must fit the regions' data blocks, and the FS and pattern blocks must lie
        // among the blocks the engine programs.
        const u64 patternEnd = u64{m_FS_Start} + m_logical_blk_num + m_region_num;
        if (m_logical_blk_num > MTK_REGION_DATA_BLOCKS * m_region_num || patternEnd > m_owner.NumBlocksProgGet()) {
            const char* count = m_names.fsCountFromMaxBlocks ? m_names.maxBlocksOption : m_names.tagOption;
            Raise(__LINE__, TextFormat(kBadValue, TextFormat(count, static_cast<int>(m_fs_index + 1)).c_str()));
        }
    }
    m_fs = {m_FS_Start, m_FS_Start, m_logical_blk_num, m_region_num};
    dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", static_cast<int>(m_region_num),
              static_cast<int>(m_logical_blk_num), static_cast<int>(m_Codepart_num));

    for (u32 i = 0; i < PARTITIONS; ++i) {
        const Partition& p = m_partitions[i];
        MtkListTag tag = MtkListTag::FromImage;
        if (p.tagFlag == kTagENFB) {
            tag = MtkListTag::ENFB;
        } else if (p.tagFlag == kTagRESB && m_names.resbTag) {
            tag = MtkListTag::RESB;
        }
        m_entries[i] = {p.start, p.size, p.maxBlocks, tag};
    }
}

void MtkFileTrans::Setup(bool codeBehind, MtkSpare::Layout layout)
{
    m_code_behind = codeBehind;
    m_layout = layout;
    m_rules = MtkSpare::MtkRules(m_owner.m_mainarea_sz_words, m_owner.m_mainarea_sz_bytes, m_owner.m_spare_sz_bytes);
    if (!MtkSpare::Fits(m_rules)) {
        Raise(__LINE__, kPageTooSmall);
    }
    CodeLayoutFind();
    FlashProgAPI* api = m_owner.m_api_p;
    m_maps.Take(api, m_owner.m_dev_blocks * sizeof(u32), 0xFF, __LINE__, m_names.file, kNoMapMemory);
    m_pages.Take(api, m_owner.m_page_sz_bytes, 0xFF, __LINE__, m_names.file, kNoPageMemory);
    if (m_has_fs && m_region_num != 0) {
        m_BadBlksInRegion.Take(api, m_region_num * sizeof(u32), 0, __LINE__, m_names.file, kNoRegionMemory);
    }
    PlacementTableRead();
    ProgramMapSet();
}

// The partitions laid one behind the other: from the first partition from index 2 on, before the
// first one that is no code partition, that reserves blocks.
void MtkFileTrans::CodeLayoutFind()
{
    u32 end = kBehindFirst;
    while (end < PARTITIONS && m_partitions[end].codeFlag == kCodeFlagCode) {
        ++end;
    }
    u32 first = kBehindFirst;
    while (first < end && !(m_partitions[first].Used() && m_partitions[first].maxBlocks != 0)) {
        ++first;
    }
    m_behind_first = first;
    m_behind_end = end;
    m_code_behind = m_code_behind && first < end;
}

bool MtkFileTrans::CodeBlockMapped(u32 logical) const
{
    if (logical >= m_FS_Start) {
        return false;
    }
    if (!m_code_behind || logical < m_partitions[m_behind_first].start) {
        return true;
    }
    for (u32 i = m_behind_first; i < m_behind_end; ++i) {
        const Partition& p = m_partitions[i];
        if (p.Used() && logical >= p.start && logical - p.start < p.size) {
            return true;
        }
    }
    return false;
}

void MtkFileTrans::PlacementTableRead()
{
    if (!m_has_fs || m_logical_blk_num == 0) {
        return;
    }
    FlashProgAPI* api = m_owner.m_api_p;
    const u32 bytes = m_logical_blk_num * kPlacementValueBytes;
    m_placement_p = static_cast<u32*>(api->MemAlloc(bytes));
    if (m_placement_p == nullptr) {
        Raise(__LINE__, kNoTableMemory);
    }
    // The table block follows the pattern blocks; read at its first byte, whatever the pages.
    const u64 tableBlock = u64{m_FS_Start} + m_logical_blk_num + m_region_num;
    const u64 offset = tableBlock * m_owner.m_pages_per_blk * m_owner.m_page_sz_bytes;
    void* into = m_placement_p;
    if (api->ImageDataRead(offset, &into, bytes) < bytes) {
        Raise(__LINE__, kTableShort);
    }
    // In the image as the device holds it: on a 16-bit bus the target's bytes come pairwise exchanged.
    u8* raw = reinterpret_cast<u8*>(m_placement_p);
    m_owner.BBMgr_SwapEndian(raw, bytes, nullptr, 0);
    for (u32 j = 0; j < m_logical_blk_num; ++j) {
        const u32 value = ByteFields::GetLE32(raw + kPlacementValueBytes * j);
        m_placement_p[j] = value;
    }
}

void MtkFileTrans::ProgramMapOff(u32 first, u32 end, const char* trace, u32 bound)
{
    if (first < end) {
        dbgprintf(trace, static_cast<int>(first), static_cast<int>(bound));
    }
    for (u32 block = first; block < end; ++block) {
        m_owner.m_api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
    }
}

void MtkFileTrans::ProgramMapSet()
{
    FlashProgAPI* api = m_owner.m_api_p;
    const u32 devBlocks = m_owner.m_dev_blocks;
    u32 codeEnd = 0;
    for (u32 i = 0; i < m_Codepart_num; ++i) {
        const Partition& p = m_partitions[i];
        if (p.Used()) {
            api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, p.start, true);
            codeEnd = p.start + p.size;
        }
    }
    if (m_has_fs) {
        for (u32 r = 0; r < m_region_num; ++r) {
            api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, m_fs.PatternLogical(r), true);
        }
        // With the FS partition first there is no code area to close.
        if (m_Codepart_num != 0) {
            ProgramMapOff(codeEnd, m_FS_Start, "nBlk = %d, m_FS_Start = %d\n", m_FS_Start);
        }
        ProgramMapOff(m_fs.PatternLogical(m_region_num), devBlocks, "nBlk = %d, m_dev_blocks = %d\n", devBlocks);
    }
    // Code blocks that no partition laid behind the others holds have no physical place.
    if (m_code_behind) {
        for (u32 block = m_partitions[m_behind_first].start; block < m_FS_Start && block < devBlocks; ++block) {
            if (!CodeBlockMapped(block)) {
                api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, false);
            }
        }
    }
    api->BlockOpMapCommit();
}

MtkBadBlocks MtkFileTrans::BadOf(u32 dut) const { return {m_owner.m_bad_blk_list[dut], m_owner.m_bad_blk_listed[dut]}; }

MtkBlockMap MtkFileTrans::MapOf(u32 dut) const { return {Map(dut), m_owner.m_dev_blocks, m_owner.m_dev_blocks}; }

MtkBlockMapView MtkFileTrans::View(u32 dut) const
{
    return {Map(dut), m_owner.m_dev_blocks, m_entries, PARTITIONS, m_Codepart_num};
}

bool MtkFileTrans::IsCodeStart(u32 index, u32 block) const
{
    return index < m_Codepart_num && m_partitions[index].Used() && m_partitions[index].start == block;
}

bool MtkFileTrans::MapDuts()
{
    const u32 badMax = m_owner.m_blk_bad_max;
    bool noSocketLeft = false;
    // A DUT that is not mapped for this set of devices keeps no block of an earlier one.
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(Map(dut), 0xFF, m_maps.Bytes());
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!((ActiveDUTMaskGet() >> dut) & 1u)) {
            continue;
        }
        const u32 listed = m_owner.m_bad_blk_listed[dut];
        std::string failure;
        if (listed > badMax) {
            failure = TextFormat(TOO_MANY_BAD, static_cast<int>(listed), Socket(dut), static_cast<int>(badMax));
        } else if (m_has_fs) {
            // The area's bound block counts as well.
            const u32 inArea = BadOf(dut).CountIn(m_FS_Start, m_FS_Start + MTK_REGION_BLOCKS * m_region_num);
            if (inArea > m_fs.BadAllowed()) {
                failure = TextFormat(TOO_MANY_BAD_FS, static_cast<int>(inArea), Socket(dut),
                                     static_cast<int>(m_fs.BadAllowed()));
            }
        }
        if (!failure.empty() && DutFail(dut, failure)) {
            noSocketLeft = true;
        }
    }
    if (noSocketLeft) {
        return true;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if ((ActiveDUTMaskGet() >> dut) & 1u) {
            MapBlocks(dut, noSocketLeft);
        }
    }
    return noSocketLeft;
}

bool MtkFileTrans::MapBlocks(u32 dut, bool& noSocketLeft)
{
    const MtkBadBlocks bad = BadOf(dut);
    const MtkBlockMap map = MapOf(dut);
    auto fail = [&](const std::string& text) {
        noSocketLeft = DutFail(dut, text) || noSocketLeft;
        return false;
    };
    if (m_code_behind) {
        const u32 skipEnd = m_partitions[m_behind_first].start < m_FS_Start ? m_partitions[m_behind_first].start : m_FS_Start;
        MtkCodeMapSkip(bad, 0, skipEnd, 0, map);
        const u32 full = MtkPartitionsPlaceBehind(m_entries, m_behind_first, m_behind_end, bad, map);
        if (full != m_behind_end) {
            return fail(TextFormat(PARTITION_FULL, static_cast<int>(full), Socket(dut)));
        }
    } else {
        MtkCodeMapSkip(bad, 0, m_FS_Start, 0, map);
    }
    const std::string codeFault = CodeAreaFault(dut);
    if (!codeFault.empty()) {
        return fail(codeFault);
    }
    if (!m_has_fs) {
        return true;
    }
    MtkRegionBadCount(m_fs, bad, BadInRegion(dut));
    for (u32 r = 0; r < m_region_num; ++r) {
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", static_cast<int>(dut), static_cast<int>(r),
                  static_cast<int>(BadInRegion(dut)[r]));
    }
    const MtkFsPlaceResult placed = MtkFsAreaPlace(m_fs, m_placement_p, bad, BadInRegion(dut), map, PatternTrace);
    if (placed.status == MtkFsPlaceStatus::Placed) {
        return true;
    }
    return fail(MtkFsPlaceFault(placed, Socket(dut)));
}

// A code block that the engine programs must not reach the FS area (or leave the device).
std::string MtkFileTrans::CodeAreaFault(u32 dut) const
{
    const u32 progCount = m_owner.NumBlocksProgGet();
    const u32 limit = m_has_fs ? m_FS_Start : m_owner.m_dev_blocks;
    const MtkBlockMapView view = View(dut);
    for (u32 i = 0; i < PARTITIONS; ++i) {
        const Partition& p = m_partitions[i];
        const bool laid = i < m_Codepart_num || (m_code_behind && i >= m_behind_first && i < m_behind_end);
        if (!laid || !p.Used() || p.size == 0 || p.start >= progCount || p.start >= m_FS_Start) {
            continue;
        }
        const u32 last = p.start + p.size - 1 < progCount ? p.start + p.size - 1 : progCount - 1;
        const u32 physical = view.Physical(last < m_FS_Start ? last : m_FS_Start - 1);
        if (physical == BadBlockMgr::NO_BLOCK || physical >= limit) {
            return m_has_fs ? TextFormat(FS_AFTER_CODE, static_cast<int>(physical), Socket(dut), static_cast<int>(m_FS_Start))
                            : TextFormat(CODE_PAST_DEVICE, Socket(dut));
        }
    }
    return {};
}

void MtkFileTrans::Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = View(dut).Physical(logical);
        if (physical[dut] == BadBlockMgr::NO_BLOCK) {
            dbgprintf("unused %d blk in %d has called\n", static_cast<int>(logical), static_cast<int>(dut));
            physical[dut] = m_owner.m_dev_blocks - 1;
        }
    }
}

u8* MtkFileTrans::PageOpen(u32 dut, const u8* imagePage)
{
    u8* page = m_pages[dut];
    std::memcpy(page, imagePage, m_owner.m_page_sz_bytes);
    m_owner.BBMgr_SwapEndian(page, m_owner.m_page_sz_bytes, nullptr, 0);
    return page;
}

void MtkFileTrans::PageClose(u8* page, Spare spare, u32 value)
{
    if (spare != Spare::Untouched) {
        MtkSpare::Finish(m_rules, m_layout, page, spare == Spare::FileSystem, value);
    }
    m_owner.BBMgr_SwapEndian(page, m_owner.m_page_sz_bytes, nullptr, 0);
}

bool MtkFileTrans::HeaderPageGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (block != 0 || page != 0) {
        return false;
    }
    PagesPerDut(data, mode, Spare::Control, [&](u32 dut, u8* main) {
        MtkPages::HeaderPageBuild(main, View(dut), 1, m_partitions[0].size);
        return 0u;
    });
    return true;
}

void MtkFileTrans::TablePageGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    for (u32 i = 0; i < m_Codepart_num; ++i) {
        if (!IsCodeStart(i, block) || m_partitions[i].tagFlag != kTagENFB) {
            continue;
        }
        const u32 perPage = m_owner.m_mainarea_sz_words / kMappingWordsPerEntry;
        // Past the table's entries the image's pages pass on; the page at its end is still rebuilt.
        if (u64{page} * perPage > m_partitions[i].size) {
            return;
        }
        PagesPerDut(data, mode, Spare::Control, [&](u32 dut, u8* main) {
            MtkPages::MappingPageBuild(main, View(dut), i, page, perPage);
            return 0u;
        });
        return;
    }
    if (!m_has_fs || page != 0 || block < m_fs.PatternLogical(0) || block >= m_fs.PatternLogical(m_region_num)) {
        return;
    }
    const u32 region = block - m_fs.PatternLogical(0);
    PagesPerDut(data, mode, Spare::FileSystem, [&](u32 dut, u8* main) {
        const u32 bad = BadInRegion(dut)[region];
        const u32 value = bad + MtkPages::PATTERN_VALUE_BASE;
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", static_cast<int>(dut), static_cast<int>(region),
                  static_cast<int>(bad), static_cast<int>(value));
        MtkPages::PatternPageBuild(main, value);
        return value;
    });
}

void MtkFileTrans::Release()
{
    m_pages.Release();
    m_maps.Release();
    m_BadBlksInRegion.Release();
    if (m_placement_p != nullptr) {
        m_owner.m_api_p->MemFree(m_placement_p);
        m_placement_p = nullptr;
    }
}
