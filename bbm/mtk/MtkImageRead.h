// Reading the target's own structures (tables, headers, records) out of the host's image: raw
// bytes or the main areas alone, in the target's byte order. On a 16-bit bus the image holds
// each bus word high byte first, so the two bytes of every word come exchanged. Also a single
// host buffer that goes back to the host with its owner.
#pragma once

#include "ProgAPI.h"
#include "platform/Types.h"

// Where the image's bytes lie.
struct MtkImageLayout {
    u32 mainBytes;
    u32 spareBytes;
    u32 pagesPerBlock;
    bool exchange;  // 16-bit bus: the bytes of each word exchanged

    u32 PageBytes() const { return mainBytes + spareBytes; }
    u64 BlockOffset(u32 block) const { return u64{block} * pagesPerBlock * PageBytes(); }
    // Raw image offset of main-area position `position` (the main areas counted end to end).
    u64 MainOffset(u64 position) const { return position + position / mainBytes * spareBytes; }
};

// `bytes` bytes from raw image offset `offset` into `out`; false when the image ends first.
bool MtkImageRawRead(FlashProgAPI* api, const MtkImageLayout& layout, u64 offset, u32 bytes, u8* out);
// `bytes` bytes of the main areas from main-area position `position` on, the spare areas passed over.
bool MtkImageMainRead(FlashProgAPI* api, const MtkImageLayout& layout, u64 position, u32 bytes, u8* out);

// One buffer from the host's memory service, given back by Release or with its owner.
class MtkHostBuffer {
public:
    MtkHostBuffer() = default;
    ~MtkHostBuffer() { Release(); }
    MtkHostBuffer(const MtkHostBuffer&) = delete;
    MtkHostBuffer& operator=(const MtkHostBuffer&) = delete;

    // Takes `bytes` (at least 1) filled with `fill`; a refusal raises 553 with `failText`,
    // reported at `line` of `file`. A buffer taken before goes back first.
    void Take(FlashProgAPI* api, u32 bytes, u8 fill, u16 line, const char* file, const char* failText);
    void Release();

    u8* Bytes() const { return m_p; }
    u32* Words() const { return reinterpret_cast<u32*>(m_p); }
    u32 Size() const { return m_bytes; }

private:
    FlashProgAPI* m_api = nullptr;
    u8* m_p = nullptr;
    u32 m_bytes = 0;
};
