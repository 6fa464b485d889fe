// Static facade over the host services object and the controller board: error raising, the
// event log, the aligned-buffer arena of the long-lived objects, FPGA socket and mode registers,
// and per-socket failure records.
#pragma once

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "platform/RegPtr.h"
#include "platform/Types.h"

// Arena of the long-lived objects (algorithm object, NAND hardware layer, schemes). The
// controller's figure is 14,336 bytes; a host with wider pointers scales it by the pointer
// width, since the same objects grow with their pointers there.
constexpr u32 LM_ARENA_BYTES = 14336u * (sizeof(void*) / 4u);
constexpr u32 LM_ARENA_MAX_BLOCKS = 13;
// Blocks are multiples of 4 on the controller; wider hosts need their object alignment.
constexpr u32 LM_ARENA_ALIGN = alignof(std::max_align_t) > 4 && sizeof(void*) > 4 ? alignof(std::max_align_t) : 4;

class BadBlockMgr;

class LM_Phapi {
public:
    struct SocketFailRecord {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
    };

    // Registration and initialisation.
    static void LMRegisterAPI(FlashProgAPI* api);
    static void Initialize();
    static void InitCallbackSet(void (*callback)());
    // The users' idiom: initialise on first use once a host is registered.
    static void EnsureInitialized();

    // Raises through the host; without one only the debug output sees it, and it returns.
    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

    // Board and FPGA.
    static u16 ActiveDUTMaskGet();
    static u16 ActiveSocketMaskGet();
    static bool ActiveReadDUTGet(u16* dut);
    static bool ActiveReadSocketGet(u16* socket);
    static void SetGangSktMode(u16 mask);
    static void SetSingleSktMode(u16 socket);
    static void SetFPGAAccessWS(int waitStates);
    static u16 FPGAVerGet();
    static void SetNandLegacyMode(bool on);
    static void EnableHWByteSwap(bool on);
    static void SetGNGWSBit(bool on);
    static void ScopePinSet(bool on);
    static void EnableAddressShift(bool on);
    static void Set32BitAddressShift(int mode);
    static void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    static BusAddr SingleSktBaseAddrGet();
    static BusAddr GangSktBaseAddrGet();

    // Memory: the aligned-buffer arena, strictly last in, first out.
    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* ignored = nullptr);
    static u32 AlignedBufCount();
    // Bytes of the arena the live blocks take, with their rounding.
    static u32 AlignedBufBytesUsed();

    // Socket failure records.
    static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address);
    static void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address);
    static void SocketFailStatusClear();

    // Time: milliseconds from the run-time clock, counting on across its wraps.
    static u32 ClockMS();

    // Allocation debug list.
    static void AddMallocInfo(void* p, int line, const char* file);
    static void RemoveMallocInfo(void* p);
    static void DumpMallocInfo();

    // Back to the state at load (no host, empty arena); used when the module is loaded anew.
    static void ResetForLoad();

    static u8 m_initialized;
    // The scheme object, recorded when it initialises (kept for inspection only).
    static BadBlockMgr* m_BBMgr_p;
    static FlashProgAPI* m_flashapi_p;
    static const char* const SFDebugMsg;

    // Instance state of theLM_Phapi, in the order the facade keeps it.
    u32 m_BoardWaitStates = 8;
    u32 m_BoardType = 0;
    RegPtr<u16> m_SocketSelectReg_p;
    RegPtr<u16> m_ControlReg_p;
    RegPtr<u32> m_OscDisableReg_p;
    RegPtr<u32> m_OscFreqReg_p;
    RegPtr<u16> m_AddrModeReg_p;
    RegPtr<u32> m_VersionReg_p;
    RegPtr<u16> m_ScopePinReg_p;
    BusAddr m_SingleSktPort = 0;
    BusAddr m_GangPort = 0;
    BusAddr m_ComparePort = 0;
    BusAddr m_CompareMaskPort = 0;
    u8 m_DebugMsgInEventLog = 0;
    SocketFailRecord m_SocketFail[MAX_SOCKET_NUM] = {};
};

extern LM_Phapi theLM_Phapi;

// Plain-function services of the facade.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);
void Post2EvtLog(const char* text);
int fc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
BusAddr SingleSktBaseAddrGet();
BusAddr GangSktBaseAddrGet();
int SysEvtChk();
