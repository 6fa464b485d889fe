// The MLC skip schemes that leave fixed pages of logical block 0 without data: the engine then
// neither programs nor verifies those pages on any socket. Pages 126 and 127 exist only on
// devices of 128 pages per block. A read still stores every page at its image position (the
// base PageDataGetRead).
#pragma once

#include "BBMgr_SkipLayout.h"

#include <algorithm>
#include <span>

// The pages of logical block 0 each scheme leaves empty.
inline constexpr u32 kSkipMlcEmptyPages[] = {2, 3, 4, 5, 126, 127};
inline constexpr u32 kSkipMlc2EmptyPages[] = {4, 5, 6, 7, 8, 9, 126, 127};

class BBMgr_Skip_MLC_Block0Pages : public BBMgr_SkipLayout {
public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        PageDataGetBase(block, page, mode, data, image);
        if (block == 0 && std::find(m_empty_pages.begin(), m_empty_pages.end(), page) != m_empty_pages.end()) {
            std::fill(data, data + MAX_SOCKET_NUM, nullptr);
        }
    }

protected:
    BBMgr_Skip_MLC_Block0Pages(std::span<const u32> emptyPages, const char* file, BB_SCHEME_CTOR_PARAMS)
        : BBMgr_SkipLayout(file, BB_SCHEME_CTOR_ARGS), m_empty_pages(emptyPages)
    {
    }

private:
    std::span<const u32> m_empty_pages;
};
