// One-time-programmable areas of a device: the vendor command sequence that reaches them and
// where each area lies. The device description points at one record, or at none.
#pragma once

#include "platform/Types.h"

// One OTP area: the sector that stands for it in the image and in the host's block map, and
// the block, page and column it is reached at.
struct NAND_OTP_Entry {
    u32 sector;
    u32 block;
    u32 page;
    u32 column;
};

struct NAND_OTP_Info {
    static constexpr u32 kMaxCommands = 14;
    static constexpr u8 kFlagReadConfirm = 1u << 0;  // the read confirm byte follows the address
    static constexpr u8 kFlagProgConfirm = 1u << 1;  // the program confirm byte follows the data

    s32 count;                      // entries
    u8 entry_len;                   // entry command bytes used
    u8 entry_cmds[kMaxCommands];    // put the device into OTP mode, sent in order
    u8 flags;
    u8 read_confirm;
    u8 prog_confirm;
    u8 further[kMaxCommands];       // not read by the OTP operations
    const NAND_OTP_Entry* entries_p;
};
