// "Techsonic Mode5 style": the Techsonic table scheme with the "NAND002GMODE5" table page.
#include "BBMgr_TechsonicMode.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MODE5.cpp";
constexpr BBMgr_TechsonicMode::MODE_FORMAT kFormat{"NAND002GMODE5", 2, true, kFile};
} // namespace

class BBMgr_MODE5 : public BBMgr_TechsonicMode {
public:
    BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : BBMgr_TechsonicMode(kFormat, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MODE5>(params); }
    ~BBMgr_MODE5() override { dbgprintf("BBMgr_MODE5: dtor\n"); }
};

BB_SCHEME_REGISTER("Techsonic Mode5 style", kFile, 72, BBMgr_MODE5::Construct)
