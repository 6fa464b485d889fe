// Pages left erased in a program job: an image page whose bytes (main and spare) are all 0xFF is
// handed out without data, so that no socket programs it (MLC devices must not be programmed
// with an erased page). Verify and read still get the page.
#pragma once

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "platform/Types.h"

#include <memory>

class BlankPageSkip {
public:
    explicit BlankPageSkip(u32 pageBytes);

    // In a program job, clears the four data pointers when the page at data[0] is blank and
    // traces the block and page; true when it did.
    bool Apply(FlashProgAPI* api_p, u32 block, u32 page, u8* data[MAX_SOCKET_NUM]) const;

private:
    std::unique_ptr<u8[]> m_blank_page_p;  // one erased page to compare image pages with
    u32 m_page_bytes;
};
