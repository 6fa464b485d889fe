// "Skip bad blocks MLC5": the same scheme as "Skip bad blocks MLC2" under its own name and ID.
#include "BBMgr_Skip_MLC_Block0Pages.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MLC5.cpp";
} // namespace

class BBMgr_Skip_MLC5 : public BBMgr_Skip_MLC_Block0Pages {
public:
    BBMgr_Skip_MLC5(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_MLC_Block0Pages(kSkipMlc2EmptyPages, kFile, BB_SCHEME_CTOR_ARGS)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC5>(params); }

    ~BBMgr_Skip_MLC5() override { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip bad blocks MLC5", kFile, 186, BBMgr_Skip_MLC5::Construct)
