// Special bad-block mark tables: the codes the engine's mark test understands, one per
// spare-area word (a byte on an 8-bit bus), and the host memory the schemes keep them in.
#pragma once

#include "ProgAPI.h"
#include "platform/Types.h"

namespace SpecialBBmark {

enum CODE_E : u16 {
    CODE_SKIP = 0,      // the word is not tested
    CODE_WORD_AND = 1,  // whole word, results combined by AND
    CODE_WORD_OR = 2,   // whole word, OR
    CODE_LOW_AND = 3,   // low byte, AND
    CODE_LOW_OR = 4,    // low byte, OR
    CODE_HIGH_AND = 5,  // high byte, AND
    CODE_HIGH_OR = 6,   // high byte, OR
    CODE_END = 15,      // ends the table
};

// Bus word sizes a mark table can describe.
constexpr u32 WORD_SIZE_8BIT = 1;
constexpr u32 WORD_SIZE_16BIT = 2;

inline bool WordSizeSupported(u32 wordSize) { return wordSize == WORD_SIZE_8BIT || wordSize == WORD_SIZE_16BIT; }

extern const char* const kWidthUnsupported;  // "device data width specified niether 16 nor 8!?"
extern const char* const kNoTableMemory;

// `entries` codes from the host, every one CODE_SKIP but the last, CODE_END; null when the
// host has no memory.
u16* TableTake(FlashProgAPI* api, u32 entries);
// As TableTake, but a table the engine is going to rely on: no memory raises 553.
u16* TableRequire(FlashProgAPI* api, u32 entries, u16 line, const char* file);
// Gives the table back to the host and clears the pointer.
void TableRelease(FlashProgAPI* api, u16*& table);

} // namespace SpecialBBmark
