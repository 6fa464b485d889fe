// The compiled-in description of the one device this module programs.
#pragma once

#include "DeviceTypes.h"
#include "PinTypes.h"

constexpr u32 DEVICE_NUM_PINS = 130;
constexpr u32 DEVICE_NUM_SECTORS = 8192;
constexpr u32 DEFAULT_BBMARK_CODES = 33;

extern DEVPARMS _parms;
extern DEVPINS _pins[DEVICE_NUM_PINS];
extern DEVSECTORS _sects[DEVICE_NUM_SECTORS];
extern StdNandParamsPins alg_params;

// Default special bad-block mark table; the engine may rewrite it for small-page devices.
extern u16 default_BBmark_16bitsmallpage[DEFAULT_BBMARK_CODES];

// Set once the Kelvory streaming path must not be used; stays set for the module's life.
extern u8 bDisable_Kelvory;
