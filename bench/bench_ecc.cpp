// Throughput of the shared ECC generators: the 512-byte Hamming codes and the 2080-byte BCH
// parity, table-driven and (for comparison) the bit-serial reference.
#include "ecc/HammingEcc.h"
#include "ecc/Monahans_BCH.h"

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

} // namespace

BENCHMARK_MAIN();
