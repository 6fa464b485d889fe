// The whole simulated programmer on one bus: controller board, FPGA and the host services
// object. Constructing it installs its bus for the module's register handles.
#pragma once

#include "board/BoardModel.h"
#include "fpga/FpgaRegisterFile.h"
#include "host/SimHost.h"
#include "hw/SimBus.h"

class SimProgrammer {
public:
    explicit SimProgrammer(BoardModel::FpgaChipSelect cs = BoardModel::FpgaChipSelect::CS3);
    ~SimProgrammer();
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    SimBus bus;
    BoardModel board;
    FpgaRegisterFile fpga;
    SimHost host;
};
