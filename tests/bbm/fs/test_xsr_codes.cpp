// The sector codes of the GBBM2 XSR scheme and of "Motorola NAND": the XSR main and spare codes
// and the Motorola bit-address code, with the vectors of their formats and against the parities
// they are defined by.
#include "ecc/MotorolaEcc.h"
#include "ecc/XsrEcc.h"
#include "support/XsrFormats.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using namespace xsr_format;

// A code under test and its second computation from the definition.
struct Code {
    const char* name;
    u32 dataBytes;
    // Each call returns freshly computed parity bytes, so the two results can be compared whole,
    // length included.
    std::function<Bytes(const Bytes&)> module;
    std::function<Bytes(const Bytes&)> reference;
};

// Fits the ECC_GenM and ECC_GenS signature, output first. `bytes` is the parity length: 3 for the
// main code, 2 for the spare code.
Bytes Run(void (*code)(u8*, const u8*, u8), const Bytes& data, u8 width, u32 bytes)
{
    // The 0x5A prefill makes a parity byte that the code leaves unwritten show up as a mismatch,
    // where 0x00 or 0xFF could pass for a real result.
    Bytes out(bytes, 0x5A);
    code(out.data(), data.data(), width);
    return out;
}

// Separate from Run because ECC_Hamming_3BYTE takes the data first and the output second.
Bytes Motorola(const Bytes& data, u8 width)
{
    Bytes out(3, 0x5A);
    ECC_Hamming_3BYTE(data.data(), out.data(), width);
    return out;
}

// The main-code references read byte q from d[q ^ 3], which reverses the bytes within each group
// of four: q = 0 reads d[3], q = 4 reads d[7]. Only the low two bits of q change, so an index
// below 512 stays below 512.
const Code kCodes[] = {
    {"XSR main, width 8", 512, [](const Bytes& d) { return Run(ECC_GenM, d, 8, 3); },
     [](const Bytes& d) { return XsrMainCode([&](u32 q) { return d[q ^ 3]; }, 8); }},
    {"XSR main, width 16", 512, [](const Bytes& d) { return Run(ECC_GenM, d, 16, 3); },
     [](const Bytes& d) { return XsrMainCode([&](u32 q) { return d[q ^ 3]; }, 16); }},
    {"XSR spare, width 8", 3, [](const Bytes& d) { return Run(ECC_GenS, d, 8, 2); },
     [](const Bytes& d) { return XsrSpareCode(d.data(), 8); }},
    {"XSR spare, width 16", 3, [](const Bytes& d) { return Run(ECC_GenS, d, 16, 2); },
     [](const Bytes& d) { return XsrSpareCode(d.data(), 16); }},
    {"Motorola, width 1", 512, [](const Bytes& d) { return Motorola(d, 1); },
     [](const Bytes& d) { return MotorolaCode(d.data(), 1); }},
    {"Motorola, width 2", 512, [](const Bytes& d) { return Motorola(d, 2); },
     [](const Bytes& d) { return MotorolaCode(d.data(), 2); }},
};

const Code& CodeNamed(const std::string& name)
{
    for (const Code& c : kCodes) {
        if (name == c.name) {
            return c;
        }
    }
    // A vector whose name matches no entry of kCodes ends the test with an exception instead of
    // being passed over.
    throw std::invalid_argument(name);
}

// Data of `bytes` bytes holding `fill`, with one bit set: bit `bit` of byte `at` (none when `at` < 0).
Bytes Data(u32 bytes, u8 fill, int at = -1, u32 bit = 0)
{
    Bytes d(bytes, fill);
    if (at >= 0) {
        // The assignment replaces the fill in that byte: bit 7 over fill 0x00 gives 0x80, and over
        // 0xFF it would give 0x80 too.
        d[static_cast<std::size_t>(at)] = static_cast<u8>(1u << bit);
    }
    return d;
}

TEST(XsrCodes, TheFormatsVectors)
{
    struct Vector {
        const char* code;
        Bytes data;
        Bytes expected;
    };
    // The names must match kCodes exactly. All-zero and all-0xFF data share a result within each
    // family: 0xFF bytes for XSR, 0x00 for Motorola.
    const Vector vectors[] = {
        {"XSR main, width 8", Data(512, 0x00), {0xFF, 0xFF, 0xFF}},
        {"XSR main, width 16", Data(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"XSR main, width 8", Data(512, 0x00, 3, 0), {0xAA, 0xAA, 0xAA}},
        {"XSR main, width 16", Data(512, 0x00, 3, 0), {0xAA, 0xAA, 0xAA}},
        {"XSR main, width 8", Data(512, 0x00, 0, 7), {0xA5, 0xAA, 0x56}},
        {"XSR main, width 16", Data(512, 0x00, 0, 7), {0xA9, 0xAA, 0x55}},
        {"XSR spare, width 8", Data(3, 0x00), {0xFF, 0xFF}},
        {"XSR spare, width 16", Data(3, 0xFF), {0xFF, 0xFF}},
        {"XSR spare, width 8", Data(3, 0x00, 0, 0), {0xAA, 0xFE}},
        {"XSR spare, width 16", Data(3, 0x00, 0, 0), {0xAA, 0xFE}},
        {"Motorola, width 1", Data(512, 0x00), {0x00, 0x00, 0x00}},
        {"Motorola, width 2", Data(512, 0xFF), {0x00, 0x00, 0x00}},
        {"Motorola, width 1", Data(512, 0x00, 0, 0), {0xFF, 0x00, 0x0F}},
        {"Motorola, width 2", Data(512, 0x00, 0, 0), {0xF7, 0x08, 0x0F}},
        {"Motorola, width 1", Data(512, 0x00, 32, 0), {0xFF, 0x00, 0x1E}},
    };
    for (const Vector& v : vectors) {
        const Code& code = CodeNamed(v.code);
        EXPECT_EQ(code.module(v.data), v.expected) << v.code;
        // Holding the reference to the same fixed bytes catches an error that both computations
        // share, which comparing them with each other could not.
        EXPECT_EQ(code.reference(v.data), v.expected) << v.code << " (second computation)";
    }
}

// Every single-bit datum and random data against the parities the codes are defined by.
TEST(XsrCodes, AgainstTheirDefinitions)
{
    // The fixed seed repeats the same data on each run. The codes share one generator, so
    // reordering kCodes changes the data each one gets.
    std::mt19937 random(172);
    for (const Code& code : kCodes) {
        SCOPED_TRACE(code.name);
        // Three-byte data is covered at each offset; 512-byte data is sampled at 0, 37, ... 481,
        // which is 14 offsets. The odd step reaches all positions within a group of eight bytes.
        for (u32 at = 0; at < code.dataBytes; at += code.dataBytes == 3 ? 1 : 37) {
            for (u32 bit = 0; bit < 8; ++bit) {
                const Bytes d = Data(code.dataBytes, 0x00, static_cast<int>(at), bit);
                ASSERT_EQ(code.module(d), code.reference(d)) << "bit " << bit << " of byte " << at;
            }
        }
        for (int n = 0; n < 20; ++n) {
            Bytes d(code.dataBytes);
            for (u8& b : d) {
                b = static_cast<u8>(random());
            }
            ASSERT_EQ(code.module(d), code.reference(d)) << "random data " << n;
        }
    }
}

} // namespace
