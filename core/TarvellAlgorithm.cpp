/*
 * Keeps the parameters, pins and host services object of an algorithm, switches its supplies and
 * destroys it. The host services arrive after construction through ProgApiPtrSet, and Initialize
 * then copies the port addresses that derived classes read from m_PortAddr. PowerUp and PowerDown
 * go through the same host object, so ProgApiPtrSet must come first. AlgorithmDestruct picks the
 * real type from the type number, because this class has no public or virtual destructor.
 */
#include "TarvellAlgorithm.h"

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "platform/Ose.h"

TarvellAlgorithm::TarvellAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : TarvellAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_BASE, PROG_API_TYPE_BASE)
{
}

TarvellAlgorithm::TarvellAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                                   PROG_API_TYPE_E apiType)
    : m_DevParms_p(parms), m_DevPins_p(pins), m_AlgoType(type), m_ApiType(apiType)
{
    dbgprintf("TarvellAlgorithm Constructed\n");
}

void TarvellAlgorithm::ProgApiPtrSet(ProgAPI* api)
{
    m_api_p = api;
    // The downcast holds just for a host of the flash kind, so the API type is tested before
    // LM_Phapi gets the pointer.
    if (APITypeGet() == PROG_API_TYPE_FLASH) {
        LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
    }
}

void TarvellAlgorithm::Initialize()
{
    if (m_api_p == nullptr) {
        return;
    }
    const BusAddr aux = m_api_p->AuxAddrGet();
    const BusAddr gang = m_api_p->GangSktBaseAddrGet();
    // Slots 0, 2 and 4 get the auxiliary address and slots 1, 3 and 5 the gang address;
    // StdNand::Initialize builds its compare handles from slots 6 and 7.
    for (int pair = 0; pair < 3; ++pair) {
        m_PortAddr[2 * pair] = aux;
        m_PortAddr[2 * pair + 1] = gang;
    }
    m_PortAddr[6] = m_api_p->CompareAddrGet();
    m_PortAddr[7] = m_api_p->CompareMaskAddrGet();
    dbgprintf("TarvellAlgorithm Initialized\n");
}

DEVPARMS* TarvellAlgorithm::GetDevParms() { return m_DevParms_p; }
DEVPINS* TarvellAlgorithm::GetDevPins() { return m_DevPins_p; }
u32 TarvellAlgorithm::AlgoTypeGet() { return m_AlgoType; }
PROG_API_TYPE_E TarvellAlgorithm::APITypeGet() { return m_ApiType; }

void TarvellAlgorithm::PowerUp()
{
    m_api_p->Supply1Set(m_DevParms_p->supply1_level, 1);
    m_api_p->Supply2Set(m_DevParms_p->supply2_level, 1);
    m_api_p->Supply3Set(m_DevParms_p->supply3_level, 1);
}

void TarvellAlgorithm::PowerDown()
{
    m_api_p->Supply1Set(0, 1);
    m_api_p->Supply2Set(0, 1);
    m_api_p->Supply3Set(0, 1);
}

void TarvellAlgorithm::AlgorithmDestruct(TarvellAlgorithm* alg)
{
    if (alg == nullptr) {
        return;
    }
    const u32 kind = alg->AlgoTypeGet() & 0xFFFFu;
    switch (kind) {
    case 3:
    case 4:
        delete static_cast<FlashAlg*>(alg);
        break;
    case 5:
    case 8:
    case 9: {
        FlashAlg64* whole = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
        // The flag is read from m_AlgoType itself because StdNand's AlgoTypeGet returns just the
        // low 16 bits. An object placed in the LM_Phapi buffer has its destructor run by hand
        // before the buffer is given back.
        if (alg->m_AlgoType & AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF) {
            dbgprintf("TarvellAlg Destruct: manual delete from LM_Phapi buffer\n");
            whole->~FlashAlg64();
            LM_Phapi::AlignedBufFree(whole);
        } else {
            delete whole;
        }
        break;
    }
    case 6:
        delete static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
        break;
    default:
        break;
    }
}
