// "AMAX GBBM v2.2": "GBBM v2.2 for SMD Image Format" with its PCB pages rebuilt at the start of
// every program or verify pass (logical block 0, page 0).
#include "BBSchemeRegistration.h"
#include "Gbbm22Scheme.h"

namespace {
constexpr Gbbm22Variant kVariant{"..\\BBMgr_GBBM22_AMAX.cpp", "BBMgr_GBBM22_AMAX::ctor\n", "BBMgr_GBBM22_AMAX: dtor\n",
                                 true};
} // namespace

using BBMgr_GBBM22_AMAX = Gbbm22Scheme<kVariant>;

BB_SCHEME_REGISTER("AMAX GBBM v2.2", kVariant.file, 112, BBMgr_GBBM22_AMAX::Construct)
