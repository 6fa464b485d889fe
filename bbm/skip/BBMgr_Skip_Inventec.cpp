// "Skip_Inventec": skip translation on large-page devices; blocks 0 to 9 must be good on every
// socket, and a bad one fails its socket as it is reported.
#include "BBSchemeRegistration.h"
#include "LargePageSkip.h"
#include "SpecialBBmark.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Inventec.cpp";
constexpr u32 kGuardStart = 0;
constexpr u32 kGuardSize = 10;
} // namespace

class BBMgr_Skip_Inventec : public GuardedRangeSkip {
public:
    BBMgr_Skip_Inventec(BB_SCHEME_CTOR_PARAMS) : GuardedRangeSkip("BBMgr_Skip_Inventec", kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_Inventec>(params); }

    void Initialize() override;
    ~BBMgr_Skip_Inventec() override { dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip_Inventec", kFile, 88, BBMgr_Skip_Inventec::Construct)

void BBMgr_Skip_Inventec::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageSkip::RequireLargePage(*this, kFile);
    m_guard_start = kGuardStart;
    m_guard_size = kGuardSize;
    // The target marks a bad block in any one of spare bytes 5, 21, 37 and 53.
    MarkTableBuild({5, 21, 37, 53}, SpecialBBmark::CODE_LOW_OR, kFile);
}
