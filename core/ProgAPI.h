// The programmer firmware's services object, as the module calls it. Its address arrives with
// signal 3; all calls are virtual and run in the host's own process.
#pragma once

#include "AlgorithmTypes.h"
#include "HostException.h"
#include "platform/Types.h"

// Supplies, pins, delays, stop request and FPGA port addresses: what every algorithm may use.
class ProgAPI {
public:
    virtual void Supply1Set(u16 level, u8 flag) = 0;
    virtual void Supply2Set(u16 level, u8 flag) = 0;
    virtual void Supply3Set(u16 level, u8 flag) = 0;
    virtual void PinLevelSet(u32 pin, u8 level, u32 reserved1, u32 reserved2) = 0;
    // Nonzero: the user asked to stop now.
    virtual int SysEvtChk() = 0;
    virtual void PinConfigure(u32 pin, u32 mode, u32 level) = 0;
    virtual void DelayLong(u32 count) = 0;
    virtual void DelayShort(u32 count) = 0;
    virtual BusAddr AuxAddrGet() = 0;
    virtual BusAddr GangSktBaseAddrGet() = 0;
    virtual BusAddr CompareAddrGet() = 0;
    virtual BusAddr CompareMaskAddrGet() = 0;
    // Id 18: the user-data size in decimal.
    virtual const char* InfoTextGet(u32 id) = 0;
    // Flag 8: 16-bit image words lie low byte first.
    virtual bool HostFlagGet(u32 flag) = 0;
    virtual BusAddr SingleSktBaseAddrGet() = 0;
    virtual void PinGroupInit(u32 group) = 0;

protected:
    ~ProgAPI() = default;
};

// The flash programmer's further services: socket failures and states, block operation maps,
// memory, options, event log, error raising, image access and mass storage.
class FlashProgAPI : public ProgAPI {
public:
    // Fails the sockets of `dutMask`; 0 = no socket is left and the caller stops.
    virtual u8 MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) = 0;
    // Map 0 gates erase, map 1 program, verify and blank check.
    virtual bool BlockOpMapGet(u32 map, u32 block) = 0;
    virtual void BlockOpMapSet(u32 map, u32 block, bool selected) = 0;
    virtual void HwSettingSet(int setting) = 0;
    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* block) = 0;
    // Number option by exact name; the value is written only when the option is present.
    virtual bool SpecialFeatureGet(const char* name, u32* value) = 0;
    virtual bool SpecialFeatureTextGet(const char* name, const char** text) = 0;
    virtual void EventLogPost(const char* line) = 0;
    virtual bool PinExists(u32 pin) = 0;
    // Records the error and unwinds the host's call into the module as a HostException.
    [[noreturn]] virtual void ExceptionThrow(u32 code, u16 line, const char* file, const char* text) = 0;
    // State 4 takes the socket (1-4) out of the operation, 1 puts it back.
    virtual void SocketStateSet(u32 state, u32 socket) = 0;
    // The current-operation record; word 0 is a JOB_OP_E.
    virtual u32* JobInfoGet() = 0;
    virtual u32 SocketStateGet(u32 socket) = 0;
    virtual u32 WorkSpaceGet(void** buffer) = 0;
    // Copies image bytes from `offset` into the caller's buffer *buffer, which stays as it is;
    // returns the bytes copied.
    virtual u32 ImageDataRead(u64 offset, void** buffer, u32 length) = 0;
    virtual void ReadPhaseMark(u32 phase) = 0;
    virtual BusAddr RegisterAddrGet(u32 id) = 0;
    virtual void ScanDoneSet(bool done) = 0;
    virtual void OutputsEnable(bool enable) = 0;
    virtual u32 BlockOpMapCommit() = 0;
    virtual u32 JobTypeGet() = 0;
    // Command 1 query, 2 position report, 3 seek.
    virtual bool MassStorageControl(u32 cmd, u64* mode, u64* position, u64* extra) = 0;

protected:
    ~FlashProgAPI() = default;
};
