// "Skip BCH24-EC": "Skip Bad Blocks" under its own class, name and ID.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BCH24EC.cpp";
} // namespace

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    BBMgr_Skip_BCH24EC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_BCH24EC>(params); }

    ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

BB_SCHEME_REGISTER("Skip BCH24-EC", kFile, 251, BBMgr_Skip_BCH24EC::Construct)
