// Arithmetic in the binary extension fields GF(2^m) that the spare-area codes work over. An element
// is an m-bit integer, bit i the coefficient of x^i of its polynomial; the field polynomial is
// given as a bit mask that includes x^m (x^9 + x^4 + 1 is 0x211), and x itself (the element 2) is
// the primitive element alpha. The tables are built at compile time, so a field costs no start-up
// work and no heap.
#pragma once

#include "platform/Types.h"

#include <array>

// Product of two elements of GF(2^m) by shift and add, without tables: the form the code
// builders use at compile time for fields too large to tabulate there.
constexpr u32 GfMultiplyPlain(u32 a, u32 b, int m, u32 fieldPoly)
{
    u32 product = 0;
    for (int i = m - 1; i >= 0; --i) {
        product <<= 1;
        if (product >> m) {
            product ^= fieldPoly;
        }
        if ((b >> i) & 1u) {
            product ^= a;
        }
    }
    return product;
}

// alpha^e by square and multiply.
constexpr u32 GfAlphaPowerPlain(u64 e, int m, u32 fieldPoly)
{
    u32 result = 1;
    u32 base = 2;
    for (; e != 0; e >>= 1) {
        if (e & 1u) {
            result = GfMultiplyPlain(result, base, m, fieldPoly);
        }
        base = GfMultiplyPlain(base, base, m, fieldPoly);
    }
    return result;
}

// GF(2^M) with logarithm and antilogarithm tables.
template <int M, u32 FIELD_POLY>
class GaloisField {
    static_assert(M >= 2 && M <= 16, "elements are held in 16 bits");
    static_assert((FIELD_POLY >> M) == 1u, "the field polynomial has degree M");

public:
    static constexpr int ORDER = (1 << M) - 1;  // non-zero elements; alpha^ORDER = 1

    constexpr GaloisField()
    {
        u32 element = 1;
        for (int e = 0; e < ORDER; ++e) {
            m_exp[e] = static_cast<u16>(element);
            m_exp[e + ORDER] = static_cast<u16>(element);
            m_log[element] = static_cast<u16>(e);
            element <<= 1;
            if (element >> M) {
                element ^= FIELD_POLY;
            }
        }
    }

    // alpha^e for any e >= 0.
    constexpr u16 Exp(u32 e) const { return m_exp[e % ORDER]; }
    // The logarithm of a non-zero element (0 to ORDER - 1).
    constexpr u16 Log(u16 x) const { return m_log[x]; }
    constexpr u16 Multiply(u16 a, u16 b) const
    {
        if (a == 0 || b == 0) {
            return 0;
        }
        return m_exp[m_log[a] + m_log[b]];
    }
    // The inverse of a non-zero element.
    constexpr u16 Inverse(u16 a) const { return m_exp[(ORDER - m_log[a]) % ORDER]; }

private:
    std::array<u16, 2 * ORDER> m_exp{};  // twice over, so a sum of two logarithms needs no modulo
    std::array<u16, ORDER + 1> m_log{};  // entry 0 unused
};

// The one table set of each field, shared by every code over it.
template <int M, u32 FIELD_POLY>
inline constexpr GaloisField<M, FIELD_POLY> kGaloisField{};
