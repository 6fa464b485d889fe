// The Kelvory mass-storage port: the host's image as a byte stream with a position, loaded in
// 512-byte sectors into the page RAM by the mass-storage control register.
//
// Between streaming operations the port keeps the 8192 stream bytes from its position in the
// current page RAM half (at 0 or 8192): a seek loads them, and so does the position report at
// the end of an operation, into the other half. The report names the operation's start plus
// the sectors the operation loaded itself; the port's own read-ahead comes on top of that, so
// the stream goes on where the loads stopped and a window that continues it needs no seek.
#pragma once

#include "fpga/FpgaSettings.h"
#include "host/SimHost.h"

#include <vector>

class FpgaMassStorage : public MassStorageService {
public:
    FpgaMassStorage(const FpgaSettings& settings, std::vector<u32>& pageRam) : m_settings(settings), m_pageRam(pageRam) {}

    void StreamSet(const std::vector<u8>* stream) { m_stream = stream; }
    void SeekFailSet(bool fail) { m_seekFail = fail; }
    u64 Position() const { return m_position; }
    u64 ReportedPosition() const { return m_reported; }
    u32 SectorsLoaded() const { return m_sectorsLoaded; }
    u32 Seeks() const { return m_seeks; }
    u32 Reports() const { return m_reports; }

    bool Control(u32 cmd, u64* mode, u64* position, u64* extra) override;

    // Control register and page RAM address register, as the controller dispatches them.
    u32 ControlRead();
    void ControlWrite(u32 value);
    u32 AddrRead() const;
    void AddrWrite(u32 value) { m_addr = value; }

private:
    // Copies stream bytes from the load point into the page RAM from byte `at` on.
    void Copy(u32 bytes, u32 at, bool wrap);
    // `count` bytes into the page RAM from byte `target` on (erased bytes without a source).
    void RamPut(u32 target, const u8* source, u32 count);
    void Load(u32 sectors);
    void Preload();

    const FpgaSettings& m_settings;
    std::vector<u32>& m_pageRam;
    const std::vector<u8>* m_stream = nullptr;
    u64 m_position = 0;  // stream position of the read-ahead in the current half
    u64 m_loadFrom = 0;  // next stream byte the port loads
    bool m_preloadPending = true;
    u32 m_seeks = 0;
    u32 m_reports = 0;
    u64 m_reported = 0;
    bool m_seekFail = false;
    u32 m_control = 0;
    u32 m_addr = 0;
    u32 m_busyLeft = 0;
    u32 m_sectorsLoaded = 0;
};
