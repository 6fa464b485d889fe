// The Reed-Solomon code of the mixed-style flash bad-block table pages: RS(520, 512) over
// GF(2^10) by x^10 + x^3 + 1, alpha = x, correcting 4 symbol errors in the 512 data bytes of a
// sector. Each data byte is one 10-bit symbol (the two high bits 0), data byte 0 the coefficient
// of x^519 and byte 511 that of x^8; the parity p0 (x^0) to p7 is the remainder by
// g(x) = (x + alpha)(x + alpha^2)...(x + alpha^8). The eight symbols are strung together from bit
// 0 of an 80-bit little-endian string, p_k in bits 10k to 10k + 9, and stored as its 10 bytes.
#pragma once

#include "ecc/BinaryGaloisField.h"
#include "platform/Types.h"

class TablePageRs {
public:
    static constexpr int FIELD_DEGREE = 10;
    static constexpr u32 DATA_BYTES = 512;
    static constexpr u32 PARITY_SYMBOLS = 8;
    static constexpr u32 PARITY_BYTES = 10;

    // The code over `field` (a copy is kept), the generator worked out in it.
    explicit TablePageRs(const BinaryGaloisField& field);

    // Coefficient of x^k (0 to 8) of g(x).
    u32 GeneratorCoefficient(u32 k) const { return m_generator[k]; }
    const BinaryGaloisField& Field() const { return m_field; }

    // The 10 parity bytes of data[0..511] into parity[0..9].
    void Encode(const u8* data, u8* parity) const;

private:
    BinaryGaloisField m_field;
    u32 m_generator[PARITY_SYMBOLS + 1];
    int m_generatorLog[PARITY_SYMBOLS + 1];  // -1 for a zero coefficient
};
