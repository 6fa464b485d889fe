/*
 * Feeds a byte stream into the page RAM along two paths that share one load point, so the order of
 * calls decides which bytes arrive. Control moves that point on a seek or report and preloads a
 * read-ahead into one half of the RAM. A control register write with the start bit loads whole
 * sectors at the address register instead. Both paths end in Copy, which advances the load point.
 */
#include "fpga/FpgaMassStorage.h"

#include "hw/SimBus.h"
#include "platform/ByteOrder.h"

#include <algorithm>

namespace {
constexpr u32 kBusy = 1u << 10;
constexpr u32 kErrors = 0x7u << 11;
constexpr u32 kStart = 1u << 17;
constexpr u32 kWrap = 1u << 23;
constexpr u32 kCurrentHalf = 1u << 14;
constexpr u32 kSectorBytes = 512;
constexpr u32 kReadAheadBytes = 8192;
constexpr u32 kRamBytes = 0x4800;
constexpr u32 kQuery = 1, kReport = 2, kSeek = 3;
constexpr u64 kStreamMode = 1;
} // namespace

bool FpgaMassStorage::Control(u32 cmd, u64* mode, u64* position, u64*)
{
    switch (cmd) {
    case kQuery:
        // The first query does the initial read-ahead, unless a seek or report has already cleared
        // the flag.
        if (m_preloadPending) {
            Preload();
        }
        *mode = kStreamMode;
        *position = m_position;
        return true;
    case kReport:
        ++m_reports;
        m_reported = *position;
        m_loadFrom = *position + kReadAheadBytes;
        // The half must flip before Preload, which picks its target from this bit.
        m_control ^= kCurrentHalf;
        Preload();
        return true;
    case kSeek:
        // A failed seek leaves position, counters and any pending preload as they were.
        if (m_seekFail) {
            return false;
        }
        ++m_seeks;
        m_loadFrom = *position;
        Preload();
        return true;
    default:
        return false;
    }
}

u32 FpgaMassStorage::ControlRead()
{
    u32 value = (m_control & ~(kBusy | kErrors | kStart)) | (m_settings.massStorageErrorBits & kErrors);
    if (m_busyLeft > 0) {
        value |= kBusy;
        // Each read uses up one busy count, so polling is what ends the busy state.
        if (m_busyLeft != FpgaSettings::kForever) {
            --m_busyLeft;
        }
    }
    return value;
}

void FpgaMassStorage::ControlWrite(u32 value)
{
    m_control = value & ~(kBusy | kErrors | kStart);
    if ((value & kStart) != 0) {
        // The field holds sectors minus one: 0 loads 1 sector, 0x3F loads 64.
        Load(((value >> 24) & 0x3Fu) + 1);
        m_busyLeft = m_settings.massStorageBusyReads;
    }
}

u32 FpgaMassStorage::AddrRead() const { return m_settings.pageRamAddrReadBackFault ? m_addr ^ 0x8u : m_addr; }

void FpgaMassStorage::Copy(u32 bytes, u32 at, bool wrap)
{
    // In runs that stay inside the page RAM and inside (or past) the stream.
    const u64 streamBytes = m_stream != nullptr ? m_stream->size() : 0;
    for (u32 b = 0; b < bytes;) {
        const u32 target = wrap ? (at + b) % kRamBytes : at + b;
        if (target >= kRamBytes) {
            break;  // the rest falls past the page RAM
        }
        const u64 from = m_loadFrom + b;
        u32 run = std::min(bytes - b, kRamBytes - target);
        const u8* source = nullptr;  // past the stream: erased bytes
        if (from < streamBytes) {
            // With a 1000-byte stream, 1024 bytes from 512 take a run of 488 stream bytes, then
            // 536 of 0xFF.
            run = static_cast<u32>(std::min<u64>(run, streamBytes - from));
            source = m_stream->data() + from;
        }
        RamPut(target, source, run);
        b += run;
    }
    // Advances by the full length even when the copy stopped at the end of the RAM.
    m_loadFrom += bytes;
}

void FpgaMassStorage::RamPut(u32 target, const u8* source, u32 count)
{
    const auto byteAt = [source](u32 k) { return source != nullptr ? source[k] : static_cast<u8>(0xFF); };
    u32 k = 0;
    for (; k < count && (target + k) % 4 != 0; ++k) {
        u32& cell = m_pageRam[(target + k) / 4];
        cell = RegisterCells::Insert(cell, target + k, 8, byteAt(k));
    }
    for (; k + 4 <= count; k += 4) {
        m_pageRam[(target + k) / 4] = source != nullptr ? LoadBE32(source + k) : 0xFFFFFFFFu;
    }
    for (; k < count; ++k) {
        u32& cell = m_pageRam[(target + k) / 4];
        cell = RegisterCells::Insert(cell, target + k, 8, byteAt(k));
    }
}

void FpgaMassStorage::Load(u32 sectors)
{
    const u32 bytes = sectors * kSectorBytes;
    // The address register counts two per byte: 0x400 means byte 512, and one sector moves it to
    // 0x800.
    Copy(bytes, m_addr / 2, (m_control & kWrap) != 0);
    m_addr += bytes * 2;
    m_sectorsLoaded += sectors;
}

// The read-ahead of the current half, from the load point on.
void FpgaMassStorage::Preload()
{
    m_preloadPending = false;
    m_position = m_loadFrom;
    Copy(kReadAheadBytes, (m_control & kCurrentHalf) != 0 ? kReadAheadBytes : 0, true);
    m_busyLeft = m_settings.massStorageBusyReads;
}
