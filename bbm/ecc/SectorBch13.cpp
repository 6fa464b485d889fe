#include "SectorBch13.h"

#include "ecc/BinaryBch.h"

namespace {
constexpr int kMessageBits = 4096;  // the code length counts 4096 bits plus the parity bytes' bits
constexpr int kFieldDegree = 13;

template <int T>
constexpr const auto& Code()
{
    return kBinaryBch<kFieldDegree, T, BCH_GF8192_POLY, BchBitOrder::MsbFirst>;
}
} // namespace

void bch_compute_checks(const u8* data, u8* parity)
{
    Code<8>().Encode(data, SECTOR_BCH13_DATA_BYTES, parity, SECTOR_BCH13_PARITY_BYTES);
}

int bch_ecc(const u8* data, int data_bytes, u8* parity, int parity_bytes, int t)
{
    if (t != 4 && t != 8 && t != 12) {
        return -1;
    }
    const long long parityBits = kFieldDegree * t;
    const long long messageBits = 8LL * parity_bytes + kMessageBits - parityBits;
    if (8LL * parity_bytes < parityBits || data_bytes != messageBits / 8) {
        return -1;
    }
    const auto bytes = static_cast<std::size_t>(data_bytes);
    switch (t) {
    case 4:
        Code<4>().Encode(data, bytes, parity, parity_bytes);
        break;
    case 8:
        Code<8>().Encode(data, bytes, parity, parity_bytes);
        break;
    default:
        Code<12>().Encode(data, bytes, parity, parity_bytes);
        break;
    }
    return 0;
}
