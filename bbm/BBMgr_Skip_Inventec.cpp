// "Skip_Inventec": skip translation on large-page devices; blocks 0 to 9 must be good on every
// socket, and a bad one fails its socket as it is reported.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "LargePageSkip.h"
#include "SpecialBBmark.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Inventec.cpp";
constexpr u32 kGuardStart = 0;
constexpr u32 kGuardSize = 10;
} // namespace

class BBMgr_Skip_Inventec : public BadBlockMgr {
public:
    BBMgr_Skip_Inventec(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_Inventec>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int ReportBadBlock(u16 dutMask, u32 block) override
    {
        return LargePageSkip::GuardedReportBadBlock(*this, dutMask, block, m_guard_start, m_guard_size,
                                                    "BBMgr_Skip_Inventec");
    }
    // The engine scans with its own marks; the table describes the target's marks only.
    bool HasSpecialBBmark() override { return false; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~BBMgr_Skip_Inventec() override;

    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
    {
        SkipTranslateAnyDut(logical, physical, start);
    }

private:
    u32 m_guard_start = 0;
    u32 m_guard_size = 0;
    u16* m_special_bbmark_p = nullptr;
};

BB_SCHEME_REGISTER("Skip_Inventec", kFile, 88, BBMgr_Skip_Inventec::Construct)

BBMgr_Skip_Inventec::~BBMgr_Skip_Inventec()
{
    dbgprintf("BBMgr_Skip_Inventec: dtor\n");
    SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
}

void BBMgr_Skip_Inventec::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageSkip::RequireLargePage(*this, kFile);
    m_guard_start = kGuardStart;
    m_guard_size = kGuardSize;
    if (m_special_bbmark_p == nullptr) {
        // The target marks a bad block in spare bytes 5, 21, 37 and 53, any one of them.
        m_special_bbmark_p = LargePageSkip::MarkTableBuild(*this, {5, 21, 37, 53}, SpecialBBmark::CODE_LOW_OR, kFile);
    }
}
