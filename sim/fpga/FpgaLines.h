// What the FPGA sees of the host's pin driver: the common chip enable and the supplies.
#pragma once

class FpgaLines {
public:
    virtual ~FpgaLines() = default;
    virtual bool CommonCeLow() const = 0;
    virtual bool SuppliesOn() const = 0;
};
