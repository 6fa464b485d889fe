// "X-Loader Skip": "Generic Multiple Partition" under a registration of its own.
#include "BBMgr_GenericMPF.h"
#include "BBSchemeRegistration.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_X-Loader_Skip.cpp";
} // namespace

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_XLoader_Skip>(params); }
};

BB_SCHEME_REGISTER("X-Loader Skip", kFile, 114, BBMgr_XLoader_Skip::Construct)
