// The per-DUT mapping of one partition: the DUT's listed bad blocks inside the partition are
// counted against its room (span - length), a partition without room fails the DUT (the mapping
// goes on, the host's answer is not used), and the partition's logical blocks take, in order,
// the DUT's good blocks from the partition's start.
#pragma once

#include "BadBlockMgr.h"

namespace PartitionMapWalk {

// The spellings of the no-room line: "Not enough blocks in partition %d on SKT %d \n", "... on
// DUT%d \n", "... on skt %d \n" and "Not enough blocks in part %d on DUT%d \n", with the
// partition index from 0 and the socket number.
enum NO_ROOM_TEXT_E : u32 {
    NO_ROOM_SKT = 0,
    NO_ROOM_DUT = 1,
    NO_ROOM_SKT_LOWER = 2,
    NO_ROOM_PART_DUT = 3,
};

// An ascending list of block numbers: a DUT's bad-block list, or a list of the scheme's own.
class BlockList {
public:
    BlockList(const BadBlockMgr::BadBlkTable* table, u32 count) : m_table(table), m_count(count) {}
    BlockList(const u32* blocks, u32 count) : m_blocks(blocks), m_count(count) {}
    // DUT `dut`'s listed bad blocks.
    static BlockList Listed(const BadBlockMgr& scheme, u32 dut)
    {
        return {scheme.m_bad_blk_list[dut], scheme.m_bad_blk_listed[dut]};
    }

    u32 Count() const { return m_count; }
    u32 operator[](u32 k) const { return m_table != nullptr ? m_table[k].bad_blk : m_blocks[k]; }
    // Listed blocks b with first <= b <= last.
    u32 CountIn(u32 first, u32 last) const;
    bool Contains(u32 block) const { return CountIn(block, block) != 0; }
    // The entries at or above `first`.
    BlockList From(u32 first) const;

private:
    const BadBlockMgr::BadBlkTable* m_table = nullptr;
    const u32* m_blocks = nullptr;
    u32 m_count;
};

struct Partition {
    u32 index;  // counted from 0, as the messages show it
    u32 start;
    u32 end;     // inclusive
    u32 length;  // image blocks
    u32 span;    // end - start + 1
};

struct Rules {
    NO_ROOM_TEXT_E text = NO_ROOM_SKT;
    // Room compared as signed numbers (a partition longer than its span never has room) rather
    // than unsigned (it always has).
    bool signedRoom = false;
    // The text of the end assertion; null = "assert failed: endPart<m_dev_blocks".
    const char* endAssertText = nullptr;
};

// Posts the no-room line for DUT `dut` and fails it through the host's MisCompare (DEV_OP_READ,
// address 0, data 1); the answer is not used.
void NoRoomReport(FlashProgAPI* api_p, u32 dut, u32 index, NO_ROOM_TEXT_E text);

// Error 32 for a partition that ends at or past the device or starts below 0 (signed); the end's
// text is `endText` when given.
void PartitionInDeviceAssert(FlashProgAPI* api_p, u32 start, u32 end, u32 devBlocks, const char* file,
                             const char* endText = nullptr);

// Logical blocks first to last (signed) of `table` (`entries` long) take the blocks from `cursor`
// upwards, each passing the listed blocks it meets (a run at once); listed blocks below the
// cursor are not counted. The cursor is signed: a walk that begins below block 0 writes the
// all-ones side of 32 bits (no block) until it reaches block 0. Returns the cursor after the
// last block taken.
s64 Walk(const BlockList& bad, u32 first, u32 last, s64 cursor, u32* table, u32 entries);

// The first half of a partition's step: `bad`'s blocks inside the partition counted against its
// room, and the no-room report. Returns the count.
u32 RoomCheck(const BadBlockMgr& scheme, u32 dut, const BlockList& bad, const Partition& part, const Rules& rules);
// The second half: the asserts (the end's text `endText` when given), then the walk of the
// partition's logical blocks from `cursor`.
void Place(const BadBlockMgr& scheme, const BlockList& bad, const Partition& part, s64 cursor, u32* table,
           const char* file, const char* endText = nullptr);

// The whole step for one DUT and one used partition over its listed bad blocks: count, no-room
// report, asserts, walk from the partition's start. Returns the count.
u32 MapPartition(const BadBlockMgr& scheme, u32 dut, const Partition& part, u32* table, const Rules& rules,
                 const char* file);

} // namespace PartitionMapWalk
