#include "LargePageSkip.h"

#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace LargePageSkip {

namespace {
constexpr u32 kLargePageSpareWords = 64;
// Report address of a guarded bad block: its block, and the spare-area column of a large page.
constexpr u32 kGuardReportColumn = 0x800;
} // namespace

void RequireLargePage(BadBlockMgr& mgr, const char* file)
{
    if (mgr.m_spare_sz_words != kLargePageSpareWords) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                                    "Only Large page devices supportted by this BBM now");
    }
}

u32 RequiredOptionGet(BadBlockMgr& mgr, const char* name, u16 line, const char* file)
{
    u32 value = 0;
    if (!mgr.m_api_p->SpecialFeatureGet(name, &value)) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, TextFormat("Missed Special Feature '%s'", name).c_str());
    }
    return value;
}

int GuardedReportBadBlock(BadBlockMgr& mgr, u16 dutMask, u32 block, u32 guardStart, u32 guardSize,
                          const char* scheme)
{
    if (!mgr.m_init_done) {
        mgr.BadBlockMgr::ReportBadBlock(dutMask, block);  // raises "not intialized"
    }
    const bool guarded = block >= guardStart && u64{block} < u64{guardStart} + guardSize;
    int noSocketLeft = 0;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u16 bit = static_cast<u16>(1u << dut);
        if (!(dutMask & bit)) {
            continue;
        }
        if (!guarded) {
            mgr.BadBlockMgr::ReportBadBlock(bit, block);
            continue;
        }
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", scheme,
                  static_cast<int>(block), static_cast<int>(guardStart), static_cast<int>(guardStart + guardSize - 1));
        if (mgr.m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(bit), (block << 12) + kGuardReportColumn,
                                    0) == 0) {
            noSocketLeft = 1;
        }
    }
    return noSocketLeft;
}

u16* MarkTableBuild(BadBlockMgr& mgr, std::initializer_list<u32> byteEntries, u16 byteCode, const char* file)
{
    if (!SpecialBBmark::WordSizeSupported(mgr.m_dev_word_size)) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, SpecialBBmark::kWidthUnsupported);
    }
    u16* table = SpecialBBmark::TableTake(mgr.m_api_p, mgr.m_spare_sz_words);
    if (table == nullptr) {
        return nullptr;
    }
    if (mgr.m_dev_word_size == SpecialBBmark::WORD_SIZE_8BIT) {
        for (u32 entry : byteEntries) {
            table[entry] = byteCode;
        }
    } else {
        table[0] = SpecialBBmark::CODE_WORD_AND;
    }
    return table;
}

} // namespace LargePageSkip
