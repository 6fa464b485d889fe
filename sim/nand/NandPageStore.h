// Sparse cell array of one device: an erased page holds no memory; programming ANDs into the
// cells, so memory grows only with the pages actually programmed. Held pages live in slots of
// large chunks, found through a table by page, so a page costs no allocation of its own.
#pragma once

#include "platform/Types.h"

#include <memory>
#include <vector>

class NandPageStore {
public:
    explicit NandPageStore(u32 pageWords) : m_pageWords(pageWords) {}
    NandPageStore(const NandPageStore& other);
    NandPageStore& operator=(const NandPageStore& other);
    NandPageStore(NandPageStore&&) noexcept = default;
    NandPageStore& operator=(NandPageStore&&) noexcept = default;
    ~NandPageStore() = default;

    u32 PageWords() const { return m_pageWords; }
    // 0xFFFF for erased cells and columns past the page.
    u16 Word(u32 page, u32 column) const;
    // Copies the page into `out` (PageWords() words).
    void PageRead(u32 page, u16* out) const;
    // ANDs `data` (PageWords() words) into the page.
    void PageProgram(u32 page, const u16* data);
    void WordProgram(u32 page, u32 column, u16 value);
    void PagesErase(u32 firstPage, u32 count);
    bool PageErased(u32 page) const { return Cells(page) == nullptr; }

    // Pages that hold programmed cells, ascending.
    std::vector<u32> HeldPages() const;
    void Clear();

    u32 PagesHeld() const { return m_held; }
    u64 BytesHeld() const { return static_cast<u64>(m_held) * m_pageWords * sizeof(u16); }

private:
    static constexpr u32 kChunkPages = 256;

    // The cells of a held page, or none.
    const u16* Cells(u32 page) const;
    u16* Cells(u32 page) { return const_cast<u16*>(static_cast<const NandPageStore*>(this)->Cells(page)); }
    // Gives the page a slot; its cells are left to the caller to fill.
    u16* CellsHold(u32 page);
    void Release(u32 page);

    u32 m_pageWords;
    std::vector<u32> m_slotOf;  // by page: slot + 1, or 0 while erased
    std::vector<std::unique_ptr<u16[]>> m_chunks;
    std::vector<u32> m_freeSlots;
    u32 m_slotsUsed = 0;  // slots handed out of the chunks so far
    u32 m_held = 0;
};
