#include "SimProgrammer.h"

SimProgrammer::SimProgrammer(BoardModel::FpgaChipSelect cs) : board(cs)
{
    board.Attach(bus);
    fpga.Attach(bus);
    BusInstall(&bus);
    host.ActiveDutsSet(0xF);
}

SimProgrammer::~SimProgrammer() { BusInstall(nullptr); }
