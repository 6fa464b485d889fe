// One buffer from the host's memory service, held until Release or until its owner goes.
#pragma once

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "platform/Types.h"

#include <cstring>

class HostBytes {
public:
    HostBytes() = default;
    ~HostBytes() { Release(); }
    HostBytes(const HostBytes&) = delete;
    HostBytes& operator=(const HostBytes&) = delete;

    // Takes the buffer unless it is held, `bytes` long, filled with `fill`; false when the host
    // refuses.
    bool TryTake(FlashProgAPI* api_p, u32 bytes, u8 fill)
    {
        if (m_buf_p == nullptr) {
            m_api_p = api_p;
            m_buf_p = static_cast<u8*>(api_p->MemAlloc(bytes));
            if (m_buf_p != nullptr) {
                std::memset(m_buf_p, fill, bytes);
            }
        }
        return m_buf_p != nullptr;
    }
    // As TryTake; a refusal raises 553 with `failText`, reported at `line` of `file`.
    void Take(FlashProgAPI* api_p, u32 bytes, u8 fill, u16 line, const char* file, const char* failText)
    {
        if (!TryTake(api_p, bytes, fill)) {
            api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, failText);
        }
    }
    void Release()
    {
        if (m_buf_p != nullptr) {
            m_api_p->MemFree(m_buf_p);
            m_buf_p = nullptr;
        }
    }
    u8* Get() const { return m_buf_p; }

private:
    FlashProgAPI* m_api_p = nullptr;
    u8* m_buf_p = nullptr;
};
