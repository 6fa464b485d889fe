// Four per-DUT buffers taken from the host's memory service, for the pages a scheme builds for
// each socket; given back when the owning scheme is destroyed.
#pragma once

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "platform/Types.h"

class DutHostBuffers {
public:
    DutHostBuffers() = default;
    ~DutHostBuffers() { Release(); }
    DutHostBuffers(const DutHostBuffers&) = delete;
    DutHostBuffers& operator=(const DutHostBuffers&) = delete;

    // Takes the buffers still missing, `bytes` each, filled with `fill`. A refusal raises 553
    // with `failText`, reported at `line` of `file`; what was taken stays until Release.
    void Take(FlashProgAPI* api_p, u32 bytes, u8 fill, u16 line, const char* file, const char* failText);
    void Release();

    u8* operator[](u32 dut) const { return m_buf_p[dut]; }
    u32 Bytes() const { return m_bytes; }

private:
    FlashProgAPI* m_api_p = nullptr;
    u8* m_buf_p[MAX_SOCKET_NUM] = {};
    u32 m_bytes = 0;
};
