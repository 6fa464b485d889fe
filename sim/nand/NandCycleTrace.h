// Optional record of the bus cycles one device saw, for short table assertions in tests.
#pragma once

#include "platform/Types.h"

#include <vector>

struct NandCycle {
    enum Kind : u8 { CMD, ADDR, DIN, DOUT };
    Kind kind;
    u16 value;
    bool irqMasked;
    bool operator==(const NandCycle&) const = default;
};

class NandCycleTrace {
public:
    void Enable(bool on) { m_on = on; }
    bool Enabled() const { return m_on; }
    void Record(NandCycle::Kind kind, u16 value, bool irqMasked)
    {
        if (m_on) {
            m_cycles.push_back({kind, value, irqMasked});
        }
    }
    const std::vector<NandCycle>& Cycles() const { return m_cycles; }
    void Clear() { m_cycles.clear(); }

private:
    bool m_on = false;
    std::vector<NandCycle> m_cycles;
};
