// The simulated FPGA NAND controller behind the bus: registers by id, the gang, compare,
// compare-mask and single-socket ports with per-DUT values and compares, the controller block,
// block-RAM windows, the sequencer (FpgaSequencer) and the Kelvory mass-storage port.
#pragma once

#include "fpga/FpgaAddressPlan.h"
#include "fpga/FpgaLines.h"
#include "fpga/FpgaMassStorage.h"
#include "fpga/FpgaSequencer.h"
#include "fpga/FpgaSettings.h"
#include "hw/SimBus.h"
#include "nand/NandDevice.h"

#include <array>
#include <vector>

class FpgaController : public BusDevice {
public:
    static constexpr u32 kWindowBytes = 0x28800u;  // register page, block RAM and Kelvory page RAM

    explicit FpgaController(FpgaSettings settings = {});

    void Attach(SimBus& bus) { bus.Map(fpga_plan::kBase, kWindowBytes, this); }
    void DeviceAttach(int dut, NandDevice* device) { m_duts[dut] = device; }
    void LinesAttach(const FpgaLines* lines) { m_lines = lines; }

    FpgaSettings& Settings() { return m_settings; }
    FpgaMassStorage& MassStorage() { return m_massStorage; }
    void StuckBitAdd(FpgaStuckBit bit) { m_stuck.push_back(bit); }

    // Register by id, as the module sees it (regs 13-16 give the latched words).
    u32 Reg(u32 id, unsigned width) const;
    void RegSet(u32 id, unsigned width, u32 value);
    u32 Ctl(u32 offset) const { return m_ctl[offset / 4]; }
    u16 CompareData() const { return m_compareData; }
    u16 CompareMask() const { return m_compareMask; }
    // CPU NAND cycles issued while switch masks 2/3 gave the pins to the sequencer.
    u32 CpuCyclesWhileSequencerOwnsPins() const { return m_cpuCyclesWhileSequencerOwns; }
    u32 Transfers() const { return m_sequencer.Transfers(); }

    u32 Read(BusAddr addr, unsigned width) override;
    void Write(BusAddr addr, unsigned width, u32 value) override;
    bool WriteBlock32(BusAddr addr, const u32* values, u32 count) override;
    bool WriteRepeat16(BusAddr addr, const u16* values, u32 count) override;
    // Reads of the single-socket port while the device behind it outputs page register words.
    bool ReadRepeat16(BusAddr addr, u16* values, u32 count) override;
    u32 WriteReadUntil16(BusAddr writeAddr, const u16* values, u32 count, BusAddr readAddr, u16& read) override;

private:
    friend class FpgaSequencer;

    // DUTs that see bus cycles: active (reg 6 bits 12-15), powered, with chip enable low.
    u32 SelectedDuts() const;
    bool LegacyCe() const;
    // Data cycles of `count` gang-port writes on every selected DUT.
    void GangWrite(const u16* values, u32 count);
    u16 GangRead();
    // Compare-port writes each followed by a gang-port read, up to the first mismatch; 0 when
    // a DUT's data output needs single cycles.
    u32 GangCompareRun(const u16* values, u32 count, u16& read);
    // The RAM cells that hold [offset, offset + bytes) of the window, or none.
    u32* RamCells(u32 offset, u32 bytes);
    // The device behind the single-socket port when it sees bus cycles, or none (the port floats high).
    NandDevice* SingleSocketDevice() const;
    u16 SingleSocketRead();
    u32 RegRead(u32 offset, unsigned width, BusAddr addr);
    void RegWrite(u32 offset, unsigned width, BusAddr addr, u32 value);
    u32 CtlRead(u32 offset);
    void CtlWrite(u32 offset, u32 value);
    void StatusWrite(u32 value);
    u32 ApplyStuck(BusAddr addr, unsigned width, u32 value) const;
    // The `count` bus units of the page data for the sequencer.
    void PageUnits(u16* units, u32 count, bool second, bool wide) const;
    u32 AddrWord(bool second, u32 j) const;

    FpgaSettings m_settings;
    std::array<NandDevice*, 4> m_duts{};
    const FpgaLines* m_lines = nullptr;
    std::array<u32, 0x80 / 4> m_regs{};
    std::array<u32, 0x260 / 4> m_ctl{};
    std::vector<u32> m_bram;     // base + 0x10000 ... + 0x18000
    std::vector<u32> m_pageRam;  // Kelvory page RAM, two windows
    u16 m_compareData = 0;
    u16 m_compareMask = 0;
    u32 m_status = 0;  // sequencer status bits 0-7, 16, 17
    u32 m_busyReads = 0;
    u32 m_cpuCyclesWhileSequencerOwns = 0;
    std::vector<FpgaStuckBit> m_stuck;
    FpgaMassStorage m_massStorage;
    FpgaSequencer m_sequencer;
};
