/*
 * Computes the parity of a 512-byte sector as a polynomial remainder over GF(2^10). The
 * constructor expands the generator once and also keeps its coefficients as logarithms; Encode
 * divides by it without changing any member, then packs the remainder into bytes.
 */
#include "TablePageRs.h"

namespace {
constexpr u32 kCodeSymbols = TablePageRs::DATA_BYTES + TablePageRs::PARITY_SYMBOLS;  // n = 520
constexpr int kSymbolBits = 10;
} // namespace

TablePageRs::TablePageRs(const BinaryGaloisField& field) : m_field(field), m_generator{1}
{
    // g(x) = product of (x + alpha^i), i = 1 to 8, one factor at a time.
    for (u32 n = 0; n < PARITY_SYMBOLS; ++n) {
        const u32 root = m_field.AlphaFromIndex(static_cast<int>(n) + 1);
        // Runs downward so that m_generator[k - 1] still holds the previous product's coefficient
        // when it is read.
        for (u32 k = n + 1; k > 0; --k) {
            m_generator[k] = m_generator[k - 1] ^ m_field.Multiply(m_generator[k], root);
        }
        m_generator[0] = m_field.Multiply(m_generator[0], root);
    }
    for (u32 k = 0; k <= PARITY_SYMBOLS; ++k) {
        m_generatorLog[k] = m_field.IndexFromAlpha(m_generator[k]);
    }
}

void TablePageRs::Encode(const u8* data, u8* parity) const
{
    u16 r[kCodeSymbols] = {};
    for (u32 j = 0; j < DATA_BYTES; ++j) {
        r[PARITY_SYMBOLS + j] = data[DATA_BYTES - 1 - j];
    }
    for (u32 i = kCodeSymbols - 1; i >= PARITY_SYMBOLS; --i) {
        if (r[i] == 0) {
            continue;
        }
        // r[i] * g[8 - k] through the logarithms: the same product as Multiply, table-fast.
        const int feedback = m_field.IndexFromAlpha(r[i]);
        for (u32 k = 1; k <= PARITY_SYMBOLS; ++k) {
            const int g = m_generatorLog[PARITY_SYMBOLS - k];
            if (g >= 0) {
                r[i - k] = static_cast<u16>(r[i - k] ^ m_field.AlphaFromIndex(feedback + g));
            }
        }
        // The generator's leading coefficient is 1, so this term cancels exactly; the inner loop
        // starts at k = 1 and leaves it.
        r[i] = 0;
    }
    u32 bits = 0;  // pending bits, the earliest in bit 0
    int pending = 0;
    u32 out = 0;
    for (u32 k = 0; k < PARITY_SYMBOLS; ++k) {
        bits |= u32{r[k]} << pending;
        // Leftover bits run 2, 4, 6, 0, so every four symbols fill five bytes and nothing is
        // pending at the end.
        for (pending += kSymbolBits; pending >= 8; pending -= 8) {
            parity[out++] = static_cast<u8>(bits);
            bits >>= 8;
        }
    }
}
