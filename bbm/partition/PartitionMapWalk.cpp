#include "PartitionMapWalk.h"

#include "TextFormat.h"

namespace PartitionMapWalk {

namespace {

const char* const kNoRoomTexts[] = {
    "Not enough blocks in partition %d on SKT %d \n",
    "Not enough blocks in partition %d on DUT%d \n",
    "Not enough blocks in partition %d on skt %d \n",
    "Not enough blocks in part %d on DUT%d \n",
};

} // namespace

u32 BlockList::CountIn(u32 first, u32 last) const
{
    u32 count = 0;
    for (u32 k = 0; k < m_count; ++k) {
        const u32 block = (*this)[k];
        count += block >= first && block <= last ? 1 : 0;
    }
    return count;
}

BlockList BlockList::From(u32 first) const
{
    u32 k = 0;
    while (k < m_count && (*this)[k] < first) {
        ++k;
    }
    return m_table != nullptr ? BlockList(m_table + k, m_count - k) : BlockList(m_blocks + k, m_count - k);
}

void NoRoomReport(FlashProgAPI* api_p, u32 dut, u32 index, NO_ROOM_TEXT_E text)
{
    api_p->EventLogPost(TextFormat(kNoRoomTexts[text], static_cast<int>(index),
                                   static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)))
                            .c_str());
    api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1);
}

void PartitionInDeviceAssert(FlashProgAPI* api_p, u32 start, u32 end, u32 devBlocks, const char* file,
                             const char* endText)
{
    if (end >= devBlocks) {
        api_p->ExceptionThrow(EXC_ASSERT, __LINE__, file,
                              endText != nullptr ? endText : "assert failed: endPart<m_dev_blocks");
    }
    if (static_cast<s32>(start) < 0) {
        api_p->ExceptionThrow(EXC_ASSERT, __LINE__, file, "assert failed: logBlock>=0");
    }
}

s64 Walk(const BlockList& bad, u32 first, u32 last, s64 cursor, u32* table, u32 entries)
{
    u32 k = 0;
    for (s64 logical = static_cast<s32>(first); logical <= static_cast<s32>(last); ++logical) {
        while (k < bad.Count() && bad[k] < cursor) {
            ++k;
        }
        while (k < bad.Count() && bad[k] == cursor) {
            ++cursor;
            ++k;
        }
        if (logical >= 0 && logical < entries) {
            table[logical] = static_cast<u32>(cursor);
        }
        ++cursor;
    }
    return cursor;
}

u32 RoomCheck(const BadBlockMgr& scheme, u32 dut, const BlockList& bad, const Partition& part, const Rules& rules)
{
    const u32 count = bad.CountIn(part.start, part.end);
    const u32 room = part.span - part.length;
    const bool noRoom = rules.signedRoom ? s64{count} - static_cast<s32>(room) > 0 : count > room;
    if (noRoom) {
        NoRoomReport(scheme.m_api_p, dut, part.index, rules.text);
    }
    return count;
}

void Place(const BadBlockMgr& scheme, const BlockList& bad, const Partition& part, s64 cursor, u32* table,
           const char* file, const char* endText)
{
    PartitionInDeviceAssert(scheme.m_api_p, part.start, part.end, scheme.m_dev_blocks, file, endText);
    Walk(bad, part.start, part.end, cursor, table, scheme.m_dev_blocks);
}

u32 MapPartition(const BadBlockMgr& scheme, u32 dut, const Partition& part, u32* table, const Rules& rules,
                 const char* file)
{
    const BlockList bad = BlockList::Listed(scheme, dut);
    const u32 count = RoomCheck(scheme, dut, bad, part, rules);
    Place(scheme, bad, part, part.start, table, file, rules.endAssertText);
    return count;
}

} // namespace PartitionMapWalk
