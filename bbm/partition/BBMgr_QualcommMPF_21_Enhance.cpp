// Alias: "Qualcomm Multiple Partition v2.1" under a further name and ID.
#include "BBMgr_QualcommMPF_21.h"
#include "BBSchemeRegistration.h"

BB_SCHEME_REGISTER("QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance.cpp", 266, BBMgr_QualcommMPF_21::Construct)
