// The NAND command layer of the engine: command and address cycles to the four DUTs at once,
// status polling against the FPGA compare engine, resets, block translation, DUT states and the
// report of failing sockets.
#include "stdnand.h"

#include "LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

namespace {
constexpr u32 kSpinPerPoll = 10;
constexpr u32 kSpinAfterProgram = 10;
// Socket states as the host's SocketStateSet takes them; SocketStateGet answers are compared with
// the In value only.
constexpr u32 kSocketStateOut = 4;
constexpr u32 kSocketStateIn = 1;
constexpr u8 kDutMaskAll = 0x0F;
// A higher mode number sends no address cycle and fills no packed address.
constexpr u32 kAddressModeMax = 7;
// Words moved per burst when a byte page goes out as device words.
constexpr u32 kBurstWords = 256;

// Address cycles of each address mode: modes 0 and 1 take one column byte, the others two.
u32 AddressCycles(u32 mode)
{
    // Subtracting ColumnBytes gives the row bytes: modes 0, 2 and 4 send two, modes 1, 3, 5, 6 and
    // 7 send three. Both functions must stay in step, because AddressCyclesSend takes every cycle
    // after the column bytes as a row byte.
    switch (mode) {
    case 0: return 3;
    case 1:
    case 2:
    case 4: return 4;
    default: return 5;
    }
}
u32 ColumnBytes(u32 mode) { return mode <= 1 ? 1 : 2; }

// DUTs count from 0 in the loops and masks here, while SocketNumChange is given a number from 1,
// so DUT 0 is passed as 1.
u32 SocketOf(int dut) { return BadBlockMgr::SocketNumChange(static_cast<u32>(dut) + 1); }
} // namespace

// ---- bus-level helpers ----

void StdNand::CommandSend(u8 command)
{
    // CLE frames exactly one write. Left high, it would make the following address or data bytes
    // look like commands to the NAND.
    m_nand_api_p->SetCLE(true);
    DataWrite(command);
    m_nand_api_p->SetCLE(false);
}

void StdNand::AddressSend(u8 byte)
{
    m_nand_api_p->SetALE(true);
    DataWrite(byte);
    m_nand_api_p->SetALE(false);
}

void StdNand::CeSet(bool high)
{
    m_nand_api_p->PinSet(static_cast<PIN_NAME_E>(m_pinCE), high ? PIN_LEVEL_HIGH : PIN_LEVEL_LOW);
}

void StdNand::CePulse()
{
    // Leaves the chip enable low, so the selected die is ready for the next command.
    CeSet(true);
    CeSet(false);
}

// One bus cycle in which each DUT receives a word of its own through its per-DUT register.
void StdNand::PerDutWordsWrite(const u16 words[MAX_SOCKET_NUM], bool addressCycle)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    // The four words are loaded before the strobe, so that the single bus write below hands them
    // all over in one cycle.
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        *api.m_DutAddrReg_p[dut] = words[dut];
    }
    // The select register is restored after the cycle, because later gang writes send one common
    // word through DataWrite and must not pick up the per-DUT words.
    const u16 saved = *api.m_PerDutSelectReg_p;
    *api.m_PerDutSelectReg_p = 0xFFFF;
    if (addressCycle) {
        api.SetALE(true);
    }
    // The 0 is only the strobe's operand; what each DUT gets comes from its own register.
    DataWrite(0);
    if (addressCycle) {
        api.SetALE(false);
    }
    *api.m_PerDutSelectReg_p = saved;
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        *api.m_DutAddrReg_p[dut] = 0;
    }
}

// Sends the column bytes, then the row bytes, low byte first. The column is common to the DUTs,
// but each has its own row, since the bad block scheme may map one logical block to different
// blocks per DUT. With rowOnly, as for an erase, the column cycles are left out.
void StdNand::AddressCyclesSend(u32 column, const u32* dieBlocks, u32 page, bool rowOnly)
{
    const u32 mode = m_AleStyle;
    if (mode > kAddressModeMax) {
        return;
    }
    const u32 columnBytes = ColumnBytes(mode);
    const u32 cycles = AddressCycles(mode);
    u32 rows[MAX_SOCKET_NUM];
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // With 64 pages per block, block 5 and page 3 give row 323 = 0x143. In mode 3 the cycles
        // are then 0x00, 0x00 for column 0, followed by 0x43, 0x01, 0x00.
        rows[dut] = dieBlocks[dut] * m_PagesPerBlk + (page & 0xFFFFu);
    }
    const bool masked = (m_DevParms_p->nand_flags & Flags::kNandAddrIrqMasked) != 0;
    for (u32 k = rowOnly ? columnBytes : 0; k < cycles; ++k) {
        u16 bytes[MAX_SOCKET_NUM];
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            const u32 value = k < columnBytes ? column >> (8 * k) : rows[dut] >> (8 * (k - columnBytes));
            bytes[dut] = static_cast<u16>(value & 0xFFu);
        }
        if (masked) {
            // Interrupts are masked for one cycle at a time and let in again between cycles, which
            // keeps the blocked time short.
            const u32 irq = CpuIrqDisable();
            PerDutWordsWrite(bytes, true);
            CpuIrqRestore(irq);
        } else {
            m_nand_api_p->AddrWriteSet(bytes);
        }
    }
}

// ---- command layer ----

int StdNand::BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, u32 address, bool report)
{
    CompareDataSet(m_ReadyMask);
    CompareMaskSet(static_cast<u16>(~m_ReadyMask));
    CommandSend(Cmd::kReadStatus);
    // A count of zero or less sends the status command but does not wait.
    if (polls <= 0) {
        return 0;
    }
    const bool statusEachPoll = (m_DevParms_p->algo_flags & Flags::kAlgoStatusBeforePoll) != 0;
    u16 busy = 0;
    for (int poll = 0; poll < polls; ++poll) {
        busy = GangRead();
        if (busy == 0) {
            return 0;
        }
        if (statusEachPoll) {
            CommandSend(Cmd::kReadStatus);
        }
        CpuSpin(kSpinPerPoll);
    }
    if (!report) {
        return 0;
    }
    // The last poll's low bits name the DUTs still busy, and those are the ones reported.
    return MisCompare(op, static_cast<u8>(busy & 0xFFu), address, 0) == 0 ? 1 : 0;
}

// Waits for ready, sends the command and its address at column 0, and with wait set also waits for
// the array and returns to data output. Without wait the caller goes on with data or a confirm
// command. Returns 1 when a wait told it to stop, in which case the command sequence is incomplete
// and must not be confirmed.
int StdNand::BlkAddSet(u8 command, bool wait, u32 logical, const u32* dieBlocks, u32 page, int polls, bool rowOnly)
{
    const u32 address = DeviceAddrCompute(logical, page);
    if (BusyWait(polls, AlgorithmTypes::DEV_OP_READ, address, true) == 1) {
        return 1;
    }
    const bool isRead = command == Cmd::kReadMainArray || command == Cmd::kReadConfirm;
    // The optional reset goes before the command, since a reset sent after it would abandon the
    // sequence just begun.
    if ((m_bResetBeforeProg && command == Cmd::kProgramSetup) || (m_bResetBeforeRead && isRead)) {
        CePulse();
        CommandSend(Cmd::kReset);
        if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, true) == 1) {
            return 1;
        }
    }
    CommandSend(command);
    if (m_DevParms_p->nand_flags & Flags::kNandCePulseAfterCmd) {
        CePulse();
    }
    AddressCyclesSend(0, dieBlocks, page, rowOnly);
    if (!wait) {
        return 0;
    }
    if (BusyWait(polls, AlgorithmTypes::DEV_OP_READ, address, true) == 1) {
        return 1;
    }
    // Back from status output to data output.
    CommandSend(command);
    return 0;
}

// Resets the selected die and reads page 0 of block 0 on it as a first access. After that read the
// chip enable is high, so the next user has to pull it low first.
int StdNand::ResetDie()
{
    CePulse();
    CommandSend(Cmd::kReset);
    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, true) == 1) {
        return 1;
    }
    const u32 blockZero[MAX_SOCKET_NUM] = {};
    const int failed = BlkAddSet(Cmd::kReadMainArray, true, 0, blockZero, 0, static_cast<int>(m_read_timeout), false);
    CeSet(true);
    return failed != 0 ? 1 : 0;
}

int StdNand::ResetDevice()
{
    int failed = 0;
    // Stops at the first die that fails, yet die 0 is selected again in either case.
    for (u32 die = 0; die < DieCount() && failed == 0; ++die) {
        SwitchToDie(die, nullptr);
        failed |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    // SwitchToDie leaves the chip enable low on a device with several dies, so it is raised here.
    CeSet(true);
    return failed;
}

// Builds the address for the sequencer: each out word is one address cycle, with DUT 0 in the
// lowest byte and DUT 3 in the highest. The column is always 0. An unknown address mode leaves out
// untouched.
void StdNand::GenerateDevAddr(const u32* dieBlocks, u32 page, u32 out[5])
{
    if (m_AleStyle > kAddressModeMax) {
        return;
    }
    u32 packed[3] = {};
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 row = page + dieBlocks[dut] * m_PagesPerBlk;
        for (u32 k = 0; k < 3; ++k) {
            // Rows 0x143 on DUT 0 and 0x183 on DUT 1, with row 0 on the others, give packed[0] =
            // 0x8343 and packed[1] = 0x0101.
            packed[k] |= ((row >> (8 * k)) & 0xFFu) << (8 * dut);
        }
    }
    // One column byte puts the rows in cycles 1 to 3; two column bytes move them to cycles 2 to 4.
    if (m_AleStyle <= 1) {
        out[0] = 0;
        out[1] = packed[0];
        out[2] = packed[1];
        out[3] = packed[2];
        out[4] = 0;
    } else {
        out[0] = 0;
        out[1] = 0;
        out[2] = packed[0];
        out[3] = packed[1];
        out[4] = packed[2];
    }
}

// Finds each DUT's block, its die and the block number to send to that die. physical is input and
// output: for a block within the scheme's range it receives the translation, otherwise its entries
// are taken as the blocks to use. With a null physical the scheme is skipped and the logical
// number is used as it is. The return value is always 1; blocks beyond the device show up in
// m_OffDeviceDuts instead.
int StdNand::BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieIndex)
{
    const bool inRange = m_BadBlockMgr_p != nullptr &&
                         (logical < m_BadBlockMgr_p->NumBlocksProgGet() || logical < m_BadBlockMgr_p->NumBlocksReadGet());
    u32 working[MAX_SOCKET_NUM];
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        working[dut] = (physical != nullptr && !inRange) ? physical[dut] : logical;
        dieBlocks[dut] = working[dut];
        if (physical != nullptr) {
            physical[dut] = working[dut];
        }
        if (dieIndex != nullptr) {
            dieIndex[dut] = 0;
        }
    }
    if (physical != nullptr && inRange) {
        m_BadBlockMgr_p->BlockNumTranslate(logical, physical);
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            working[dut] = physical[dut];
        }
    }
    const bool relative = (m_DevParms_p->algo_flags & Flags::kAlgoSubtractStartBlk) != 0;
    u8 offDevice = 0;
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 block = working[dut];
        if (physical != nullptr) {
            physical[dut] = block;
        }
        if (block >= m_DevBlocks) {
            // The DUT sits the block out (OffDeviceSitOut): its die block never reaches a device.
            offDevice = static_cast<u8>(offDevice | (1u << dut));
            dieBlocks[dut] = 0;
            continue;
        }
        for (u32 die = 0; die < DieCount(); ++die) {
            const NandDieInfo& info = m_DieInfo_p[die];
            if (info.first_blk <= block && block <= info.last_blk) {
                if (dieIndex != nullptr) {
                    dieIndex[dut] = die;
                }
                // If die 1 holds blocks 4096 to 8191, block 5000 is sent as 904 when the device
                // counts from each die's start, and as 5000 otherwise.
                dieBlocks[dut] = relative ? block - info.first_blk : block;
                break;
            }
        }
    }
    // Overwritten by each translation, so an OffDeviceSitOut has to be created before the next
    // block is translated.
    m_OffDeviceDuts = offDevice;
    if (offDevice != 0) {
        dbgprintf("StdNand::BlockNumTranslate() log_blk %d has no device block on DUT mask 0x%X: sat out\n",
                  static_cast<int>(logical), offDevice);
    }
    return 1;
}

u8 StdNand::DutsOnDevice() const
{
    return static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & ~m_OffDeviceDuts & kDutMaskAll);
}

// Holds the off-device DUTs out for the lifetime of the object. With DUTs 0 to 3 active and DUT 2
// off the device, m_taken is 0x04, m_BlockDuts becomes 0xFB and the DUTs left are 0x0B.
StdNand::OffDeviceSitOut::OffDeviceSitOut(StdNand& nand) : m_nand(nand)
{
    const u8 off = nand.m_OffDeviceDuts;
    if (off == 0) {
        return;
    }
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet());
    // Only DUTs that were active are noted, so the destructor does not ask for one that was
    // already out.
    m_taken = static_cast<u8>(active & off);
    m_anyLeft = (active & ~off & kDutMaskAll) != 0;
    // SwitchToDie applies this mask too; without it, a change of die within the block would switch
    // the DUT back in.
    nand.m_BlockDuts = static_cast<u8>(~off);
    if (m_taken != 0) {
        nand.SetDutsState(active & ~off);
    }
}

StdNand::OffDeviceSitOut::~OffDeviceSitOut()
{
    m_nand.m_BlockDuts = 0xFF;
    if (m_taken != 0) {
        m_nand.SetDutsState(LM_Phapi::ActiveDUTMaskGet() | m_taken);
    }
}

bool StdNand::CheckDieExist(u32 die, const u32* dieIndex)
{
    // With one die, or without a die list, there is nothing to tell apart and the die counts as
    // used.
    if (DieCount() == 1 || dieIndex == nullptr) {
        return true;
    }
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (dieIndex[dut] == die) {
            return true;
        }
    }
    return false;
}

// Selects a die and switches out the DUTs whose block lies on another one. For dieIndex {0, 1, 0,
// 1}, die 1 gives mask 0x0A. False means that no active DUT is left for this die; the chip enable
// is then high and m_pinCE still names the previous die.
bool StdNand::SwitchToDie(u32 die, const u32* dieIndex)
{
    if (DieCount() == 1) {
        return true;
    }
    // Raised while m_pinCE still names the old die, since afterwards that pin could no longer be
    // reached and two dies would share the bus.
    CeSet(true);
    u32 mask = 0xFF;
    if (dieIndex != nullptr) {
        mask = 0;
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (dieIndex[dut] == die) {
                mask |= 1u << dut;
            }
        }
    }
    // DUTs sitting the block out stay out on every die.
    mask &= m_BlockDuts;
    if (!SetDutsState(mask)) {
        return false;
    }
    m_pinCE = m_DieInfo_p[die].pin_ce;
    CeSet(false);
    m_ExpectedIdWord2 = static_cast<u16>(m_DieInfo_p[die].id_word2);
    return true;
}

// Brings the active DUTs in line with the mask and tells whether any DUT in it is active
// afterwards.
bool StdNand::SetDutsState(u32 mask)
{
    if (m_DevParms_p->reset_flags & Flags::kResetFFBeforeDutState) {
        DataWrite(0xFF);
    }
    FlashProgAPI* host = Host();
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 bit = 1u << dut;
        if (!(mask & bit) && (active & bit)) {
            host->SocketStateSet(kSocketStateOut, SocketOf(dut));
            m_SwitchedOutMask = static_cast<u8>(m_SwitchedOutMask | bit);
            if (m_bPerSocketCE) {
                // Only DUTs recorded in m_SwitchedOutMask are brought back below, so a socket
                // taken out elsewhere, for instance by DisableAllDutsExcept, stays out.
                CePulse();
            }
        } else if ((mask & bit) && !(active & bit) && (m_SwitchedOutMask & bit)) {
            host->SocketStateSet(kSocketStateIn, SocketOf(dut));
            m_SwitchedOutMask = static_cast<u8>(m_SwitchedOutMask & ~bit);
            if (m_bPerSocketCE) {
                CeSet(false);
            }
        }
    }
    // The active mask is read anew, because the loop may have changed it.
    return (mask & LM_Phapi::ActiveDUTMaskGet()) != 0;
}

void StdNand::DisableAllDutsExcept(int dut, bool takenOut[MAX_SOCKET_NUM])
{
    FlashProgAPI* host = Host();
    for (int other = 0; other < MAX_SOCKET_NUM; ++other) {
        takenOut[other] = false;
        // Notes only the sockets that were in, so the caller can restore exactly these and leave
        // sockets that were already out alone.
        if (other != dut && host->SocketStateGet(SocketOf(other)) == kSocketStateIn) {
            host->SocketStateSet(kSocketStateOut, SocketOf(other));
            takenOut[other] = true;
        }
    }
}

// Programs one page on a single DUT by taking the other sockets out and using the gang path.
// Returns 0 when the page was sent, 1 when a host event stopped it and 2 when the command or
// address phase failed.
int StdNand::PageProgramDut(int dut, u32 logical, const u32* dieBlocks, u32 page, const u8* data, u32 words)
{
    FlashProgAPI* host = Host();
    bool takenOut[MAX_SOCKET_NUM];
    CeSet(true);
    DisableAllDutsExcept(dut, takenOut);
    CePulse();
    int result = 0;
    if (BlkAddSet(Cmd::kProgramSetup, false, logical, dieBlocks, page, static_cast<int>(m_DevParms_p->prog_poll_count),
                  false) != 0) {
        result = 2;
    } else if (host->SysEvtChk() != 0) {
        result = 1;
    } else {
        PageProgramGang(data, words);
        CommandSend(Cmd::kProgramConfirm);
        CpuSpin(kSpinAfterProgram);
        // Reporting is off, so a time-out here records no failing socket and does not change the
        // result.
        BusyWait(static_cast<int>(m_DevParms_p->prog_poll_count), AlgorithmTypes::DEV_OP_PROGRAM,
                 DeviceAddrCompute(logical, page), false);
    }
    // Runs on every outcome; otherwise an abort or failure would leave the other sockets out.
    for (int other = 0; other < MAX_SOCKET_NUM; ++other) {
        if (takenOut[other]) {
            host->SocketStateSet(kSocketStateIn, SocketOf(other));
        }
    }
    CePulse();
    return result;
}

void StdNand::PageProgramGang(const u8* data, u32 words)
{
    if (m_DataWidth == 16) {
        // The page is a byte buffer of big-endian device words.
        u16 burst[kBurstWords];
        for (u32 done = 0; done < words;) {
            // A page of 1056 words goes out as four bursts of 256 and one of 32.
            const u32 count = words - done < kBurstWords ? words - done : kBurstWords;
            for (u32 k = 0; k < count; ++k) {
                // Bytes 0x12, 0x34 become the word 0x1234 whatever the byte order of the CPU.
                burst[k] = LoadBE16(data + 2 * (done + k));
            }
            m_nand_api_p->DataWriteBuff16(burst, count);
            done += count;
        }
        return;
    }
    if (m_DevParms_p->nand_flags & Flags::kNandLargePage2) {
        // The whole page is one transfer, so interrupts stay masked until its last byte.
        const u32 irq = CpuIrqDisable();
        m_nand_api_p->DataWriteBuff8(data, words);
        CpuIrqRestore(irq);
    } else {
        m_nand_api_p->DataWriteBuff8(data, words);
    }
}

// A DUT without data (null pointer) sits the page out: it is taken out of the operation by the
// caller, and gets erased-state words so that nothing changes on it even if it were not.
void StdNand::PageProgramSet(u8* const data[MAX_SOCKET_NUM], u32 words)
{
    const bool wide = m_DataWidth == 16;
    for (u32 k = 0; k < words; ++k) {
        u16 perDut[MAX_SOCKET_NUM];
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (data[dut] == nullptr) {
                perDut[dut] = wide ? 0xFFFF : 0xFF;
            } else {
                perDut[dut] = wide ? LoadBE16(data[dut] + 2 * k) : data[dut][k];
            }
        }
        PerDutWordsWrite(perDut, false);
    }
}

// Sequencer time-out results can carry bits 4-7; only DUTs 0-3 are failed and recorded.
u8 StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    const u8 mask = static_cast<u8>(dutMask & kDutMaskAll);
    // With no real DUT in the mask nothing is recorded, and the answer is 0, stop, unless DUTs are
    // switched out.
    if (mask == 0) {
        return m_SwitchedOutMask != 0 ? 1 : 0;
    }
    LM_Phapi::SocketFailStatusSet(op, mask, address);
    const u8 answer = Host()->MisCompare(op, mask, address, data);
    // While DUTs are switched out the failure is still recorded, but the answer is always 1, so
    // callers go on whatever the host says.
    return m_SwitchedOutMask != 0 ? 1 : static_cast<u8>(answer & 0xFFu);
}

void StdNand::GetDutsValue(u16 out[MAX_SOCKET_NUM])
{
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        out[dut] = *m_DutReadReg_p[dut];
    }
}

// Answers 0 when no data exists for the page, 0xFF when no active DUT has to be taken out, and
// otherwise the mask of DUTs to keep. In gang mode data[0] stands for all DUTs.
u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const data[MAX_SOCKET_NUM])
{
    if (mode == BadBlockMgr::DATA_MODE_GANG) {
        return data[0] != nullptr ? 0xFF : 0;
    }
    u8 missing = 0;
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (data[dut] == nullptr) {
            missing = static_cast<u8>(missing | (1u << dut));
        }
    }
    if (missing == 0) {
        return 0xFF;
    }
    if (missing == kDutMaskAll) {
        return 0;
    }
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet());
    const u8 keep = static_cast<u8>(active & ~missing);
    // Without data for DUT 2, active DUTs 0x0F give 0x0B. If DUT 2 is already inactive, keep
    // equals active and the answer is 0xFF.
    return keep == active ? 0xFF : keep;
}

// Read command, address and ready wait of one page, left in data output. Verify and read repeat
// the confirm on devices that need it; verify may mask interrupts over the address phase.
int StdNand::PageReadStart(u32 block, const u32* dieBlocks, u32 page, PageReadStyle style)
{
    const int polls = static_cast<int>(m_read_timeout);
    if (!LargePage()) {
        return BlkAddSet(Cmd::kReadMainArray, true, block, dieBlocks, page, polls, false);
    }
    const bool masked = style == PageReadStyle::Verify && (m_DevParms_p->algo_flags & Flags::kAlgoVerifyReadIrqMasked);
    const u32 irq = masked ? CpuIrqDisable() : 0;
    // The wait is left to this function, because a large-page device starts the array read only on
    // the confirm command.
    const int failed = BlkAddSet(Cmd::kReadMainArray, false, block, dieBlocks, page, polls, false);
    if (failed == 0) {
        CommandSend(Cmd::kReadConfirm);
    }
    if (masked) {
        CpuIrqRestore(irq);
    }
    if (failed != 0 ||
        BusyWait(polls, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(block, page), true) != 0) {
        return 1;
    }
    // The ready wait left the devices in status output; without this command the next reads would
    // return status instead of page data.
    CommandSend(Cmd::kReadMainArray);
    if (style != PageReadStyle::Blank && (m_DevParms_p->nand_flags & Flags::kNandLargePage2)) {
        CommandSend(Cmd::kReadConfirm);
    }
    CpuSpin(kSpinPerPoll);
    return 0;
}
