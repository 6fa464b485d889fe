// "Skip Bad Blocks for MLC": skip layout; pages 2 to 5, 126 and 127 of logical block 0 stay empty.
#include "BBMgr_Skip_MLC_Block0Pages.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MLC.cpp";
} // namespace

class BBMgr_Skip_MLC : public BBMgr_Skip_MLC_Block0Pages {
public:
    BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip_MLC_Block0Pages(kSkipMlcEmptyPages, kFile, BB_SCHEME_CTOR_ARGS)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC>(params); }

    ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip Bad Blocks for MLC", kFile, 98, BBMgr_Skip_MLC::Construct)
