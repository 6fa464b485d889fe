#include "LM_Phapi.h"

#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char* const kFile = "..\\LM_Phapi";

// FPGA register ids the facade asks the host for.
constexpr u32 kRegSocketSelect = 6;
constexpr u32 kRegControl = 5;
constexpr u32 kRegAddrMode = 26;
constexpr u32 kRegVersion = 12;
constexpr u32 kRegOscDisable = 8;
constexpr u32 kRegOscFreq = 21;

// Socket select register.
constexpr u16 kSktActiveShift = 12;
constexpr u16 kSktActiveMask = 0xF000;
constexpr u16 kSktReadShift = 8;
constexpr u16 kSktReadMask = 0x0300;
constexpr u16 kSktHwByteSwap = 0x0800;
// Control register.
constexpr u16 kCtlSingleSkt = 0x0200;
constexpr u16 kCtlGangWaitState = 0x0080;
constexpr u16 kCtlOscOutput = 0x1000;
// Address mode register.
constexpr u16 kAmAddrShift = 0x0002;
constexpr u16 kAmNandLegacy = 0x0010;
constexpr u16 kAmAddrShift32 = 0x0400;
// Oscillator registers.
constexpr u32 kOscOff = 0x80000000u;
constexpr u32 kOscFreqMask = 0x00FF0000u;
constexpr u32 kOscFreqShift = 16;
constexpr u16 kScopePin = 0x0080;

// Controller board memory controller, relative to the internal memory map.
constexpr u32 kBR0 = 0x100;
constexpr u32 kOR0 = 0x104;
constexpr u32 kBR3 = 0x118;
constexpr u32 kOR3 = 0x11C;
constexpr u32 kFpgaChipSelectTop12 = 0xFA4;
constexpr u32 kOrWaitStateShift = 4;
constexpr u32 kOrWaitStateMask = 0xF0;
constexpr u32 kOr3PatchBit = 0x8000;

constexpr u32 kMaxInitCallbacks = 10;
constexpr u32 kClockWrapMs = 4294967;  // 2^32 microseconds in milliseconds

// The arena's storage, aligned for any object a block may hold.
alignas(LM_ARENA_ALIGN) u8 PsHeapBuff[LM_ARENA_BYTES];
u8* pPsElements[LM_ARENA_MAX_BLOCKS + 1];
u32 pPSCurPtrNum = 0;

void (*InitializeCallBacks[kMaxInitCallbacks])();
u32 nNumInitCB = 0;

struct MallocInfoRecord {
    void* p;
    s32 line;
    char file[100];
};
std::vector<MallocInfoRecord> MallocInfo;

u32 RoundUp(u32 value, u32 align) { return (value + align - 1) / align * align; }

u8* AlignUp(u8* p)
{
    auto addr = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<u8*>((addr + LM_ARENA_ALIGN - 1) / LM_ARENA_ALIGN * LM_ARENA_ALIGN);
}

BusAddr MemCtlAddr(u32 offset) { return (CpuSprRead(SPR_IMMR) & 0xFFFF0000u) + offset; }
} // namespace

LM_Phapi theLM_Phapi;
u8 LM_Phapi::m_initialized = 0;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
const char* const LM_Phapi::SFDebugMsg = "Debug Messages in Eventlog";

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (api == nullptr) {
        return;
    }
    m_flashapi_p = api;
    if (!m_initialized) {
        Initialize();
    }
}

void LM_Phapi::Initialize()
{
    FlashProgAPI* api = m_flashapi_p;
    if (api == nullptr) {
        return;
    }
    LM_Phapi& s = theLM_Phapi;
    s.m_SocketSelectReg_p = RegPtr<u16>(api->RegisterAddrGet(kRegSocketSelect));
    s.m_ControlReg_p = RegPtr<u16>(api->RegisterAddrGet(kRegControl));
    s.m_AddrModeReg_p = RegPtr<u16>(api->RegisterAddrGet(kRegAddrMode));
    s.m_VersionReg_p = RegPtr<u32>(api->RegisterAddrGet(kRegVersion));
    s.m_ScopePinReg_p = RegPtr<u16>((s.m_SocketSelectReg_p.Address() & 0xFFFF0000u) | 0x000Cu);
    s.m_SingleSktPort = api->SingleSktBaseAddrGet();
    s.m_GangPort = api->GangSktBaseAddrGet();
    s.m_ComparePort = api->CompareAddrGet();
    s.m_CompareMaskPort = api->CompareMaskAddrGet();
    s.m_OscDisableReg_p = RegPtr<u32>(api->RegisterAddrGet(kRegOscDisable));
    s.m_OscFreqReg_p = RegPtr<u32>(api->RegisterAddrGet(kRegOscFreq));

    const u32 br3 = *RegPtr<u32>(MemCtlAddr(kBR3));
    const u32 br0 = *RegPtr<u32>(MemCtlAddr(kBR0));
    if ((br3 >> 20) == kFpgaChipSelectTop12) {
        s.m_BoardType = 1;
        s.m_BoardWaitStates = (*RegPtr<u32>(MemCtlAddr(kOR3)) & kOrWaitStateMask) >> kOrWaitStateShift;
    } else if ((br0 >> 20) == kFpgaChipSelectTop12) {
        s.m_BoardType = 2;
        s.m_BoardWaitStates = (*RegPtr<u32>(MemCtlAddr(kOR0)) & kOrWaitStateMask) >> kOrWaitStateShift;
    } else {
        // Left uninitialised, so that the next use tries again.
        s.m_BoardType = 0;
        ExceptionThrow(EXC_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
        return;
    }

    u32 value = 0;
    if (api->SpecialFeatureGet(SFDebugMsg, &value)) {
        s.m_DebugMsgInEventLog = value != 0 ? 1 : 0;
    }
    SocketFailStatusClear();
    m_initialized = 1;
    for (u32 i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", static_cast<int>(i));
        if (InitializeCallBacks[i] != nullptr) {
            InitializeCallBacks[i]();
        }
    }
}

void LM_Phapi::InitCallbackSet(void (*callback)())
{
    if (nNumInitCB >= kMaxInitCallbacks) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = callback;
}

void LM_Phapi::EnsureInitialized()
{
    if (!m_initialized) {
        Initialize();
    }
}

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* text)
{
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->ExceptionThrow(code, line, file, text);
    }
    if (text != nullptr) {
        dbgprintf("Error at %s line %d: %s\n", file, line, text);
    } else {
        dbgprintf("Error at %s line %d\n", file, line);
    }
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text)
{
    LM_Phapi::EnsureInitialized();
    LM_Phapi::ExceptionThrow(code, line, file, text);
}

u16 LM_Phapi::ActiveDUTMaskGet()
{
    return static_cast<u16>((*theLM_Phapi.m_SocketSelectReg_p & kSktActiveMask) >> kSktActiveShift);
}

u16 LM_Phapi::ActiveSocketMaskGet()
{
    const u16 duts = ActiveDUTMaskGet();
    u16 sockets = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (duts & (1u << i)) {
            sockets |= static_cast<u16>(1u << (MAX_SOCKET_NUM - 1 - i));
        }
    }
    return sockets;
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut)
{
    *dut = static_cast<u16>(((*theLM_Phapi.m_SocketSelectReg_p & kSktReadMask) >> kSktReadShift) + 1);
    return (*theLM_Phapi.m_ControlReg_p & kCtlSingleSkt) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket)
{
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    *socket = static_cast<u16>(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 mask)
{
    if (mask > 15) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    *theLM_Phapi.m_ControlReg_p &= static_cast<u16>(~kCtlSingleSkt);
    const u16 kept = *theLM_Phapi.m_SocketSelectReg_p & static_cast<u16>(~kSktActiveMask);
    *theLM_Phapi.m_SocketSelectReg_p = static_cast<u16>(kept | (mask << kSktActiveShift));
}

void LM_Phapi::SetSingleSktMode(u16 socket)
{
    if (socket > 4) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    *theLM_Phapi.m_ControlReg_p |= kCtlSingleSkt;
    u16 value = *theLM_Phapi.m_SocketSelectReg_p & static_cast<u16>(~(kSktReadMask | kSktActiveMask));
    if (socket != 0) {
        const u16 n = static_cast<u16>(socket - 1);
        value = static_cast<u16>(value | (n << kSktReadShift) | (1u << (kSktActiveShift + n)));
    }
    *theLM_Phapi.m_SocketSelectReg_p = value;
}

void LM_Phapi::SetFPGAAccessWS(int waitStates)
{
    LM_Phapi& s = theLM_Phapi;
    if (s.m_BoardType == 0) {
        ExceptionThrow(EXC_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    if (waitStates == -1) {
        waitStates = static_cast<int>(s.m_BoardWaitStates);
    }
    if (waitStates < 0 || waitStates > 15) {
        ExceptionThrow(EXC_ARG_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    const RegPtr<u32> option(MemCtlAddr(s.m_BoardType == 1 ? kOR3 : kOR0));
    *option = (*option & ~kOrWaitStateMask) | (static_cast<u32>(waitStates) << kOrWaitStateShift);
    if (s.m_BoardType == 1 && (*option & kOr3PatchBit) != 0) {
        *option &= ~kOr3PatchBit;
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
    }
}

u16 LM_Phapi::FPGAVerGet() { return static_cast<u16>(*theLM_Phapi.m_VersionReg_p & 0xFFFFu); }

namespace {
void SetBit16(const RegPtr<u16>& reg, u16 bit, bool on)
{
    if (on) {
        *reg |= bit;
    } else {
        *reg &= static_cast<u16>(~bit);
    }
}
} // namespace

void LM_Phapi::SetNandLegacyMode(bool on) { SetBit16(theLM_Phapi.m_AddrModeReg_p, kAmNandLegacy, on); }
void LM_Phapi::EnableHWByteSwap(bool on) { SetBit16(theLM_Phapi.m_SocketSelectReg_p, kSktHwByteSwap, on); }
void LM_Phapi::SetGNGWSBit(bool on) { SetBit16(theLM_Phapi.m_ControlReg_p, kCtlGangWaitState, on); }
void LM_Phapi::ScopePinSet(bool on) { SetBit16(theLM_Phapi.m_ScopePinReg_p, kScopePin, on); }

void LM_Phapi::EnableAddressShift(bool on)
{
    if ((*theLM_Phapi.m_SocketSelectReg_p & kSktHwByteSwap) == 0) {
        on = !on;
    }
    SetBit16(theLM_Phapi.m_AddrModeReg_p, kAmAddrShift, on);
}

void LM_Phapi::Set32BitAddressShift(int mode)
{
    *theLM_Phapi.m_AddrModeReg_p &= static_cast<u16>(~(kAmAddrShift | kAmAddrShift32));
    if (mode == 1) {
        *theLM_Phapi.m_AddrModeReg_p |= kAmAddrShift32;
    } else if (mode == 0) {
        *theLM_Phapi.m_AddrModeReg_p |= kAmAddrShift;
    }
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq)
{
    LM_Phapi& s = theLM_Phapi;
    if (on) {
        *s.m_OscDisableReg_p &= ~kOscOff;
        *s.m_OscFreqReg_p = (*s.m_OscFreqReg_p & ~kOscFreqMask) | ((static_cast<u32>(freq) << kOscFreqShift) & kOscFreqMask);
        *s.m_ControlReg_p |= kCtlOscOutput;
    } else {
        *s.m_ControlReg_p &= static_cast<u16>(~kCtlOscOutput);
        *s.m_OscDisableReg_p |= kOscOff;
    }
}

BusAddr LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_SingleSktPort; }
BusAddr LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_GangPort; }

void* LM_Phapi::AlignedBufGet(u32 size)
{
    if (pPSCurPtrNum == 0) {
        pPsElements[0] = AlignUp(PsHeapBuff);
    }
    if (pPSCurPtrNum >= LM_ARENA_MAX_BLOCKS) {
        ExceptionThrow(EXC_ALIGNED_BUF_FULL, __LINE__, kFile, "too many elements allocated");
        return nullptr;
    }
    if (size == 0) {
        size = 1;
    }
    u8* start = pPsElements[pPSCurPtrNum];
    const u32 used = static_cast<u32>(start - PsHeapBuff);
    if (size > LM_ARENA_BYTES - used || RoundUp(size, LM_ARENA_ALIGN) > LM_ARENA_BYTES - used) {
        char text[40];
        std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(EXC_ALIGNED_BUF_FULL, __LINE__, kFile, text);
        return nullptr;
    }
    pPsElements[pPSCurPtrNum + 1] = start + RoundUp(size, LM_ARENA_ALIGN);
    ++pPSCurPtrNum;
    return start;
}

void LM_Phapi::AlignedBufFree(void*)
{
    if (pPSCurPtrNum == 0) {
        dbgprintf("LM_Phapi::AlignedBufFree: no block to free\n");
        return;
    }
    --pPSCurPtrNum;
}

u32 LM_Phapi::AlignedBufCount() { return pPSCurPtrNum; }

u32 LM_Phapi::AlignedBufBytesUsed()
{
    return pPSCurPtrNum == 0 ? 0 : static_cast<u32>(pPsElements[pPSCurPtrNum] - PsHeapBuff);
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address)
{
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (dutMask & (1u << dut)) {
            theLM_Phapi.m_SocketFail[dut] = {op, address};
        }
    }
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address)
{
    if (dut < 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
        return;
    }
    if (dut >= MAX_SOCKET_NUM) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = theLM_Phapi.m_SocketFail[dut].op;
    address = theLM_Phapi.m_SocketFail[dut].address;
}

void LM_Phapi::SocketFailStatusClear()
{
    for (auto& record : theLM_Phapi.m_SocketFail) {
        record = {AlgorithmTypes::DEV_OP_NONE, 0};
    }
}

u32 LM_Phapi::ClockMS()
{
    static u32 lastMicros = 0;
    static u32 wraps = 0;
    const u32 now = CpuMicroseconds();
    if (now < lastMicros) {
        ++wraps;
    }
    lastMicros = now;
    return now / 1000u + wraps * kClockWrapMs;
}

void LM_Phapi::AddMallocInfo(void* p, int line, const char* file)
{
    MallocInfoRecord record{p, line, {}};
    std::strncpy(record.file, file != nullptr ? file : "", sizeof record.file - 1);
    MallocInfo.push_back(record);
}

void LM_Phapi::RemoveMallocInfo(void* p)
{
    for (auto it = MallocInfo.begin(); it != MallocInfo.end(); ++it) {
        if (it->p == p) {
            MallocInfo.erase(it);
            return;
        }
    }
}

void LM_Phapi::DumpMallocInfo()
{
    dbgprintf("DumpMallocInfo:\n");
    for (const auto& record : MallocInfo) {
        dbgprintf("MALLOC: p=0x%X, %s line %d\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(record.p)),
                  record.file, static_cast<int>(record.line));
    }
}

void LM_Phapi::ResetForLoad()
{
    m_initialized = 0;
    m_flashapi_p = nullptr;
    m_BBMgr_p = nullptr;
    theLM_Phapi = LM_Phapi{};
    pPSCurPtrNum = 0;
    nNumInitCB = 0;
    MallocInfo.clear();
}

void Post2EvtLog(const char* text)
{
    LM_Phapi::EnsureInitialized();
    FlashProgAPI* api = LM_Phapi::m_flashapi_p;
    if (api == nullptr || text == nullptr) {
        return;
    }
    constexpr std::size_t kPiece = 85;
    const std::string copy(text);
    std::size_t pos = 0;
    while (pos < copy.size()) {
        std::size_t end = copy.find('\n', pos);
        if (end == std::string::npos) {
            end = copy.find('\r', pos);
        }
        std::size_t next = copy.size();
        if (end == std::string::npos) {
            end = copy.size();
        } else {
            // Cut the whole run of line ends around the break.
            while (end > pos && (copy[end - 1] == '\r' || copy[end - 1] == '\n')) {
                --end;
            }
            next = end;
            while (next < copy.size() && (copy[next] == '\r' || copy[next] == '\n')) {
                ++next;
            }
        }
        for (std::size_t piece = pos; piece < end; piece += kPiece) {
            const std::string line = copy.substr(piece, std::min(kPiece, end - piece));
            api->EventLogPost(line.c_str());
        }
        pos = next;
    }
}

int fc_printf(const char* format, ...)
{
    static char buffer[1000];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (LM_Phapi::m_initialized && theLM_Phapi.m_DebugMsgInEventLog) {
        Post2EvtLog(buffer);
    } else {
        dbgprintf("%s", buffer);
    }
    return length;
}

u16 ActiveDUTMaskGet()
{
    LM_Phapi::EnsureInitialized();
    return LM_Phapi::ActiveDUTMaskGet();
}

u16 ActiveSocketMaskGet()
{
    LM_Phapi::EnsureInitialized();
    return LM_Phapi::ActiveSocketMaskGet();
}

void ScopePinSet(bool on)
{
    LM_Phapi::EnsureInitialized();
    LM_Phapi::ScopePinSet(on);
}

BusAddr SingleSktBaseAddrGet()
{
    LM_Phapi::EnsureInitialized();
    return LM_Phapi::SingleSktBaseAddrGet();
}

BusAddr GangSktBaseAddrGet()
{
    LM_Phapi::EnsureInitialized();
    return LM_Phapi::GangSktBaseAddrGet();
}

int SysEvtChk()
{
    LM_Phapi::EnsureInitialized();
    return LM_Phapi::m_flashapi_p != nullptr ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}
