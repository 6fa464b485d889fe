// Second computations of the spare-area codes, written from their definitions and nothing else:
// polynomials as vectors of 0/1 coefficients, bit-serial division registers, field arithmetic by
// shift and add. Slow on purpose; the codes under test are checked against them.
#pragma once

#include "platform/Types.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ecc_ref {

using Bytes = std::vector<u8>;
using Bits = std::vector<u8>;  // one 0/1 entry per bit, in the order they enter the register
using Poly = std::vector<u8>;  // binary polynomial: entry k = coefficient of x^k

// A binary polynomial from a hexadecimal number (bit i = coefficient of x^i).
inline Poly PolyFromHex(const std::string& hex)
{
    Poly p;
    for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
        const int digit = std::stoi(std::string(1, *it), nullptr, 16);
        for (int b = 0; b < 4; ++b) {
            p.push_back(static_cast<u8>((digit >> b) & 1));
        }
    }
    while (!p.empty() && p.back() == 0) {
        p.pop_back();
    }
    return p;
}

// A binary polynomial from a text of '0' and '1', character k = coefficient of x^k.
inline Poly PolyFromText(const std::string& text)
{
    Poly p;
    for (char c : text) {
        p.push_back(static_cast<u8>(c == '1'));
    }
    return p;
}

// A binary polynomial from the powers of its terms.
inline Poly PolyFromPowers(std::initializer_list<int> powers)
{
    Poly p;
    for (int k : powers) {
        if (p.size() <= static_cast<std::size_t>(k)) {
            p.resize(static_cast<std::size_t>(k) + 1, 0);
        }
        p[static_cast<std::size_t>(k)] = 1;
    }
    return p;
}

inline Poly PolyTimes(const Poly& a, const Poly& b)
{
    Poly p(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            p[i + j] ^= static_cast<u8>(a[i] & b[j]);
        }
    }
    return p;
}

inline void AppendMsbFirst(Bits& bits, const Bytes& bytes)
{
    for (u8 b : bytes) {
        for (int i = 7; i >= 0; --i) {
            bits.push_back(static_cast<u8>((b >> i) & 1));
        }
    }
}

inline void AppendLsbFirst(Bits& bits, const Bytes& bytes)
{
    for (u8 b : bytes) {
        for (int i = 0; i < 8; ++i) {
            bits.push_back(static_cast<u8>((b >> i) & 1));
        }
    }
}

// The remainder of x^d * m(x) modulo g(x), d = deg g, the message bits entering highest power
// first: the d-cell register b0..b(d-1), for each bit f = bit XOR b(d-1), then b(j) = b(j-1) XOR
// (f AND g(j)) from the top down and b0 = f AND g0. Entry k of the result = coefficient of x^k.
inline Poly BitSerialRemainder(const Bits& message, const Poly& g)
{
    const std::size_t d = g.size() - 1;
    Poly cells(d, 0);
    for (u8 bit : message) {
        const u8 f = static_cast<u8>(bit ^ cells[d - 1]);
        for (std::size_t j = d - 1; j > 0; --j) {
            cells[j] = static_cast<u8>(cells[j - 1] ^ (f & g[j]));
        }
        cells[0] = static_cast<u8>(f & g[0]);
    }
    return cells;
}

// c(x) mod g(x) by long division, the bits of c entering highest power first.
inline Poly PlainRemainder(const Bits& c, const Poly& g)
{
    const std::size_t d = g.size() - 1;
    Poly cells(d, 0);
    for (u8 bit : c) {
        const u8 top = cells[d - 1];
        for (std::size_t j = d - 1; j > 0; --j) {
            cells[j] = static_cast<u8>(cells[j - 1] ^ (top & g[j]));
        }
        cells[0] = static_cast<u8>(bit ^ (top & g[0]));
    }
    return cells;
}

// Coefficient x^k of a polynomial, 0 outside it.
inline u8 Coef(const Poly& p, long k) { return k >= 0 && k < static_cast<long>(p.size()) ? p[static_cast<std::size_t>(k)] : 0; }

// GF(2^m) by shift and add, no tables.
struct Field {
    int m;
    u32 poly;  // includes x^m

    u32 Mul(u32 a, u32 b) const
    {
        u32 r = 0;
        for (int i = 0; i < m; ++i) {
            if ((b >> i) & 1u) {
                r ^= a;
            }
            a <<= 1;
            if (a >> m) {
                a ^= poly;
            }
        }
        return r;
    }
    u32 Alpha(long e) const
    {
        const long order = (1L << m) - 1;
        e %= order;
        u32 r = 1;
        for (long i = 0; i < e; ++i) {
            r = Mul(r, 2);
        }
        return r;
    }
};

// c(alpha^i) of a binary polynomial given by its bits from the highest power down (Horner).
inline u32 EvaluateBits(const Field& f, const Bits& highestFirst, long i)
{
    const u32 x = f.Alpha(i);
    u32 acc = 0;
    for (u8 bit : highestFirst) {
        acc = f.Mul(acc, x) ^ bit;
    }
    return acc;
}

// c(alpha^i) of a polynomial over the field given by its symbols from the highest power down.
inline u32 EvaluateSymbols(const Field& f, const std::vector<u32>& highestFirst, long i)
{
    const u32 x = f.Alpha(i);
    u32 acc = 0;
    for (u32 s : highestFirst) {
        acc = f.Mul(acc, x) ^ s;
    }
    return acc;
}

// The Reed-Solomon remainder of x^n * m(x) modulo g(x) (entry j = coefficient of x^j; g monic,
// given by g[0..n-1]), the symbols entering highest power first.
inline std::vector<u32> SymbolSerialRemainder(const Field& f, const std::vector<u32>& symbols, const std::vector<u32>& g)
{
    const std::size_t n = g.size();
    std::vector<u32> r(n, 0);
    for (u32 s : symbols) {
        const u32 fb = s ^ r[n - 1];
        for (std::size_t j = n - 1; j > 0; --j) {
            r[j] = r[j - 1] ^ f.Mul(fb, g[j]);
        }
        r[0] = f.Mul(fb, g[0]);
    }
    return r;
}

inline Bytes RandomBytes(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<u8>(rng());
    }
    return b;
}

// A fixture message: `n` bytes of `fill` with the given bytes set.
inline Bytes Message(std::size_t n, u8 fill, std::initializer_list<std::pair<std::size_t, u8>> set = {})
{
    Bytes b(n, fill);
    for (const auto& [at, value] : set) {
        b[at] = value;
    }
    return b;
}

inline Bytes Slice(const Bytes& b, std::size_t from, std::size_t n)
{
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

inline Bytes PairsSwapped(const Bytes& b)
{
    Bytes s = b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        std::swap(s[i], s[i + 1]);
    }
    return s;
}

// A code under test beside its second computation, both bytes in, parity out.
using Encoder = std::function<Bytes(const Bytes&)>;
struct CodeCase {
    const char* name;
    std::size_t inputBytes;
    Encoder encode;
    Encoder reference;
};

struct VectorCase {
    const char* what;
    Bytes input;
    Bytes parity;
};

inline const CodeCase& CodeNamed(const std::vector<CodeCase>& codes, const std::string& name)
{
    for (const auto& c : codes) {
        if (name == c.name) {
            return c;
        }
    }
    throw std::invalid_argument(name);
}

// Each vector through the code and through its reference.
inline void CheckVectors(const CodeCase& code, const std::vector<VectorCase>& cases)
{
    for (const auto& v : cases) {
        ASSERT_EQ(v.input.size(), code.inputBytes) << code.name << ": " << v.what;
        EXPECT_EQ(code.encode(v.input), v.parity) << code.name << ": " << v.what;
        EXPECT_EQ(code.reference(v.input), v.parity) << code.name << " reference: " << v.what;
    }
}

inline void CheckRandomAgainstReferences(const std::vector<CodeCase>& codes, u32 seed, int rounds)
{
    std::mt19937 rng(seed);
    for (const auto& c : codes) {
        for (int round = 0; round < rounds; ++round) {
            const Bytes m = RandomBytes(rng, c.inputBytes);
            ASSERT_EQ(c.encode(m), c.reference(m)) << c.name << " round " << round;
        }
    }
}

} // namespace ecc_ref
