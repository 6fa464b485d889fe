#include "stdnand.h"

#include "LM_Phapi.h"
#include "platform/Ose.h"

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 availBeg,
                 u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking)
    : FlashAlg64(parms, pins, sectors,
                 static_cast<AlgorithmTypes::ALGO_TYPE_E>(AlgorithmTypes::ALGO_TYPE_FLASH64 |
                                                          AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF)),
      m_Params_p(params),
      m_DieFigures{availBeg, imgBeg, availSize, availEnd, imgEnd},
      m_bUse8BitBadBlockMarking(use8BitBadBlockMarking)
{
}

StdNand::~StdNand() = default;

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd,
                            bool use8BitBadBlockMarking)
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (place == nullptr) {
        return nullptr;
    }
    return new (place) StdNand(parms, pins, sectors, params, availBeg, imgBeg, availSize, availEnd, imgEnd,
                               use8BitBadBlockMarking);
}

void StdNand::operator delete(void*, void*) { LM_Phapi::AlignedBufFree(); }
void StdNand::operator delete(void*) { LM_Phapi::AlignedBufFree(); }

u32 StdNand::AlgoTypeGet() { return m_AlgoType & ~static_cast<u32>(AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF); }
