// NAND hardware layer: the FPGA register and block-RAM self-tests of the accelerated builds.
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "NANDAPI_Internal.h"

#include <cstdio>

using namespace nand_hw;
using nand_hw_detail::kFile;

namespace {
constexpr u32 kRegisterRounds = 1000;
constexpr u32 kRegisterPlaces = 7;
// Shifts the patterns along the registers: with offsets 0-3 and seven places, the highest pattern
// index is 3 + 6 = 9, which must stay inside the table.
constexpr u32 kRegisterOffsets = 4;
constexpr u16 kRegisterPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                       0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

constexpr u32 kBramBufferBytes = 16384;
constexpr u32 kBramBufferWords = kBramBufferBytes / 4;
constexpr u32 kBramFillPattern[8] = {0x12345678, 0, 0xFFFFFFFF, 0x55555555,
                                     0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
constexpr u32 kBramIndexRounds = 1000;
constexpr u32 kBramCopyRounds = 100;
// Two page buffers of 2048 words fill the 4096-word host buffer exactly; the second-buffer copy
// round depends on this.
constexpr u32 kPageBufferWords = 2048;
constexpr u32 kAddrBramTestWords = 16;
constexpr u32 kKelvoryRamWords = kKelvPageRamBytes / 4;  // 4608

// Codes of the block-RAM test.
constexpr int kCodePageBuffer = 1;
constexpr int kCodeSecondBuffer = 2;
// Shares the value 2 with kCodeSecondBuffer. The build type decides which is meant, as a run uses
// either the Kelvory codes or the others.
constexpr int kCodeKelvoryIndex = 2;
constexpr int kCodeKelvoryCopy = 3;
constexpr int kCodeCopyPageBuffer = 50;
constexpr int kCodeCopyAddrWords = 51;
constexpr int kCodeCopySecondBuffer = 52;

// Fixed-seed generator for the copy rounds: the same words every run.
class BramTestRandom {
public:
    u32 Next()
    {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }

private:
    u32 m_state = 0x2545F491u;
};

// Writes `words` values into RAM and reads them back; true when all matched.
template <typename Value>
bool RamRoundTrip(const RegPtr<u32>& ram, u32 words, Value value)
{
    // The whole range is written before any cell is read, so a write that lands on an earlier cell
    // shows up as a mismatch. `value` is called twice per index and must return the same word both
    // times.
    for (u32 j = 0; j < words; ++j) {
        ram[j] = value(j);
    }
    for (u32 j = 0; j < words; ++j) {
        if (ram[j] != value(j)) {
            return false;
        }
    }
    return true;
}

void RamZero(const RegPtr<u32>& ram, u32 words)
{
    for (u32 j = 0; j < words; ++j) {
        ram[j] = 0;
    }
}
} // namespace

// The registers under test are live ones, so their contents are saved first and put back before an
// error is raised. The block-RAM test follows at the end.
void NANDHardwareAPI::FPGARegisterTest()
{
    fc_printf("FPGARegisterTest\n");
    const RegPtr<u16> regs16[6] = {m_ComparePort_p,  m_DutAddrReg_p[0], m_DutAddrReg_p[1],
                                   m_DutAddrReg_p[2], m_DutAddrReg_p[3], m_PerDutSelectReg_p};
    u16 saved16[6];
    for (int r = 0; r < 6; ++r) {
        saved16[r] = *regs16[r];
    }
    const u32 saved9 = *m_LegacySetup2Reg_p;

    // A working copy, because each round adds 1 to every pattern: 0x1234 becomes 0x1235, and
    // 0xFFFF wraps to 0.
    u16 patterns[11];
    for (int p = 0; p < 11; ++p) {
        patterns[p] = kRegisterPatterns[p];
    }
    int code = 0;
    for (u32 round = 0; round < kRegisterRounds; ++round) {
        for (u32 k = 0; k < kRegisterOffsets; ++k) {
            for (u32 r = 0; r < 6; ++r) {
                *regs16[r] = patterns[k + r];
            }
            *m_LegacySetup2Reg_p = patterns[k + 6];
            // All seven registers have been written by now, so a write that disturbs a neighbour
            // is caught. The loop does not stop at a mismatch; the code names the last one found,
            // 1-6 for this array and 7 for the legacy register.
            for (u32 r = 0; r < 6; ++r) {
                if (*regs16[r] != patterns[k + r]) {
                    code = static_cast<int>(r + 1);
                }
            }
            // Only the low byte is compared: pattern 0x55AA counts as matched when 0xAA comes
            // back.
            if ((*m_LegacySetup2Reg_p & 0xFFu) != (patterns[k + 6] & 0xFFu)) {
                code = kRegisterPlaces;
            }
        }
        for (u16& pattern : patterns) {
            ++pattern;
        }
    }
    for (int r = 0; r < 6; ++r) {
        *regs16[r] = saved16[r];
    }
    *m_LegacySetup2Reg_p = saved9;
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, text);
    }
    FPGATest_BRAM();
}

// Destroys the contents of the RAMs it tests and leaves them zeroed, on failure too, so page data
// and addresses must be loaded afterwards. The first failing check sets the code and ends further
// rounds.
void NANDHardwareAPI::FPGATest_BRAM()
{
    fc_printf("FPGATest_BRAM\n");
    const bool kelvory = IsKelvoryBuild();
    // Matches CopyData2BRAM, which uses the separate second buffer of these builds from revision 4
    // on.
    const bool second = !kelvory && m_FPGARevision > 3;
    int code = 0;

    for (u32 i = 0; i < kBramIndexRounds && code == 0; ++i) {
        if (kelvory) {
            // Round 0 writes zeros, round 1 each cell's own index, and round 3 puts 15 in cell 5.
            if (!RamRoundTrip(m_KELV_PAGE_RAM_p, kKelvoryRamWords, [i](u32 j) { return j * i; })) {
                code = kCodeKelvoryIndex;
            }
            continue;
        }
        if (!RamRoundTrip(m_FPGA_BRAM_p, kPageBufferWords, [i](u32 j) { return j * i; })) {
            // The multiplier i + 1 gives this buffer different words from the first one in the
            // same round.
            code = kCodePageBuffer;
        } else if (second && !RamRoundTrip(m_FPGA_BRAM3_p, kPageBufferWords, [i](u32 j) { return j * (i + 1); })) {
            code = kCodeSecondBuffer;
        }
    }

    // Copy rounds need the host buffer; without one only the index rounds above have run.
    if (u32* buffer = static_cast<u32*>(m_flashapi_p->MemAlloc(kBramBufferBytes)); buffer != nullptr) {
        for (u32 w = 0; w < kBramBufferWords; ++w) {
            buffer[w] = kBramFillPattern[w % 8];
        }
        BramTestRandom random;
        // Returns a reader starting at word `first`: fromBuffer(2048)(0) is buffer[2048]. It holds
        // the pointer, not a copy, so each round sees the updated words.
        const auto fromBuffer = [buffer](u32 first) { return [buffer, first](u32 j) { return buffer[first + j]; }; };
        for (u32 round = 0; round < kBramCopyRounds && code == 0; ++round) {
            if (kelvory) {
                // The buffer holds 4096 words: the page RAM's last 512 words are not part of this round.
                if (!RamRoundTrip(m_KELV_PAGE_RAM_p, kBramBufferWords, fromBuffer(0))) {
                    code = kCodeKelvoryCopy;
                }
            } else if (!RamRoundTrip(m_FPGA_BRAM_p, kPageBufferWords, fromBuffer(0))) {
                code = kCodeCopyPageBuffer;
            } else if (!RamRoundTrip(m_FPGA_ADDR_BRAM_p, kAddrBramTestWords, fromBuffer(0))) {
                code = kCodeCopyAddrWords;
            } else if (second && !RamRoundTrip(m_FPGA_BRAM3_p, kBramBufferWords - kPageBufferWords,
                                               fromBuffer(kPageBufferWords))) {
                code = kCodeCopySecondBuffer;
            }
            // Every word changes between rounds, so stale RAM contents are unlikely to pass as a
            // good write.
            for (u32 w = 0; w < kBramBufferWords; ++w) {
                buffer[w] += random.Next();
            }
        }
        // Freed before the error below can be raised, so a failed test does not leak the buffer.
        m_flashapi_p->MemFree(buffer);
    }

    if (kelvory) {
        // Clears all 4608 words, including the 512 that the copy rounds leave out.
        RamZero(m_KELV_PAGE_RAM_p, kKelvoryRamWords);
    } else {
        RamZero(m_FPGA_BRAM_p, kPageBufferWords);
        RamZero(m_FPGA_ADDR_BRAM_p, kAddrBramTestWords);
        if (second) {
            RamZero(m_FPGA_BRAM3_p, kPageBufferWords);
        }
    }
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, text);
    }
}
