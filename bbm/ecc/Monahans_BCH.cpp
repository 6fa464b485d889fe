#include "Monahans_BCH.h"

#include "ecc/BinaryBch.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr u32 kPrimitive = 0x8003;  // x^15 + x + 1
constexpr int kLastCosetLeader = 31;
constexpr int kCosetSize = 15;

constexpr std::array<s32, BCH::FIELD_ORDER + 1> MakeExpTable()
{
    std::array<s32, BCH::FIELD_ORDER + 1> table{};
    u32 element = 1;
    for (int e = 0; e < BCH::FIELD_ORDER; ++e) {
        table[e] = static_cast<s32>(element);
        element <<= 1;
        if (element & 0x8000u) {
            element ^= kPrimitive;
        }
    }
    table[BCH::FIELD_ORDER] = 0;
    return table;
}

constexpr std::array<s32, BCH::NUM_ROOTS> MakeRoots()
{
    std::array<s32, BCH::NUM_ROOTS> roots{};
    int n = 0;
    for (int leader = 1; leader <= kLastCosetLeader; leader += 2) {
        long long e = leader;
        for (int k = 0; k < kCosetSize; ++k) {
            roots[n++] = static_cast<s32>(e);
            e = e * 2 % BCH::FIELD_ORDER;
        }
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}
} // namespace

constinit const std::array<s32, BCH::FIELD_ORDER + 1> BCH::exp2IntConversionTable = MakeExpTable();
constinit const std::array<s32, BCH::NUM_ROOTS> BCH::root = MakeRoots();

BCH::BCH()
{
    for (int e = 0; e < FIELD_ORDER; ++e) {
        m_int2exp[exp2IntConversionTable[e]] = e;
    }
    m_int2exp[0] = ZERO;

    // g(x) = product of (x + alpha^r), built in logarithm form.
    int product[PARITY_BITS + 1];
    int next[PARITY_BITS + 1];
    product[0] = 0;  // the constant 1
    int degree = 0;
    for (int r : root) {
        const int factor[2] = {r, 0};
        polyMult(product, degree, factor, 1, next);
        ++degree;
        std::copy(next, next + degree + 1, product);
    }
    for (int k = 0; k <= PARITY_BITS; ++k) {
        if (product[k] == 0) {
            m_generator[k] = 1;
        } else if (product[k] == ZERO) {
            m_generator[k] = 0;
        } else {
            dbgprintf("BCH constructor error!\n");
            return;
        }
    }
}

int BCH::multiply(int a, int b) const
{
    if (a == ZERO || b == ZERO) {
        return ZERO;
    }
    return (a + b) % FIELD_ORDER;
}

int BCH::add(int a, int b) const { return m_int2exp[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]]; }

void BCH::polyMult(const int* p, int deg_p, const int* q, int deg_q, int* out) const
{
    std::fill(out, out + deg_p + deg_q + 1, ZERO);
    for (int i = 0; i <= deg_p; ++i) {
        for (int j = 0; j <= deg_q; ++j) {
            out[i + j] = add(out[i + j], multiply(p[i], q[j]));
        }
    }
}

void BCH::findRemainderGF2(const int* msg, int deg_msg, const int* g, int deg_g, int* rem)
{
    std::fill(rem, rem + deg_g, 0);
    for (int i = deg_msg; i >= 0; --i) {
        const int top = rem[deg_g - 1];
        for (int k = deg_g - 1; k > 0; --k) {
            rem[k] = rem[k - 1] ^ (top & g[k]);
        }
        rem[0] = msg[i] ^ (top & g[0]);
    }
}

void BCH::encode(int* msg, int* rem) const
{
    std::fill(msg, msg + PARITY_BITS, 0);
    findRemainderGF2(msg, CODE_BITS - 1, m_generator, PARITY_BITS, rem);
}

namespace {
// The boot ROM's message enters each byte from bit 0 up; its parity bytes hold x^(8i) in the
// most significant bit of byte i, which is the register read out from its last byte back.
constexpr const auto& kBootRomCode = kBinaryBch<15, 16, kPrimitive, BchBitOrder::LsbFirst>;
static_assert(kBootRomCode.PARITY_BITS == BCH::PARITY_BITS);

// Parity bytes from binary coefficients rem[0..239].
void PackParity(const int* rem, unsigned char* parity)
{
    for (int i = 0; i < BCH::PARITY_BYTES; ++i) {
        unsigned v = 0;
        for (int m = 0; m < 8; ++m) {
            v |= static_cast<unsigned>(rem[8 * i + m] & 1) << (7 - m);
        }
        parity[i] = static_cast<unsigned char>(v);
    }
}

const BCH& TheBCH()
{
    static const BCH bch;
    return bch;
}
} // namespace

void CalBootRomEcc(const unsigned char* data, unsigned char* parity)
{
    BchRegister<decltype(kBootRomCode)> r{};
    kBootRomCode.Update(r, data, BCH::MESSAGE_BYTES);
    for (int i = 0; i < BCH::PARITY_BYTES; ++i) {
        parity[i] = kBootRomCode.RegisterByte(r, BCH::PARITY_BYTES - 1 - i);
    }
}

void CalBootRomEccBitSerial(const unsigned char* data, unsigned char* parity)
{
    static int msg[BCH::CODE_BITS];
    static int rem[BCH::PARITY_BITS];
    for (int i = 0; i < BCH::MESSAGE_BYTES; ++i) {
        for (int j = 0; j < 8; ++j) {
            msg[BCH::CODE_BITS - 1 - 8 * i - j] = (data[i] >> j) & 1;
        }
    }
    TheBCH().encode(msg, rem);
    PackParity(rem, parity);
}
