// Flash operations of the algorithm interface. The defaults report "not supported" (error 33)
// with the line this file has always reported for them.
#pragma once

#include "LM_Phapi.h"
#include "TarvellAlgorithm.h"

namespace flash_alg_detail {
// Raises error 33 through the host the algorithm keeps; without one only the debug output sees it.
inline void NotSupported(ProgAPI* host, u16 line, const char* file)
{
    if (host != nullptr) {
        static_cast<FlashProgAPI*>(host)->ExceptionThrow(EXC_NOT_SUPPORTED, line, file, nullptr);
    }
    LM_Phapi::ExceptionThrow(EXC_NOT_SUPPORTED, line, file, nullptr);
}
} // namespace flash_alg_detail

class FlashAlg : public TarvellAlgorithm {
public:
    static constexpr const char* kFile = "..\\FlashAlg";

    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
        : TarvellAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH), m_DevSectors_p(sectors)
    {
    }

    void ProgApiPtrSet(ProgAPI* api) override
    {
        TarvellAlgorithm::ProgApiPtrSet(api);
        m_flash_api_p = api;
    }

    void PowerUp() override { Raise(28); }
    void PowerDown() override { Raise(34); }
    virtual bool IDCheck() { return Raise(40), false; }
    virtual u32 BlankCheck() { return Raise(47), 2; }
    virtual u32 Erase() { return Raise(54), 2; }
    virtual u32 Program() { return Raise(61), 2; }
    virtual u32 Protect() { return Raise(68), 2; }
    virtual u32 Verify() { return Raise(75), 2; }
    virtual DEVSECTORS* GetDevSectors() { return m_DevSectors_p; }
    virtual u32 GetNumSectors() { return m_DevParms_p->num_sectors; }
    virtual u32 Read() { return Raise(82), 2; }
    virtual int Function1(void*, int) { return Raise(115), 0; }
    virtual int Function2(void*, int) { return Raise(124), 0; }
    virtual int Function3(void*, int) { return Raise(133), 0; }
    virtual int Op1(void*, int) { return Raise(142), 0; }
    virtual int Op2(void*, int) { return Raise(151), 0; }
    virtual int Op3(void*, int) { return Raise(160), 0; }
    virtual int EraseBlock(int) { return Raise(90), 0; }
    virtual int ProgramBlock(int) { return Raise(98), 0; }
    virtual int ProtectBlock(int) { return Raise(106), 0; }
    virtual ~FlashAlg() = default;

protected:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type)
        : TarvellAlgorithm(parms, pins, type, PROG_API_TYPE_FLASH), m_DevSectors_p(sectors)
    {
    }

    ProgAPI* m_flash_api_p = nullptr;
    DEVSECTORS* m_DevSectors_p;

private:
    void Raise(u16 line) { flash_alg_detail::NotSupported(m_flash_api_p, line, kFile); }
};
