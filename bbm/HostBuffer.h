// One buffer taken from the host's memory service for the life of its owner (a page that a
// scheme serves to every socket alike), given back when the owner is destroyed.
#pragma once

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "platform/Types.h"

#include <cstring>

class HostBuffer {
public:
    HostBuffer() = default;
    ~HostBuffer() { Release(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Takes the buffer unless it is taken already, `bytes` long and filled with `fill`. A refusal
    // raises 553 with `failText`, reported at `line` of `file`.
    void Take(FlashProgAPI* api_p, u32 bytes, u8 fill, u16 line, const char* file, const char* failText)
    {
        if (!TryTake(api_p, bytes, fill)) {
            api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, failText);
        }
    }
    // As Take, but a refusal answers false (the owner raises its own error).
    bool TryTake(FlashProgAPI* api_p, u32 bytes, u8 fill)
    {
        if (m_buf_p != nullptr) {
            return true;
        }
        m_api_p = api_p;
        m_buf_p = static_cast<u8*>(api_p->MemAlloc(bytes));
        if (m_buf_p == nullptr) {
            return false;
        }
        m_bytes = bytes;
        std::memset(m_buf_p, fill, bytes);
        return true;
    }
    void Release()
    {
        if (m_buf_p != nullptr) {
            m_api_p->MemFree(m_buf_p);
            m_buf_p = nullptr;
        }
    }

    u8* Get() const { return m_buf_p; }
    u32 Bytes() const { return m_bytes; }

private:
    FlashProgAPI* m_api_p = nullptr;
    u8* m_buf_p = nullptr;
    u32 m_bytes = 0;
};
