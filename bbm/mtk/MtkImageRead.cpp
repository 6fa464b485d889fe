#include "MtkImageRead.h"

#include <cstring>

namespace {
constexpr u32 kChunkBytes = 256;
} // namespace

bool MtkImageRawRead(FlashProgAPI* api, const MtkImageLayout& layout, u64 offset, u32 bytes, u8* out)
{
    // Whole bus words are read, so that each word's two bytes can be put back in order.
    u8 chunk[kChunkBytes + 2];
    while (bytes > 0) {
        const u64 first = layout.exchange ? offset & ~u64{1} : offset;
        const u32 skip = static_cast<u32>(offset - first);
        const u32 take = bytes < kChunkBytes ? bytes : kChunkBytes;
        u32 span = skip + take;
        if (layout.exchange && (span & 1u) != 0) {
            ++span;
        }
        void* into = chunk;
        if (api->ImageDataRead(first, &into, span) < span) {
            return false;
        }
        if (layout.exchange) {
            for (u32 k = 0; k < span; k += 2) {
                const u8 high = chunk[k];
                chunk[k] = chunk[k + 1];
                chunk[k + 1] = high;
            }
        }
        std::memcpy(out, chunk + skip, take);
        out += take;
        offset += take;
        bytes -= take;
    }
    return true;
}

bool MtkImageMainRead(FlashProgAPI* api, const MtkImageLayout& layout, u64 position, u32 bytes, u8* out)
{
    while (bytes > 0) {
        const u32 inPage = layout.mainBytes - static_cast<u32>(position % layout.mainBytes);
        const u32 take = bytes < inPage ? bytes : inPage;
        if (!MtkImageRawRead(api, layout, layout.MainOffset(position), take, out)) {
            return false;
        }
        out += take;
        position += take;
        bytes -= take;
    }
    return true;
}

void MtkHostBuffer::Take(FlashProgAPI* api, u32 bytes, u8 fill, u16 line, const char* file, const char* failText)
{
    Release();
    m_api = api;
    m_p = static_cast<u8*>(api->MemAlloc(bytes != 0 ? bytes : 1));
    if (m_p == nullptr) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, line, file, failText);
        return;
    }
    m_bytes = bytes;
    std::memset(m_p, fill, bytes);
}

void MtkHostBuffer::Release()
{
    if (m_p != nullptr) {
        m_api->MemFree(m_p);
        m_p = nullptr;
        m_bytes = 0;
    }
}
