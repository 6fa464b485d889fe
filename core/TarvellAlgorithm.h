// Root of the algorithm interface the host drives: device parameters, pins and supplies.
#pragma once

#include "AlgorithmTypes.h"
#include "DeviceTypes.h"
#include "ProgAPI.h"

class TarvellAlgorithm {
public:
    TarvellAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    TarvellAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E apiType);

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    virtual u32 AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an algorithm object according to its type; null does nothing.
    static void AlgorithmDestruct(TarvellAlgorithm* alg);

    // Port address pairs {auxiliary, gang}, then the compare and compare-mask ports.
    static constexpr int kPortAddrCount = 8;

protected:
    ~TarvellAlgorithm() = default;

    ProgAPI* m_api_p = nullptr;
    DEVPARMS* m_DevParms_p;
    DEVPINS* m_DevPins_p;
    u32 m_AlgoType;
    PROG_API_TYPE_E m_ApiType;
    BusAddr m_PortAddr[kPortAddrCount] = {};
};
