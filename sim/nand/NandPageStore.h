// Sparse cell array of one device: an erased page holds no memory; programming ANDs into the
// cells, so memory grows only with the pages actually programmed.
#pragma once

#include "platform/Types.h"

#include <unordered_map>
#include <vector>

class NandPageStore {
public:
    explicit NandPageStore(u32 pageWords) : m_pageWords(pageWords) {}

    u32 PageWords() const { return m_pageWords; }
    // 0xFFFF for erased cells and columns past the page.
    u16 Word(u32 page, u32 column) const;
    // Copies the page into `out` (PageWords() words).
    void PageRead(u32 page, u16* out) const;
    // ANDs `data` (PageWords() words) into the page.
    void PageProgram(u32 page, const u16* data);
    void WordProgram(u32 page, u32 column, u16 value);
    void PagesErase(u32 firstPage, u32 count);
    bool PageErased(u32 page) const { return m_pages.find(page) == m_pages.end(); }

    u32 PagesHeld() const { return static_cast<u32>(m_pages.size()); }
    u64 BytesHeld() const { return static_cast<u64>(m_pages.size()) * m_pageWords * sizeof(u16); }

private:
    std::vector<u16>& PageCells(u32 page);

    u32 m_pageWords;
    std::unordered_map<u32, std::vector<u16>> m_pages;
};
