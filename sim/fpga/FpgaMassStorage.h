// The Kelvory mass-storage port: the host's image as a byte stream with a position, loaded in
// 512-byte sectors into the page RAM by the mass-storage control register.
#pragma once

#include "fpga/FpgaSettings.h"
#include "host/SimHost.h"

#include <vector>

class FpgaMassStorage : public MassStorageService {
public:
    explicit FpgaMassStorage(const FpgaSettings& settings) : m_settings(settings) {}

    void StreamSet(const std::vector<u8>* stream) { m_stream = stream; }
    void SeekFailSet(bool fail) { m_seekFail = fail; }
    u64 Position() const { return m_position; }
    u64 ReportedPosition() const { return m_reported; }
    u32 SectorsLoaded() const { return m_sectorsLoaded; }

    bool Control(u32 cmd, u64* mode, u64* position, u64* extra) override;

    // Control register and page RAM address register, as the controller dispatches them.
    u32 ControlRead();
    void ControlWrite(u32 value, std::vector<u32>& pageRam);
    u32 AddrRead() const;
    void AddrWrite(u32 value) { m_addr = value; }

private:
    void Load(u32 sectors, std::vector<u32>& pageRam);

    const FpgaSettings& m_settings;
    const std::vector<u8>* m_stream = nullptr;
    u64 m_position = 0;
    u64 m_reported = 0;
    bool m_seekFail = false;
    u32 m_control = 0;
    u32 m_addr = 0;
    u32 m_busyLeft = 0;
    u32 m_sectorsLoaded = 0;
};
