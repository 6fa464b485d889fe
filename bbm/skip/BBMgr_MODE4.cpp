// "Techsonic Mode4 style": the Techsonic table scheme with the "NAND128MMODE4" table page.
#include "BBMgr_TechsonicMode.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MODE4.cpp";
constexpr BBMgr_TechsonicMode::MODE_FORMAT kFormat{"NAND128MMODE4", 1, false, kFile};
} // namespace

class BBMgr_MODE4 : public BBMgr_TechsonicMode {
public:
    BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS) : BBMgr_TechsonicMode(kFormat, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MODE4>(params); }
    ~BBMgr_MODE4() override { dbgprintf("BBMgr_MODE4: dtor\n"); }
};

BB_SCHEME_REGISTER("Techsonic Mode4 style", kFile, 53, BBMgr_MODE4::Construct)
