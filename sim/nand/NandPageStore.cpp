#include "nand/NandPageStore.h"

#include <algorithm>

namespace {
constexpr u16 kErased = 0xFFFF;
}

NandPageStore::NandPageStore(const NandPageStore& other) : m_pageWords(other.m_pageWords) { *this = other; }

NandPageStore& NandPageStore::operator=(const NandPageStore& other)
{
    if (this == &other) {
        return *this;
    }
    Clear();
    m_pageWords = other.m_pageWords;
    for (u32 page : other.HeldPages()) {
        const u16* from = other.Cells(page);
        std::copy(from, from + m_pageWords, CellsHold(page));
    }
    return *this;
}

const u16* NandPageStore::Cells(u32 page) const
{
    if (page >= m_slotOf.size() || m_slotOf[page] == 0) {
        return nullptr;
    }
    const u32 slot = m_slotOf[page] - 1;
    return m_chunks[slot / kChunkPages].get() + static_cast<std::size_t>(slot % kChunkPages) * m_pageWords;
}

u16* NandPageStore::CellsHold(u32 page)
{
    if (page >= m_slotOf.size()) {
        m_slotOf.resize(std::max<std::size_t>(page + 1u, m_slotOf.size() * 2));
    }
    u32 slot = 0;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        if (m_slotsUsed == m_chunks.size() * kChunkPages) {
            // Left uninitialised: only the pages written are ever touched.
            m_chunks.emplace_back(new u16[static_cast<std::size_t>(kChunkPages) * m_pageWords]);
        }
        slot = m_slotsUsed++;
    }
    m_slotOf[page] = slot + 1;
    ++m_held;
    return Cells(page);
}

void NandPageStore::Release(u32 page)
{
    if (page < m_slotOf.size() && m_slotOf[page] != 0) {
        m_freeSlots.push_back(m_slotOf[page] - 1);
        m_slotOf[page] = 0;
        --m_held;
    }
}

u16 NandPageStore::Word(u32 page, u32 column) const
{
    const u16* cells = Cells(page);
    return cells == nullptr || column >= m_pageWords ? kErased : cells[column];
}

void NandPageStore::PageRead(u32 page, u16* out) const
{
    if (const u16* cells = Cells(page); cells != nullptr) {
        std::copy(cells, cells + m_pageWords, out);
    } else {
        std::fill(out, out + m_pageWords, kErased);
    }
}

void NandPageStore::PageProgram(u32 page, const u16* data)
{
    if (u16* cells = Cells(page); cells != nullptr) {
        for (u32 k = 0; k < m_pageWords; ++k) {
            cells[k] &= data[k];
        }
        return;
    }
    // An erased page takes the data as it is; all-erased data leaves it holding nothing.
    u16* cells = CellsHold(page);
    u16 all = kErased;
    for (u32 k = 0; k < m_pageWords; ++k) {
        cells[k] = data[k];
        all &= data[k];
    }
    if (all == kErased) {
        Release(page);
    }
}

void NandPageStore::WordProgram(u32 page, u32 column, u16 value)
{
    if (value == kErased || column >= m_pageWords) {
        return;
    }
    u16* cells = Cells(page);
    if (cells == nullptr) {
        cells = CellsHold(page);
        std::fill(cells, cells + m_pageWords, kErased);
    }
    cells[column] &= value;
}

void NandPageStore::PagesErase(u32 firstPage, u32 count)
{
    for (u32 p = firstPage; p < firstPage + count; ++p) {
        Release(p);
    }
}

std::vector<u32> NandPageStore::HeldPages() const
{
    std::vector<u32> pages;
    pages.reserve(m_held);
    for (u32 page = 0; page < m_slotOf.size(); ++page) {
        if (m_slotOf[page] != 0) {
            pages.push_back(page);
        }
    }
    return pages;
}

void NandPageStore::Clear()
{
    m_slotOf.clear();
    m_chunks.clear();
    m_freeSlots.clear();
    m_slotsUsed = 0;
    m_held = 0;
}
