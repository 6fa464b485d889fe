// One-time-programmable areas, reached by the vendor command sequence of the device
// description's NAND_OTP_Info record, and the protection operations (nothing to do here).
#include "stdnand.h"

#include "LM_Phapi.h"
#include "NandOTPInfo.h"
#include "platform/ByteOrder.h"
#include "platform/Ose.h"

namespace {
constexpr u32 kBlockOpMapProgram = 1;
constexpr u32 kDelayAfterAddress = 5;
constexpr u16 kErasedWord = 0xFFFF;

// What each OTP operation sends, reports and answers.
struct OtpOpInfo {
    const char* trace;  // per entry; null: none
    u8 command;
    AlgorithmTypes::DEV_OP_E reportOp;
    u32 resetFail;
    u32 compareFail;
};
constexpr OtpOpInfo kOtpOps[] = {
    {"StdNand::ProgramOTP() sector #%d\n", 0x80, AlgorithmTypes::DEV_OP_PROGRAM, RES_PROG_FAIL, RES_PROG_FAIL},
    {"StdNand_MT29FOTP::VerifyOTP() sector #%d\n", 0x00, AlgorithmTypes::DEV_OP_VERIFY, RES_READ_FAIL, RES_VERIFY_FAIL},
    {"StdNand::ReadOTP() sector #%d\n", 0x00, AlgorithmTypes::DEV_OP_READ, RES_READ_FAIL, RES_READ_FAIL},
    {nullptr, 0x00, AlgorithmTypes::DEV_OP_BLANKCHECK, RES_READ_FAIL, RES_BLANK_FAIL},
};
} // namespace

u32 StdNand::ProgramOTP(ImagePageInfo& info) { return OtpRun(OTP_PROGRAM, &info); }
u32 StdNand::VerifyOTP(ImagePageInfo& info) { return OtpRun(OTP_VERIFY, &info); }
u32 StdNand::ReadOTP(ImagePageInfo& info) { return OtpRun(OTP_READ, &info); }

u32 StdNand::BlankCheckOTP()
{
    if (m_OTPInfo_p == nullptr) {
        return RES_PASS;
    }
    Host()->EventLogPost("StdNand::BlankCheckOTP()\n");
    const u32 result = OtpRun(OTP_BLANKCHECK, nullptr);
    Host()->EventLogPost("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

u32 StdNand::Protect()
{
    dbgprintf("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return RES_PASS;
}

u32 StdNand::VerifySecProt()
{
    SwitchToDie(0, nullptr);
    return RES_PASS;
}

u32 StdNand::ReadSecProt()
{
    SwitchToDie(0, nullptr);
    return RES_PASS;
}

u32 StdNand::OtpRun(OTP_OP_E op, ImagePageInfo* info)
{
    if (m_OTPInfo_p == nullptr) {
        return RES_PASS;
    }
    const NAND_OTP_Info& otp = *m_OTPInfo_p;
    FlashProgAPI* host = Host();
    u32 result = RES_PASS;
    for (s32 e = 0; e < otp.count && result == RES_PASS; ++e) {
        const NAND_OTP_Entry& entry = otp.entries_p[e];
        const bool mapped = host->BlockOpMapGet(kBlockOpMapProgram, entry.sector);
        const bool selected = op == OTP_BLANKCHECK
                                  ? mapped || m_bForceOTPBlankCheck
                                  : mapped && entry.sector >= info->beg_blk && entry.sector - info->beg_blk < info->num_blks;
        if (!selected) {
            continue;
        }
        if (kOtpOps[op].trace != nullptr) {
            dbgprintf(kOtpOps[op].trace, static_cast<int>(e));
        }
        result = OtpEntryRun(op, e, info);
    }
    return result;
}

// First word address and size in words of a sector: from the sector table, or else from the
// sector group that holds it.
bool StdNand::SectorPlace(u32 sector, u64& firstWord, u64& words) const
{
    if (m_DevSectors_p != nullptr) {
        firstWord = m_DevSectors_p[sector].first_word;
        words = static_cast<u64>(m_DevSectors_p[sector].last_word) - m_DevSectors_p[sector].first_word + 1;
        return true;
    }
    // The group list ends at an empty group, and never holds more groups than the device sectors.
    u32 before = 0;
    const DEVSECTORGROUP* group = m_SectorGroups_p;
    for (u32 g = 0; group != nullptr && g < m_DevParms_p->num_sectors && group->num_sectors != 0; ++g, ++group) {
        if (sector < before + group->num_sectors) {
            firstWord = group->start + static_cast<u64>(sector - before) * group->sector_size;
            words = group->sector_size;
            return true;
        }
        before += group->num_sectors;
    }
    return false;
}

// The OTP sector's bytes inside the image window; a sector the window does not hold in full is
// refused rather than read or written past the window's end.
u8* StdNand::OtpWindow(const ImagePageInfo& info, u32 sector, u32 words)
{
    u64 first = 0;
    u64 size = 0;
    u64 windowFirst = 0;
    u64 windowSize = 0;
    const u32 busBytes = m_DataWidth / 8u;
    if (info.beg_data_p == nullptr || !SectorPlace(sector, first, size) ||
        !SectorPlace(info.beg_blk, windowFirst, windowSize) || first < windowFirst) {
        ExcErrorMsg(EXC_BLOCK_RANGE, __LINE__, kFile, "OTP sector outside the image window");
    }
    const u64 offset = (first - windowFirst) * busBytes;
    const u64 windowBytes = static_cast<u64>(info.end_data_p - info.beg_data_p) + 1;
    if (offset + static_cast<u64>(words) * busBytes > windowBytes) {
        ExcErrorMsg(EXC_BLOCK_RANGE, __LINE__, kFile, "OTP sector outside the image window");
    }
    return info.beg_data_p + offset;
}

u32 StdNand::OtpEntryRun(OTP_OP_E op, s32 e, ImagePageInfo* info)
{
    const NAND_OTP_Info& otp = *m_OTPInfo_p;
    const NAND_OTP_Entry& entry = otp.entries_p[e];
    const OtpOpInfo& how = kOtpOps[op];
    u64 first = 0;
    u64 size = 0;
    if (!SectorPlace(entry.sector, first, size)) {
        ExcErrorMsg(EXC_BLOCK_RANGE, __LINE__, kFile, "OTP sector outside the image window");
    }
    const u32 words = static_cast<u32>(size);
    u8* window = op == OTP_BLANKCHECK ? nullptr : OtpWindow(*info, entry.sector, words);

    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIndex[MAX_SOCKET_NUM];
    BlockNumTranslate(entry.block, nullptr, dieBlocks, dieIndex);
    const u32 commands = otp.entry_len < NAND_OTP_Info::kMaxCommands ? otp.entry_len : NAND_OTP_Info::kMaxCommands;
    for (u32 die = 0; die < DieCount(); ++die) {
        if (!CheckDieExist(die, dieIndex) || !SwitchToDie(die, dieIndex)) {
            continue;
        }
        CeSet(false);
        if (ResetDie() != 0) {
            return how.resetFail;
        }
        CeSet(false);
        for (u32 k = 0; k < commands; ++k) {
            CommandSend(otp.entry_cmds[k]);
        }
        CommandSend(how.command);
        AddressCyclesSend(entry.column, dieBlocks, entry.page, false);
        if (op == OTP_PROGRAM) {
            CeSet(false);
            PageProgramGang(window, words);
            if (otp.flags & NAND_OTP_Info::kFlagProgConfirm) {
                CommandSend(otp.prog_confirm);
            }
        } else if (otp.flags & NAND_OTP_Info::kFlagReadConfirm) {
            CommandSend(otp.read_confirm);
        }
        CeSet(false);
        Host()->DelayShort(kDelayAfterAddress);

        u32 result = RES_PASS;
        if (op == OTP_READ) {
            OtpWordsRead(window, words);
        } else if (op != OTP_PROGRAM) {
            result = OtpWordsCompare(how.reportOp, how.compareFail, window, words,
                                         DeviceAddrCompute(entry.block, entry.page));
        }
        if (result != RES_PASS) {
            return result;
        }
    }
    return RES_PASS;
}

void StdNand::OtpWordsRead(u8* window, u32 words)
{
    const RegPtr<u16> port = m_nand_api_p->m_SingleSktPort_p;
    for (u32 k = 0; k < words; ++k) {
        const u16 word = *port;
        if (m_DataWidth == 16) {
            StoreBE16(window + 2 * k, word);
        } else {
            window[k] = static_cast<u8>(word);
        }
    }
}

// Blank check against all ones (no window) or verify against the window's words.
u32 StdNand::OtpWordsCompare(AlgorithmTypes::DEV_OP_E op, u32 failResult, const u8* window, u32 words, u32 address)
{
    CompareMaskSet(m_BusCompMask);
    for (u32 k = 0; k < words; ++k) {
        u16 expected = kErasedWord;
        if (window != nullptr) {
            expected = m_DataWidth == 16 ? LoadBE16(window + 2 * k) : window[k];
        }
        CompareDataSet(expected);
        const u16 mask = GangRead();
        if (mask != 0 && MisCompare(op, static_cast<u8>(mask & 0xFFu), address + k, expected) == 0) {
            return failResult;
        }
    }
    return RES_PASS;
}
