// "Generic MPF IMX27 BBT": a second name for "Generic MPF NFC_IMX_ECC & BBT", built by its
// constructor.
#include "BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "BBSchemeRegistration.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GMPF_NFC_IMX27_BBT.cpp";
} // namespace

BB_SCHEME_REGISTER("Generic MPF IMX27 BBT", kFile, 270, BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct)
