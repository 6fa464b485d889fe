// "Skip With Monahans ECC": lays any image out exactly as "Skip Bad Blocks", as a scheme of its own.
#include "BBMgr_SkipLayout.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Monahans_ECC.cpp";
} // namespace

class BBMgr_Skip_Monahans_ECC : public BBMgr_SkipLayout {
public:
    BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Skip_Monahans_ECC>(params);
    }

    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip With Monahans ECC", kFile, 192, BBMgr_Skip_Monahans_ECC::Construct)
