// Throughput of the shared ECC generators: the 512-byte Hamming codes, the 2080-byte BCH
// parity, table-driven and (for comparison) the bit-serial reference, and the spare-area codes
// of the controllers on the same generic BCH encoder and field module.
#include "ecc/BrcmBch4.h"
#include "ecc/HammingEcc.h"
#include "ecc/ImxNfcHamming.h"
#include "ecc/ImxNfcRs.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/MtkSectorBch4.h"
#include "ecc/RbaSectorRs.h"
#include "ecc/SectorBch13.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

std::vector<u8> RandomBytes(std::size_t n)
{
    std::mt19937 rng(1);
    std::vector<u8> v(n);
    for (auto& b : v) {
        b = static_cast<u8>(rng());
    }
    return v;
}

// Runs `generate` over one random message of `bytes` bytes per iteration.
template <typename Generate>
void Throughput(benchmark::State& state, std::size_t bytes, Generate generate)
{
    std::vector<u8> data = RandomBytes(bytes);
    generate(data.data());  // tables built before timing
    for (auto _ : state) {
        generate(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

u8 g_parity[BCH::PARITY_BYTES];

void BM_EccGen3(benchmark::State& state)
{
    Throughput(state, ECC_SECTOR_BYTES, [](u8* d) { EccGen3(d, true); });
}
BENCHMARK(BM_EccGen3);

void BM_make_ecc_512(benchmark::State& state) { Throughput(state, ECC_SECTOR_BYTES, make_ecc_512); }
BENCHMARK(BM_make_ecc_512);

void BM_CalBootRomEcc(benchmark::State& state)
{
    Throughput(state, BCH::MESSAGE_BYTES, [](u8* d) { CalBootRomEcc(d, g_parity); });
}
BENCHMARK(BM_CalBootRomEcc);

void BM_CalBootRomEccBitSerial(benchmark::State& state)
{
    Throughput(state, BCH::MESSAGE_BYTES, [](u8* d) { CalBootRomEccBitSerial(d, g_parity); });
}
BENCHMARK(BM_CalBootRomEccBitSerial);

// The generic BCH encoder: t = 8 over GF(2^13) with the message msb first, t = 4 over GF(2^14),
// and t = 4 over GF(2^13) with the message lsb first.
void BM_bch_compute_checks(benchmark::State& state)
{
    Throughput(state, SECTOR_BCH13_DATA_BYTES, [](u8* d) { bch_compute_checks(d, g_parity); });
}
BENCHMARK(BM_bch_compute_checks);

void BM_nand_calculate_ecc_BRCM_bch(benchmark::State& state)
{
    Throughput(state, BRCM_BCH_MESSAGE_BYTES,
               [](u8* d) { nand_calculate_ecc_BRCM_bch(d, g_parity, 14, 4224, 4168, 4, 521, 7); });
}
BENCHMARK(BM_nand_calculate_ecc_BRCM_bch);

void BM_make_ecc_512_4bit_v31(benchmark::State& state)
{
    Throughput(state, MTK_BCH4_MESSAGE_BYTES, [](u8* d) { make_ecc_512_4bit_v31(d, g_parity); });
}
BENCHMARK(BM_make_ecc_512_4bit_v31);

// The symbol-serial Reed-Solomon encoders over GF(2^9) and GF(2^10), and the NFC Hamming code.
void BM_ComputeNFC_ECC_IMX35(benchmark::State& state)
{
    Throughput(state, NFC_RS_SECTOR_BYTES, [](u8* d) { ComputeNFC_ECC_IMX35(d, g_parity, 0); });
}
BENCHMARK(BM_ComputeNFC_ECC_IMX35);

void BM_Calculate_ECC(benchmark::State& state)
{
    Throughput(state, RBA_RS_SECTOR_BYTES, [](u8* d) { Calculate_ECC(d, g_parity); });
}
BENCHMARK(BM_Calculate_ECC);

void BM_make_ecc_512byte(benchmark::State& state)
{
    Throughput(state, NFC_HAMMING_DATA_BYTES, [](u8* d) { benchmark::DoNotOptimize(make_ecc_512byte(d)); });
}
BENCHMARK(BM_make_ecc_512byte);

} // namespace

BENCHMARK_MAIN();
