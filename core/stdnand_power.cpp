// Power-up, the ID check, power-down and the device's on-chip ECC switch.
#include "stdnand.h"

#include "LM_Phapi.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
// Power-up errors name the source file with its extension.
constexpr const char* kPowerFile = "..\\stdnand.cpp";

constexpr u32 kSpinBeforePowerUpSetUp = 10000;
constexpr u32 kSpinBeforeOutputsOff = 1000;
constexpr OSTIME kPowerUpSettleMs = 10;
constexpr int kSafetyIdLoops = 256;
constexpr u32 kBlockOpMapProgram = 1;

// Pin code 12 (the socket adapter's enable line) and A19, which every adapter but one drives low.
constexpr u32 kPinAdapterEnable = 12;
constexpr u32 kAdapterKeepsA19 = 0x0412;

// Words of the ID after the second have no address of their own, so a mismatch is reported at this
// base plus the word's index: the third extra word shows as 0xED02.
constexpr u16 kExtraIdReportBase = 0xED00;
constexpr u8 kOnChipEccEnable = 0x08;
constexpr int kFeatureParams = 4;
constexpr int kFeatureReadsAfterFirst = 3;
} // namespace

// ---- power-up ----

void StdNand::PowerUp()
{
    // Pins are set low before a supply is raised, and the outputs are enabled only after all three
    // supplies are up. Reset, ID check and the bad-block read sit in SetUpPostPowerUp because they
    // need a powered device.
    dbgprintf("StdNand::PowerUp\n");
    SetUpPrePowerUp();
    FlashProgAPI* host = Host();
    // The flag swaps supplies 1 and 3 only. Supply 2 comes last either way and is the one call
    // here that passes 1.
    if (m_DevParms_p->algo_flags & Flags::kAlgoSupply3First) {
        host->Supply3Set(m_DevParms_p->supply3_level, 0);
        host->Supply1Set(m_DevParms_p->supply1_level, 0);
    } else {
        host->Supply1Set(m_DevParms_p->supply1_level, 0);
        host->Supply3Set(m_DevParms_p->supply3_level, 0);
    }
    host->Supply2Set(m_DevParms_p->supply2_level, 1);
    SetUpPostPowerUp();
    m_LastStreamPos = ~0ull;
}

// Puts the state kept per set of devices back to its start values before PowerUp raises the
// supplies. Values that later calls test, such as m_FirstOpFlags and m_ChipECCState, have to be
// reset here, or the next devices would inherit what was noted for the last ones.
void StdNand::SetUpPrePowerUp()
{
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_SwitchedOutMask = 0;
    // Program tests bit 0 to see whether its first-time tasks are due and clears it at its end,
    // which takes 0xFF to 0xFE.
    m_FirstOpFlags = 0xFF;
    // SetChipECC returns early when the wanted state equals this one. A state made only of DUT
    // bits 0 to 3 lies between 0x00 and 0x0F, so 0xF0 matches none of them and the first call
    // really sends the feature command.
    m_ChipECCState = 0xF0;
    for (s32& budget : m_BlockErrBudget) {
        budget = -1;
    }
    // The table has one byte per block, a mask of the DUTs on which that block is bad, so the
    // block count is also the size in bytes.
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);

    HardwareSetUp();

    FlashProgAPI* host = Host();
    if (m_pinSE != 0 && host->PinExists(m_pinSE)) {
        host->PinLevelSet(m_pinSE, PIN_LEVEL_LOW, 0, 0);
    }
    host->PinLevelSet(kPinAdapterEnable, PIN_LEVEL_LOW, 0, 0);
    if (m_DevParms_p->adapter_num != kAdapterKeepsA19) {
        host->PinLevelSet(PIN_A19, PIN_LEVEL_LOW, 0, 0);
    }
    CeSet(true);
}

// Takes the powered sockets to devices ready for use. Each step leans on the one before: the
// bad-block table is read after the ID check, unless m_bSkipSafetyIDCheck leaves that out, and
// SchemeNotify needs the table with any new bad blocks already in it.
void StdNand::SetUpPostPowerUp()
{
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    CpuSpin(kSpinBeforePowerUpSetUp);
    FlashProgAPI* host = Host();
    SwitchToDie(0, nullptr);
    host->PinLevelSet(kPinAdapterEnable, PIN_LEVEL_HIGH, 0, 0);
    if (m_DevParms_p->adapter_num != kAdapterKeepsA19) {
        host->PinLevelSet(PIN_A19, PIN_LEVEL_LOW, 0, 0);
    }
    CeSet(true);
    // The pins have their levels before the outputs are enabled, so the devices see defined levels
    // from the start. The delay lets these settle before the first command.
    host->OutputsEnable(true);
    delay(kPowerUpSettleMs);

    if (ResetDevice() != 0) {
        host->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kPowerFile, "Unknown error calling ResetDie");
    }
    if (!m_bSkipSafetyIDCheck) {
        IDCheckLoop(kSafetyIdLoops);
    }
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0) {
        host->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kPowerFile, "Unknown error calling BadBlockMemUpdate");
    }

    // A result of 0 makes the first Program call run WriteNewBadBlocks; 2 leaves the table as it
    // was read. PowerDown later passes the count and list to the scheme's clean-up and refills the
    // page buffer.
    m_MarkBadState = m_BadBlockMgr_p->GetBlocksToMarkBad(m_NewBadCount_p, m_NewBadList_p, m_MarkPageBuf_p,
                                                         &m_MarkPageCount);
    if (m_MarkBadState != 2) {
        // PowerDown frees this table and nulls the pointer, so a pointer still set here means
        // there was no PowerDown since the table was taken.
        if (m_FactoryBadBlockInfo_p != nullptr) {
            host->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kPowerFile, "Memory Leak Detected");
        }
        m_FactoryBadBlockInfo_p = HostBufferTake(m_DevBlocks, "No enough memory m_FactoryBadBlockInfo_p");
        // The copy has to come before the new bad blocks are added: it keeps what the devices
        // themselves showed, while the primary table goes on to hold both.
        std::memcpy(m_FactoryBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    SchemeNotify();

    if (ResetDevice() != 0) {
        host->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kPowerFile, "Unknown error calling ResetDie");
    }
    PreProgVeriBlocksFlagRestore();
}

// The scheme learns each socket's bad blocks in a fixed order; it builds its maps from them.
void StdNand::SchemeNotify()
{
    FlashProgAPI* host = Host();
    BadBlockMgr& scheme = *m_BadBlockMgr_p;
    scheme.NewDevicesNotify();
    for (u32 block = 0; block < m_DevBlocks; ++block) {
        const u8 duts = m_PrimaryBadBlockInfo_p[block];
        // DUTs that share a bad block are reported in one call: a mask of 0x5 covers DUTs 0 and 2.
        // Blocks that are good on every DUT are not reported.
        if (duts != 0 && scheme.ReportBadBlock(duts, block) != 0) {
            host->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kPowerFile, "Unknown error calling ReportBadBlock");
        }
    }
    scheme.ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    scheme.PostBadBlockInfo();
    if (scheme.BadBlocksReadNotify()) {
        host->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kPowerFile,
                             "unexpected number or position of bad blocks see eventlog");
    }
}

// PreProgVeriBlocks switches an image block off in the program map and notes it in
// m_PreProgDone_p. Only the noted blocks are switched on again here, so a block that was already
// off beforehand stays off.
void StdNand::PreProgVeriBlocksFlagRestore()
{
    if (m_PreProgDone_p == nullptr) {
        return;
    }
    const int count = m_BadBlockMgr_p->GetNumBlocksPreProg();
    for (int i = 0; i < count; ++i) {
        u32 physical[MAX_SOCKET_NUM] = {};
        const u32 block = m_BadBlockMgr_p->GetPreProgBlock(static_cast<u32>(i), physical);
        if (block < m_ImgBlocks && m_PreProgDone_p[i] != 0) {
            Host()->BlockOpMapSet(kBlockOpMapProgram, block, true);
            m_PreProgDone_p[i] = 0;
        }
    }
}

// Turns the device description into the figures the sequencer takes. The zero fill comes first, so
// a field not set below is 0. The page size is in bus words, main plus spare: 1024 and 32 give
// 1056.
void StdNand::InitAPIParams(NAND_API_PARMS* out)
{
    std::memset(out, 0, sizeof *out);
    out->page_words = m_MainWords + m_SpareWords;
    // The style decides how many address cycles are sent: style 0 gives 3, style 4 gives 4 and
    // style 3 gives 5. The count does not simply rise with the style number, so a new style needs
    // a case of its own or it ends in the configuration error.
    switch (m_AleStyle) {
    case 0: out->addr_cycles = 3; break;
    case 1:
    case 2:
    case 4: out->addr_cycles = 4; break;
    case 3:
    case 5:
    case 6:
    case 7: out->addr_cycles = 5; break;
    default: ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "m_AleStyle invalid"); break;
    }
    out->data_width = m_DataWidth;
    out->wait_states = m_FPGAWaitStates;
    out->two_byte_read = LargePage() ? 1 : 0;
    out->busy_poll_delay_us = m_uSdelayBusyPoll;
}

// The sequencer's device figures (accelerated FPGAs) and the NAND pin routing.
void StdNand::HardwareSetUp()
{
    // The defaults go in first and the device's figures after them, so that the device's figures
    // stand.
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(static_cast<PIN_NAME_E>(m_pinCE), static_cast<PIN_NAME_E>(m_pinWE),
                           static_cast<PIN_NAME_E>(m_pinRE), static_cast<PIN_NAME_E>(m_pinALE),
                           static_cast<PIN_NAME_E>(m_pinCLE));
}

// ---- ID check ----

void StdNand::ReadIdCommand()
{
    CommandSend(Cmd::kReadId);
    AddressSend(Cmd::kIdAddress);
}

// READ ID, after a dummy one on devices that need it.
void StdNand::ReadIdStart()
{
    // The same device flag makes ProgStatusPoll repeat its status command between polls, so
    // changing it for a device affects both places.
    if (m_DevParms_p->algo_flags & Flags::kAlgoStatusBeforePoll) {
        CompareDataSet(m_DevParms_p->id_word1);
        ReadIdCommand();
    }
    ReadIdCommand();
}

// The two ID words, the second only where the first matched: the DUTs that differed and the
// word they were compared with.
u16 StdNand::IdWordsCompare(u16& expected)
{
    // The compare mask stays as the caller set it. `expected` follows the word in use, so a
    // mismatch on the second word is reported against m_ExpectedIdWord2 and not against word 1.
    expected = m_DevParms_p->id_word1;
    CompareDataSet(expected);
    u16 result = GangRead();
    if (result == 0) {
        expected = m_ExpectedIdWord2;
        CompareDataSet(expected);
        result = GangRead();
    }
    return result;
}

// Sockets are numbered against the order of the DUT bits, and walking from the high bit down lists
// them in rising order: mask 0x9 appends 1 and then 4. The text is cut to fit the line buffer.
void StdNand::PostSocketList(const char* head, u8 mask)
{
    static const char* const kSockets[MAX_SOCKET_NUM] = {"4, ", "3, ", "2, ", "1, "};
    char line[160];
    std::strncpy(line, head, sizeof line - 1);
    line[sizeof line - 1] = '\0';
    for (int dut = MAX_SOCKET_NUM - 1; dut >= 0; --dut) {
        if (mask & (1u << dut)) {
            std::strncat(line, kSockets[dut], sizeof line - std::strlen(line) - 1);
        }
    }
    Host()->EventLogPost(line);
}

// Takes word 1, word 2 and the extra words from a single READ ID per die, so the reads must keep
// this order. MisCompare decides whether a mismatch ends the check, so a true result can still
// mean that some DUTs differed.
bool StdNand::IDCheck()
{
    dbgprintf("StdNand::IDCheck()\n");
    const u16 id1 = m_DevParms_p->id_word1;
    bool ok = true;
    SwitchToDie(0, nullptr);
    for (u32 die = 0; die < DieCount() && ok; ++die) {
        SwitchToDie(die, nullptr);
        CeSet(false);
        ReadIdStart();
        CompareDataSet(id1);
        CompareMaskSet(m_BusCompMask);
        u16 result = GangRead();
        if (result != 0 && MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(result & 0xFFu), 0, id1) == 0) {
            ok = false;
        }
        if (!ok) {
            break;
        }
        CompareDataSet(m_ExpectedIdWord2);
        result = GangRead();
        if (result != 0 && MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(result & 0xFFu), 0,
                                      m_ExpectedIdWord2) == 0) {
            return false;
        }
        for (u32 j = 0; j < m_ExtraIDCount; ++j) {
            CompareDataSet(m_ExtraID[j]);
            result = GangRead();
            if (result != 0 && MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(result & 0xFFu),
                                          kExtraIdReportBase + j, m_ExtraID[j]) == 0) {
                return false;
            }
        }
    }
    if (ResetDevice() != 0) {
        ok = false;
    }
    return ok;
}

// Repeats the two-word check on each die, 256 times at power-up, so a contact that fails only now
// and then has many chances to show. Unlike IDCheck it leaves out the extra words. A mismatch that
// MisCompare lets pass does not end the loop.
bool StdNand::IDCheckLoop(int count)
{
    EventLogPrintf("StdNand::IDCheckLoop: count = %d", count);
    SwitchToDie(0, nullptr);
    CompareMaskSet(m_BusCompMask);
    bool ok = true;
    for (u32 die = 0; die < DieCount() && ok; ++die) {
        SwitchToDie(die, nullptr);
        for (int j = 0; j < count; ++j) {
            CeSet(false);
            ReadIdStart();
            // The level put on the data lines alternates between loops. Lines that merely kept it
            // could match an ID word of 0xFFFF or of 0x0000, but not the same word in both kinds
            // of loop.
            m_nand_api_p->SetDataPins(j % 2 == 0 ? 0xFFFF : 0x0000, true);
            u16 expected = 0;
            const u16 result = IdWordsCompare(expected);
            if (result != 0) {
                const u8 mask = static_cast<u8>(result & 0xFFu);
                const u8 goOn = MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, mask, 0, expected);
                PostSocketList("StdNand::IDCheckLoop(): failed on socket(s): ", mask);
                ok = ok && goOn != 0;
            }
            if ((m_DevParms_p->reset_flags & Flags::kResetAfterIdRead) && ResetDie() != 0) {
                ok = false;
            }
            CeSet(true);
            if (!ok) {
                ResetDevice();
                return false;
            }
        }
    }
    CeSet(true);
    return ResetDevice() == 0 && ok;
}

// ---- power-down ----

void StdNand::PowerDown()
{
    // Reads the bad blocks once more while the devices still have power, then drops the tables and
    // switches off: pins first, then outputs, then supplies. Outputs go before supplies so that
    // driven pins do not feed an unpowered device.
    dbgprintf("StdNand::PowerDown()\n");
    FlashProgAPI* host = Host();
    SwitchToDie(0, nullptr);
    ResetDevice();

    u8 changed = 0;
    if (m_bCheckBBMarkInData && host->SysEvtChk() == 0 && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        // The primary table received the new bad blocks at power-up. They are added to the second
        // table as well in these cases, or they would show up as differences below.
        if (m_MarkBadState != 2 && (m_MarkBadState == 1 || m_bReadRan)) {
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        }
        m_bReadRan = false;
        const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet());
        for (u32 block = 0; block < m_DevBlocks; ++block) {
            const u8 was = m_PrimaryBadBlockInfo_p[block];
            const u8 now = m_SecondaryBadBlockInfo_p[block];
            // Only active DUTs count. With active 0x7, was 0x1 and now 0xB, the XOR is 0xA and the
            // result 0x2: DUT 1 has changed and DUT 3 is ignored.
            const u8 diff = static_cast<u8>(active & (was ^ now));
            if (diff != 0) {
                EventLogPrintf("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                               static_cast<int>(block), was, now);
                changed = static_cast<u8>(changed | diff);
            }
        }
    }
    // Differences from all blocks go into one report without an address; the log lines above name
    // the blocks.
    if (changed != 0) {
        MisCompare(AlgorithmTypes::DEV_OP_READ, changed, 0, 0);
    }

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_FactoryBadBlockInfo_p != nullptr) {
        host->MemFree(m_FactoryBadBlockInfo_p);
        m_FactoryBadBlockInfo_p = nullptr;
    }
    std::memset(m_MarkPageBuf_p, 0xFF, m_PageBytes);
    m_BadBlockMgr_p->CleanUpGetBlocksToMarkBad(m_NewBadCount_p, m_NewBadList_p);

    CeSet(true);
    host->PinLevelSet(kPinAdapterEnable, PIN_LEVEL_LOW, 0, 0);
    CpuSpin(kSpinBeforeOutputsOff);
    host->OutputsEnable(false);
    host->Supply1Set(0, 0);
    host->Supply2Set(0, 0);
    host->Supply3Set(0, 1);
    if (m_nand_api_p->SpeedUpInstalled()) {
        m_nand_api_p->Kelvory_Reset();
    }
}

// ---- on-chip ECC ----

void StdNand::SetChipECC(u8 state)
{
    // The state is recorded after the last die is written, so asking again for the same state
    // costs no bus traffic. Bit n stands for DUT n: state 0x5 sends 0x08 to DUTs 0 and 2 and 0 to
    // DUTs 1 and 3 as the first parameter. The other three parameters are 0 for all.
    if (state == m_ChipECCState) {
        return;
    }
    FlashProgAPI* host = Host();
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        CeSet(false);
        CommandSend(Cmd::kSetFeatures);
        AddressSend(Cmd::kFeatureAddress);
        for (int param = 0; param < kFeatureParams; ++param) {
            u16 bytes[MAX_SOCKET_NUM] = {};
            if (param == 0) {
                for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                    bytes[dut] = (state & (1u << dut)) ? kOnChipEccEnable : 0;
                }
            }
            PerDutWordsWrite(bytes, false);
        }
        host->DelayShort(1);
        CommandSend(Cmd::kGetFeatures);
        AddressSend(Cmd::kFeatureAddress);
        host->DelayShort(1);
        GangRead();
        u16 values[MAX_SOCKET_NUM];
        GetDutsValue(values);
        dbgprintf("SetChipECC die%d, dut(0~3) value is 0x%X 0x%X 0x%X 0x%X\n", static_cast<int>(die), values[0],
                  values[1], values[2], values[3]);
        // The device puts out four parameters. One was read above, so three more reads finish the
        // output before the next command.
        for (int read = 0; read < kFeatureReadsAfterFirst; ++read) {
            GangRead();
        }
    }
    m_ChipECCState = state;
}

// Gives the state ProgramLoop compares with m_ChipECCState and passes to SetChipECC. With
// m_bHardwareECC set, DUT bits 0 to 3 are forced on whatever the scheme says: 0x02 becomes 0x0F.
u8 StdNand::QueryExpOnChipECCState(int block)
{
    u8 state = static_cast<u8>(m_BadBlockMgr_p->QueryExpOnChipECCState(block));
    if (m_bHardwareECC) {
        state = static_cast<u8>(state | 0x0F);
    }
    return state;
}
