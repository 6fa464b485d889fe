// NAND hardware layer: the FPGA sequencer over the block RAM, and Kelvory streaming from the
// host's mass storage into the page RAM.
#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "NANDAPI_Internal.h"
#include "platform/ByteOrder.h"

#include <cstdio>

using namespace nand_hw;
using nand_hw_detail::kFile;

namespace {
// Limits here count status-register reads, not time, so the real timeout depends on how long one
// bus read takes.
constexpr u32 kProgResultPolls = 1000001;
constexpr u32 kVerResultPolls = 100001;
constexpr u32 kMassStorageWaitPolls = 750000;
constexpr u32 kBramAddrBusyChecks = 10;
constexpr u32 kBramAddrReadBacks = 10000;
// The low three bits are ignored on read-back, so only addresses that are multiples of 8 after
// doubling can match.
constexpr u32 kBramAddrReadBackMask = ~7u;
constexpr u32 kBusyWaitClocksPerUs = 48;
constexpr u32 kAddrWords = 5;
// The set offset is kept in bytes; pointer arithmetic on a u32 register pointer counts words,
// hence the division by 4.
constexpr u32 kAddrBramSet2Words = kAddrBramSet2 / 4;
constexpr u32 kBramRunCells = 128;

constexpr u8 kBusCode8 = 3;
constexpr u8 kBusCode16 = 4;
// Second-half offsets in bus units, by bus width and FPGA revision (above 3 / up to 3).
constexpr u32 kHalfOffset8New = 0x4000, kHalfOffset8Old = 0x1000;
constexpr u32 kHalfOffset16New = 0x1000, kHalfOffset16Old = 0x800;
constexpr u32 kKelvoryHalfBytes = 9216;
// The same half as kKelvoryHalfBytes, counted in 16-bit bus units: 9216 / 2 = 4608.
constexpr u32 kKelvoryHalfWords = 4608;
constexpr u32 kDefaultMassStoragePages = 16;
constexpr u32 kMsMaxPages = 64;

const char* const kProgTexts[3] = {
    "ProgData_GetResult: SM timeout\n",
    "ProgData_GetResult: DUT timeout, mask 0x%X\n",
    "ProgData_GetResult: unexpected failure \n",
};
const char* const kVerTexts[3] = {
    "VerData_GetResult: SM timeout\n",
    "VerData_GetResult: DUT timeout, mask 0x%X\n",
    "VerData_GetResult: unexpected failure \n",
};
} // namespace

// Writes all six registers first and reads them back only at the end, so the check also covers
// anything SM_Clear or the pin switch-off did to them. The status register is not in the list
// because SM_Clear zeroes and checks it itself.
void NANDHardwareAPI::SetFPGADefaults()
{
    const RegPtr<u32> regs[] = {m_SM_CONFIG_REG_p,       m_SM_START_ADDR_REG_p,  m_SM_SWITCH_MASK1_REG_p,
                                m_SM_SWITCH_MASK2_REG_p, m_SM_SWITCH_MASK3_REG_p, m_SM_PIN_ROUTING_REG_p};
    for (const RegPtr<u32>& reg : regs) {
        *reg = 0;
    }
    SM_Clear();
    if (IsDUTSpecificCESupported()) {
        ExtPinEnable(false);
    }
    for (const RegPtr<u32>& reg : regs) {
        if (*reg != 0) {
            ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
        }
    }
}

// Must run before the switch masks are set or an operation is started: it fills m_DataMask,
// m_SecondHalfOffset, m_KelvoryHalfSize and m_DataWidth, which SM_SetSwitchMask, SequencerCountSet
// and Kelvory_StartOp use without checking.
void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* parms)
{
    u32 busCode = 0;
    if (parms->data_width == 8) {
        m_DataMask = 0xFF;
        busCode = kBusCode8;
        m_SecondHalfOffset = m_FPGARevision > 3 ? kHalfOffset8New : kHalfOffset8Old;
        m_KelvoryHalfSize = kKelvoryHalfBytes;
    } else if (parms->data_width == 16) {
        m_DataMask = 0xFFFF;
        busCode = kBusCode16;
        m_SecondHalfOffset = m_FPGARevision > 3 ? kHalfOffset16New : kHalfOffset16Old;
        m_KelvoryHalfSize = kKelvoryHalfWords;
    } else {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "unsupported data width");
    }
    m_DataWidth = static_cast<u8>(parms->data_width);

    // This builds the complete register value, so an interleaved-verify setting made earlier is
    // overwritten. Address cycles and wait states are cut to their fields without an error when
    // they are too large.
    const u32 config = ((parms->addr_cycles & kSmCfgAddrCyclesMask) + (parms->two_byte_read ? kSmCfgTwoByteRead : 0)) |
                       busCode << kSmCfgBusShift | ((parms->wait_states << kSmCfgWaitShift) & kSmCfgWaitMask);
    *m_SM_CONFIG_REG_p = config;
    *m_FPGA_BRAM_p = 0;  // a different bus cycle between the write and its read-back
    const u32 configBack = *m_SM_CONFIG_REG_p;
    if (configBack != config) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "SM_COUNT_REG verify fail");
    }
    // The mask is applied before the write so that the read-back compares like with like; a page
    // size beyond the field is cut, not reported. The value is only a starting point, since each
    // operation start writes this register again.
    const u32 count = parms->page_words & kSmCountMask;
    *m_SM_START_ADDR_REG_p = count;
    *m_FPGA_BRAM_p = 0;
    const u32 countBack = *m_SM_START_ADDR_REG_p;
    if (countBack != count) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");
    }
    fc_printf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(countBack & kSmCountMask), static_cast<int>(configBack & kSmCfgAddrCyclesMask),
              (configBack & kSmCfgTwoByteRead) != 0 ? 1 : 0,
              static_cast<int>((configBack & kSmCfgWaitMask) >> kSmCfgWaitShift));

    // The delay is converted to clock counts, for example 2 us to 96. Elsewhere a nonzero delay is
    // only reported in the log and has no effect on the sequencer.
    if (IsAcceleratedBuild() && m_FPGARevision > 5) {
        *m_SM_BUSYWAIT_REG_p = parms->busy_poll_delay_us * kBusyWaitClocksPerUs;
        fc_printf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(*m_SM_BUSYWAIT_REG_p));
    } else if (parms->busy_poll_delay_us != 0) {
        fc_printf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(parms->busy_poll_delay_us));
    }
}

// Zeroing the whole status register also drops the data-source bit, so Kelvory_DataInputSel or
// SM_SetSwitchMask has to be called after this, not before.
void NANDHardwareAPI::SM_Clear()
{
    *m_SM_STATUS_REG_p |= kSmReset;
    // Hold the reset for at least one board timer count; a timer at its top value waits for the wrap.
    const u16 start = *m_BoardTimer_p;
    while (*m_BoardTimer_p == start) {
    }
    *m_SM_STATUS_REG_p = 0;
    *m_SM_START_ADDR_REG_p = 0;
    const u32 status = *m_SM_STATUS_REG_p;
    // Busy is tested ahead of the general nonzero test so that a sequencer still running gets its
    // own message.
    if ((status & kSmBusy) != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "Clear: SM busy fail");
    }
    if (status != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "Clear: SM reset failed");
    }
    // This register and the bit-error register are not written here; the reset pulse alone has to
    // clear them, and these reads prove that it did.
    if (*m_SM_COMP_Q_REG_p != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "Clear: Compare result reset failed");
    }
    if (*m_SM_BITERR_REG_p != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "Clear: BitError result reset failed");
    }
}

// The array bound in the parameter is not enforced by the language: the caller must supply five
// readable words, as all five are copied whatever the device's address cycle count.
void NANDHardwareAPI::SM_SetNandAddr(const u32 words[5], bool second)
{
    const RegPtr<u32> set = m_FPGA_ADDR_BRAM_p + (second ? kAddrBramSet2Words : 0u);
    for (u32 j = 0; j < kAddrWords; ++j) {
        set[j] = words[j];
    }
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    if (on) {
        *m_SM_CONFIG_REG_p |= kSmCfgInterleavedVerify;
    } else {
        *m_SM_CONFIG_REG_p &= ~kSmCfgInterleavedVerify;
    }
}

// Relies on m_DataMask from SM_InitNandParameters. The input must be 0 or 1 and the mux 0 or 2;
// other values raise an error after the three masks have already been written.
void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    *m_SM_SWITCH_MASK1_REG_p = m_DataMask;
    *m_SM_SWITCH_MASK2_REG_p = m_SwitchFlags;
    *m_SM_SWITCH_MASK3_REG_p = m_SwitchFlags2;
    Kelvory_DataInputSel(input);
    Kelvory_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    *m_SM_SWITCH_MASK1_REG_p = 0;
    *m_SM_SWITCH_MASK2_REG_p = 0;
    *m_SM_SWITCH_MASK3_REG_p = 0;
    Kelvory_DataInputSel(0);
    Kelvory_SetBRAM_Mux(0);
}

// The source is a byte stream and the RAM takes big-endian words, so bytes 12 34 56 78 are written
// as 0x12345678. The tail handling means the source needs no padding to a multiple of four.
void NANDHardwareAPI::CopyData2BRAM(const u8* data, bool second, u32 bytes)
{
    RegPtr<u32> dst = m_FPGA_BRAM_p;
    if (second) {
        dst = m_FPGA_BRAM3_p;
        // Below revision 4 the second page shares the first block RAM at a byte offset, which is
        // divided by 4 to index words. Kelvory builds use the separate buffer at any revision.
        if (m_FPGARevision < 4 && !IsKelvoryBuild()) {
            dst = m_FPGA_BRAM_p + kBramLowRevSecondPage / 4;
        }
    }
    const u32 whole = bytes / 4;
    // Staged in runs of cells: the same word writes, in order, as one cell at a time.
    u32 cells[kBramRunCells];
    // A 2112-byte page is 528 words: four runs of 128 and a last run of 16.
    for (u32 done = 0; done < whole;) {
        const u32 count = whole - done < kBramRunCells ? whole - done : kBramRunCells;
        for (u32 w = 0; w < count; ++w) {
            cells[w] = LoadBE32(data + 4 * (done + w));
        }
        (dst + done).BlockWrite(cells, count);
        done += count;
    }
    // The last partial word: only the bytes the source has, the rest erased.
    if (const u32 tail = bytes % 4; tail != 0) {
        // With 6 bytes, whole is 1 and tail is 2, so cell 1 receives data[4], data[5], 0xFF, 0xFF.
        // A length divisible by four touches no extra cell.
        u8 last[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (u32 b = 0; b < tail; ++b) {
            last[b] = data[4 * whole + b];
        }
        dst[whole] = LoadBE32(last);
    }
}

// Count, half flag and half offset share one register and go out in a single write. On Kelvory
// builds the page RAM start has to follow the same half, in bus units: 9216 for an 8-bit bus, 4608
// for a 16-bit one.
void NANDHardwareAPI::SequencerCountSet(u32 count, bool second)
{
    u32 value = count & kSmCountMask;
    if (second) {
        value |= kSmCountSecondHalf | ((m_SecondHalfOffset << kSmCountHalfOffsetShift) & kSmCountHalfOffsetMask);
    }
    *m_SM_START_ADDR_REG_p = value;
    if (IsKelvoryBuild()) {
        *m_KELV_PAGE_RAM_START_REG_p = second ? m_KelvoryHalfSize : 0u;
    }
}

// The count must be in place before the start bit is set. The call returns without waiting;
// SM_ProgData_GetResult collects the outcome.
void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool second)
{
    SequencerCountSet(count, second);
    *m_SM_STATUS_REG_p |= kSmStartProgram;
}

// The return value is always 0 and says nothing about the comparison, which is read later through
// SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool second, bool blank)
{
    SequencerCountSet(count, second);
    *m_SM_STATUS_REG_p |= blank ? kSmStartBlank : kSmStartCompare;
    return 0;
}

// Returns 0 once all bits of kSmStatusMask are clear, otherwise the last full status read. That
// status has at least one masked bit set, so callers can take nonzero as a timeout.
u32 NANDHardwareAPI::SequencerWait(u32 polls)
{
    u32 status = 0;
    for (u32 n = 0; n < polls; ++n) {
        status = *m_SM_STATUS_REG_p;
        if ((status & kSmStatusMask) == 0) {
            return 0;
        }
    }
    return status;
}

// Expects a nonzero status from SequencerWait. The middle text is used as a format string and must
// take exactly one unsigned argument.
u32 NANDHardwareAPI::SequencerResultDecode(u32 status, const char* const texts[3])
{
    // While the sequencer is still busy the timeout field is not consulted, and every result bit
    // is reported as failed.
    if ((status & kSmBusy) != 0) {
        fc_printf("%s", texts[0]);
        return 0xFF;
    }
    if (const u32 m = (status & kSmDutTimeoutMask) >> 4; m != 0) {
        fc_printf(texts[1], static_cast<unsigned>(m));
        // The mask is repeated four bits higher: m = 0x5 returns 0x55.
        return m | m << 4;
    }
    fc_printf("%s", texts[2]);
    return 0xFF;
}

// Zero means success. The reset pulse is sent only after a failure, and by read-modify-write, so
// the data-source selection in the same register is kept.
u8 NANDHardwareAPI::SM_ProgData_GetResult()
{
    const u32 status = SequencerWait(kProgResultPolls);
    if (status == 0) {
        return 0;
    }
    const u32 result = SequencerResultDecode(status, kProgTexts);
    *m_SM_STATUS_REG_p |= kSmReset;
    *m_SM_STATUS_REG_p &= ~kSmReset;
    return static_cast<u8>(result);
}

// A finished sequencer does not yet mean a match: the compare register supplies the result in that
// case too. After a timeout both sources are merged, so a decoded 0x22 and a compare value of 0x01
// give 0x23.
u8 NANDHardwareAPI::SM_VerData_GetResult()
{
    const u32 status = SequencerWait(kVerResultPolls);
    u32 result = 0;
    if (status == 0) {
        result = *m_SM_COMP_Q_REG_p;
    } else {
        result = SequencerResultDecode(status, kVerTexts);
        // The compare result is taken before the reset pulse clears it.
        result |= *m_SM_COMP_Q_REG_p;
        *m_SM_STATUS_REG_p |= kSmReset;
        *m_SM_STATUS_REG_p &= ~kSmReset;
    }
    // The check must precede the narrowing to u8, where a value such as 0x100 would turn into 0
    // and read as a pass.
    if (result > 0xFF) {
        fc_printf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(result));
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(result);
}

// ---- Kelvory streaming ----

void NANDHardwareAPI::KelvoryByteCountsSet(u32 bytes)
{
    *m_KELV_BYTECOUNT1_REG_p = bytes;
    *m_KELV_BYTECOUNT2_REG_p = bytes;
}

// Here `second` sets only the half flag; unlike in SequencerCountSet, the place in page RAM comes
// from the caller's byte offset. The start bit goes last, after the counts and the address are
// set.
void NANDHardwareAPI::Kelvory_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 ramOffset, bool blank,
                                      bool setByteCounts, bool second)
{
    if ((*m_SM_STATUS_REG_p & kSmBusy) != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "Kelvory_StartOp: SM is busy!");
    }
    const bool wide = m_DataWidth == 16;
    if (setByteCounts) {
        // The byte-count registers want bytes while `count` is in bus units: 2048 units on a
        // 16-bit bus become 4096.
        KelvoryByteCountsSet(wide ? count * 2 : count);
    }
    *m_SM_START_ADDR_REG_p = (count & kSmCountMask) | (second ? kSmCountSecondHalf : 0u);
    // Offsets wrap at the page RAM size of 18432 bytes: 18944 becomes 512, written as 256 on a
    // 16-bit bus.
    const u32 offset = ramOffset % kKelvPageRamBytes;
    *m_KELV_PAGE_RAM_START_REG_p = wide ? offset / 2 : offset;
    // For blank check and verify, the `blank` argument picks the start bit, not the operation
    // code. Other operations set up the registers but start nothing.
    if (op == AlgorithmTypes::DEV_OP_PROGRAM) {
        *m_SM_STATUS_REG_p |= kSmStartProgram;
    } else if (op == AlgorithmTypes::DEV_OP_BLANKCHECK || op == AlgorithmTypes::DEV_OP_VERIFY) {
        *m_SM_STATUS_REG_p |= blank ? kSmStartBlank : kSmStartCompare;
    }
}

void NANDHardwareAPI::Kelvory_CopyBRAMBuffer(u8* dst, u32 bytes, u32 ramAddress, bool setByteCounts)
{
    if (bytes % 4 != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: (nBytes%4)==0");
    }
    if (ramAddress % 4 != 0) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
    }
    if (setByteCounts) {
        KelvoryByteCountsSet(bytes);
    }
    // The RAM is read as a ring: 8 bytes from address 18428 come from cell 4607 and then cell 0.
    u32 address = ramAddress % kKelvPageRamBytes;
    for (u32 w = 0; w < bytes / 4; ++w) {
        StoreBE32(dst + 4 * w, m_KELV_PAGE_RAM_p[address / 4]);
        address = (address + 4) % kKelvPageRamBytes;
    }
}

// Bits in `clear` are removed before `set` is added, so a multi-bit field is replaced instead of
// merged with its old value. All other control bits are written back as read.
void NANDHardwareAPI::MassStorageCtlSet(u32 clear, u32 set)
{
    *m_MS_CTRL_REG_p = (*m_MS_CTRL_REG_p & ~clear) | set;
}

// The overloads differ only by argument type: passing 1 requests one page, passing true selects a
// buffer half.
void NANDHardwareAPI::SD_MassStorageLoad(int pages)
{
    if ((*m_MS_CTRL_REG_p & kMsBusy) != 0) {
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
    }
    // The field holds the page count less one, so 16 pages are stored as 15. Count and start bit
    // go out in the same write.
    MassStorageCtlSet(kMsPagesMask, ((static_cast<u32>(pages) - 1) << kMsPagesShift & kMsPagesMask) | kMsStart);
}

// Leaves the page-count field alone, so the transfer uses the count set earlier, for instance by
// SD_MassStorageSetNumPages.
void NANDHardwareAPI::SD_MassStorageLoad(bool half)
{
    MassStorageCtlSet(kMsCurrentHalf, (half ? kMsCurrentHalf : 0u) | kMsStart);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages)
{
    MassStorageCtlSet(kMsPagesMask, (static_cast<u32>(pages) - 1) << kMsPagesShift & kMsPagesMask);
}

// The error bits are taken from the same read that showed the transfer idle. All four failures
// raise the same code without text, so the line number is what tells them apart; keep the throws
// separate.
void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    u32 control = 0;
    u32 n = 0;
    for (; n < kMassStorageWaitPolls; ++n) {
        control = *m_MS_CTRL_REG_p;
        if ((control & kMsBusy) == 0) {
            break;
        }
    }
    if (n == kMassStorageWaitPolls) {
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
    }
    if ((control & kMsError1) != 0) {
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
    }
    if ((control & kMsError2) != 0) {
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
    }
    if ((control & kMsError3) != 0) {
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
    }
}

// The address must be a multiple of 4. For example, 0x400 is written as 0x800 and can match the
// masked read-back, while 0x402 gives 0x804, which never can.
void NANDHardwareAPI::Kelvory_MassStorageSetBRAMAddr(u32 address)
{
    char text[32];
    if ((*m_MS_CTRL_REG_p & kMsBusy) != 0) {
        ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "SM_BUSY\n");
    }
    const u32 doubled = address * 2;
    *m_KELV_PAGE_RAM_ADDR_REG_p = doubled;
    for (u32 i = 0; i < kBramAddrBusyChecks; ++i) {
        if ((*m_MS_CTRL_REG_p & kMsBusy) != 0) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", static_cast<int>(i));
            ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, text);
        }
    }
    // This tests stability and does not wait for the value to settle: all 10000 reads must match,
    // and the first mismatch raises the error with its index.
    for (u32 i = 0; i < kBramAddrReadBacks; ++i) {
        if ((*m_KELV_PAGE_RAM_ADDR_REG_p & kBramAddrReadBackMask) != doubled) {
            std::snprintf(text, sizeof text, "i=%03d\n", static_cast<int>(i));
            ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, text);
        }
    }
}

void NANDHardwareAPI::Kelvory_SetBRAM_Mux(int mode)
{
    if (mode != 0 && mode != 2) {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: false");
    }
    MassStorageCtlSet(kMsMuxMask, mode == 2 ? kMsMuxMode2 : 0u);
}

void NANDHardwareAPI::Kelvory_MassStorageSetAddrWrapMode(bool on) { MassStorageCtlSet(kMsAddrWrap, on ? kMsAddrWrap : 0u); }

// Reads the same bit that the bool form of SD_MassStorageLoad writes.
int NANDHardwareAPI::Kelvory_MassStorageGetCurrentBRAMBuffer() { return (*m_MS_CTRL_REG_p & kMsCurrentHalf) != 0 ? 1 : 0; }

void NANDHardwareAPI::Kelvory_DataInputSel(int input)
{
    if (input == 0) {
        *m_SM_STATUS_REG_p &= ~kSmDataFromMassStorage;
    } else if (input == 1) {
        *m_SM_STATUS_REG_p |= kSmDataFromMassStorage;
    } else {
        ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: false");
    }
}

// Undoes the streaming set-up through read-modify-write helpers without starting a transfer. The
// buffer-half bit and the page RAM address stay as they were.
void NANDHardwareAPI::Kelvory_Reset()
{
    Kelvory_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(kDefaultMassStoragePages);
}

static_assert(kDefaultMassStoragePages <= kMsMaxPages, "the page count field holds 1-64");
