#include "NfcBuildStamp.h"

// Set by the build for this file alone, so that only it follows the clock.
#ifndef NFC_BUILD_DATE
#define NFC_BUILD_DATE "unknown"
#endif
#ifndef NFC_BUILD_TIME
#define NFC_BUILD_TIME "unknown"
#endif

const char* const kNfcBuildDate = NFC_BUILD_DATE;
const char* const kNfcBuildTime = NFC_BUILD_TIME;
