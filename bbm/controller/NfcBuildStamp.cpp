#include "NfcBuildStamp.h"

// The build's generated date header is seen by this file alone among the schemes, so that only
// it is compiled again when the date changes.
#ifndef NANDALG_BUILD_DAY
#define NANDALG_BUILD_DAY "unknown"
#endif
#ifndef NANDALG_BUILD_TIME
#define NANDALG_BUILD_TIME "unknown"
#endif

const char* const kNfcBuildDate = NANDALG_BUILD_DAY;
const char* const kNfcBuildTime = NANDALG_BUILD_TIME;
