// Full pages through the simulated FPGA on four sockets: the sequencer path and the CPU ports,
// next to a plain memcpy of the same bytes.
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "SimProgrammer.h"
#include "platform/Cpu.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = kPageWords * 2;
constexpr u32 kPages = 64;

// Four simulated sockets with the hardware API set up on them, built anew for each benchmark call.
// The API object is released in the destructor body, while the sim member it was initialized with
// still exists.
struct Rig {
    Rig()
    {
        sim.fpga.Settings() = FpgaSettings::Accelerated(4);
        LM_Phapi::ResetForLoad();
        LM_Phapi::LMRegisterAPI(&sim.host);
        api = NANDHardwareAPI::CreateObj();
        api->Initialize(&sim.host, false);
        api->InitPins(PIN_CE, static_cast<PIN_NAME_E>(10), PIN_A27, PIN_A28, PIN_A29);
        NAND_API_PARMS parms{kPageWords, 5, 16, 0, 1, {}, 0};
        api->SM_InitNandParameters(&parms);
        page.resize(kPageBytes);
        for (u32 k = 0; k < kPageBytes; ++k) {
            // The pattern runs 5, 18, 31 and so on modulo 256. As 13 is odd, it takes every byte
            // value once before repeating after 256 bytes.
            page[k] = static_cast<u8>(k * 13 + 5);
        }
    }
    ~Rig()
    {
        api->DeleteObj();
        LM_Phapi::ResetForLoad();
    }
    // Erases the block at row address 0 on each device, bypassing the API under test. NAND
    // programming can only clear bits, so the same pages need this before every pass; its time
    // counts in the measured loop.
    void Erase()
    {
        for (int i = 0; i < 4; ++i) {
            sim.Dut(i).Command(0x60);
            for (u8 b : {u8(0), u8(0), u8(0)}) {
                sim.Dut(i).Address(b);
            }
            sim.Dut(i).Command(0xD0);
        }
        CpuSpin(100000);
    }
    // Spreads each address byte over four byte lanes, two column bytes first, then the row from
    // its low byte. Page 0x0123 gives 0, 0, 0x23232323, 0x01010101, 0.
    static void Words(u32 page, u32 out[5])
    {
        const u8 bytes[5] = {0, 0, u8(page), u8(page >> 8), u8(page >> 16)};
        for (int j = 0; j < 5; ++j) {
            out[j] = bytes[j] * 0x01010101u;
        }
    }
    void Cycle(u32 bit, u8 value)
    {
        *api->m_PinReg_p |= bit;
        *api->m_GangPort_p = value;
        *api->m_PinReg_p &= ~bit;
    }
    // Sends the opening command and a full address with column 0. The caller must still send the
    // closing command: 0x10 after the data of a program, 0x30 for a read.
    void CpuOpen(u8 first, u32 p)
    {
        Cycle(api->m_CLEBit, first);
        for (u8 b : {u8(0), u8(0), u8(p), u8(p >> 8), u8(p >> 16)}) {
            Cycle(api->m_ALEBit, b);
        }
    }

    SimProgrammer sim;
    NANDHardwareAPI* api = nullptr;
    std::vector<u8> page;
};

void Report(benchmark::State& state)
{
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
    // Counts each page once per socket, although every benchmark handles it twice, in program and
    // compare or in two copies. The rates therefore compare directly with each other.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPages * kPageBytes * 4);
}

void BM_SequencerProgramAndCompare(benchmark::State& state)
{
    Rig rig;
    u32 words[5];
    for (auto _ : state) {
        rig.Erase();
        rig.api->SM_SetSwitchMask(0, 0);
        for (u32 p = 0; p < kPages; ++p) {
            Rig::Words(p, words);
            rig.api->SM_SetNandAddr(words, false);
            rig.api->CopyData2BRAM(rig.page.data(), false, kPageBytes);
            rig.api->SM_DataWriteBuff8(kPageWords, false);
            benchmark::DoNotOptimize(rig.api->SM_ProgData_GetResult());
            rig.api->SM_DataCompareBuff8(kPageWords, false, true);
            benchmark::DoNotOptimize(rig.api->SM_VerData_GetResult());
        }
        rig.api->SM_ResetSwitchMask();
    }
    Report(state);
}

void BM_CpuPortsProgramAndCompare(benchmark::State& state)
{
    Rig rig;
    std::vector<u16> words(kPageWords);
    for (u32 k = 0; k < kPageWords; ++k) {
        // High byte first, so the first two pattern bytes, 5 and 18, become 0x0512.
        words[k] = static_cast<u16>(rig.page[2 * k] << 8 | rig.page[2 * k + 1]);
    }
    rig.sim.host.PinLevelSet(PIN_CE, 0, 0, 0);
    for (auto _ : state) {
        rig.Erase();
        for (u32 p = 0; p < kPages; ++p) {
            rig.CpuOpen(0x80, p);
            rig.api->DataWriteBuff16(words.data(), kPageWords);
            rig.Cycle(rig.api->m_CLEBit, 0x10);
            // Lets the page program finish before the read command; the shorter spin below covers
            // the page load before the compare.
            CpuSpin(10000);
            rig.CpuOpen(0x00, p);
            rig.Cycle(rig.api->m_CLEBit, 0x30);
            CpuSpin(1000);
            benchmark::DoNotOptimize(rig.api->DataCompareBuff16(words.data(), kPageWords));
        }
    }
    Report(state);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<u8> src(kPageBytes, 0x5A), dst(kPageBytes);
    for (auto _ : state) {
        // 64 pages times four sockets times two makes 512 copies, one for each program and each
        // compare of a page on a socket.
        for (u32 p = 0; p < kPages * 4 * 2; ++p) {
            std::memcpy(dst.data(), src.data(), kPageBytes);
            benchmark::ClobberMemory();
        }
    }
    Report(state);
}
} // namespace

BENCHMARK(BM_SequencerProgramAndCompare);
BENCHMARK(BM_CpuPortsProgramAndCompare);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();
