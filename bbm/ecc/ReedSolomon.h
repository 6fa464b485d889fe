// Systematic Reed-Solomon encoder over GF(2^M): the parity of a message of symbols m(x) is the
// remainder of x^NROOTS * m(x) modulo g(x) = (x + alpha^FIRST_ROOT)(x + alpha^(FIRST_ROOT+1))
// ... (x + alpha^(FIRST_ROOT+NROOTS-1)), the symbols entering highest power first. How message
// bytes become symbols and how the parity symbols are packed is each code's own layout.
#pragma once

#include "ecc/GaloisField.h"
#include "platform/Types.h"

#include <array>

template <int M, u32 FIELD_POLY, int FIRST_ROOT, int NROOTS>
class ReedSolomon {
public:
    using Field = GaloisField<M, FIELD_POLY>;
    // parity[j] = coefficient of x^j of the remainder.
    using Parity = std::array<u16, NROOTS>;

    constexpr ReedSolomon()
    {
        const Field& field = kGaloisField<M, FIELD_POLY>;
        m_generator[0] = 1;
        for (int n = 0; n < NROOTS; ++n) {
            const u16 root = field.Exp(static_cast<u32>(FIRST_ROOT + n));
            for (int k = n + 1; k >= 0; --k) {
                const u16 shifted = k > 0 ? m_generator[k - 1] : 0;
                const u16 kept = k <= n ? field.Multiply(m_generator[k], root) : 0;
                m_generator[k] = static_cast<u16>(shifted ^ kept);
            }
        }
    }

    // Coefficient k (0 to NROOTS) of g(x); g(x) is monic.
    constexpr u16 GeneratorCoefficient(int k) const { return m_generator[k]; }

    // One message symbol into the division register.
    constexpr void Step(Parity& r, u16 symbol) const
    {
        const Field& field = kGaloisField<M, FIELD_POLY>;
        const u16 feedback = static_cast<u16>(symbol ^ r[NROOTS - 1]);
        for (int j = NROOTS - 1; j > 0; --j) {
            r[j] = static_cast<u16>(r[j - 1] ^ field.Multiply(feedback, m_generator[j]));
        }
        r[0] = field.Multiply(feedback, m_generator[0]);
    }

private:
    std::array<u16, NROOTS + 1> m_generator{};
};
