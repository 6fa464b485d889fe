#include "PartitionMarkTables.h"

#include "TextFormat.h"

namespace PartitionMarkTables {

namespace {

using namespace SpecialBBmark;

constexpr CodeAt kGeneric8[] = {{0, CODE_LOW_AND}, {5, CODE_LOW_AND}, {6, CODE_END}};
constexpr CodeAt kGeneric16[] = {{0, CODE_WORD_AND}, {5, CODE_WORD_AND}, {6, CODE_END}};
constexpr CodeAt kInfinion8[] = {{0, CODE_LOW_AND}, {52, CODE_LOW_AND}, {53, CODE_LOW_AND}, {54, CODE_END}};
constexpr CodeAt kInfinion16[] = {{0, CODE_WORD_AND}, {26, CODE_WORD_AND}, {27, CODE_WORD_AND}, {28, CODE_END}};
constexpr CodeAt kNfc8[] = {{0, CODE_LOW_AND}, {53, CODE_LOW_AND}, {54, CODE_END}};
constexpr CodeAt kNfc16[] = {{0, CODE_WORD_AND}, {5, CODE_WORD_AND}, {6, CODE_END}};

const char* const kOptMarkValid = "Special BB Mark Valid";
const char* const kOptMarkerOffset = "Bad Block Marker Offset";
const char* const kOptMarkMasks = "Bad Block Mark Masks";
const char* const kOptMarkPosition = "BB Mark position";

// "Bad Block Mark Masks" on a 16-bit bus: 1 the low byte, 2 the high byte, else the whole word.
constexpr u32 kMasksLowByte = 1;
constexpr u32 kMasksHighByte = 2;

// Pages of 512 main-area bytes carry a second mark word.
constexpr u32 kSmallPageMainBytes = 512;
constexpr u32 kSmallPageMarkEntry = 5;
// The default "BB Mark position": byte 5 of 512-byte pages on an 8-bit bus, else 0.
constexpr u32 kSmallPageMarkPosition = 5;

struct MainBytesEntries {
    u32 mainBytes;
    u32 entries;
};
constexpr MainBytesEntries kEntriesByMainBytes[] = {{512, 16}, {2048, 64}, {4096, 224}};

template <std::size_t N8, std::size_t N16>
constexpr FixedTable Layout(u32 entries, const CodeAt (&codes8)[N8], const CodeAt (&codes16)[N16])
{
    return {entries, codes8, N8, codes16, N16};
}

u32 OptionOr0(const BadBlockMgr& scheme, const char* name)
{
    u32 value = 0;
    return scheme.m_api_p->SpecialFeatureGet(name, &value) ? value : 0;
}

} // namespace

const FixedTable kGeneric = Layout(9, kGeneric8, kGeneric16);
const FixedTable kInfinion = Layout(55, kInfinion8, kInfinion16);
const FixedTable kNfc = Layout(64, kNfc8, kNfc16);

bool FixedFill(const FixedTable& layout, u32 wordSize, u16* table)
{
    if (!WordSizeSupported(wordSize)) {
        return false;
    }
    const bool wide = wordSize == WORD_SIZE_16BIT;
    const CodeAt* codes = wide ? layout.codes16 : layout.codes8;
    const u32 count = wide ? layout.count16 : layout.count8;
    for (u32 k = 0; k < layout.entries; ++k) {
        table[k] = CODE_SKIP;
    }
    for (u32 k = 0; k < count; ++k) {
        table[codes[k].entry] = codes[k].code;
    }
    return true;
}

u16* FixedTake(const BadBlockMgr& scheme, const FixedTable& layout, const char* widthError, u16 line, const char* file)
{
    if (!WordSizeSupported(scheme.m_dev_word_size)) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, widthError);
    }
    u16* table = TableRequire(scheme.m_api_p, layout.entries, line, file);
    FixedFill(layout, scheme.m_dev_word_size, table);
    return table;
}

u32 EntriesBySpareBytes(const BadBlockMgr& scheme) { return scheme.m_spare_sz_bytes; }

u32 EntriesByMainBytes(const BadBlockMgr& scheme)
{
    for (const MainBytesEntries& size : kEntriesByMainBytes) {
        if (size.mainBytes == scheme.m_mainarea_sz_bytes) {
            return size.entries;
        }
    }
    return EntriesBySpareBytes(scheme);
}

u16* QmpTake(BadBlockMgr& scheme, const QmpRules& rules, const char* file)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    const u32 wordSize = scheme.m_dev_word_size;
    if (!WordSizeSupported(wordSize)) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, rules.widthError);
    }
    const u32 valid = OptionOr0(scheme, kOptMarkValid);
    const u32 offset = OptionOr0(scheme, kOptMarkerOffset);
    const u32 masks = OptionOr0(scheme, kOptMarkMasks);
    // The last entry holds the end code; a table without room for a mark is not offered.
    if (rules.entries < 2) {
        return nullptr;
    }
    if (valid != 0 && offset >= rules.entries - 1) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                              TextFormat("'%s' has bad value", kOptMarkerOffset).c_str());
    }
    const bool wide = wordSize == WORD_SIZE_16BIT;
    u16 code = wide ? CODE_WORD_AND : CODE_LOW_AND;
    if (wide && valid != 0 && masks == kMasksLowByte) {
        code = CODE_LOW_AND;
    } else if (wide && valid != 0 && masks == kMasksHighByte) {
        code = CODE_HIGH_AND;
    }
    const bool smallPage = scheme.m_mainarea_sz_bytes == kSmallPageMainBytes;

    u16* table = TableTake(api_p, rules.entries);
    if (table == nullptr) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, rules.noMemoryText);
    }
    if (!(smallPage && rules.smallPageMarkOnly && !wide)) {
        table[0] = code;
    }
    if (smallPage && kSmallPageMarkEntry + 1 < rules.entries) {
        table[kSmallPageMarkEntry] = code;
    }
    if (valid != 0) {
        table[offset] = code;
    }
    return table;
}

u16* PositionTake(BadBlockMgr& scheme, const PositionRules& rules, const char* file)
{
    FlashProgAPI* api_p = scheme.m_api_p;
    const u32 wordSize = scheme.m_dev_word_size;
    if (!WordSizeSupported(wordSize)) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kWidthUnsupported);
    }
    const bool wide = wordSize == WORD_SIZE_16BIT;
    const u32 defaultPosition =
        !wide && scheme.m_mainarea_sz_bytes == kSmallPageMainBytes ? kSmallPageMarkPosition : 0;
    u32 position = defaultPosition;
    if (!api_p->SpecialFeatureGet(kOptMarkPosition, &position)) {
        position = defaultPosition;
    }
    const u32 entry = wide && !rules.wordsOnWideBus ? position / WORD_SIZE_16BIT : position;
    if (entry >= rules.entries) {
        api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                              TextFormat("'%s' has bad value", kOptMarkPosition).c_str());
    }
    u16* table = TableRequire(api_p, rules.entries, __LINE__, file);
    const u16 code = wide ? CODE_WORD_AND : CODE_LOW_AND;
    table[defaultPosition] = code;
    table[entry] = code;
    return table;
}

} // namespace PartitionMarkTables
