// Alias: "Skip Bad Blocks" under a further name and ID.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"

BB_SCHEME_REGISTER("Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC.cpp", 278, BBMgr_Skip::Construct)
