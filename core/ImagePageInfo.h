// The host's window of image bytes for program, verify and read.
#pragma once

#include "platform/Types.h"

struct ImagePageInfo {
    u8* beg_data_p;          // first byte of the window
    u8* end_data_p;          // last byte of the window
    u32 beg_data_offset;     // the window's byte offset in the image, low word
    u32 beg_data_offset_hi;  // high word
    u32 beg_blk;             // first logical block covered
    u32 num_blks;            // logical blocks covered
    u32 xfer_mode;           // 4: the same data can be streamed from mass storage
    u64 ms_position;         // mass-storage stream position; all ones = use the image offset
    u32 host_fields[5];      // the host's own, not read here
};

constexpr u32 XFER_MODE_MASS_STORAGE = 4;
constexpr u64 MS_POSITION_FROM_OFFSET = ~u64{0};
