// Program: the first-program tasks, the CPU and sequencer paths, the program status checks,
// free-page skipping and the blocks the scheme wants pre-programmed.
#include "stdnand.h"

#include "DeviceModule.h"
#include "LM_Phapi.h"
#include "StdNandOptions.h"
#include "StdNandInternal.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>

using namespace stdnand_detail;

// Programs image data into the NAND devices of several sockets at once. Program first runs the
// tasks due after power-up, then hands the block range to the CPU path, the sequencer path or
// PV_Kelvory. The first two share ProgramLoop, which translates each block and calls a block
// routine per die. Status is taken late: a page is confirmed and its result collected before the
// next one starts, with m_bCpuProgStatusPending telling whether a CPU-written page is still owed a
// check. Tables of free pages, filled from the image, let erased pages be left out.
u32 g_LastFreePageCheckBlock = 0;

namespace {
constexpr u32 kMarkBadBlockScheme = 88;
constexpr u16 kNoFreeSpace = 0xFFFF;

// Erased NAND reads 0xFF, so programming such data would change nothing. A length of 0 also counts
// as erased.
bool AllErased(const u8* data, u32 bytes)
{
    for (u32 k = 0; k < bytes; ++k) {
        if (data[k] != 0xFF) {
            return false;
        }
    }
    return true;
}
} // namespace

// A return ahead of the main path, after a failed reset or a failure in PreProgVeriBlocks, leaves
// bit 0 of m_FirstOpFlags set, so the first-time tasks run again on the next call. Once the main
// path has run, the bit is cleared whatever the result.
u32 StdNand::Program(ImagePageInfo& info)
{
    SwitchToDie(0, nullptr);
    const bool firstProgram = (m_FirstOpFlags & 1u) != 0;
    if (firstProgram && m_MarkBadState == 0) {
        WriteNewBadBlocks();
    }
    if (ResetDevice() != 0) {
        return RES_PROG_FAIL;
    }
    CeSet(false);
    if (firstProgram) {
        u32 value = 0;
        OptionGet(stdnand_opt::kFillBadBlockZero, &value);
        // The scheme can turn the zero fill on when the option is off, but it cannot turn it off.
        if (m_BadBlockMgr_p->FillBadBlocksWithZeros() == 1) {
            value = 1;
        }
        if (value == 1) {
            FillBadBlock();
        }
        OptionGet(stdnand_opt::kBBHandlingType, &value);
        if (value == kMarkBadBlockScheme) {
            MarkBadBlock();
        }
        if (const u32 result = PreProgVeriBlocks(); result != 0) {
            return result;
        }
    }

    u32 result = 0;
    // The order of the tests matters: a CPU-only set-up takes its path whatever the transfer mode.
    // PV_Kelvory needs both the support flag and mass-storage transfer, and the rest goes to the
    // sequencer.
    if (CpuPathOnly()) {
        result = Program_Std(info);
    } else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, nullptr) && info.xfer_mode == XFER_MODE_MASS_STORAGE) {
        result = PV_Kelvory(info, AlgorithmTypes::DEV_OP_PROGRAM);
    } else {
        result = Program_SM(info);
    }
    if (result == 0 && HasOtpAreas()) {
        result = ProgramOTP(info);
    }
    if (result == 0 && ResetDevice() != 0) {
        result = RES_PROG_FAIL;
    }
    m_FirstOpFlags = static_cast<u8>(m_FirstOpFlags & ~1u);
    return result;
}

// The block loop both paths share: the stop request, the block map (the CPU path asks at
// block + the select base), translation, the on-chip ECC state and each die's block.
u32 StdNand::ProgramLoop(ImagePageInfo& info, bool sequencer)
{
    FlashProgAPI* host = Host();
    // The range is cut at the scheme's block count: 100 blocks from block 1000 with a count of
    // 1024 stop after block 1023. A start at or past the count gives an empty loop and the result
    // 0.
    const u32 end = std::min(info.beg_blk + info.num_blks, m_BadBlockMgr_p->NumBlocksProgGet());
    const u32 mapBase = sequencer ? 0 : m_BlkSelectBase;
    for (u32 block = info.beg_blk; block < end; ++block) {
        if (host->SysEvtChk() != 0) {
            return RES_ABORT;
        }
        if (!host->BlockOpMapGet(kBlockOpMapProgram, block + mapBase)) {
            continue;
        }
        u32 physical[MAX_SOCKET_NUM] = {};
        u32 dieBlocks[MAX_SOCKET_NUM];
        u32 dieIndex[MAX_SOCKET_NUM];
        BlockNumTranslate(block, physical, dieBlocks, dieIndex);
        if (sequencer) {
            m_nand_api_p->SM_ResetSwitchMask();
        }
        const u8 ecc = QueryExpOnChipECCState(static_cast<int>(block));
        // Devices still programming the previous block's last page ignore the ECC switch: that
        // page's status is taken first, reported where the next page's check would report it.
        if (ecc != m_ChipECCState && m_bCpuProgStatusPending && GetProgResult(block, dieBlocks, 0) != 0) {
            return RES_PROG_FAIL;
        }
        SetChipECC(ecc);
        const int failed = ForEachDie(dieIndex, [&] {
            return static_cast<int>(sequencer ? ProgramBlock_SM(info, block, dieBlocks)
                                              : ProgramBlock_Std(info, block, dieBlocks));
        });
        // A failure from any block routine leaves here as RES_PROG_FAIL, so the RES_TIMEOUT of
        // ProgramBlock_Std does not reach the caller as such.
        if (failed != 0) {
            return RES_PROG_FAIL;
        }
    }
    return 0;
}

// The last page of the range has no next page to collect its status, so ProgStatusCheck does it
// ahead of the closing reset. That reset also runs after a failure. The image's marks count as
// checked only when the whole range went through.
u32 StdNand::Program_Std(ImagePageInfo& info)
{
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(info.beg_blk),
              static_cast<int>(info.beg_blk + info.num_blks - 1));
    u32 result = ResetDevice() != 0 ? u32{RES_PROG_FAIL} : 0u;
    CeSet(false);
    m_bImageMarksDone = false;
    if (result == 0) {
        result = ProgramLoop(info, false);
    }
    if (result == 0) {
        result = static_cast<u32>(ProgStatusCheck());
    }
    if (ResetDevice() != 0) {
        result = RES_PROG_FAIL;
    }
    if (result == 0) {
        m_bImageMarksDone = true;
    }
    return result;
}

// An empty range returns 0 before the devices are touched. The switch mask is reset after the loop
// whatever its result, and before ProgStatusCheck, which polls through the CPU.
u32 StdNand::Program_SM(ImagePageInfo& info)
{
    const u32 end = std::min(info.beg_blk + info.num_blks, m_BadBlockMgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(info.beg_blk), static_cast<int>(end - 1));
    if (info.beg_blk >= end) {
        return 0;
    }
    if (ResetDevice() != 0) {
        return RES_PROG_FAIL;
    }
    CeSet(false);
    if (Host()->SysEvtChk() != 0) {
        return RES_ABORT;
    }
    NANDHardwareAPI& api = *m_nand_api_p;
    GangRead();
    api.SM_Clear();
    api.SM_SetInterleavedVerify(m_bVerifyAfterProg);
    CompareMaskSet(m_BusCompMask);
    u32 result = ProgramLoop(info, true);
    api.SM_ResetSwitchMask();
    if (result == 0) {
        result = static_cast<u32>(ProgStatusCheck());
    }
    if (ResetDevice() != 0) {
        result = RES_PROG_FAIL;
    }
    return result;
}

// Returns false when no DUT has data for the page. The pointers are nulled first, so that one the
// scheme does not fill stays null for CheckDutlife. If only some DUTs have data, the rest are
// switched out until PageDataRelease, which therefore has to follow each true result.
bool StdNand::PageDataTake(ImagePageInfo& info, u32 block, u32 page, PageData& out)
{
    out.words = m_BadBlockMgr_p->NumWordsProgPerPageGet(block, page);
    out.mode = BadBlockMgr::DATA_MODE_GANG;
    for (u8*& pointer : out.data) {
        pointer = nullptr;
    }
    m_BadBlockMgr_p->PageDataGet(block, page, out.mode, out.data, info);
    const u8 duts = CheckDutlife(out.mode, out.data);
    // With four DUTs, a mask of 0x5 is partial and leaves DUTs 0 and 2 active, while 0xF needs no
    // switching.
    out.partial = duts != 0 && (duts & kDutBits) != kDutBits;
    if (out.partial) {
        SetDutsState(duts & kDutBits);
    }
    return duts != 0;
}

// Goes back to the DUTs of the current block and not to all sockets, so a DUT left out of the
// block stays out.
void StdNand::PageDataRelease(const PageData& page)
{
    if (page.partial) {
        SetDutsState(m_BlockDuts);
    }
}

// Acts only on pages that carry a bad-block mark, and no longer once a complete CPU run has set
// m_bImageMarksDone.
void StdNand::ImageMarkCheck(const PageData& data, u32 block, u32 page)
{
    if (!m_bCheckBBMarkInData || m_bImageMarksDone) {
        return;
    }
    const int markPages = GetBBMarkPages(static_cast<int>(block));
    bool markPage = false;
    for (int j = 0; j < markPages && !markPage; ++j) {
        markPage = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), j)) == page;
    }
    if (!markPage) {
        return;
    }
    // The scheme's own mark table comes first. The 16-bit table serves pages with fewer data words
    // than the main area, and in other cases the check gets null.
    const u16* table = nullptr;
    if (m_BadBlockMgr_p->HasSpecialBBmark()) {
        table = m_BadBlockMgr_p->GetSpecialBBmark();
    } else if (m_DataWidth == 16 && data.words < m_MainWords) {
        table = default_BBmark_16bitsmallpage;
    }
    CheckImageBadBlkmark(data.words, data.data, data.mode, block, page, table);
}

// The free-page test comes first, so a skipped page never changes the DUT selection. After a true
// result the caller must call PageDataRelease on each way out, as ProgramBlock_Std does before its
// timeout return.
bool StdNand::PageToProgram(ImagePageInfo& info, u32 logical, u32 page, PageData& data)
{
    if (SkipPageAsFree(logical, page) || !PageDataTake(info, logical, page, data)) {
        return false;
    }
    ImageMarkCheck(data, logical, page);
    return true;
}

// The status of a page is collected just before the next page is set up, so the last page may
// still be busy on return. The caller has to collect it, as ProgramLoop, Program_Std and
// PreProgVeriBlocks do.
u32 StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 logical, const u32* dieBlocks)
{
    CheckBlockFreePages(info, logical);
    const int polls = static_cast<int>(m_DevParms_p->prog_poll_count);
    u32 result = 0;
    for (u32 page = 0; page < m_PagesPerBlk && result == 0; ++page) {
        PageData data;
        if (!PageToProgram(info, logical, page, data)) {
            continue;
        }
        result = static_cast<u32>(GetProgResult(logical, dieBlocks, page));
        if (result == 0 && BlkAddSet(Cmd::kProgramSetup, false, logical, dieBlocks, page, polls, false) != 0) {
            PageDataRelease(data);
            return RES_TIMEOUT;
        }
        if (result == 0) {
            PageProgramWrite(data);
            CommandSend(Cmd::kProgramConfirm);
            CpuSpin(kSpinAfterCommand);
            m_bCpuProgStatusPending = true;
            // With this flag the page's status is taken at once, so a failure is reported at the
            // page itself and not at the next one.
            if (m_DevParms_p->nand_flags & Flags::kNandProgStatusEachPage) {
                result = static_cast<u32>(GetProgResult(logical, dieBlocks, page));
            }
        }
        PageDataRelease(data);
    }
    return result;
}

void StdNand::PageProgramWrite(const PageData& data)
{
    // In gang mode one buffer, data[0], serves all DUTs; otherwise each DUT has its own pointer.
    if (data.mode == BadBlockMgr::DATA_MODE_GANG) {
        PageProgramGang(data.data[0], data.words);
    } else {
        PageProgramSet(data.data, data.words);
    }
}

// Works with two buffers in turn: one is filled while the page sent from the other is still being
// programmed. Only pages with the same data for all DUTs go this way. The others go through the
// CPU, which needs the switch mask lifted before its bus cycles and put back after them.
u32 StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 logical, const u32* dieBlocks)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_SetSwitchMask(2, 1);
    CheckBlockFreePages(info, logical);
    const int polls = static_cast<int>(m_DevParms_p->prog_poll_count);
    bool second = false;
    u32 result = 0;
    for (u32 page = 0; page < m_PagesPerBlk && result == 0; ++page) {
        PageData data;
        if (!PageToProgram(info, logical, page, data)) {
            continue;
        }
        u32 address[5];
        GenerateDevAddr(dieBlocks, page, address);
        api.SM_SetNandAddr(address, second);
        if (data.mode == BadBlockMgr::DATA_MODE_GANG) {
            // Copying before the status is read makes use of the previous page's program time. The
            // length is in bytes: 1056 words on a 16-bit bus are 2112.
            api.CopyData2BRAM(data.data[0], second, BusBytes() * data.words);
            result = static_cast<u32>(GetProgResult(logical, dieBlocks, page));
            if (result == 0) {
                api.SM_DataWriteBuff8(data.words, second);
            }
        } else {
            // Pages of their own per DUT go out through the CPU, with the status read as on the CPU path.
            result = static_cast<u32>(GetProgResult(logical, dieBlocks, page));
            api.SM_ResetSwitchMask();
            if (result == 0) {
                if (BlkAddSet(Cmd::kProgramSetup, false, logical, dieBlocks, page, polls, false) != 0) {
                    result = RES_TIMEOUT;
                } else {
                    PageProgramSet(data.data, data.words);
                    CommandSend(Cmd::kProgramConfirm);
                    CpuSpin(kSpinAfterCommand);
                    m_bCpuProgStatusPending = true;
                    if (BusyWait(polls, AlgorithmTypes::DEV_OP_PROGRAM, DeviceAddrCompute(logical, page), true) != 0) {
                        result = RES_PROG_FAIL;
                    } else {
                        // Taking the status here clears m_bCpuProgStatusPending, so at the next
                        // page GetProgResult asks the sequencer again.
                        result = static_cast<u32>(CpuProgResult(logical, page));
                    }
                }
            }
            api.SM_SetSwitchMask(2, 1);
        }
        second = !second;
        PageDataRelease(data);
    }
    if (result != 0) {
        api.SM_ResetSwitchMask();
        return result;
    }
    // The last page has no next page to collect its status, hence this extra call. The page number
    // passed is one past the last.
    result = static_cast<u32>(GetProgResult(logical, dieBlocks, m_PagesPerBlk));
    api.SM_ResetSwitchMask();
    return result;
}

// ---- program status ----

void StdNand::ProgStatusCompareSet()
{
    // A good status has the ready and not-protected bits set and the fail bit clear. These bits
    // are 0 in the mask, which takes them into the compare, and the others are ignored. With ready
    // 0x40, not-protected 0x80 and fail 0x01, the data would be 0xC0 and the mask 0xFF3E.
    CompareDataSet(static_cast<u16>(m_ReadyMask | kStatusNotProtected));
    CompareMaskSet(static_cast<u16>(~(m_ReadyMask | kStatusNotProtected | kStatusFail)));
}

// Returns 0 as soon as all DUTs match, otherwise the DUTs that differed at the last poll. A busy
// device and a failed one look alike here, so a failure costs the full poll count before it is
// reported.
u16 StdNand::ProgStatusPoll()
{
    ProgStatusCompareSet();
    CommandSend(Cmd::kReadStatus);
    const bool statusEachPoll = (m_DevParms_p->algo_flags & Flags::kAlgoStatusBeforePoll) != 0;
    u16 failing = 0;
    for (u32 poll = 0; poll < m_DevParms_p->prog_poll_count; ++poll) {
        failing = GangRead();
        if (failing == 0) {
            return 0;
        }
        if (statusEachPoll) {
            CommandSend(Cmd::kReadStatus);
        }
        CpuSpin(kSpinAfterCommand);
    }
    return failing;
}

// MisCompare has the last word: 0 from it stops the run with RES_PROG_FAIL, and any other value
// gives 0, so the run goes on although DUTs failed.
int StdNand::ProgFailReport(u16 mask, u32 address)
{
    return MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<u8>(mask & 0xFFu), address,
                      static_cast<u16>(m_ReadyMask | kStatusNotProtected)) == 0
               ? static_cast<int>(RES_PROG_FAIL)
               : 0;
}

// The flag is cleared before the poll, so a page's status is not collected a second time even if
// it failed. The reported address comes from the page passed in, often the one about to be
// programmed.
int StdNand::CpuProgResult(u32 logical, u32 page)
{
    m_bCpuProgStatusPending = false;
    if (m_uSdelayBusyPoll != 0) {
        CpuSpin(kSpinAfterCommand * m_uSdelayBusyPoll);
    }
    const u16 failing = ProgStatusPoll();
    if (failing == 0) {
        return 0;
    }
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(logical), static_cast<int>(page));
    return ProgFailReport(failing, DeviceAddrCompute(logical, page));
}

// The status of the page programmed before `page`. A page the CPU programmed is read back by
// status on every build; the sequencer reports its own pages.
int StdNand::GetProgResult(u32 logical, const u32*, u32 page)
{
    if (CpuPathOnly() || m_bCpuProgStatusPending) {
        return CpuProgResult(logical, page);
    }
    // ID and other reads use the same compare data and mask, so both are set again before the
    // sequencer is asked for its result.
    ProgStatusCompareSet();
    const u8 failing = m_nand_api_p->SM_ProgData_GetResult();
    if (failing == 0) {
        return 0;
    }
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(logical), static_cast<int>(page));
    return ProgFailReport(failing, DeviceAddrCompute(logical, page));
}

// Closes a range. No page number is at hand, so a failure is reported at address 0.
int StdNand::ProgStatusCheck()
{
    m_bCpuProgStatusPending = false;
    const u16 failing = ProgStatusPoll();
    return failing == 0 ? 0 : ProgFailReport(failing, 0);
}

// ---- free pages ----

bool StdNand::PageFreeBitGet(u32 block, u32 page) const
{
    // One bit per page, low bit first, with a block's pages in a row. At 64 pages per block, page
    // 5 of block 2 has index 133, which is bit 5 of byte 16. There is no range check;
    // SkipPageAsFree and CheckPageFree first make sure the block is below m_ImgBlocks.
    const u32 index = block * m_PagesPerBlk + page;
    return (m_pPageFreeStatus[index / 8] & (1u << (index % 8))) != 0;
}

void StdNand::PageFreeBitSet(u32 block, u32 page)
{
    const u32 index = block * m_PagesPerBlk + page;
    m_pPageFreeStatus[index / 8] = static_cast<u8>(m_pPageFreeStatus[index / 8] | (1u << (index % 8)));
}

// The table holds native u16 values.
u16 StdNand::LastFreeSpaceBgnGet(u32 block) const
{
    // Two bytes per block, so block 3 sits at offset 6. memcpy keeps the access valid whatever the
    // alignment of the byte table.
    u16 page = kNoFreeSpace;
    std::memcpy(&page, m_pBlockLastFreeSpaceBgnPage + 2 * block, sizeof page);
    return page;
}

void StdNand::LastFreeSpaceBgnSet(u32 block, u16 page)
{
    std::memcpy(m_pBlockLastFreeSpaceBgnPage + 2 * block, &page, sizeof page);
}

int StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 block)
{
    if (g_LastFreePageCheckBlock > block) {
        ++g_LastFreePageCheckBlock;
        return 1;
    }
    g_LastFreePageCheckBlock = block;
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || block >= m_ImgBlocks) {
        return 1;
    }
    for (u32 page = 0; page < m_PagesPerBlk; ++page) {
        const u32 words = m_BadBlockMgr_p->NumWordsProgPerPageGet(block, page);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        m_BadBlockMgr_p->PageDataGet(block, page, mode, data, info);
        // Only data shared by all DUTs is judged. A page with separate data per DUT, or with none,
        // is not marked free here.
        if (mode == BadBlockMgr::DATA_MODE_GANG && data[0] != nullptr) {
            CheckPageFree(data[0], block, page, static_cast<u16>(words));
        }
    }
    if (m_bSkipLastFreeSpace) {
        // Walks back from the end of the block to the start of its last free run. With 64 pages
        // and 60 to 63 free this gives 60. A used last page gives 64, so no page is skipped, and a
        // wholly free block gives 0.
        u32 first = m_PagesPerBlk;
        while (first > 0 && PageFreeBitGet(block, first - 1)) {
            --first;
        }
        LastFreeSpaceBgnSet(block, static_cast<u16>(first));
    }
    return 1;
}

// m_bSkipFreePages takes precedence and skips a free page anywhere, while the other option skips
// only the run at the block's end. With pages 3 and 60 to 63 free, the first skips five pages and
// the second four. Blocks past the image are not skipped.
bool StdNand::SkipPageAsFree(u32 block, u32 page)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || block >= m_ImgBlocks) {
        return false;
    }
    if (m_bSkipFreePages) {
        return PageFreeBitGet(block, page);
    }
    return page >= LastFreeSpaceBgnGet(block);
}

// The length is the scheme's word count for the page, so only what would be written is judged. The
// result is 1 either way and says nothing about the page.
int StdNand::CheckPageFree(const u8* data, u32 block, u32 page, u16 words)
{
    if ((m_bSkipFreePages || m_bSkipLastFreeSpace) && block < m_ImgBlocks && AllErased(data, words * BusBytes())) {
        PageFreeBitSet(block, page);
    }
    return 1;
}

// ---- pre-programmed blocks ----

u32 StdNand::ImageOffsetOfSector(u32 sector) const
{
    // Converts from bus words to bytes: a sector that starts at word 0x1000 on a 16-bit bus is at
    // byte 0x2000. A sector that SectorPlace cannot place gives 0.
    u64 firstWord = 0;
    u64 words = 0;
    return SectorPlace(sector, firstWord, words) ? static_cast<u32>(firstWord * BusBytes()) : 0;
}

// Writes and verifies the scheme's blocks ahead of the image, by the CPU and one at a time through
// a single buffer. Entries below m_ImgBlocks take image data and the others are filled with 0xFF.
// The first failure ends the loop.
u32 StdNand::PreProgVeriBlocks()
{
    const int entries = m_BadBlockMgr_p->GetNumBlocksPreProg();
    if (entries <= 0) {
        return 0;
    }
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    FlashProgAPI* host = Host();
    const u32 blockBytes = m_PagesPerBlk * m_PageBytes;
    HostBuffer buffer(host, HostBufferTake(blockBytes, "No Enough Memory!"));
    ImagePageInfo info = PseudoImageInfo(buffer.Get(), blockBytes);
    u32 result = 0;
    for (u32 i = 0; i < static_cast<u32>(entries) && result == 0; ++i) {
        u32 physical[MAX_SOCKET_NUM] = {};
        u32 block = m_BadBlockMgr_p->GetPreProgBlock(i, physical);
        if (block < m_ImgBlocks) {
            // A block already off in the map is passed over without setting its m_PreProgDone_p
            // entry, so PreProgVeriBlocksFlagRestore will not switch it on.
            if (!host->BlockOpMapGet(kBlockOpMapProgram, block)) {
                continue;
            }
            if (m_DataWidth % 8 != 0) {
                dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
            }
            void* into = buffer.Get();
            if (host->ImageDataRead(ImageOffsetOfSector(block), &into, blockBytes) < blockBytes) {
                ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "ImageBufGet Failed");
            }
            // The main program leaves the block alone until the next power-up.
            host->BlockOpMapSet(kBlockOpMapProgram, block, false);
            m_PreProgDone_p[i] = 1;
        } else {
            std::memset(buffer.Get(), 0xFF, blockBytes);
            // Such an entry has no image block, so the last device block serves as its logical
            // number. Where the data goes is decided by the physical blocks from the scheme.
            block = m_DevBlocks - 1;
        }
        if (host->SysEvtChk() != 0) {
            result = RES_ABORT;
            break;
        }
        info.beg_blk = block;
        // The buffer holds just this block, so its first byte gets the block's own offset: with
        // blocks of 0x20000 bytes, block 3 starts at 0x60000.
        info.beg_data_offset = block * blockBytes;
        u32 dieBlocks[MAX_SOCKET_NUM];
        u32 dieIndex[MAX_SOCKET_NUM];
        // Outside every scheme count: the scheme's physical blocks are used as they are.
        BlockNumTranslate(BadBlockMgr::NO_BLOCK, physical, dieBlocks, dieIndex);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
        result = static_cast<u32>(ForEachDie(dieIndex, [&] {
            // The block's last page must be programmed before it is read back.
            if (ProgramBlock_Std(info, block, dieBlocks) != 0 ||
                GetProgResult(block, dieBlocks, m_PagesPerBlk) != 0) {
                return static_cast<int>(RES_PROG_FAIL);
            }
            return VerifyBlock_Std(info, block, dieBlocks) != 0 ? static_cast<int>(RES_VERIFY_FAIL) : 0;
        }));
    }
    buffer.Release();
    if (result != 0) {
        return result;
    }
    if (const int status = ProgStatusCheck(); status != 0) {
        return static_cast<u32>(status);
    }
    // Puts back what Program had set up before the call: die 0 selected, devices reset and
    // CeSet(false). Its main path carries on from there.
    SwitchToDie(0, nullptr);
    if (ResetDevice() != 0) {
        return RES_PROG_FAIL;
    }
    CeSet(false);
    return 0;
}
