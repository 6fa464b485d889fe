// Codes shared by the algorithm interface, the engine and the host: operation codes of socket
// failure reports, device operation results, raised error codes, algorithm and host kinds.
#pragma once

#include "platform/Types.h"

struct AlgorithmTypes {
    enum DEV_OP_E : u32 {
        DEV_OP_IDCHECK = 0,
        DEV_OP_BLANKCHECK = 1,
        DEV_OP_ERASE = 2,
        DEV_OP_PROGRAM = 3,
        DEV_OP_VERIFY = 5,
        DEV_OP_READ = 6,
        DEV_OP_BBSCAN = 7,
        DEV_OP_NONE = 23,
    };

    enum ALGO_TYPE_E : u32 {
        ALGO_TYPE_BASE = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_FLASH64 = 5,
        ALGO_TYPE_IN_ALIGNED_BUF = 0x80000000u,
    };

    enum ALG_SUPPORT_QUERY_E : u32 {
        ALG_SUPPORT_BASE = 0,
        ALG_SUPPORT_KELVORY = 2,
    };

    // Oscillator frequency codes of FPGA register 21, bits 16-23.
    enum OSC_FREQ_E : u32 {
        OSC_FREQ_OFF = 0,
    };

    enum JOB_OP_E : u32 {
        JOB_OP_PROGRAM = 3,
        JOB_OP_VERIFY = 10,
        JOB_OP_READ_VERIFY = 13,
    };

    enum JOB_TYPE_E : u32 {
        JOB_TYPE_PROGRAM = 1,
    };
};

enum ALG_RESULT_E : u32 {
    RES_PASS = 0,
    RES_ABORT = 1,
    RES_TIMEOUT = 2,
    RES_BLANK_FAIL = 3,
    RES_PROG_FAIL = 6,
    RES_ERASE_FAIL = 10,
    RES_VERIFY_FAIL = 11,
    RES_READ_FAIL = 12,
};

enum EXC_CODE_E : u32 {
    EXC_ALIGNED_BUF_FULL = 31,
    EXC_ASSERT = 32,
    EXC_NOT_SUPPORTED = 33,
    EXC_BOARD_TYPE = 37,
    EXC_ARG_RANGE = 39,
    EXC_BLOCK_RANGE = 40,
    EXC_USER_DATA_SIZE = 41,
    EXC_DATABASE_SETTING = 545,
    EXC_CONFIG_ERROR = 552,
    EXC_OPERATION_ERROR = 553,
    EXC_SEEK_ERROR = 689,
};

enum PROG_API_TYPE_E : u32 {
    PROG_API_TYPE_BASE = 1,
    PROG_API_TYPE_FLASH = 2,
};

// Markers carried in socket failure reports.
constexpr u16 FAILMARK_TOO_MANY_BB = 0x4444;
constexpr u32 FAILMARK_MIXED_DEVICES = 0x4242;

constexpr int MAX_SOCKET_NUM = 4;
