// Sparse cell array of one device: an erased page holds no memory; programming ANDs into the
// cells, so memory grows only with the pages actually programmed. The cells sit in a page pool
// that the devices of one programmer may share (identical pages are then held once); what one
// device holds never changes through another.
#pragma once

#include "nand/NandPagePool.h"

#include <memory>
#include <vector>

class NandPageStore {
public:
    explicit NandPageStore(u32 pageWords) : m_pool(std::make_shared<NandPagePool>(pageWords)) {}
    NandPageStore(const NandPageStore& other);
    NandPageStore& operator=(const NandPageStore& other);
    NandPageStore(NandPageStore&& other) noexcept;
    NandPageStore& operator=(NandPageStore&& other) noexcept;
    ~NandPageStore() { Clear(); }

    // Holds its pages in `other`'s pool from now on (an empty store with the same page size only).
    void PoolShare(const NandPageStore& other);

    u32 PageWords() const { return m_pool->PageWords(); }
    // 0xFFFF for erased cells and columns past the page.
    u16 Word(u32 page, u32 column) const;
    // Copies the page into `out` (PageWords() words).
    void PageRead(u32 page, u16* out) const;
    // ANDs `data` (PageWords() words) into the page.
    void PageProgram(u32 page, const u16* data);
    void WordProgram(u32 page, u32 column, u16 value);
    void PagesErase(u32 firstPage, u32 count);
    bool PageErased(u32 page) const { return Slot(page) == kErased; }

    // Pages that hold programmed cells, ascending.
    std::vector<u32> HeldPages() const;
    void Clear();

    u32 PagesHeld() const { return m_held; }
    u64 BytesHeld() const { return static_cast<u64>(m_held) * PageWords() * sizeof(u16); }

private:
    static constexpr u32 kErased = 0xFFFFFFFFu;

    u32 Slot(u32 page) const { return page < m_slotOf.size() ? m_slotOf[page] : kErased; }
    void SlotSet(u32 page, u32 slot);
    // The cells of a held page for this store alone to change.
    u16* CellsOwned(u32 page);

    std::shared_ptr<NandPagePool> m_pool;
    std::vector<u32> m_slotOf;  // by page: its slot in the pool, or kErased
    u32 m_held = 0;
};
