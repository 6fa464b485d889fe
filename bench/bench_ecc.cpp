// Throughput of the shared ECC generators: the 512-byte Hamming codes and the 2080-byte BCH
// parity, table-driven and (for comparison) the bit-serial reference.
#include "HammingEcc.h"
#include "Monahans_BCH.h"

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

void BM_EccGen3(benchmark::State& state)
{
    std::vector<u8> data = RandomBytes(ECC_SECTOR_BYTES);
    for (auto _ : state) {
        EccGen3(data.data(), true);
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ECC_SECTOR_BYTES);
}
BENCHMARK(BM_EccGen3);

void BM_make_ecc_512(benchmark::State& state)
{
    std::vector<u8> data = RandomBytes(ECC_SECTOR_BYTES);
    for (auto _ : state) {
        make_ecc_512(data.data());
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ECC_SECTOR_BYTES);
}
BENCHMARK(BM_make_ecc_512);

void BM_CalBootRomEcc(benchmark::State& state)
{
    std::vector<u8> data = RandomBytes(BCH::MESSAGE_BYTES);
    u8 parity[BCH::PARITY_BYTES];
    CalBootRomEcc(data.data(), parity);  // tables built before timing
    for (auto _ : state) {
        CalBootRomEcc(data.data(), parity);
        benchmark::DoNotOptimize(parity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BCH::MESSAGE_BYTES);
}
BENCHMARK(BM_CalBootRomEcc);

void BM_CalBootRomEccBitSerial(benchmark::State& state)
{
    std::vector<u8> data = RandomBytes(BCH::MESSAGE_BYTES);
    u8 parity[BCH::PARITY_BYTES];
    for (auto _ : state) {
        CalBootRomEccBitSerial(data.data(), parity);
        benchmark::DoNotOptimize(parity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BCH::MESSAGE_BYTES);
}
BENCHMARK(BM_CalBootRomEccBitSerial);

} // namespace

BENCHMARK_MAIN();
