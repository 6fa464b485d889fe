// Rules shared by the large-page skip schemes: the large-page requirement, their mandatory
// options, and the scheme shape of the two that guard a block range whose bad blocks fail a
// socket as they are reported.
#pragma once

#include "BBMgr_SkipLayout.h"

#include <initializer_list>

namespace LargePageSkip {

// Raises 553 unless the device has large pages (64 spare words).
void RequireLargePage(BadBlockMgr& mgr, const char* file);
// A mandatory option of these schemes: absent raises 553 "Missed Special Feature '%s'".
u32 RequiredOptionGet(BadBlockMgr& mgr, const char* name, u16 line, const char* file);

} // namespace LargePageSkip

// Skip translation with a guarded block range: a bad block inside it fails each DUT it is
// reported for and is never listed, so nothing steps over it. The schemes also hand out a mark
// table of the target's marks, which the engine does not use: it scans with its own.
class GuardedRangeSkip : public BBMgr_SkipLayout {
public:
    // `scheme` names the scheme in the debug line of a guarded bad block; `file` is its source
    // file name for error reports.
    GuardedRangeSkip(const char* scheme, const char* file, BB_SCHEME_CTOR_PARAMS);

    // Answers 1 when a guarded bad block left no socket, else 0.
    int ReportBadBlock(u16 dutMask, u32 block) override;
    bool HasSpecialBBmark() override { return false; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~GuardedRangeSkip() override;

protected:
    // The table, once: one code per spare word, on an 8-bit bus `byteCode` at `byteEntries`, on a
    // 16-bit bus CODE_WORD_AND at entry 0, the last code CODE_END. Left absent when the host has
    // no memory; another bus width raises 553.
    void MarkTableBuild(std::initializer_list<u32> byteEntries, u16 byteCode, const char* file);

    u32 m_guard_start = 0;
    u32 m_guard_size = 0;
    u16* m_special_bbmark_p = nullptr;

private:
    const char* m_scheme;
};
