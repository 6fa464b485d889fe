// Page cells that the stores of one programmer's devices share: a page programmed with the same
// words on several devices, as a gang write does, is held once with a count of its holders, and a
// holder that changes it gets a copy of its own first. Slots live in large chunks, so a page
// costs no allocation of its own.
#pragma once

#include "platform/Types.h"

#include <memory>
#include <vector>

class NandPagePool {
public:
    explicit NandPagePool(u32 pageWords) : m_pageWords(pageWords) {}
    NandPagePool(const NandPagePool&) = delete;
    NandPagePool& operator=(const NandPagePool&) = delete;

    u32 PageWords() const { return m_pageWords; }
    const u16* Cells(u32 slot) const
    {
        return m_chunks[slot / kChunkPages].get() + static_cast<std::size_t>(slot % kChunkPages) * m_pageWords;
    }
    u32 Holders(u32 slot) const { return m_holders[slot]; }

    // A slot holding `data` with one more holder: the slot filled last when it holds the same
    // words, else a new one.
    u32 Take(const u16* data);
    // A new slot holding a copy of `from` ANDed with `data` (each PageWords() words).
    u32 TakeAnded(const u16* from, const u16* data);
    // The cells of a slot its only holder is about to change.
    u16* CellsToChange(u32 slot);
    void Hold(u32 slot) { ++m_holders[slot]; }
    void Drop(u32 slot);

private:
    static constexpr u32 kChunkPages = 256;
    static constexpr u32 kNone = 0xFFFFFFFFu;

    u32 SlotNew();
    u16* CellsOf(u32 slot) { return const_cast<u16*>(static_cast<const NandPagePool*>(this)->Cells(slot)); }

    u32 m_pageWords;
    std::vector<std::unique_ptr<u16[]>> m_chunks;
    std::vector<u32> m_holders;  // by slot; 0 while free
    std::vector<u32> m_freeSlots;
    u32 m_last = kNone;  // the slot filled last, while unchanged
};
