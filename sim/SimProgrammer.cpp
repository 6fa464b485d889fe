/*
 * Joins the members once they are built: board and FPGA map themselves on the bus, and the FPGA
 * receives the devices and the host's image.
 */
#include "SimProgrammer.h"

SimProgrammer::SimProgrammer(BoardModel::FpgaChipSelect cs) : SimProgrammer(SimProgrammerConfig{cs}) {}

SimProgrammer::SimProgrammer(const SimProgrammerConfig& config)
    : board(config.chipSelect), fpga(config.fpga),
      duts{NandDevice(config.geometry), NandDevice(config.geometry), NandDevice(config.geometry),
           NandDevice(config.geometry)}
{
    board.Attach(bus);
    fpga.Attach(bus);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        fpga.DeviceAttach(i, &duts[i]);
        // Gang-programmed pages are held once for all four devices.
        duts[i].Store().PoolShare(duts[0].Store());
    }
    fpga.LinesAttach(this);
    fpga.MassStorage().StreamSet(&host.Image());
    host.MassStorageAttach(&fpga.MassStorage());
    BusInstall(&bus);
    host.ActiveDutsSet(0xF);
}

// The body runs before the members are destroyed, so the bus is uninstalled while it still exists.
SimProgrammer::~SimProgrammer() { BusInstall(nullptr); }
