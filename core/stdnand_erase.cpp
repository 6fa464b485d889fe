// Erase (the whole device, or the scheme's blocks) and blank check on the CPU and the sequencer.
#include "stdnand.h"

#include "LM_Phapi.h"
#include "StdNandInternal.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <cstring>

using namespace stdnand_detail;

namespace {
u32 SocketOf(int dut) { return BadBlockMgr::SocketNumChange(static_cast<u32>(dut) + 1); }

// A scheme that disturbs the blank check decides, through the data it would program on page 0,
// which DUTs take part in each block.
class BlankCheckParticipation {
public:
    // The window is the buffer's `bufferBytes`; block b lies at image offset b x `blockBytes`.
    BlankCheckParticipation(StdNand& nand, BadBlockMgr& scheme, u8* buffer, u32 bufferBytes, u32 blockBytes)
        : m_nand(nand), m_scheme(scheme), m_blockBytes(blockBytes),
          m_info(buffer != nullptr ? PseudoImageInfo(buffer, bufferBytes) : ImagePageInfo{})
    {
    }

    // False: the block is passed over.
    bool Enter(u32 block)
    {
        // Cleared first, so that a block passed over leaves nothing for Leave to undo.
        m_partial = false;
        // Without a buffer the scheme does not disturb the check, and each block is checked on all
        // DUTs.
        if (m_info.beg_data_p == nullptr) {
            return true;
        }
        m_info.beg_blk = block;
        // With 64 pages of 2112 bytes a block takes 135168 bytes, so block 3 starts at offset
        // 405504.
        m_info.beg_data_offset = block * m_blockBytes;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        m_scheme.PageDataGet(block, 0, mode, data, m_info);
        const u8 duts = m_nand.CheckDutlife(mode, data);
        // No DUT has data for this block; the DUT states have not been touched yet.
        if (duts == 0) {
            return false;
        }
        // Set before the switch, so that Leave also restores the DUTs when SetDutsState finds none
        // left.
        m_partial = true;
        if (!m_nand.SetDutsState(duts)) {
            Leave();
            return false;
        }
        return true;
    }
    // Must follow each successful Enter, or the next block would start with this block's DUTs
    // still out. A second call does nothing.
    void Leave()
    {
        if (m_partial) {
            m_nand.SetDutsState(kDutsAll);
            m_partial = false;
        }
    }

private:
    StdNand& m_nand;
    BadBlockMgr& m_scheme;
    u32 m_blockBytes;
    ImagePageInfo m_info;
    bool m_partial = false;
};
} // namespace

// ---- erase ----

u32 StdNand::Erase()
{
    SwitchToDie(0, nullptr);
    // Either the device flag or the scheme itself can ask for the erase through the scheme;
    // without both, the raw blocks of each die are walked.
    if ((m_DevParms_p->algo_flags & Flags::kAlgoEraseThroughScheme) == 0 && !m_BadBlockMgr_p->NeedBBMStyleErase()) {
        return EraseFullDevice();
    }
    return EraseUsingBBM();
}

// Erases one block on the DUTs now selected. A status failure is passed to MisCompare, and only
// its answer 0 makes the function fail, so a 0 returned here does not prove that each DUT erased
// the block.
int StdNand::EraseBlock(u32 logical, const u32* dieBlocks, const u32*)
{
    CeSet(true);
    CeSet(false);
    // An erase addresses a whole block, so only the row cycles are sent, for page 0.
    if (BlkAddSet(Cmd::kEraseSetup, false, logical, dieBlocks, 0, static_cast<int>(m_read_timeout), true) != 0) {
        return RES_ERASE_FAIL;
    }
    CommandSend(Cmd::kEraseConfirm);
    CpuSpin(kSpinAfterCommand);
    CommandSend(Cmd::kReadStatus);
    // Needed after the address phase, whose ready wait leaves its own compare values behind.
    ProgStatusCompareSet();
    const u32 polls = m_DevParms_p->erase_poll_count;
    u16 failing = GangRead();
    // The read above counts as the first poll: a count of 5 gives at most five reads, and a count
    // of 0 still gives one.
    for (u32 poll = 1; failing != 0 && poll < polls; ++poll) {
        CpuSpin(kSpinPerErasePoll);
        failing = GangRead();
    }
    if (failing != 0) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(logical), static_cast<int>(dieBlocks[0]), static_cast<int>(dieBlocks[1]),
                  static_cast<int>(dieBlocks[2]), static_cast<int>(dieBlocks[3]));
        if (MisCompare(AlgorithmTypes::DEV_OP_ERASE, static_cast<u8>(failing & 0xFFu), logical << 12,
                       static_cast<u16>(m_ReadyMask | kStatusNotProtected)) == 0) {
            return RES_ERASE_FAIL;
        }
    }
    // Devices flagged for a single reset skip it here and get it from the caller after the last
    // block.
    if ((m_DevParms_p->reset_flags & Flags::kResetOnceAfterErase) == 0 && ResetDie() != 0) {
        return RES_ERASE_FAIL;
    }
    return 0;
}

// Erases by raw block number, die by die. The erase map selects only among the blocks the scheme
// counts; those from limit upwards, such as a scheme's reserve, are erased in any case. With a
// limit of 1000 on 1024 blocks, blocks 1000 to 1023 ignore the map.
u32 StdNand::EraseFullDevice()
{
    dbgprintf("StdNand::EraseFullDevice()\n");
    FlashProgAPI* host = Host();
    const u32 limit = m_BadBlockMgr_p->NumBlocksProgGet();
    CeSet(true);
    u32 result = 0;
    for (u32 die = 0; die < DieCount() && result == 0; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& dieInfo = m_DieInfo_p[die];
        for (u32 block = dieInfo.first_blk; block <= dieInfo.last_blk && result == 0; ++block) {
            if (block < limit && !host->BlockOpMapGet(kBlockOpMapErase, block + m_BlkSelectBase)) {
                continue;
            }
            if (host->SysEvtChk() != 0) {
                // The loops end here, but the final reset and the return to die 0 still take
                // place.
                result = RES_ABORT;
                break;
            }
            // Factory bad blocks stay as they are, except with the scheme "None".
            u8 takenOut = 0;
            if (m_BBMType != 0) {
                for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                    // Only sockets that are in get switched and noted, so one that was already out
                    // is not brought in after the block.
                    if (IsBlockBad(static_cast<u32>(dut), block) && host->SocketStateGet(SocketOf(dut)) == kSocketStateIn) {
                        host->SocketStateSet(kSocketStateOut, SocketOf(dut));
                        takenOut = static_cast<u8>(takenOut | (1u << dut));
                    }
                }
            }
            u32 dieBlocks[MAX_SOCKET_NUM];
            // The null physical list bypasses the scheme, so each DUT gets the same raw block.
            BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
            const u32 physical[MAX_SOCKET_NUM] = {block, block, block, block};
            // With sockets taken out for this block, a failure does not end the walk.
            if (EraseBlock(block, dieBlocks, physical) != 0 && takenOut == 0) {
                result = RES_ERASE_FAIL;
            }
            // These sockets were switched without an entry in m_SwitchedOutMask, so SetDutsState
            // would not bring them back; it has to happen here, before the next block.
            for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                if (takenOut & (1u << dut)) {
                    host->SocketStateSet(kSocketStateIn, SocketOf(dut));
                }
            }
        }
    }
    if ((m_DevParms_p->reset_flags & Flags::kResetOnceAfterErase) && ResetDevice() != 0) {
        result = RES_ERASE_FAIL;
    }
    SwitchToDie(0, nullptr);
    return result;
}

// Walks the scheme's logical blocks, each translated per DUT. Unlike the full erase, it leaves
// blocks beyond the scheme's count alone.
u32 StdNand::EraseUsingBBM()
{
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const u32 count = m_BadBlockMgr_p->NumBlocksProgGet();
    CeSet(false);
    u32 result = ForEachSelectedBlock(0, count, kBlockOpMapErase, m_BlkSelectBase,
                                      [&](u32 block, const u32* physical, const u32* dieBlocks, const u32* dieIndex) {
                                          // Any failure code from a die becomes RES_ERASE_FAIL.
                                          return ForEachDie(dieIndex, [&] { return EraseBlock(block, dieBlocks, physical); }) != 0
                                                     ? u32{RES_ERASE_FAIL}
                                                     : 0u;
                                      });
    if ((m_DevParms_p->reset_flags & Flags::kResetOnceAfterErase) && ResetDevice() != 0) {
        result = RES_ERASE_FAIL;
    }
    return result;
}

// ---- blank check ----

u32 StdNand::BlankCheck()
{
    SwitchToDie(0, nullptr);
    u32 result = CpuPathOnly() ? BlankCheck_Std() : BlankCheck_SM();
    if (result != 0) {
        return result;
    }
    if (HasOtpAreas()) {
        result = BlankCheckOTP();
    }
    if (ResetDevice() != 0) {
        return RES_BLANK_FAIL;
    }
    return result;
}

// Shared walk of both blank checks: check is called with the logical block and the die blocks and
// returns 0 to go on. Enter and Leave bracket it, so DUTs that sit a block out are back before the
// next one.
template <typename Check>
u32 StdNand::BlankCheckWalk(u32 mapBase, Check&& check)
{
    FlashProgAPI* host = Host();
    const u32 count = m_BadBlockMgr_p->NumBlocksProgGet();
    const u32 blockBytes = m_PagesPerBlk * m_PageBytes;
    const u32 pseudoBytes = 2 * m_PageBytes;
    // Two pages are enough for the scheme's page 0 data; a scheme that does not disturb the check
    // needs no buffer.
    HostBuffer pseudo(host, m_BadBlockMgr_p->BBMDisturbBlankCheck() ? HostBufferTake(pseudoBytes, "No Enough Memory!")
                                                                    : nullptr);
    BlankCheckParticipation participation(*this, *m_BadBlockMgr_p, pseudo.Get(), pseudoBytes, blockBytes);
    return ForEachSelectedBlock(0, count, kBlockOpMapProgram, mapBase,
                                [&](u32 block, const u32*, const u32* dieBlocks, const u32* dieIndex) {
                                    if (!participation.Enter(block)) {
                                        // A block without participants counts as passed and the
                                        // walk goes on.
                                        return 0u;
                                    }
                                    const int result =
                                        ForEachDie(dieIndex, [&] { return check(block, dieBlocks); });
                                    // The result is held until the DUTs are restored, so a failing
                                    // block does not leave some switched out.
                                    participation.Leave();
                                    return static_cast<u32>(result);
                                });
}

u32 StdNand::BlankCheck_Std()
{
    dbgprintf("StdNand::BlankCheck_Std()\n");
    SwitchToDie(0, nullptr);
    CeSet(false);
    const u32 result = BlankCheckWalk(m_BlkSelectBase, [&](u32 block, const u32* dieBlocks) {
        for (u32 page = 0; page < m_PagesPerBlk; ++page) {
            if (PageReadStart(block, dieBlocks, page, PageReadStyle::Blank) != 0) {
                return static_cast<int>(RES_BLANK_FAIL);
            }
            // Set for each page, because the ready wait in PageReadStart replaced both compare
            // values with those for the status.
            CompareMaskSet(m_BusCompMask);
            CompareDataSet(kErased);
            const u32 address = DeviceAddrCompute(block, page);
            for (u32 word = 0; word < m_PageWords; ++word) {
                // Each read takes the next word of the page from all DUTs at once and answers with
                // the DUTs that differ from the erased state.
                const u16 failing = GangRead();
                // A non-zero answer lets the page go on, so one page can report several words,
                // each with its own address.
                if (failing != 0 && MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, static_cast<u8>(failing & 0xFFu),
                                               address + word, kErased) == 0) {
                    return static_cast<int>(RES_BLANK_FAIL);
                }
            }
        }
        return 0;
    });
    if (ResetDevice() != 0) {
        return RES_READ_FAIL;
    }
    return result;
}

// The CPU loads one erased page into the FPGA once, and the sequencer then compares each device
// page with it. Only PagesVerified() pages of each block are checked.
u32 StdNand::BlankCheck_SM()
{
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const u32 pages = PagesVerified();
    if (pages < m_PagesPerBlk) {
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));
    }
    // The outcome is kept until the host event check, so an abort wins over a failed reset.
    const bool resetFailed = ResetDevice() != 0;
    if (Host()->SysEvtChk() != 0) {
        return RES_ABORT;
    }
    if (resetFailed) {
        return RES_BLANK_FAIL;
    }
    NANDHardwareAPI& api = *m_nand_api_p;
    // ResetDevice leaves the chip enable high and the status mask in the compare engine, so both
    // are set again before the sequencer runs.
    const auto setUp = [&] {
        GangRead();
        CeSet(false);
        api.SM_Clear();
        api.SM_SetSwitchMask(2, 1);
        CompareMaskSet(m_BusCompMask);
    };
    setUp();
    {
        HostBuffer erased(Host(), HostBufferTake(m_PageBytes + 10, "No Enough Memory!"));
        std::memset(erased.Get(), 0xFF, m_PageBytes + 10);
        // Only the page itself is copied; the 10 extra bytes stay in the host buffer.
        api.CopyData2BRAM(erased.Get(), false, m_PageBytes);
    }
    setUp();

    const u32 result = BlankCheckWalk(0, [&](u32 block, const u32* dieBlocks) {
        for (u32 page = 0; page < pages; ++page) {
            u32 address[5];
            GenerateDevAddr(dieBlocks, page, address);
            api.SM_SetNandAddr(address, false);
            api.SM_DataCompareBuff8(m_PageWords, false, true);
            const u8 failing = api.SM_VerData_GetResult();
            if (failing != 0) {
                dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
                // A sequencer time-out may carry only bits above DUT 3. MisCompare then records no
                // socket and answers 0 unless DUTs are switched out, which ends the check.
                if (MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, failing, DeviceAddrCompute(block, page), kErased) == 0) {
                    return static_cast<int>(RES_BLANK_FAIL);
                }
            }
        }
        return 0;
    });
    // The switch mask is reset before the CPU sends its own reset commands, and this happens after
    // a failed walk too.
    api.SM_ResetSwitchMask();
    if (ResetDevice() != 0) {
        return RES_BLANK_FAIL;
    }
    return result;
}
