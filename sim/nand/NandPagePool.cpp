/*
 * Hands out page slots with holder counts, reusing freed slots before growing by a chunk. Take
 * compares only with the slot in m_last, so equal pages share a slot when no Take of other words
 * came between them. Each Take, TakeAnded or Hold must be matched by one Drop.
 */
#include "nand/NandPagePool.h"

#include <algorithm>

u32 NandPagePool::SlotNew()
{
    u32 slot = 0;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = static_cast<u32>(m_holders.size());
        if (slot == m_chunks.size() * kChunkPages) {
            // Left uninitialised: only the pages written are ever touched.
            m_chunks.emplace_back(new u16[static_cast<std::size_t>(kChunkPages) * m_pageWords]);
        }
        m_holders.push_back(0);
    }
    m_holders[slot] = 1;
    return slot;
}

u32 NandPagePool::Take(const u16* data)
{
    if (m_last != kNone && std::equal(data, data + m_pageWords, Cells(m_last))) {
        Hold(m_last);
        return m_last;
    }
    const u32 slot = SlotNew();
    std::copy(data, data + m_pageWords, CellsOf(slot));
    m_last = slot;
    return slot;
}

// Chunks never move, so `from` may point into this pool even when SlotNew adds a chunk.
u32 NandPagePool::TakeAnded(const u16* from, const u16* data)
{
    const u32 slot = SlotNew();
    u16* cells = CellsOf(slot);
    for (u32 k = 0; k < m_pageWords; ++k) {
        cells[k] = static_cast<u16>(from[k] & data[k]);
    }
    return slot;
}

u16* NandPagePool::CellsToChange(u32 slot)
{
    if (slot == m_last) {
        m_last = kNone;
    }
    return CellsOf(slot);
}

void NandPagePool::Drop(u32 slot)
{
    if (--m_holders[slot] == 0) {
        m_freeSlots.push_back(slot);
        // A free slot must not stay in m_last: Take could match it and hold it while SlotNew hands
        // it out again.
        if (slot == m_last) {
            m_last = kNone;
        }
    }
}
