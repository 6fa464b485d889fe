// A working buffer from the host's memory service for the length of one call, given back
// however the call ends (the host's error raise unwinds through it).
#pragma once

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "platform/Types.h"

class HostScratch {
public:
    // A refusal raises 553 with `failText`, reported at `line` of `file`.
    HostScratch(FlashProgAPI* api_p, u32 bytes, u16 line, const char* file, const char* failText) : m_api_p(api_p)
    {
        m_buf_p = static_cast<u8*>(api_p->MemAlloc(bytes));
        if (m_buf_p == nullptr) {
            api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, failText);
        }
    }
    ~HostScratch()
    {
        if (m_buf_p != nullptr) {
            m_api_p->MemFree(m_buf_p);
        }
    }
    HostScratch(const HostScratch&) = delete;
    HostScratch& operator=(const HostScratch&) = delete;

    u8* Get() const { return m_buf_p; }

private:
    FlashProgAPI* m_api_p;
    u8* m_buf_p = nullptr;
};
