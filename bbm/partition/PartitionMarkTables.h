// The special bad-block mark tables of the partition schemes: the option-driven table of the
// Qualcomm multiple partition family and the fixed tables, each described as data (entries and
// codes per bus width) and built by one builder.
#pragma once

#include "BadBlockMgr.h"
#include "SpecialBBmark.h"

namespace PartitionMarkTables {

// One code of a fixed table.
struct CodeAt {
    u16 entry;
    u16 code;
};

// A fixed table: its length and the codes of an 8-bit and of a 16-bit bus (every other entry
// CODE_SKIP; each list holds its own CODE_END).
struct FixedTable {
    u32 entries;
    const CodeAt* codes8;
    u32 count8;
    const CodeAt* codes16;
    u32 count16;
};

// 9 codes (18 bytes): spare word (byte) 0 and 5, then the end.
extern const FixedTable kGeneric;
// 55 codes (110 bytes): 8-bit spare bytes 0, 52, 53; 16-bit spare words 0, 26, 27.
extern const FixedTable kInfinion;
// 64 codes: 8-bit spare bytes 0 and 53, the end at 54; 16-bit spare words 0 and 5, the end at 6.
extern const FixedTable kNfc;

// Writes `layout`'s codes for bus words of `wordSize` bytes into `table` (layout.entries codes);
// false, with nothing written, for another word size.
bool FixedFill(const FixedTable& layout, u32 wordSize, u16* table);
// A fixed table in host memory; another word size raises 553 `widthError`, no memory raises 553.
u16* FixedTake(const BadBlockMgr& scheme, const FixedTable& layout, const char* widthError, u16 line,
               const char* file);

// The option-driven table: every code CODE_SKIP but the last, CODE_END; the mark word 0 (and
// word 5 of small pages) tested; with "Special BB Mark Valid" the word "Bad Block Marker Offset"
// too, and on a 16-bit bus "Bad Block Mark Masks" 1 or 2 narrows the tests to the low or the
// high byte.
struct QmpRules {
    u32 entries;
    const char* widthError = SpecialBBmark::kWidthUnsupported;
    // 8-bit bus with 512-word pages: the mark at byte 5 in place of byte 0 (not beside it).
    bool smallPageMarkOnly = false;
    const char* noMemoryText = SpecialBBmark::kNoTableMemory;
};
// Its length by the spare bytes of a page, and by the main-area bytes (512: 16, 2048: 64,
// 4096: 224; other sizes by the spare bytes).
u32 EntriesBySpareBytes(const BadBlockMgr& scheme);
u32 EntriesByMainBytes(const BadBlockMgr& scheme);
// Reads the three options and builds the table in host memory. A marker offset the table cannot
// hold raises 553 "'Bad Block Marker Offset' has bad value", another bus width 553
// `rules.widthError`, no memory 553 `rules.noMemoryText`; none of them leaves a table behind.
u16* QmpTake(BadBlockMgr& scheme, const QmpRules& rules, const char* file);

// The table of one configurable mark position: every code CODE_SKIP but the last, CODE_END; the
// default mark (byte 5 of 512-byte pages on an 8-bit bus, else the first spare word) and the mark
// at "BB Mark position" (optional, the default when absent) tested whole (16-bit bus) or by the
// low byte (8-bit bus). The option counts bytes; on a 16-bit bus its entry is the word that
// holds that byte, or the option's value itself where the target counts bus words.
struct PositionRules {
    u32 entries;
    bool wordsOnWideBus = false;
};
// A position whose entry lies past the table raises 553 "'BB Mark position' has bad value",
// another bus width 553 "device data width specified niether 16 nor 8!?", no memory 553; none
// of them leaves a table behind.
u16* PositionTake(BadBlockMgr& scheme, const PositionRules& rules, const char* file);

} // namespace PartitionMarkTables
