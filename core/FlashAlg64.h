// The whole flash algorithm interface with paged images and 64-bit figures. The defaults report
// "not supported" (error 33) with the line this file has always reported for them.
#pragma once

#include "Alg64.h"
#include "AlgImagePaging.h"
#include "FlashAlg.h"

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    static constexpr const char* kFile = "..\\FlashAlg64";

    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type,
               DEVSECTORGROUPS* groups = nullptr, DEVPARMS_64* parms64 = nullptr)
        : FlashAlg(parms, pins, sectors, type), Alg64(groups, parms64)
    {
    }

    // Image paging part.
    u32 Program(ImagePageInfo&) override { return Raise(60), 2; }
    u32 Verify(ImagePageInfo&) override { return Raise(74), 2; }
    u32 VerifySecProt() override { return Raise(90), 2; }
    u32 Read(ImagePageInfo&) override { return Raise(81), 2; }
    virtual u32 ReadSecProt() { return Raise(96), 2; }

    // The parameterless forms keep the flash defaults.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // Flash part.
    void PowerUp() override { Raise(27); }
    void PowerDown() override { Raise(33); }
    bool IDCheck() override { return Raise(39), false; }
    u32 BlankCheck() override { return Raise(46), 2; }
    u32 Erase() override { return Raise(53), 2; }
    u32 Protect() override { return Raise(67), 2; }
    int Function1(void*, int) override { return Raise(133), 0; }
    int Function2(void*, int) override { return Raise(142), 0; }
    int Function3(void*, int) override { return Raise(151), 0; }
    int Op1(void*, int) override { return Raise(160), 0; }
    int Op2(void*, int) override { return Raise(169), 0; }
    int Op3(void*, int) override { return Raise(178), 0; }
    int EraseBlock(int) override { return Raise(108), 0; }
    int ProgramBlock(int) override { return Raise(116), 0; }
    int ProtectBlock(int) override { return Raise(124), 0; }

    ~FlashAlg64() override = default;

private:
    void Raise(u16 line) { flash_alg_detail::NotSupported(m_flash_api_p, line, kFile); }
};
