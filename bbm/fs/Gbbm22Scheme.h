// The two GBBM version 2.2 schemes, "GBBM v2.2 for SMD Image Format" and "AMAX GBBM v2.2", are
// one code: each is this class for its own record, deriving directly from BadBlockMgr, with its
// file name and debug lines; the AMAX record also rebuilds every PCB page whenever logical block
// 0, page 0 is asked for, at the start of each pass.
#pragma once

#include "BadBlockMgr.h"
#include "Gbbm22Tables.h"
#include "platform/Ose.h"

struct Gbbm22Variant {
    const char* file;      // the scheme's source file name for its error reports
    const char* ctorLine;  // debug lines of the constructor and the destructor
    const char* dtorLine;
    bool rebuildEachPass;
};

template <const Gbbm22Variant& Variant>
class Gbbm22Scheme : public BadBlockMgr {
public:
    Gbbm22Scheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_tables(*this, Variant.file)
    {
        dbgprintf("%s", Variant.ctorLine);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<Gbbm22Scheme>(params); }

    void Initialize() override { m_tables.Initialize(); }
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_tables.Translate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_tables.ProgBlocks(); }
    u32 NumBlocksReadGet() override { return m_tables.UserBlocks(); }
    u32 NumWordsProgPerPageGet(u32 block, u32) override { return m_tables.WordsProg(block); }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_tables.WordsRead(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        if (Variant.rebuildEachPass && block == 0 && page == 0) {
            PCBBufferGenerate();  // its failures are reported again; the pass goes on
        }
        m_tables.PageDataGet(block, page, mode, data, image);
    }
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify()) {
            return true;
        }
        return PCBBufferGenerate() != 0;
    }
    void NewImageDataNotify() override {}
    ~Gbbm22Scheme() override { dbgprintf("%s", Variant.dtorLine); }

    // Both answer 1 when a socket failure they reported left no socket, else 0.
    virtual int PCBBufferGenerate()
    {
        m_tables.PartitionTableFill();
        if (const int result = CalculateReplacementBlks(); result != 0) {
            return result;
        }
        return m_tables.PagesBuild(DutFailer()) ? 1 : 0;
    }
    virtual int CalculateReplacementBlks() { return m_tables.ReplacementsChoose(DutFailer()) ? 1 : 0; }

private:
    gbbm::DutFailFn DutFailer()
    {
        return [this](u32 dut, const char* text) { return DutFail(dut, text); };
    }

    Gbbm22Tables m_tables;
};
