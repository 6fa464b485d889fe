// Pieces the engine's device operations share: host buffers that are given back on every way
// out (errors unwind through the host's raise), and the figures of the device operations.
#pragma once

#include "ImagePageInfo.h"
#include "ProgAPI.h"
#include "platform/Types.h"

namespace stdnand_detail {

constexpr u32 kSocketStateOut = 4;
constexpr u32 kSocketStateIn = 1;
constexpr u32 kBlockOpMapErase = 0;
constexpr u32 kBlockOpMapProgram = 1;
constexpr u32 kSpinAfterCommand = 10;
constexpr u32 kSpinPerErasePoll = 100;
constexpr u8 kDutsAll = 0xFF;
constexpr u8 kDutBits = 0x0F;
// Device status a program or erase must end with: not write-protected, no fail bit.
constexpr u16 kStatusNotProtected = 0x80;
constexpr u16 kStatusFail = 0x01;
constexpr u16 kErased = 0xFFFF;
// A block budget below this is a real limit (all ones = no limit).
constexpr u32 kBlockBudgetUnlimited = 0x0FFFFFFF;

// The window over a host buffer that blank check and pre-programming hand to the scheme in
// place of the host's: the buffer's bytes (end_data_p its last byte, as in every window), one
// block, no streaming, the rest for the caller to fill.
inline ImagePageInfo PseudoImageInfo(u8* buffer, u32 windowBytes)
{
    ImagePageInfo info{};
    info.beg_data_p = buffer;
    info.end_data_p = buffer + windowBytes - 1;
    info.num_blks = 1;
    info.xfer_mode = 0;
    info.ms_position = MS_POSITION_FROM_OFFSET;
    return info;
}

// A host memory block held for one operation.
class HostBuffer {
public:
    HostBuffer(FlashProgAPI* host, u8* block) : m_host(host), m_block(block) {}
    ~HostBuffer() { Release(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    u8* Get() const { return m_block; }
    void Release()
    {
        if (m_block != nullptr) {
            m_host->MemFree(m_block);
            m_block = nullptr;
        }
    }

private:
    FlashProgAPI* m_host;
    u8* m_block;
};

} // namespace stdnand_detail
