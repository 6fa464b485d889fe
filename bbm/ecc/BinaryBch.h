// Systematic encoder of the binary BCH code over GF(2^M) that corrects T bit errors, for any field
// polynomial: the generator g(x) is the product of the distinct minimal polynomials of alpha,
// alpha^3, ..., alpha^(2T-1), and the parity is the remainder of x^deg(g) * m(x) modulo g(x),
// computed a byte at a time by a shift register with a 256-entry table. The code, its generator
// and its table are built at compile time; encoding takes no heap and no start-up work.
//
// The message enters as bytes, the first byte holding the highest powers; within a byte the bits
// enter from bit 7 down (MsbFirst) or from bit 0 up (LsbFirst). The register is read out in the
// same order: parity byte i holds the coefficients of x^(d-1-8i) down to x^(d-8-8i), d = deg(g),
// the higher power in bit 7 (MsbFirst) or in bit 0 (LsbFirst); when d is not a multiple of 8 the
// last byte is filled up with zero bits. Each code writes these bytes in the layout its target
// expects.
#pragma once

#include "ecc/GaloisField.h"
#include "platform/Types.h"

#include <array>
#include <cstddef>
#include <type_traits>

enum class BchBitOrder { MsbFirst, LsbFirst };

namespace bch_detail {

// The cyclotomic coset of i modulo 2^m - 1 holds i * 2^k; the minimal polynomial of alpha^i
// has the elements alpha^c of that coset as its roots.
constexpr int CosetLeader(int i, int m)
{
    const int order = (1 << m) - 1;
    int leader = i % order;
    for (int c = (i * 2) % order; c != i % order; c = (c * 2) % order) {
        leader = c < leader ? c : leader;
    }
    return leader;
}

constexpr int CosetSize(int i, int m)
{
    const int order = (1 << m) - 1;
    int size = 1;
    for (int c = (i * 2) % order; c != i % order; c = (c * 2) % order) {
        ++size;
    }
    return size;
}

// True when alpha^i shares its minimal polynomial with some alpha^j, j odd and below i.
constexpr bool SharesEarlierCoset(int i, int m)
{
    for (int j = 1; j < i; j += 2) {
        if (CosetLeader(j, m) == CosetLeader(i, m)) {
            return true;
        }
    }
    return false;
}

constexpr int GeneratorDegree(int m, int t)
{
    int degree = 0;
    for (int i = 1; i < 2 * t; i += 2) {
        if (!SharesEarlierCoset(i, m)) {
            degree += CosetSize(i, m);
        }
    }
    return degree;
}

// The minimal polynomial of alpha^i as a bit mask (bit k = coefficient of x^k): the product of
// (x + alpha^c) over its coset, worked out in the field; every coefficient comes out 0 or 1.
constexpr u32 MinimalPolynomial(int i, int m, u32 fieldPoly)
{
    u32 coef[17] = {1};  // coef[k] of x^k, field elements
    int degree = 0;
    u32 root = GfAlphaPowerPlain(static_cast<u64>(i), m, fieldPoly);
    const int size = CosetSize(i, m);
    for (int n = 0; n < size; ++n) {
        // multiply by (x + root)
        for (int k = degree + 1; k >= 0; --k) {
            const u32 shifted = k > 0 ? coef[k - 1] : 0;
            const u32 kept = k <= degree ? GfMultiplyPlain(coef[k], root, m, fieldPoly) : 0;
            coef[k] = shifted ^ kept;
        }
        ++degree;
        root = GfMultiplyPlain(root, root, m, fieldPoly);
    }
    u32 mask = 0;
    for (int k = 0; k <= degree; ++k) {
        mask |= (coef[k] & 1u) << k;
    }
    return mask;
}

} // namespace bch_detail

template <int M, int T, u32 FIELD_POLY, BchBitOrder ORDER>
class BinaryBch {
public:
    static constexpr int PARITY_BITS = bch_detail::GeneratorDegree(M, T);  // deg g(x)
    static constexpr int WORDS = (PARITY_BITS + 63) / 64;
    static constexpr int REGISTER_BYTES = WORDS * 8;  // parity bytes the register can give
    static_assert(PARITY_BITS >= 8, "the byte-wise register needs a generator of degree 8 or more");

    // The remainder register: MsbFirst holds x^(d-1-q) at bit 63 - q % 64 of word q / 64,
    // LsbFirst at bit q % 64 of word q / 64, so that its first byte always holds the eight
    // highest powers and a byte step is a shift of the words by eight bits.
    using Register = std::array<u64, WORDS>;

    constexpr BinaryBch()
    {
        for (int i = 1; i < 2 * T; i += 2) {
            if (!bch_detail::SharesEarlierCoset(i, M)) {
                MultiplyGenerator(bch_detail::MinimalPolynomial(i, M, FIELD_POLY));
            }
        }
        Register reduction{};  // g(x) - x^d in register form
        for (int k = 0; k < PARITY_BITS; ++k) {
            if (GeneratorCoefficient(k)) {
                SetRegisterBit(reduction, PARITY_BITS - 1 - k);
            }
        }
        for (unsigned x = 0; x < 256; ++x) {
            Register r{};
            for (int n = 0; n < 8; ++n) {
                const unsigned bit = ORDER == BchBitOrder::MsbFirst ? (x >> (7 - n)) & 1u : (x >> n) & 1u;
                const bool feedback = (bit ^ TopBit(r)) != 0;
                ShiftOneBit(r);
                if (feedback) {
                    for (int w = 0; w < WORDS; ++w) {
                        r[w] ^= reduction[w];
                    }
                }
            }
            m_table[x] = r;
        }
    }

    // Coefficient k (0 to PARITY_BITS) of g(x).
    constexpr bool GeneratorCoefficient(int k) const { return (m_generator[k / 64] >> (k % 64)) & 1u; }

    // Divides the message bytes into the register (continuing what it holds).
    void Update(Register& r, const u8* data, std::size_t bytes) const
    {
        Register reg = r;
        for (std::size_t i = 0; i < bytes; ++i) {
            Step(reg, data[i]);
        }
        r = reg;
    }

    // One message byte into the register.
    void Step(Register& r, u8 byte) const
    {
        if constexpr (ORDER == BchBitOrder::MsbFirst) {
            const Register& row = m_table[static_cast<u8>((r[0] >> 56) ^ byte)];
            for (int w = 0; w + 1 < WORDS; ++w) {
                r[w] = ((r[w] << 8) | (r[w + 1] >> 56)) ^ row[w];
            }
            r[WORDS - 1] = (r[WORDS - 1] << 8) ^ row[WORDS - 1];
        } else {
            const Register& row = m_table[static_cast<u8>(r[0] ^ byte)];
            for (int w = 0; w + 1 < WORDS; ++w) {
                r[w] = ((r[w] >> 8) | (r[w + 1] << 56)) ^ row[w];
            }
            r[WORDS - 1] = (r[WORDS - 1] >> 8) ^ row[WORDS - 1];
        }
    }

    // Parity byte i (0 to REGISTER_BYTES - 1) of the register, as the header describes.
    static constexpr u8 RegisterByte(const Register& r, int i)
    {
        const int shift = ORDER == BchBitOrder::MsbFirst ? 56 - 8 * (i % 8) : 8 * (i % 8);
        return static_cast<u8>(r[i / 8] >> shift);
    }

    // The parity of `bytes` message bytes as its first `parityBytes` register bytes (zero bytes
    // past REGISTER_BYTES).
    void Encode(const u8* data, std::size_t bytes, u8* parity, int parityBytes) const
    {
        Register r{};
        Update(r, data, bytes);
        for (int i = 0; i < parityBytes; ++i) {
            parity[i] = i < REGISTER_BYTES ? RegisterByte(r, i) : 0;
        }
    }

private:
    static constexpr int GENERATOR_WORDS = PARITY_BITS / 64 + 1;

    constexpr void MultiplyGenerator(u32 factor)
    {
        if (m_generatorDegree < 0) {
            m_generator[0] = factor;
            m_generatorDegree = 0;
            while ((factor >> (m_generatorDegree + 1)) != 0) {
                ++m_generatorDegree;
            }
            return;
        }
        std::array<u64, GENERATOR_WORDS> product{};
        int factorDegree = 0;
        for (int s = 0; s < 32; ++s) {
            if (!((factor >> s) & 1u)) {
                continue;
            }
            factorDegree = s;
            for (int k = 0; k <= m_generatorDegree; ++k) {
                if ((m_generator[k / 64] >> (k % 64)) & 1u) {
                    product[(k + s) / 64] ^= u64{1} << ((k + s) % 64);
                }
            }
        }
        m_generator = product;
        m_generatorDegree += factorDegree;
    }

    static constexpr void SetRegisterBit(Register& r, int q)
    {
        r[q / 64] |= ORDER == BchBitOrder::MsbFirst ? u64{1} << (63 - q % 64) : u64{1} << (q % 64);
    }

    static constexpr unsigned TopBit(const Register& r)
    {
        return ORDER == BchBitOrder::MsbFirst ? static_cast<unsigned>(r[0] >> 63) : static_cast<unsigned>(r[0] & 1u);
    }

    // Multiplies the register's polynomial by x, dropping x^d.
    static constexpr void ShiftOneBit(Register& r)
    {
        for (int w = 0; w < WORDS; ++w) {
            if constexpr (ORDER == BchBitOrder::MsbFirst) {
                r[w] = (r[w] << 1) | (w + 1 < WORDS ? r[w + 1] >> 63 : 0);
            } else {
                r[w] = (r[w] >> 1) | (w + 1 < WORDS ? r[w + 1] << 63 : 0);
            }
        }
    }

    std::array<u64, GENERATOR_WORDS> m_generator{};  // bit k of the words = coefficient of x^k
    int m_generatorDegree = -1;
    std::array<Register, 256> m_table{};  // row x: the remainder of x entered as one message byte
};

// The one instance of each code, shared by every caller of it.
template <int M, int T, u32 FIELD_POLY, BchBitOrder ORDER>
inline constexpr BinaryBch<M, T, FIELD_POLY, ORDER> kBinaryBch{};

// The register of a code instance: BchRegister<decltype(kCode)>.
template <class Code>
using BchRegister = typename std::remove_cvref_t<Code>::Register;

// GF(2^13) by x^13 + x^4 + x^3 + x + 1, the field of most of the controllers' BCH codes.
constexpr u32 BCH_GF8192_POLY = 0x201B;
