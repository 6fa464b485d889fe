// The whole simulated programmer on one bus: controller board, the FPGA NAND controller with its
// build and revision, four NAND devices (one per DUT, each with its own bad blocks and faults) and
// the host services object. Constructing it installs its bus for the module's register handles;
// devices are sparse, so construction stays cheap.
#pragma once

#include "board/BoardModel.h"
#include "fpga/FpgaController.h"
#include "host/SimHost.h"
#include "hw/SimBus.h"
#include "nand/NandDevice.h"

#include <array>

struct SimProgrammerConfig {
    BoardModel::FpgaChipSelect chipSelect = BoardModel::FpgaChipSelect::CS3;
    FpgaSettings fpga = {};
    NandGeometry geometry = {};
};

class SimProgrammer : private FpgaLines {
public:
    explicit SimProgrammer(BoardModel::FpgaChipSelect cs = BoardModel::FpgaChipSelect::CS3);
    explicit SimProgrammer(const SimProgrammerConfig& config);
    ~SimProgrammer() override;
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    NandDevice& Dut(int dut) { return duts[dut]; }
    // Takes a device off its socket (an empty socket reads high) or puts it back.
    void DutAttach(int dut, bool attached) { fpga.DeviceAttach(dut, attached ? &duts[dut] : nullptr); }

    SimBus bus;
    BoardModel board;
    FpgaController fpga;
    std::array<NandDevice, MAX_SOCKET_NUM> duts;
    SimHost host;

private:
    bool CommonCeLow() const override { return host.PinLevel(PIN_CE) == PIN_LEVEL_LOW; }
    bool SuppliesOn() const override { return host.Supply1Level().value_or(1) != 0; }
};
