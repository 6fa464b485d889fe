// Binary BCH code over GF(2^15) (x^15 + x + 1) correcting 16 bit errors: the 30 parity bytes a
// target boot ROM expects for every 2080-byte message (2048 main bytes and 32 spare bytes).
#pragma once

#include "platform/Types.h"

#include <array>

class BCH {
public:
    static constexpr int FIELD_ORDER = 32767;  // non-zero elements of GF(2^15)
    static constexpr int ZERO = 0x7FFF;        // logarithm form of the zero element
    static constexpr int NUM_ROOTS = 240;
    static constexpr int PARITY_BITS = 240;
    static constexpr int MESSAGE_BYTES = 2080;
    static constexpr int PARITY_BYTES = 30;
    static constexpr int CODE_BITS = MESSAGE_BYTES * 8 + PARITY_BITS;  // 16880

    // Exponent -> element (bit i = coefficient of x^i); entry 32767 is the zero element.
    static const std::array<s32, FIELD_ORDER + 1> exp2IntConversionTable;
    // The generator's roots as exponents: the cyclotomic cosets of 1, 3, ..., 31, ascending.
    static const std::array<s32, NUM_ROOTS> root;

    BCH();

    int multiply(int a, int b) const;
    int add(int a, int b) const;
    // Product of two polynomials with coefficients in logarithm form; out has deg_p + deg_q + 1
    // entries.
    void polyMult(const int* p, int deg_p, const int* q, int deg_q, int* out) const;
    // Remainder of the binary polynomial msg (coefficient k at index k) divided by g, into
    // rem[0..deg_g-1], by shift-register division from the highest coefficient down.
    static void findRemainderGF2(const int* msg, int deg_msg, const int* g, int deg_g, int* rem);
    // Clears msg[0..239] and stores msg(x) mod g(x) into rem.
    void encode(int* msg, int* rem) const;

    // g(x): coefficient k (0 or 1) at index k.
    const int* Generator() const { return m_generator; }

private:
    int m_int2exp[FIELD_ORDER + 1];  // element -> exponent; 0 -> ZERO
    int m_generator[PARITY_BITS + 1];
};

// 2080 message bytes in, 30 parity bytes out; byte-at-a-time division by the generator.
void CalBootRomEcc(const unsigned char* data, unsigned char* parity);
// The same parity by BCH::encode, one message bit per step: the reference for CalBootRomEcc.
void CalBootRomEccBitSerial(const unsigned char* data, unsigned char* parity);
