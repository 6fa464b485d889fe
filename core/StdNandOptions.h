// Names of the options (special features) the engine reads, byte for byte as the host holds them.
#pragma once

namespace stdnand_opt {
// A value at or above the device's block count is ignored, and the limit from the parameter record
// stands.
constexpr const char* kBBMaxAllowed = "BB: max allowed";
constexpr const char* kBBMarkPosition = "BB: mark position";
constexpr const char* kBBMarkMask = "BB: mark mask";
constexpr const char* kCheckBBMarkInData = "Check BB Marker In DataFile";
constexpr const char* kErrorBitsPerPage = "Error bits allowed in one page";
constexpr const char* kForceOTPBlankCheck = "Force OTP Blank Check";
// Taken as 1 when absent; 0 selects no bad block management, which Initialize reports as letting a
// full-device erase include bad blocks.
constexpr const char* kBBHandlingType = "Bad block handling type";
constexpr const char* kFill00InitialBB = "Fill00 to Initial BB";
constexpr const char* kVerifyAfterProg = "Verify After Programming";
constexpr const char* kVerifyLevel = "Verify Level";
constexpr const char* kSkipFreePages = "Skip Free Pages";
constexpr const char* kSkipLastFreeSpace = "Skip Last Free Space";
constexpr const char* kBBDetection = "bad block detection";
constexpr const char* kSkipSafetyIDCheck = "forcely close safety ID check";
// Exactly 1 turns this on; 2 is read as off, unlike the options that test for nonzero.
constexpr const char* kHardwareECC = "Hardware ECC";
constexpr const char* kDisableKelvory = "Disable Kelvory";
constexpr const char* kExtraIDCount = "extra ID: check extra IDs";
// A printf format, not a finished name: ExtraIdsRead counts from 1, so the third value is looked
// up as "extra ID: 3th ID value".
constexpr const char* kExtraIDValue = "extra ID: %dth ID value";
constexpr const char* kBBFlagType = "Bad Block Flag Type";
constexpr const char* kSpecialBBFlag = "Special BB flag";
constexpr const char* kFillBadBlockZero = "Fill bad block with zero";
} // namespace stdnand_opt
