// "Skip bad blocks MLC2": skip layout; pages 4 to 9, 126 and 127 of logical block 0 stay empty.
#include "BBMgr_Skip_MLC_Block0Pages.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MLC2.cpp";
} // namespace

class BBMgr_Skip_MLC2 : public BBMgr_Skip_MLC_Block0Pages {
public:
    BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_MLC_Block0Pages(kSkipMlc2EmptyPages, kFile, BB_SCHEME_CTOR_ARGS)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC2>(params); }

    ~BBMgr_Skip_MLC2() override { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip bad blocks MLC2", kFile, 138, BBMgr_Skip_MLC2::Construct)
