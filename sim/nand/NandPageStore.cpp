#include "nand/NandPageStore.h"

#include <algorithm>

u16 NandPageStore::Word(u32 page, u32 column) const
{
    auto it = m_pages.find(page);
    if (it == m_pages.end() || column >= m_pageWords) {
        return 0xFFFF;
    }
    return it->second[column];
}

void NandPageStore::PageRead(u32 page, u16* out) const
{
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        std::fill(out, out + m_pageWords, static_cast<u16>(0xFFFF));
        return;
    }
    std::copy(it->second.begin(), it->second.end(), out);
}

std::vector<u16>& NandPageStore::PageCells(u32 page)
{
    std::vector<u16>& cells = m_pages[page];
    if (cells.empty()) {
        cells.assign(m_pageWords, 0xFFFF);
    }
    return cells;
}

void NandPageStore::PageProgram(u32 page, const u16* data)
{
    if (std::all_of(data, data + m_pageWords, [](u16 w) { return w == 0xFFFF; })) {
        return;
    }
    std::vector<u16>& cells = PageCells(page);
    for (u32 k = 0; k < m_pageWords; ++k) {
        cells[k] &= data[k];
    }
}

void NandPageStore::WordProgram(u32 page, u32 column, u16 value)
{
    if (value != 0xFFFF && column < m_pageWords) {
        PageCells(page)[column] &= value;
    }
}

void NandPageStore::PagesErase(u32 firstPage, u32 count)
{
    for (u32 p = firstPage; p < firstPage + count; ++p) {
        m_pages.erase(p);
    }
}
