// The layout of "Skip Bad Blocks" for the schemes that lay their image out exactly as BBMgr_Skip
// does but are not BBMgr_Skip objects (their destructors end without its line). It adds only
// the skip operations and writes no line of its own; each scheme keeps its own name, its own
// destructor line and its own error-report file.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_SkipLayout : public BadBlockMgr {
public:
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        BlockNumTranslate(logical, physical, 0);
    }
    u32 NumBlocksProgGet() override { return SkipProgCount(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Added after the destructor, as in BBMgr_Skip: skip translation from `start`, raising 40
    // for any DUT that runs past the device end.
    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
    {
        SkipTranslateAnyDut(logical, physical, start, __LINE__, m_file);
    }

protected:
    // `file`: the scheme's source file name, for its error reports.
    BBMgr_SkipLayout(const char* file, BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_file(file) {}

private:
    const char* m_file;
};
