#include "SpecialBBmark.h"

#include "AlgorithmTypes.h"

namespace SpecialBBmark {

const char* const kWidthUnsupported = "device data width specified niether 16 nor 8!?";
const char* const kNoTableMemory = "No enough memory for the special bad block mark table";

u16* TableTake(FlashProgAPI* api, u32 entries)
{
    auto* table = static_cast<u16*>(api->MemAlloc(entries * sizeof(u16)));
    if (table == nullptr || entries == 0) {
        return table;
    }
    for (u32 k = 0; k + 1 < entries; ++k) {
        table[k] = CODE_SKIP;
    }
    table[entries - 1] = CODE_END;
    return table;
}

u16* TableRequire(FlashProgAPI* api, u32 entries, u16 line, const char* file)
{
    u16* table = TableTake(api, entries);
    if (table == nullptr) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, line, file, kNoTableMemory);
    }
    return table;
}

void TableRelease(FlashProgAPI* api, u16*& table)
{
    if (table != nullptr) {
        api->MemFree(table);
        table = nullptr;
    }
}

} // namespace SpecialBBmark
