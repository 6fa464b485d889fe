#include "Monahans_BCH.h"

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
// The remainder register of the byte-wise division: 240 bits as 30 bytes in the order of the
// parity bytes (byte i, from its most significant bit down, holds x^(8i) to x^(8i+7)), packed
// into four words, byte i at bits 8 * (i % 8) of word i / 8. Multiplying by x^8 then moves byte
// i to byte i + 1, and byte 29 holds the eight highest coefficients with x^239 in bit 0.
constexpr int kWords = 4;
constexpr u64 kTopWordMask = 0x0000FFFFFFFFFFFFull;  // bytes 24-29
constexpr int kTopByteShift = 40;                     // byte 29 within word 3

struct Register {
    u64 w[kWords];
};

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

Register FromParity(const unsigned char* parity)
{
    Register r{};
    for (int i = 0; i < BCH::PARITY_BYTES; ++i) {
        r.w[i / 8] |= u64{parity[i]} << (8 * (i % 8));
    }
    return r;
}

// For each top byte t (bit j = coefficient of x^(247 - j) after the shift), t(x) mod g(x).
struct ByteStepTable {
    Register entry[256];

    explicit ByteStepTable(const BCH& bch)
    {
        const int* g = bch.Generator();
        for (int t = 0; t < 256; ++t) {
            int poly[BCH::PARITY_BITS + 8] = {};
            for (int j = 0; j < 8; ++j) {
                poly[BCH::PARITY_BITS + 7 - j] = (t >> j) & 1;
            }
            int rem[BCH::PARITY_BITS];
            BCH::findRemainderGF2(poly, BCH::PARITY_BITS + 7, g, BCH::PARITY_BITS, rem);
            unsigned char bytes[BCH::PARITY_BYTES];
            PackParity(rem, bytes);
            entry[t] = FromParity(bytes);
        }
    }
};

const BCH& TheBCH()
{
    static const BCH bch;
    return bch;
}
} // namespace

void CalBootRomEcc(const unsigned char* data, unsigned char* parity)
{
    static const ByteStepTable table(TheBCH());
    u64 w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    for (int i = 0; i < BCH::MESSAGE_BYTES; ++i) {
        const unsigned t = static_cast<unsigned>((w3 >> kTopByteShift) ^ data[i]) & 0xFFu;
        w3 = ((w3 << 8) | (w2 >> 56)) & kTopWordMask;
        w2 = (w2 << 8) | (w1 >> 56);
        w1 = (w1 << 8) | (w0 >> 56);
        w0 <<= 8;
        const Register& e = table.entry[t];
        w0 ^= e.w[0];
        w1 ^= e.w[1];
        w2 ^= e.w[2];
        w3 ^= e.w[3];
    }
    const u64 words[kWords] = {w0, w1, w2, w3};
    for (int i = 0; i < BCH::PARITY_BYTES; ++i) {
        parity[i] = static_cast<unsigned char>(words[i / 8] >> (8 * (i % 8)));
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
