// 64-bit device figures of the algorithm interface.
#pragma once

#include "DeviceTypes.h"

class Alg64 {
public:
    Alg64() = default;
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_SectorGroups_p(groups), m_DevParms64_p(parms64) {}

    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_SectorGroups_p; }
    virtual DEVPARMS_64* GetDevParms64() { return m_DevParms64_p; }
    virtual ~Alg64() = default;

protected:
    DEVSECTORGROUPS* m_SectorGroups_p = nullptr;
    DEVPARMS_64* m_DevParms64_p = nullptr;
};
