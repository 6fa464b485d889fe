/*
 * Stops a scheme's start on an unsuitable device or a missing option, and turns bad blocks in a
 * fixed range into socket failures. A derived scheme sets m_guard_start and m_guard_size while
 * initializing; each bad block reported later is tested against that range. Blocks outside it take
 * the base class's path.
 */
#include "LargePageSkip.h"

#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr u32 kLargePageSpareWords = 64;
// Report address of a guarded bad block: its block, and the spare-area column of a large page.
constexpr u32 kGuardReportColumn = 0x800;
} // namespace

namespace LargePageSkip {

void RequireLargePage(BadBlockMgr& mgr, const char* file)
{
    if (mgr.m_spare_sz_words != kLargePageSpareWords) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                                    "Only Large page devices supportted by this BBM now");
    }
}

// The caller passes its own line and file, so the report points at the place that needs the
// option. An option present with value 0 is returned like any other.
u32 RequiredOptionGet(BadBlockMgr& mgr, const char* name, u16 line, const char* file)
{
    u32 value = 0;
    if (!mgr.m_api_p->SpecialFeatureGet(name, &value)) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, TextFormat("Missed Special Feature '%s'", name).c_str());
    }
    return value;
}

} // namespace LargePageSkip

GuardedRangeSkip::GuardedRangeSkip(const char* scheme, const char* file, BB_SCHEME_CTOR_PARAMS)
    : BBMgr_SkipLayout(file, BB_SCHEME_CTOR_ARGS), m_scheme(scheme)
{
}

GuardedRangeSkip::~GuardedRangeSkip() { SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p); }

int GuardedRangeSkip::ReportBadBlock(u16 dutMask, u32 block)
{
    if (!m_init_done) {
        Raise(EXC_ASSERT, __LINE__, "not intialized");
    }
    // Widened to 64 bits so that start plus size cannot wrap. Start 10 and size 5 guard blocks 10
    // to 14; size 0 guards nothing.
    const bool guarded = block >= m_guard_start && u64{block} < u64{m_guard_start} + m_guard_size;
    int noSocketLeft = 0;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u16 bit = static_cast<u16>(1u << dut);
        if (!(dutMask & bit)) {
            continue;
        }
        if (!guarded) {
            BadBlockMgr::ReportBadBlock(bit, block);
            continue;
        }
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", m_scheme,
                  static_cast<int>(block), static_cast<int>(m_guard_start),
                  static_cast<int>(m_guard_start + m_guard_size - 1));
        // Block 3 is reported at address 0x3800, which is 3 << 12 plus the column. One answer of 0
        // makes the result 1, but the remaining DUTs are still handled.
        if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(bit), (block << 12) + kGuardReportColumn,
                                0) == 0) {
            noSocketLeft = 1;
        }
    }
    return noSocketLeft;
}

void GuardedRangeSkip::MarkTableBuild(std::initializer_list<u32> byteEntries, u16 byteCode, const char* file)
{
    // A repeated call keeps the table already taken; taking another would lose the pointer to the
    // first.
    if (m_special_bbmark_p != nullptr) {
        return;
    }
    if (!SpecialBBmark::WordSizeSupported(m_dev_word_size)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, SpecialBBmark::kWidthUnsupported);
    }
    m_special_bbmark_p = SpecialBBmark::TableTake(m_api_p, m_spare_sz_words);
    if (m_special_bbmark_p == nullptr) {
        return;
    }
    if (m_dev_word_size == SpecialBBmark::WORD_SIZE_8BIT) {
        for (u32 entry : byteEntries) {
            m_special_bbmark_p[entry] = byteCode;
        }
    } else {
        m_special_bbmark_p[0] = SpecialBBmark::CODE_WORD_AND;
    }
}
