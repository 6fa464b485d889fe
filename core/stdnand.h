// The NAND engine: the module's one algorithm object.
#pragma once

#include "DeviceTypes.h"
#include "FlashAlg64.h"

#include <new>

class StdNand : public FlashAlg64 {
public:
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 availBeg,
            u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking);
    ~StdNand() override;

    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd,
                              bool use8BitBadBlockMarking);

    // Placement into an arena block.
    static void* operator new(std::size_t, void* place) { return place; }
    // Gives the arena block back when a constructor raises.
    static void operator delete(void*, void*);
    // The object only ever lives in the arena: deleting it gives its block back.
    static void operator delete(void*);

    u32 AlgoTypeGet() override;

protected:
    StdNandParamsPins* m_Params_p;
    u64 m_DieFigures[5];
    bool m_bUse8BitBadBlockMarking;
};
