// "Thales Navigation Skip": skip translation with the engine's own mark test.
#include "BBSchemeRegistration.h"
#include "BBMgr_SkipLayout.h"
#include "platform/Ose.h"

namespace {
// Passed to both the base constructor and the registration, so the two name the same source file.
constexpr const char* kFile = "..\\BBMgr_Thales_Nav_Skip.cpp";
} // namespace

// Adds no rule of its own: block counts, translation and bad block reporting are inherited
// unchanged from BBMgr_SkipLayout.
class BBMgr_Thales_Nav_Skip : public BBMgr_SkipLayout {
public:
    BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Thales_Nav_Skip>(params); }

    ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER("Thales Navigation Skip", kFile, 23, BBMgr_Thales_Nav_Skip::Construct)
