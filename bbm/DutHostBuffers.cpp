#include "DutHostBuffers.h"

#include <cstring>

void DutHostBuffers::Take(FlashProgAPI* api_p, u32 bytes, u8 fill, u16 line, const char* file, const char* failText)
{
    m_api_p = api_p;
    m_bytes = bytes;
    for (u8*& buffer : m_buf_p) {
        if (buffer != nullptr) {
            continue;
        }
        buffer = static_cast<u8*>(api_p->MemAlloc(bytes));
        if (buffer == nullptr) {
            api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, failText);
        }
        std::memset(buffer, fill, bytes);
    }
}

void DutHostBuffers::Release()
{
    for (u8*& buffer : m_buf_p) {
        if (buffer != nullptr) {
            m_api_p->MemFree(buffer);
            buffer = nullptr;
        }
    }
}
