#include "BinaryGaloisField.h"

namespace {
// Primitive polynomials of degrees 2 to 16, index m - 2.
constexpr u32 kPrimitivePolynomials[] = {7,   11,   19,   37,   67,    137,   285,  529,
                                         1033, 2053, 4179, 8219, 17475, 32771, 69643};
} // namespace

u32 BinaryGaloisField::PrimitivePolynomial(int m)
{
    return m >= MIN_DEGREE && m <= MAX_DEGREE ? kPrimitivePolynomials[m - MIN_DEGREE] : 0;
}

BinaryGaloisField::BinaryGaloisField(u32 polynomial, u32 generator)
    : m_polynomial(polynomial), m_generator(generator), m_count(0)
{
    int degree = Order(polynomial);
    if (degree < MIN_DEGREE || degree > MAX_DEGREE) {
        m_polynomial = PrimitivePolynomial(MIN_DEGREE);
        degree = MIN_DEGREE;
    }
    m_count = 1u << degree;
    m_antilog.assign(m_count - 1, 0);
    m_log.assign(m_count, -1);
    u32 element = 1;
    for (u32 i = 0; i + 1 < m_count; ++i) {
        m_antilog[i] = static_cast<u16>(element);
        if (m_log[element] < 0) {
            m_log[element] = static_cast<s32>(i);
        }
        element = Multiply(element, m_generator);
    }
}

int BinaryGaloisField::Order(u32 x)
{
    int order = -1;
    for (; x != 0; x >>= 1) {
        ++order;
    }
    return order;
}

u32 BinaryGaloisField::Multiply(u32 a, u32 b) const
{
    u64 product = 0;
    const u32 factor = a & 0xFFFFu;
    for (int i = 0; i < 16; ++i) {
        if ((factor >> i) & 1u) {
            product ^= u64{b} << i;
        }
    }
    const int degree = Order(m_polynomial);
    constexpr int kProductBits = 16 + 32;
    for (int i = kProductBits - 1; i >= degree; --i) {
        if ((product >> i) & 1u) {
            product ^= u64{m_polynomial} << (i - degree);
        }
    }
    return static_cast<u32>(product);
}

u32 BinaryGaloisField::AlphaFromIndex(int i) const
{
    const s64 period = static_cast<s64>(m_count) - 1;
    const s64 index = ((i % period) + period) % period;
    return m_antilog[static_cast<std::size_t>(index)];
}

int BinaryGaloisField::IndexFromAlpha(u32 x) const { return x < m_count ? m_log[x] : -1; }
