// Rules shared by the large-page skip schemes: the large-page requirement, their mandatory
// options, the guarded block range whose bad blocks fail a socket as they are reported, and
// the mark table they hand out.
#pragma once

#include "BadBlockMgr.h"

#include <initializer_list>

namespace LargePageSkip {

// Raises 553 unless the device has large pages (64 spare words).
void RequireLargePage(BadBlockMgr& mgr, const char* file);
// A mandatory option of these schemes: absent raises 553 "Missed Special Feature '%s'".
u32 RequiredOptionGet(BadBlockMgr& mgr, const char* name, u16 line, const char* file);

// ReportBadBlock with a guarded range: a bad block inside it fails each masked DUT through the
// host and is not listed; any other is listed as the base lists it. Answers 1 when a failure
// left no socket, else 0. `scheme` names the scheme in the debug line.
int GuardedReportBadBlock(BadBlockMgr& mgr, u16 dutMask, u32 block, u32 guardStart, u32 guardSize,
                          const char* scheme);

// A mark table of one code per spare word from the host: on an 8-bit bus `byteCode` at
// `byteEntries`, on a 16-bit bus CODE_WORD_AND at entry 0, the last code CODE_END. Null when the
// host has no memory (the engine does not use these tables); another bus width raises 553.
u16* MarkTableBuild(BadBlockMgr& mgr, std::initializer_list<u32> byteEntries, u16 byteCode, const char* file);

} // namespace LargePageSkip
