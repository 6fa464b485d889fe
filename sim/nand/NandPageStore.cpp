/*
 * Maps each page of a device to a slot in a page pool and changes cells with copy on write. Every
 * table entry other than kErased stands for one hold on its slot, and m_held counts those entries;
 * SlotSet keeps both right when a single page changes. Programming first looks at the holder
 * count: a slot with other holders is copied before it changes, a slot held once is changed in
 * place. Erasing only drops the hold, so no cells are written.
 */
#include "nand/NandPageStore.h"

#include <algorithm>

namespace {
constexpr u16 kErasedWord = 0xFFFF;
}

NandPageStore::NandPageStore(const NandPageStore& other) : m_pool(other.m_pool) { *this = other; }

NandPageStore& NandPageStore::operator=(const NandPageStore& other)
{
    if (this == &other) {
        return *this;
    }
    // Drops the old holds while m_pool still names the pool they belong to.
    Clear();
    m_pool = other.m_pool;
    m_slotOf = other.m_slotOf;
    m_held = other.m_held;
    for (u32 slot : m_slotOf) {
        if (slot != kErased) {
            m_pool->Hold(slot);
        }
    }
    return *this;
}

// The holds move along with the slot table, so no holder count changes. The emptied source keeps
// its pool and can be used again.
NandPageStore::NandPageStore(NandPageStore&& other) noexcept
    : m_pool(other.m_pool), m_slotOf(std::move(other.m_slotOf)), m_held(other.m_held)
{
    other.m_slotOf.clear();
    other.m_held = 0;
}

NandPageStore& NandPageStore::operator=(NandPageStore&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_pool = other.m_pool;
        m_slotOf = std::move(other.m_slotOf);
        m_held = other.m_held;
        other.m_slotOf.clear();
        other.m_held = 0;
    }
    return *this;
}

void NandPageStore::PoolShare(const NandPageStore& other)
{
    // Slot numbers have a meaning only in their own pool, so the pool can be exchanged only while
    // no page is held.
    if (m_held == 0 && other.PageWords() == PageWords()) {
        m_slotOf.clear();
        m_pool = other.m_pool;
    }
}

void NandPageStore::SlotSet(u32 page, u32 slot)
{
    if (page >= m_slotOf.size()) {
        // Grows at least twofold, so programming pages in ascending order does not resize each
        // time: with 80 entries, page 100 gives max(101, 160) = 160.
        m_slotOf.resize(std::max<std::size_t>(page + 1u, m_slotOf.size() * 2), kErased);
    }
    const u32 old = m_slotOf[page];
    if (old != kErased) {
        m_pool->Drop(old);
        --m_held;
    }
    m_slotOf[page] = slot;
    if (slot != kErased) {
        ++m_held;
    }
}

u16* NandPageStore::CellsOwned(u32 page)
{
    const u32 slot = m_slotOf[page];
    if (m_pool->Holders(slot) == 1) {
        return m_pool->CellsToChange(slot);
    }
    const u16* shared = m_pool->Cells(slot);
    // ANDing the page with itself makes a plain copy. SlotSet then drops this store's hold on the
    // shared slot, which stays with its other holders.
    const u32 own = m_pool->TakeAnded(shared, shared);
    SlotSet(page, own);
    return m_pool->CellsToChange(own);
}

u16 NandPageStore::Word(u32 page, u32 column) const
{
    const u32 slot = Slot(page);
    return slot == kErased || column >= PageWords() ? kErasedWord : m_pool->Cells(slot)[column];
}

void NandPageStore::PageRead(u32 page, u16* out) const
{
    const u32 slot = Slot(page);
    if (slot == kErased) {
        std::fill(out, out + PageWords(), kErasedWord);
        return;
    }
    const u16* cells = m_pool->Cells(slot);
    std::copy(cells, cells + PageWords(), out);
}

void NandPageStore::PageProgram(u32 page, const u16* data)
{
    const u32 words = PageWords();
    const u32 slot = Slot(page);
    if (slot == kErased) {
        // All-erased data leaves an erased page holding nothing.
        if (!std::all_of(data, data + words, [](u16 w) { return w == kErasedWord; })) {
            SlotSet(page, m_pool->Take(data));
        }
        return;
    }
    const u16* cells = m_pool->Cells(slot);
    bool changes = false;
    for (u32 k = 0; k < words && !changes; ++k) {
        // Only a bit going from 1 to 0 counts as a change: 0x0FF0 & 0xFFF0 is still 0x0FF0, so a
        // shared page programmed that way needs no copy.
        changes = (cells[k] & data[k]) != cells[k];
    }
    if (!changes) {
        return;
    }
    if (m_pool->Holders(slot) > 1) {
        // The new slot is filled before SlotSet drops the old one, so `cells` is still held while
        // it is read.
        SlotSet(page, m_pool->TakeAnded(cells, data));
        return;
    }
    u16* own = m_pool->CellsToChange(slot);
    for (u32 k = 0; k < words; ++k) {
        own[k] &= data[k];
    }
}

void NandPageStore::WordProgram(u32 page, u32 column, u16 value)
{
    // 0xFFFF clears no bit, so it must not make an erased page take a slot.
    if (value == kErasedWord || column >= PageWords()) {
        return;
    }
    if (Slot(page) == kErased) {
        std::vector<u16> cells(PageWords(), kErasedWord);
        cells[column] = value;
        SlotSet(page, m_pool->Take(cells.data()));
        return;
    }
    CellsOwned(page)[column] &= value;
}

void NandPageStore::PagesErase(u32 firstPage, u32 count)
{
    // Pages past the table are erased already, so the loop ends there and the table does not grow.
    for (u32 p = firstPage; p < firstPage + count && p < m_slotOf.size(); ++p) {
        if (m_slotOf[p] != kErased) {
            SlotSet(p, kErased);
        }
    }
}

std::vector<u32> NandPageStore::HeldPages() const
{
    std::vector<u32> pages;
    pages.reserve(m_held);
    for (u32 page = 0; page < m_slotOf.size(); ++page) {
        if (m_slotOf[page] != kErased) {
            pages.push_back(page);
        }
    }
    return pages;
}

void NandPageStore::Clear()
{
    if (m_pool != nullptr) {
        for (u32 slot : m_slotOf) {
            if (slot != kErased) {
                m_pool->Drop(slot);
            }
        }
    }
    m_slotOf.clear();
    m_held = 0;
}
