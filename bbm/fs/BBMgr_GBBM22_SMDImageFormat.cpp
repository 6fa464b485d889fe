// "GBBM v2.2 for SMD Image Format": the GBBM2 replacement layout with six PCB blocks per socket,
// whose pages carry, besides the PCB pages and the maps of the replacements, the partition info
// page of the partition options and the EPIA page.
#include "BBSchemeRegistration.h"
#include "Gbbm22Scheme.h"

namespace {
constexpr Gbbm22Variant kVariant{"..\\BBMgr_GBBM22_SMDImageFormat.cpp", "BBMgr_GBBM22_SMDImageFormat::ctor\n",
                                 "BBMgr_GBBM22_SMDImageFormat: dtor\n", false};
} // namespace

using BBMgr_GBBM22_SMDImageFormat = Gbbm22Scheme<kVariant>;

BB_SCHEME_REGISTER("GBBM v2.2 for SMD Image Format", kVariant.file, 95, BBMgr_GBBM22_SMDImageFormat::Construct)
