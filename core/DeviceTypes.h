// Records of the compiled-in device description. Multi-byte fields are in the processor's own
// order (big-endian on the controller).
#pragma once

#include "platform/Types.h"

struct DEVPARMS {
    u32 host_word0;          // read by the host only
    u32 adapter_num;         // socket adapter number
    u8 host_bytes8[2];       // read by the host only
    u16 id_word1;            // expected manufacturer ID word
    u16 id_word2;            // expected device ID word
    u8 bus_width;            // data-bus width in bits
    u8 reserved15;
    u8 host_bytes16[4];      // read by the host only
    u32 num_sectors;         // entries of DEVSECTORS
    u16 num_pins;            // entries of DEVPINS
    u16 supply1_level;
    u16 supply2_level;
    u16 supply3_level;
    u32 reserved32;
    u32 erase_poll_count;    // busy-poll rounds of an erase
    u32 prog_poll_count;     // busy-poll rounds of a page program
    u32 host_word44;         // read by the host only
    u32 bb_mark_offset_ovr;  // bit 15 set: the factory mark column is bits 0-14
    u32 nand_flags;
    u32 reset_flags;
    u32 algo_flags;
    u8 reserved64[20];
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS is an 84-byte record");

struct DEVPIN {
    u32 code;
    u32 kind;
};
using DEVPINS = DEVPIN;

struct DEVSECTOR {
    u32 first_word;
    u32 last_word;
};
using DEVSECTORS = DEVSECTOR;

// Stand-ins for the 64-bit sector groups and parameters; this device has neither.
struct DEVSECTORGROUP {
    u64 start;
    u64 sector_size;
    u32 num_sectors;
};
using DEVSECTORGROUPS = DEVSECTORGROUP;

struct DEVPARMS_64 {
    u64 device_words;
};

struct StdNandParamsPins {
    u32 dev_blocks;
    u32 img_blocks;
    u32 pages_per_blk;
    u32 blk_bad_max;
    u32 main_words;
    u32 spare_words;
    u32 ale_style;        // address mode
    u32 read_timeout;     // busy-poll rounds of a page read
    u32 reset_timeout;    // busy-poll rounds of a reset
    u32 pin_we;
    u32 pin_re;
    u32 pin_ale;
    u32 pin_cle;
    u32 pin_ce;
    u32 pin_se;           // 0 = none
    const char* bbm_option_name;  // null = "Bad block handling type"
    u32 blk_select_base;  // added to block numbers in block operation map queries
    u8 fpga_wait_states;
};
