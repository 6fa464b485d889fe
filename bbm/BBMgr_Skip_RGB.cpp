// "Skip with Required Good Blocks": skip translation on large-page devices; the required good
// block area must be good on every socket, and a bad block in it fails its socket as it is
// reported.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "LargePageSkip.h"
#include "SpecialBBmark.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_RGB.cpp";
} // namespace

class BBMgr_Skip_RGB : public BadBlockMgr {
public:
    BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_RGB>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int ReportBadBlock(u16 dutMask, u32 block) override
    {
        return LargePageSkip::GuardedReportBadBlock(*this, dutMask, block, m_guard_start, m_guard_size,
                                                    "BBMgr_Skip_RGB");
    }
    // The engine scans with its own marks; the table describes the target's marks only.
    bool HasSpecialBBmark() override { return false; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~BBMgr_Skip_RGB() override;

    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
    {
        SkipTranslateAnyDut(logical, physical, start);
    }

private:
    u32 m_guard_start = 0;
    u32 m_guard_size = 0;
    u16* m_special_bbmark_p = nullptr;
};

BB_SCHEME_REGISTER("Skip with Required Good Blocks", kFile, 94, BBMgr_Skip_RGB::Construct)

BBMgr_Skip_RGB::~BBMgr_Skip_RGB()
{
    dbgprintf("BBMgr_Skip_RGB: dtor\n");
    SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
}

// The base Initialize has checked that the area lies inside the device.
void BBMgr_Skip_RGB::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageSkip::RequireLargePage(*this, kFile);
    m_guard_start = LargePageSkip::RequiredOptionGet(*this, m_spec_func_needed_good_blk_start, __LINE__, kFile);
    m_guard_size = LargePageSkip::RequiredOptionGet(*this, m_spec_func_needed_good_blk_size, __LINE__, kFile);
    dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", static_cast<int>(m_guard_start),
              static_cast<int>(m_guard_size));
    if (m_special_bbmark_p == nullptr) {
        m_special_bbmark_p = LargePageSkip::MarkTableBuild(*this, {5}, SpecialBBmark::CODE_LOW_AND, kFile);
    }
}
