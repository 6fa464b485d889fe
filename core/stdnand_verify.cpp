// Verify on the CPU and the sequencer, with the bit errors the options and the scheme allow per
// page and per block, and read into the host's image window.
#include "stdnand.h"

#include "LM_Phapi.h"
#include "StdNandInternal.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace stdnand_detail;

namespace {
constexpr u16 kPerDutCompare = 1u << 3;  // register 26: each DUT compared with its own address-register word
// Layout of a DUT's word from the counting compares: bit errors in the top 8 bits, byte index in
// the low 24. 0x03000210 stands for 3 errors up to index 528.
constexpr u32 kOverIndexMask = 0x00FFFFFFu;
constexpr u32 kOverCountShift = 24;
constexpr int kSocketCount = MAX_SOCKET_NUM;
// Single-socket port reads taken as one run when a page is read out.
constexpr u32 kReadBurstWords = 256;
} // namespace

// Selects die 0, runs one of three verify paths, then the OTP areas and a last reset. Both later
// steps run only while the result is still 0, so an earlier failure is returned unchanged.
u32 StdNand::Verify(ImagePageInfo& info)
{
    SwitchToDie(0, nullptr);
    u32 result = 0;
    if (CpuPathOnly()) {
        result = Verify_Std(info);
    } else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, nullptr) && info.xfer_mode == XFER_MODE_MASS_STORAGE) {
        result = PV_Kelvory(info, AlgorithmTypes::DEV_OP_VERIFY);
    } else {
        result = Verify_SM(info);
    }
    if (result == 0 && HasOtpAreas()) {
        result = VerifyOTP(info);
    }
    if (result == 0 && ResetDevice() != 0) {
        result = RES_VERIFY_FAIL;
    }
    return result;
}

// A read-and-verify job verifies the blocks the scheme reads, any other the blocks it programs.
u32 StdNand::VerifyBlockEnd(ImagePageInfo& info) const
{
    const u32* job = Host()->JobInfoGet();
    const u32 count = job != nullptr && job[0] == AlgorithmTypes::JOB_OP_READ_VERIFY ? m_BadBlockMgr_p->NumBlocksReadGet()
                                                                                     : m_BadBlockMgr_p->NumBlocksProgGet();
    // The end is exclusive and cut to the blocks the scheme has: begin 1000 with 100 blocks and a
    // count of 1024 ends at 1024, not 1100.
    return std::min(info.beg_blk + info.num_blks, count);
}

// Sets the page limit that the compare functions and ProcessVerifyBitFail read from
// m_ErrBitsPerPage, so it has to run before a block's first page. The stricter side wins: 8 from
// the options and 4 from the scheme give 4.
void StdNand::ErrBitsForBlock(u32 block)
{
    m_ErrBitsPerPage = std::min(m_ErrBitsPerPageCfg, m_BadBlockMgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block)));
}

// With on-chip ECC the device writes its own ECC into the spare words: only the main words are compared.
u32 StdNand::WordsCompared(u32 block, u32 words)
{
    if (QueryExpOnChipECCState(static_cast<int>(block)) == 0) {
        return words;
    }
    // A page with less data than the main area keeps its own length; 2112 words with 2048 main
    // words come down to 2048.
    return std::min(words, m_MainWords);
}

// The CPU path. ForEachSelectedBlock supplies the translated blocks and ForEachDie runs the block
// compare on the dies. An error from a block, a timeout included, is passed on as RES_VERIFY_FAIL.
u32 StdNand::Verify_Std(ImagePageInfo& info)
{
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(info.beg_blk),
              static_cast<int>(info.beg_blk + info.num_blks - 1));
    const u32 end = VerifyBlockEnd(info);
    CeSet(false);
    const u32 result = ForEachSelectedBlock(
        info.beg_blk, end, kBlockOpMapProgram, m_BlkSelectBase,
        [&](u32 block, const u32*, const u32* dieBlocks, const u32* dieIndex) {
            // The ECC state is asked for block by block, so the device is switched before the
            // pages of that block are read.
            SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
            return ForEachDie(dieIndex, [&] { return static_cast<int>(VerifyBlock_Std(info, block, dieBlocks)); }) != 0
                       ? u32{RES_VERIFY_FAIL}
                       : 0u;
        });
    // A failed reset takes the place of whatever the blocks returned.
    if (ResetDevice() != 0) {
        return RES_VERIFY_FAIL;
    }
    return result;
}

// The sequencer path. The checks that end the job early come before the device or the controller
// is touched; from the first reset on there is no early return, so the switch mask and the device
// are reset at the end in each case.
u32 StdNand::Verify_SM(ImagePageInfo& info)
{
    FlashProgAPI* host = Host();
    const u32 pages = PagesVerified();
    const u32 end = VerifyBlockEnd(info);
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(info.beg_blk), static_cast<int>(end - 1));
    if (pages < m_PagesPerBlk) {
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    }
    if (info.beg_blk >= end) {
        return 0;
    }
    const u32* job = host->JobInfoGet();
    if (m_bVerifyAfterProg && job != nullptr && job[0] == AlgorithmTypes::JOB_OP_VERIFY) {
        // The sequencer verified every page while it programmed.
        dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
        return 0;
    }
    NANDHardwareAPI& api = *m_nand_api_p;
    const bool resetFailed = ResetDevice() != 0;
    const bool stop = host->SysEvtChk() != 0;
    GangRead();
    CeSet(false);
    api.SM_Clear();
    api.SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_BusCompMask);
    // The reset and the stop check have both run by now, and a stop request outranks a failed
    // reset.
    u32 result = stop ? u32{RES_ABORT} : (resetFailed ? u32{RES_PROG_FAIL} : 0u);
    if (result == 0) {
        result = ForEachSelectedBlock(
            info.beg_blk, end, kBlockOpMapProgram, 0, [&](u32 block, const u32*, const u32* dieBlocks, const u32* dieIndex) {
                // SetChipECC runs with the switch mask cleared, and mask 2 is set again before the
                // sequencer gets the block's pages. VerifyBlock_SM does the same around pages the
                // CPU reads itself.
                api.SM_ResetSwitchMask();
                SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
                api.SM_SetSwitchMask(2, 1);
                return ForEachDie(dieIndex, [&] { return static_cast<int>(VerifyBlock_SM(info, block, dieBlocks)); }) != 0
                           ? u32{RES_VERIFY_FAIL}
                           : 0u;
            });
    }
    // Done after a failure or a stop as well, so that the final reset does not run with the
    // sequencer's switch mask still set.
    api.SM_ResetSwitchMask();
    if (ResetDevice() != 0) {
        return RES_VERIFY_FAIL;
    }
    return result;
}

// Compares one block on one die, page by page, and ends at the first page that returns an error. A
// page for which PageDataTake delivers nothing is passed over and needs no release.
u32 StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 logical, const u32* dieBlocks)
{
    ErrBitsForBlock(logical);
    // A finite error budget for the block is reported as a configuration error here; such budgets
    // are counted down on the sequencer path, in VerifyBlock_SM.
    if (m_BadBlockMgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(logical)) < kBlockBudgetUnlimited) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "TotallyErrorBitsAllowedInBlock not supported on Moravel");
    }
    u32 result = 0;
    for (u32 page = 0; page < m_PagesPerBlk && result == 0; ++page) {
        PageData data;
        if (!PageDataTake(info, logical, page, data)) {
            continue;
        }
        if (PageReadStart(logical, dieBlocks, page, PageReadStyle::Verify) != 0) {
            // There is no return here because the page's data still has to go back through
            // PageDataRelease; the loop condition then ends the block.
            result = RES_TIMEOUT;
        } else {
            const u32 words = WordsCompared(logical, data.words);
            result = data.mode == BadBlockMgr::DATA_MODE_GANG ? PageVerifyGang(logical, page, data.data[0], words)
                                                              : PageVerifySet(logical, page, data.data, words);
        }
        PageDataRelease(data);
    }
    // Runs after a failed block too, and a failing reset then replaces the block's result.
    if ((m_DevParms_p->reset_flags & Flags::kResetAfterVerifyBlock) && ResetDie() != 0) {
        return RES_VERIFY_FAIL;
    }
    return result;
}

// The page's big-endian device words as values, for the word compares.
const u16* StdNand::PageWordsLoad(const u8* data, u32 words)
{
    // Allocated on first use and kept. Each call fills the same buffer, so the returned words last
    // only until the next call.
    if (m_PageWords_p == nullptr) {
        m_PageWords_p = new u16[m_PageWords];
    }
    words = std::min(words, m_PageWords);
    for (u32 k = 0; k < words; ++k) {
        // The bytes 12 34 become the value 0x1234, whatever the byte order of the CPU.
        m_PageWords_p[k] = LoadBE16(data + 2 * k);
    }
    return m_PageWords_p;
}

// Compares a page whose data is the same for all DUTs in one call; failing has one bit per DUT. A
// page limit of 0 uses the plain compare, any other the counting one, which also fills over for
// each DUT.
u32 StdNand::PageVerifyGang(u32 block, u32 page, const u8* data, u32 words)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    CompareMaskSet(m_BusCompMask);
    const bool wide = m_DataWidth == 16;
    if (wide) {
        // PageWordsLoad fills no more than m_PageWords words, so the compare must not be given a
        // larger count.
        words = std::min(words, m_PageWords);
    }
    u16 failing = 0;
    u32 over[kSocketCount] = {};
    const bool allowance = m_ErrBitsPerPage != 0;
    if (!allowance) {
        failing = wide ? api.DataCompareBuff16(PageWordsLoad(data, words), words) : api.DataCompareBuff8(data, words);
    } else {
        const int allowed = static_cast<int>(m_ErrBitsPerPage);
        failing = wide ? api.DataCompareBuff16(PageWordsLoad(data, words), words, allowed, over)
                       : api.DataCompareBuff8(data, words, allowed, over);
        int counts[kSocketCount];
        for (int dut = 0; dut < kSocketCount; ++dut) {
            counts[dut] = static_cast<int>(over[dut] >> kOverCountShift);
        }
        // Called for its log and its bookkeeping. Which DUTs fail is decided by the compare's own
        // mask, so the return value is not used.
        ProcessVerifyBitFail(block, page, 0, counts);
    }
    if (failing == 0) {
        return 0;
    }
    // An answer other than 0 means carry on: the page then returns 0 although failing is set.
    const u8 answer = MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<u8>(failing & 0xFFu),
                                 DeviceAddrCompute(block, page), *m_CompareData_p);
    if (allowance) {
        for (int dut = 0; dut < kSocketCount; ++dut) {
            if (failing & (1u << dut)) {
                EventLogPrintf("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", dut,
                               static_cast<int>(over[dut] >> kOverCountShift),
                               static_cast<int>(over[dut] & kOverIndexMask), static_cast<int>(block),
                               static_cast<int>(page));
            }
        }
    }
    return answer == 0 ? u32{RES_VERIFY_FAIL} : 0u;
}

// Each DUT against its own data, word by word. A DUT without data sits the page out; a DUT
// already failed on this page is not reported again.
u32 StdNand::PageVerifySet(u32 block, u32 page, u8* const data[MAX_SOCKET_NUM], u32 words)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    CompareMaskSet(m_BusCompMask);
    const bool wide = m_DataWidth == 16;
    // An 8-bit device takes part with its low byte only, both in the filler word and in the bit
    // count.
    const u16 bits = wide ? 0xFFFF : 0x00FF;
    int counts[kSocketCount] = {};
    u8 reported = 0;
    for (u32 w = 0; w < words; ++w) {
        u16 expected[kSocketCount];
        for (int dut = 0; dut < kSocketCount; ++dut) {
            // All ones merely fill the register of a DUT without data; its mismatches are dropped
            // below, where data[dut] is tested again.
            expected[dut] = data[dut] == nullptr ? bits : (wide ? LoadBE16(data[dut] + 2 * w) : data[dut][w]);
            *api.m_DutAddrReg_p[dut] = expected[dut];
        }
        // The order matters: expected words first, then the mode bit, then the read. The old mode
        // is put back right after this one read, so that the per-DUT compare does not carry over
        // to other gang cycles.
        const u16 mode = *api.m_AddrModeReg_p;
        *api.m_AddrModeReg_p = static_cast<u16>(mode | kPerDutCompare);
        const u16 failing = GangRead();
        *api.m_AddrModeReg_p = mode;
        // The same registers feed per-DUT bits into gang writes, so no expected word is left in
        // them.
        for (int dut = 0; dut < kSocketCount; ++dut) {
            *api.m_DutAddrReg_p[dut] = 0;
        }
        if (failing == 0) {
            continue;
        }
        u16 values[kSocketCount];
        GetDutsValue(values);
        for (int dut = 0; dut < kSocketCount; ++dut) {
            // Counting goes on only until a DUT has passed the page limit. With a limit of 4 and 3
            // errors so far, a word with 3 more gives 6, and later words no longer add to it.
            if ((failing & (1u << dut)) && data[dut] != nullptr && static_cast<u32>(counts[dut]) <= m_ErrBitsPerPage) {
                // Expected 0xF0 and read 0xB1 differ in 0x41, which adds 2 bit errors.
                counts[dut] += std::popcount(static_cast<unsigned>((expected[dut] ^ values[dut]) & bits));
            }
        }
        u16 fail = ProcessVerifyBitFail(block, page, 0, counts);
        fail = static_cast<u16>(fail & ~reported);
        if (fail == 0) {
            continue;
        }
        reported = static_cast<u8>(reported | fail);
        if (m_ErrBitsPerPage != 0) {
            for (int dut = 0; dut < kSocketCount; ++dut) {
                if (fail & (1u << dut)) {
                    EventLogPrintf("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", dut,
                                   counts[dut], static_cast<int>(w), static_cast<int>(block), static_cast<int>(page));
                }
            }
        }
        // The address points at the word itself. An answer other than 0 goes on with the rest of
        // the page, where the other DUTs can still fail, and the page may then end with 0.
        if (MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<u8>(fail & 0xFFu), DeviceAddrCompute(block, page) + w,
                       0) == 0) {
            return RES_VERIFY_FAIL;
        }
    }
    return 0;
}

// Weighs bit errors against the page limit and the block budget and returns the DUTs that fail,
// one bit each. If counts is given, it holds the totals and mask has no effect. If it is null,
// mask is the sequencer's result and the totals come from the bit-error register.
u16 StdNand::ProcessVerifyBitFail(u32 block, u32 page, u16 mask, const int* counts)
{
    u32 bitErrors = 0;
    u32 result = 0;
    if (counts == nullptr) {
        bitErrors = *m_nand_api_p->m_SM_BITERR_REG_p;
        // With no errors counted there is nothing to forgive, so the reported failures stand as
        // they are.
        if (bitErrors == 0) {
            return mask;
        }
        result = mask;
    }
    for (int dut = 0; dut < kSocketCount; ++dut) {
        u32 found = 0;
        if (counts != nullptr) {
            if (counts[dut] <= 0) {
                continue;
            }
            found = static_cast<u32>(counts[dut]);
        } else {
            // Bit dut marks a failure, and bit dut + 4 keeps it from being forgiven. A mask of
            // 0x22 leaves DUT 1 failed without a look at its count.
            if ((mask & (1u << dut)) == 0 || (mask & (1u << (dut + 4))) != 0) {
                continue;
            }
            // The register holds four bits per DUT: 0x0030 means 3 errors on DUT 1.
            found = (bitErrors >> (4 * dut)) & 0xFu;
        }
        // Sockets count the other way round: DUT 0 is socket 4 and DUT 3 is socket 1.
        const int socket = kSocketCount - dut;
        // The budget is stored as s32. Read as u32, a limit too large for s32 counts as a large
        // number and not as a negative one.
        u32& budget = reinterpret_cast<u32&>(m_BlockErrBudget[dut]);
        // Both limits must hold. With 4 allowed per page and 5 left in the block, a page with 3
        // errors passes and leaves 2; another page with 3 then fails on the budget, although it is
        // within the page limit.
        if (found <= m_ErrBitsPerPage && found <= budget) {
            result &= ~(1u << dut);
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", static_cast<int>(block),
                      static_cast<int>(page), socket, static_cast<int>(found));
        } else {
            result |= 1u << dut;
            EventLogPrintf("Verify blk %d page %d - fail Skt%d (%d bit-errors)", static_cast<int>(block),
                           static_cast<int>(page), socket, static_cast<int>(found));
        }
        // The budget is charged whether or not the page passed. Once it is down to 0, a single
        // further bit error on this DUT fails its page.
        if (budget >= found) {
            budget -= found;
        } else {
            EventLogPrintf("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this "
                           "block)",
                           static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(found),
                           static_cast<int>(budget));
            budget = 0;
        }
    }
    return static_cast<u16>(result & 0xFFFFu);
}

// The sequencer's result of the page before `page`, reported at that page.
int StdNand::SmVerifyResultHandle(u32 block, u32 page)
{
    // The page argument must be at least 1, since the page before it is the one that gets judged
    // and addressed.
    const u8 bits = m_nand_api_p->SM_VerData_GetResult();
    if (bits == 0) {
        return 0;
    }
    const u16 failing = ProcessVerifyBitFail(block, page - 1, bits, nullptr);
    if (failing == 0) {
        return 0;
    }
    dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    // An answer other than 0 lets the block go on as if the page had passed.
    return MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<u8>(failing & 0xFFu), DeviceAddrCompute(block, page - 1),
                      *m_CompareData_p) == 0
               ? static_cast<int>(RES_VERIFY_FAIL)
               : 0;
}

// Overlaps two pages: the address and data of the next page go into the other buffer before the
// previous result is fetched, and only then does the next compare start. An error therefore shows
// up one step late, and the last page needs a fetch of its own after the loop.
u32 StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 logical, const u32* dieBlocks)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    ErrBitsForBlock(logical);
    const s32 budget = static_cast<s32>(m_BadBlockMgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(logical)));
    // Each call starts with the full budget for each DUT; ProcessVerifyBitFail draws it down from
    // page to page.
    for (s32& dutBudget : m_BlockErrBudget) {
        dutBudget = budget;
    }
    const u32 pages = PagesVerified();
    bool second = false;
    u32 result = 0;
    for (u32 page = 0; page < pages && result == 0; ++page) {
        PageData data;
        if (!PageDataTake(info, logical, page, data)) {
            continue;
        }
        const u32 words = WordsCompared(logical, data.words);
        u32 address[5];
        GenerateDevAddr(dieBlocks, page, address);
        api.SM_SetNandAddr(address, second);
        if (data.mode == BadBlockMgr::DATA_MODE_GANG) {
            // The full page is loaded even when WordsCompared shortens the compare to the main
            // words.
            api.CopyData2BRAM(data.data[0], second, BusBytes() * data.words);
        }
        // The previous result is fetched before another compare starts, as both buffers share one
        // result. Page 0 has no page before it.
        result = page == 0 ? 0 : static_cast<u32>(SmVerifyResultHandle(logical, page));
        if (result == 0 && data.mode == BadBlockMgr::DATA_MODE_GANG) {
            api.SM_DataCompareBuff8(words, second, true);
        } else if (result == 0) {
            // Data that differs per DUT does not fit the one shared buffer. The CPU reads and
            // compares such a page itself with the switch mask cleared, and mask 2 is set again
            // afterwards even if the page failed.
            api.SM_ResetSwitchMask();
            result = PageReadStart(logical, dieBlocks, page, PageReadStyle::Verify) != 0
                         ? RES_TIMEOUT
                         : PageVerifySet(logical, page, data.data, words);
            api.SM_SetSwitchMask(2, 1);
        }
        second = !second;
        PageDataRelease(data);
    }
    if (result != 0) {
        return result;
    }
    // With 64 pages the loop fetches the results of pages 0 to 62, and this call takes page 63.
    return static_cast<u32>(SmVerifyResultHandle(logical, pages));
}

// ---- read ----

// The DUT behind the single-socket port has no block on the device for the block translated last.
bool StdNand::ReadDutOffDevice() const
{
    u16 dut = 0;
    LM_Phapi::ActiveReadDUTGet(&dut);
    // DUT numbers start at 1 here, and 0 gives false. DUT 3 is looked up in bit 2.
    return dut >= 1 && (m_OffDeviceDuts >> (dut - 1) & 1u) != 0;
}

// What the scheme asks to read of a block that is not on the device reads as erased words.
void StdNand::ReadErasedBlock(ImagePageInfo& info, u32 block)
{
    for (u32 page = 0; page < m_PagesPerBlk; ++page) {
        const u32 words = m_BadBlockMgr_p->NumWordsReadPerPageGet(block, page);
        u8* into = nullptr;
        m_BadBlockMgr_p->PageDataGetRead(block, page, into, info);
        // Pages for which the scheme hands out no buffer are left alone.
        if (into != nullptr) {
            std::memset(into, 0xFF, words * BusBytes());
        }
    }
}

// Reads one DUT through the single-socket port straight into the buffers that PageDataGetRead
// hands out. The first error or a stop request ends the block loop, but the final reset is still
// done.
u32 StdNand::Read(ImagePageInfo& info)
{
    FlashProgAPI* host = Host();
    const u32 end = std::min(info.beg_blk + info.num_blks, m_BadBlockMgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(info.beg_blk), static_cast<int>(end - 1));
    m_bReadRan = true;
    SwitchToDie(0, nullptr);
    CeSet(false);
    const bool wide = m_DataWidth == 16;
    u32 result = 0;
    for (u32 block = info.beg_blk; block < end && result == 0; ++block) {
        if (host->SysEvtChk() != 0) {
            result = RES_ABORT;
            break;
        }
        u32 physical[MAX_SOCKET_NUM] = {};
        u32 dieBlocks[MAX_SOCKET_NUM];
        u32 dieIndex[MAX_SOCKET_NUM];
        // Has to come before ReadDutOffDevice, which looks at the outcome of the latest
        // translation.
        BlockNumTranslate(block, physical, dieBlocks, dieIndex);
        if (ReadDutOffDevice()) {
            ReadErasedBlock(info, block);
            continue;
        }
        result = static_cast<u32>(ForEachDie(dieIndex, [&] {
            for (u32 page = 0; page < m_PagesPerBlk; ++page) {
                const u32 words = m_BadBlockMgr_p->NumWordsReadPerPageGet(block, page);
                u8* into = nullptr;
                m_BadBlockMgr_p->PageDataGetRead(block, page, into, info);
                // Without a buffer the page is not wanted, so the device is not read for it.
                if (into == nullptr) {
                    continue;
                }
                // Phase 1 covers starting the page read and phase 2 moving its data; the reset at
                // the end is bracketed in the same way.
                host->ReadPhaseMark(1);
                if (PageReadStart(block, dieBlocks, page, PageReadStyle::Read) != 0) {
                    return static_cast<int>(RES_READ_FAIL);
                }
                host->ReadPhaseMark(2);
                const RegRef<u16> port = *m_nand_api_p->m_SingleSktPort_p;
                u16 burst[kReadBurstWords];
                // A page of 2112 words takes eight runs of 256 and one of 64.
                for (u32 done = 0; done < words;) {
                    const u32 count = std::min(words - done, kReadBurstWords);
                    port.RepeatRead(burst, count);
                    for (u32 k = 0; k < count; ++k, ++done) {
                        if (wide) {
                            // High byte first, the order PageWordsLoad takes apart again: 0x1234
                            // is stored as 12 34.
                            StoreBE16(into + 2 * done, burst[k]);
                        } else {
                            into[done] = static_cast<u8>(burst[k]);
                        }
                    }
                }
            }
            return 0;
        }));
    }
    if (result == 0 && HasOtpAreas()) {
        result = ReadOTP(info);
    }
    host->ReadPhaseMark(1);
    // A failed reset overrides the earlier result and also keeps the new image from being
    // announced below.
    if (ResetDevice() != 0) {
        result = RES_READ_FAIL;
    }
    host->ReadPhaseMark(2);
    if (result == 0) {
        m_BadBlockMgr_p->NewImageDataNotify();
    }
    return result;
}
