// The two records the platform reads from the module's image: the load-module configuration
// (section ".lmcon", read by the loader) and the algorithm signature (section ".algo_sig", read by
// the host). Nothing in the module reads either.
#pragma once

#include "platform/Types.h"

struct LmConfiguration {
    u32 magic;
    u32 text_capacity;
    u32 text_length;
    u32 zero12[2];
    u32 load_address;
    u32 zero24[3];
    char title[32];
    char text[4096];
};
static_assert(sizeof(LmConfiguration) == 4164, "the load-module configuration is 4164 bytes");

struct AlgoSignature {
    char title[40];
    char text[1000];
    u8 padding[12];
};
static_assert(sizeof(AlgoSignature) == 1052, "the signature record is 1040 bytes and 12 of padding");

constexpr u32 LM_CONFIGURATION_MAGIC = 0x2BAD4ADA;

extern LmConfiguration lm_configuration;
extern const AlgoSignature algo_signature;
