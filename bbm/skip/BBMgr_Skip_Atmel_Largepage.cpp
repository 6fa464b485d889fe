// Alias: "Skip Bad Blocks" under a further name and ID.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"

BB_SCHEME_REGISTER("Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage.cpp", 181, BBMgr_Skip::Construct)
