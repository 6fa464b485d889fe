// "Skip with Required Good Blocks": skip translation on large-page devices; the required good
// block area must be good on every socket, and a bad block in it fails its socket as it is
// reported.
#include "BBSchemeRegistration.h"
#include "LargePageSkip.h"
#include "SpecialBBmark.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_RGB.cpp";
} // namespace

class BBMgr_Skip_RGB : public GuardedRangeSkip {
public:
    BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS) : GuardedRangeSkip("BBMgr_Skip_RGB", kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_RGB>(params); }

    void Initialize() override;
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip with Required Good Blocks", kFile, 94, BBMgr_Skip_RGB::Construct)

// The base Initialize has read the same two options and checked that the area lies inside the
// device; here they are mandatory.
void BBMgr_Skip_RGB::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageSkip::RequireLargePage(*this, kFile);
    m_guard_start = LargePageSkip::RequiredOptionGet(*this, m_spec_func_needed_good_blk_start, __LINE__, kFile);
    m_guard_size = LargePageSkip::RequiredOptionGet(*this, m_spec_func_needed_good_blk_size, __LINE__, kFile);
    dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", static_cast<int>(m_guard_start),
              static_cast<int>(m_guard_size));
    MarkTableBuild({5}, SpecialBBmark::CODE_LOW_AND, kFile);
}
