// "Thales Navigation Skip": skip translation with the engine's own mark test.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "platform/Ose.h"

class BBMgr_Thales_Nav_Skip : public BadBlockMgr {
public:
    BBMgr_Thales_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Thales_Nav_Skip>(params); }

    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { SkipTranslateAnyDut(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

BB_SCHEME_REGISTER("Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip.cpp", 23, BBMgr_Thales_Nav_Skip::Construct)
