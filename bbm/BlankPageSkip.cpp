#include "BlankPageSkip.h"

#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr u8 kErased = 0xFF;
} // namespace

BlankPageSkip::BlankPageSkip(u32 pageBytes) : m_blank_page_p(new u8[pageBytes]), m_page_bytes(pageBytes)
{
    std::memset(m_blank_page_p.get(), kErased, pageBytes);
}

bool BlankPageSkip::Apply(FlashProgAPI* api_p, u32 block, u32 page, u8* data[MAX_SOCKET_NUM]) const
{
    const u32* job = api_p->JobInfoGet();
    if (job == nullptr || job[0] != AlgorithmTypes::JOB_OP_PROGRAM || data[0] == nullptr ||
        std::memcmp(data[0], m_blank_page_p.get(), m_page_bytes) != 0) {
        return false;
    }
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = nullptr;
    }
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    return true;
}
