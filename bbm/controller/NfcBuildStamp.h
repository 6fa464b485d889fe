// The module's build date and time, as the start-up lines of the table schemes show them.
#pragma once

extern const char* const kNfcBuildDate;  // "Dec 31 2026"
extern const char* const kNfcBuildTime;  // "14:55:08"
