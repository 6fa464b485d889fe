// The Kelvory streaming path: program and verify with the image pages streamed from the host's
// mass storage into the FPGA's page RAM. The stream is accounted in bytes: what the mass storage
// has loaded (fill), what the pages handled so far require (need) and the page RAM offset of
// the next page.
#include "stdnand.h"

#include "DeviceModule.h"
#include "LM_Phapi.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
// Commands of the host's mass-storage control.
constexpr u32 kMsQuery = 1;
constexpr u32 kMsReport = 2;
constexpr u32 kMsSeek = 3;
constexpr u64 kMsStreamMode = 1;
// After a seek the current page RAM half holds this much of the stream.
constexpr int kMsPreloadBytes = 8192;
constexpr int kMsSectorBytes = 512;
constexpr int kMsPagesAfterStream = 16;

// The pseudo page's fill, and how many filler bytes at either end mean the scheme left it.
constexpr u8 kPseudoFill = 0xDE;
constexpr u32 kPseudoHeadAllowed = 7;
constexpr u32 kPseudoTailAllowed = 8;
constexpr u32 kPseudoHostFields[5] = {0, 1, 1, 1, 0};
constexpr u32 kPseudoXferMode = 1;

u32 FillerRun(const u8* bytes, u32 count, bool fromEnd)
{
    u32 run = 0;
    while (run < count && bytes[fromEnd ? count - 1 - run : run] == kPseudoFill) {
        ++run;
    }
    return run;
}
} // namespace

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    switch (query) {
    case AlgorithmTypes::ALG_SUPPORT_BASE:
        return true;
    case AlgorithmTypes::ALG_SUPPORT_KELVORY:
        if (m_nand_api_p == nullptr) {
            ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, nullptr);
            return false;
        }
        return m_nand_api_p->IsKelvorySupported() && bDisable_Kelvory == 0;
    default:
        return false;
    }
}

// The stream position of a window: its own, or its image offset.
u64 StdNand::KelvoryStreamPosition(const ImagePageInfo& info)
{
    if (info.ms_position != MS_POSITION_FROM_OFFSET) {
        return info.ms_position;
    }
    return static_cast<u64>(info.beg_data_offset_hi) << 32 | info.beg_data_offset;
}

int StdNand::Kelvory_Seek(u64 position, int& fill, int& need, int&, u32& offset)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    FlashProgAPI* host = Host();
    api.SD_MassStorageWaitDone();
    u64 mode = 0;
    u64 current = 0;
    u64 extra = 0;
    host->MassStorageControl(kMsQuery, &mode, &current, &extra);
    if (mode != kMsStreamMode) {
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, nullptr);
    }
    if (current != position) {
        dbgprintf("StdNand::PV_Kelvory: runnning Seek\n");
        mode = kMsStreamMode;
        current = position;
        extra = 0;
        if (!host->MassStorageControl(kMsSeek, &mode, &current, &extra)) {
            ExcErrorMsg(EXC_SEEK_ERROR, __LINE__, kFile, nullptr);
        }
    }
    const int half = api.Kelvory_MassStorageGetCurrentBRAMBuffer() == 1 ? kMsPreloadBytes : 0;
    fill = kMsPreloadBytes + half;
    need = half;
    offset = static_cast<u32>(half);
    api.SD_MassStorageWaitDone();
    api.Kelvory_MassStorageSetAddrWrapMode(true);
    api.Kelvory_MassStorageSetBRAMAddr(static_cast<u32>(fill));
    return 1;
}

// Counts `bytes` more of the stream as needed and has the mass storage load what is missing.
void StdNand::KelvoryNeed(KelvoryStream& stream, u32 bytes, const char* assertText)
{
    stream.need += static_cast<int>(bytes);
    if (stream.need <= stream.fill) {
        return;
    }
    const int sectors = (stream.need - stream.fill + kMsSectorBytes - 1) / kMsSectorBytes;
    if (sectors <= 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, assertText);
    }
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SD_MassStorageLoad(sectors);
    stream.fill += sectors * kMsSectorBytes;
    stream.loadedSectors += static_cast<u32>(sectors);
}

// Ends the stream's use by this operation and tells the host where the stream now stands.
void StdNand::KelvoryStreamEnd(const KelvoryStream& stream)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SD_MassStorageWaitDone();
    api.Kelvory_MassStorageSetAddrWrapMode(false);
    api.SD_MassStorageSetNumPages(kMsPagesAfterStream);
    api.SM_ResetSwitchMask();
    m_LastStreamPos = stream.start;
    if (stream.loadedSectors != 0) {
        u64 mode = kMsStreamMode;
        u64 position = stream.start + static_cast<u64>(stream.loadedSectors) * kMsSectorBytes;
        u64 extra = 0;
        Host()->MassStorageControl(kMsReport, &mode, &position, &extra);
    }
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page)
{
    u8* buffer = static_cast<u8*>(Host()->MemAlloc(m_PageBytes));
    if (buffer == nullptr) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: impi.beg_data_p != NULL");
    }
    std::memset(buffer, kPseudoFill, m_PageBytes);
    const u64 offset = (static_cast<u64>(block) * m_PagesPerBlk + static_cast<u32>(page)) * m_PageBytes;
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<unsigned>(offset));
    info.beg_data_p = buffer;
    info.end_data_p = buffer + m_PageBytes - 1;
    info.beg_data_offset = static_cast<u32>(offset);
    info.beg_data_offset_hi = static_cast<u32>(offset >> 32);
    info.beg_blk = static_cast<u32>(block);
    info.num_blks = 1;
    std::memcpy(info.host_fields, kPseudoHostFields, sizeof info.host_fields);
    info.xfer_mode = kPseudoXferMode;
    info.ms_position = offset;
    return 1;
}

// The buffer goes back before a page the scheme left unfilled is refused.
void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info)
{
    u8* buffer = info.beg_data_p;
    if (buffer == nullptr) {
        return;
    }
    const bool filled = FillerRun(buffer, m_PageBytes, false) <= kPseudoHeadAllowed &&
                        FillerRun(buffer, m_PageBytes, true) <= kPseudoTailAllowed;
    Host()->MemFree(buffer);
    info.beg_data_p = nullptr;
    info.end_data_p = nullptr;
    if (!filled) {
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "Kelvory not compatible with this BBM\n");
    }
}

namespace {
// The operations the path serves: the name in its traces and the result of a failure.
struct KelvoryOpInfo {
    AlgorithmTypes::DEV_OP_E op;
    const char* name;
    u32 failResult;
};
constexpr KelvoryOpInfo kKelvoryOps[] = {
    {AlgorithmTypes::DEV_OP_PROGRAM, "Program", RES_PROG_FAIL},
    {AlgorithmTypes::DEV_OP_VERIFY, "Verify ", RES_VERIFY_FAIL},
    {AlgorithmTypes::DEV_OP_BLANKCHECK, "Blank  ", RES_VERIFY_FAIL},
};
constexpr const char* kNeedAssert = "assert failed: nNumPages_MS > 0";
constexpr const char* kTailNeedAssert = "assert failed: nNumPages_MS>0";
constexpr u32 kBlockOpMapProgram = 1;
constexpr u32 kSpinAfterProgram = 10;
constexpr int kBramMuxStream = 2;
} // namespace

void StdNand::KelvoryPageCount(KelvoryStream& stream, const char* assertText)
{
    KelvoryNeed(stream, m_PageBytes, assertText);
    if (++stream.page == m_PagesPerBlk) {
        stream.page = 0;
        ++stream.block;
    }
}

u32 StdNand::PV_Kelvory(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op)
{
    const KelvoryOpInfo* how = nullptr;
    for (const KelvoryOpInfo& entry : kKelvoryOps) {
        if (entry.op == op) {
            how = &entry;
        }
    }
    if (how == nullptr) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, nullptr);
        return RES_PROG_FAIL;
    }
    FlashProgAPI* host = Host();
    const u32 end = VerifyBlockEnd(info);
    dbgprintf("StdNand::PV_Kelvory runs blk %d to %d\n", static_cast<int>(info.beg_blk), static_cast<int>(end) - 1);

    KelvoryStream stream;
    stream.start = KelvoryStreamPosition(info);
    stream.firstPass = stream.start != m_LastStreamPos;
    stream.op = op;
    stream.failResult = how->failResult;
    stream.block = info.beg_blk;
    Kelvory_Seek(stream.start, stream.fill, stream.need, stream.unused, stream.offset);

    const bool resetFailed = ResetDevice() != 0;
    CeSet(false);
    const bool stop = host->SysEvtChk() != 0;
    if (info.beg_blk < end) {
        dbgprintf("StdNand::%s_Kelvory() blk %d to %d\n", how->name, static_cast<int>(info.beg_blk),
                  static_cast<int>(end) - 1);
    }
    m_nand_api_p->SM_Clear();
    u32 result = resetFailed || stop ? RES_PROG_FAIL : RES_PASS;

    for (u32 block = info.beg_blk; block < end && result == RES_PASS; ++block) {
        if (host->SysEvtChk() != 0) {
            result = RES_ABORT;
            break;
        }
        if (!host->BlockOpMapGet(kBlockOpMapProgram, block)) {
            KelvoryBlockPass(stream, block);
            continue;
        }
        result = KelvoryBlock(info, stream, block);
    }
    if (stream.firstPass && stream.block < end) {
        KelvoryTail(info, stream, end, how->name);
    }
    KelvoryStreamEnd(stream);
    if (result == RES_PASS) {
        result = static_cast<u32>(ProgStatusCheck());
    }
    if (ResetDevice() != 0) {
        result = RES_PROG_FAIL;
    }
    return result;
}

// A block passed over still passes in the stream: every later block must meet its own bytes.
void StdNand::KelvoryBlockPass(KelvoryStream& stream, u32 block)
{
    while (stream.block == block) {
        KelvoryPageCount(stream, kNeedAssert);
        stream.offset += m_PageBytes;
    }
}

u32 StdNand::KelvoryBlock(ImagePageInfo& info, KelvoryStream& stream, u32 block)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    const bool verify = stream.op == AlgorithmTypes::DEV_OP_VERIFY;
    if (verify) {
        ErrBitsForBlock(block);
        const s32 budget = static_cast<s32>(m_BadBlockMgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)));
        for (s32& dutBudget : m_BlockErrBudget) {
            dutBudget = budget;
        }
    }
    u32 physical[MAX_SOCKET_NUM] = {};
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIndex[MAX_SOCKET_NUM];
    BlockNumTranslate(block, physical, dieBlocks, dieIndex);
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
    if (DutsOnDevice() == 0) {
        KelvoryBlockPass(stream, block);
        return RES_PASS;
    }
    const u64 windowOffset = static_cast<u64>(info.beg_data_offset_hi) << 32 | info.beg_data_offset;

    return static_cast<u32>(ForEachDie(dieIndex, [&]() -> int {
        GangRead();
        api.SM_SetSwitchMask(kBramMuxStream, 0);
        CompareMaskSet(m_BusCompMask);
        KelvoryPageCount(stream, kNeedAssert);
        bool second = false;
        u32 result = RES_PASS;
        for (u32 page = 0; page < m_PagesPerBlk && result == RES_PASS; ++page) {
            if (page + 1 < m_PagesPerBlk) {
                KelvoryPageCount(stream, kNeedAssert);
            }
            const u32 words = m_BadBlockMgr_p->NumWordsProgPerPageGet(block, page);
            if (words != m_PageWords) {
                ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Kelvory des not support  partial page yet\n");
            }
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
            u8* data[MAX_SOCKET_NUM] = {};
            m_BadBlockMgr_p->PageDataGet(block, page, mode, data, info);
            if (mode == BadBlockMgr::DATA_MODE_GANG) {
                const u64 at = (static_cast<u64>(block) * m_PagesPerBlk + page) * m_PageBytes - windowOffset;
                if (data[0] != info.beg_data_p + at) {
                    dbgprintf("This special BBM might can't run with Kelvory\n");
                    ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "buf_p != data_pp[0]");
                }
            } else if (mode != BadBlockMgr::DATA_MODE_PER_DUT) {
                ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, nullptr);
            }
            u32 address[5];
            GenerateDevAddr(dieBlocks, page, address);
            api.SM_SetNandAddr(address, second);
            if (page > 0) {
                result = KelvoryPageResult(stream, block, page - 1, "Prog/Verify fail @ blk %d, page %d\n");
            }
            if (result != RES_PASS) {
                break;  // no socket is left: nothing more is started
            }
            if (mode == BadBlockMgr::DATA_MODE_GANG) {
                const u32 count = verify ? WordsCompared(block, words) : words;
                api.Kelvory_StartOp(stream.op, count, stream.offset, true, stream.firstPass, second);
            } else {
                result = KelvoryPerDutPage(stream, block, dieBlocks, page);
            }
            stream.offset += m_PageBytes;
            second = !second;
        }
        if (result == RES_PASS) {
            result = KelvoryPageResult(stream, block, m_PagesPerBlk - 1, "Final Prog/Verify fail @ blk %d, page %d\n");
        }
        api.SM_ResetSwitchMask();
        return static_cast<int>(result);
    }));
}

// The sequencer's result of the page started last; during a first pass failures are reported
// but never end the operation.
u32 StdNand::KelvoryPageResult(const KelvoryStream& stream, u32 block, u32 page, const char* failText)
{
    u16 bits = m_nand_api_p->SM_VerData_GetResult();
    if (bits != 0 && stream.op == AlgorithmTypes::DEV_OP_VERIFY) {
        bits = ProcessVerifyBitFail(block, page, bits, nullptr);
    }
    if (bits == 0) {
        return RES_PASS;
    }
    dbgprintf(failText, static_cast<int>(block), static_cast<int>(page));
    const u8 left = Host()->MisCompare(stream.op, static_cast<u8>(bits & 0xFFu), DeviceAddrCompute(block, page), 0);
    return left == 0 && !stream.firstPass ? stream.failResult : RES_PASS;
}

// A page the scheme builds per DUT: its data comes through a pseudo window, and the CPU
// programs or verifies it while the sequencer stands aside.
u32 StdNand::KelvoryPerDutPage(KelvoryStream& stream, u32 block, const u32* dieBlocks, u32 page)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    ImagePageInfo pseudo{};
    CreatePseudoImagePageInfo(pseudo, static_cast<int>(block), static_cast<int>(page));
    PageData data;
    const bool any = PageDataTake(pseudo, block, page, data);
    // A page the scheme left unfilled is refused before it reaches a device.
    if (FillerRun(pseudo.beg_data_p, m_PageBytes, false) > kPseudoHeadAllowed ||
        FillerRun(pseudo.beg_data_p, m_PageBytes, true) > kPseudoTailAllowed) {
        PageDataRelease(data);
        DestroyPseudoImagePageInfo(pseudo);
    }
    u32 result = RES_PASS;
    if (any) {
        api.SM_ResetSwitchMask();
        if (stream.op == AlgorithmTypes::DEV_OP_PROGRAM) {
            const int polls = static_cast<int>(m_DevParms_p->prog_poll_count);
            if (BlkAddSet(Cmd::kProgramSetup, false, block, dieBlocks, page, polls, false) == 0) {
                PageProgramSet(data.data, data.words);
                CommandSend(Cmd::kProgramConfirm);
                CpuSpin(kSpinAfterProgram);
                m_bCpuProgStatusPending = true;
                // The sequencer never sees a page the CPU programmed: its status is read here.
                if (BusyWait(polls, AlgorithmTypes::DEV_OP_PROGRAM, DeviceAddrCompute(block, page), true) == 0 &&
                    CpuProgResult(block, page) != 0 && !stream.firstPass) {
                    result = stream.failResult;
                }
            }
        } else if (PageReadStart(block, dieBlocks, page, PageReadStyle::Verify) != 0) {
            result = RES_TIMEOUT;
        } else {
            result = PageVerifySet(block, page, data.data, WordsCompared(block, data.words));
        }
        api.SM_SetSwitchMask(kBramMuxStream, 0);
    }
    PageDataRelease(data);
    // The data may lie in the pseudo page: it goes back only once the page is done.
    DestroyPseudoImagePageInfo(pseudo);
    return result;
}

// A first pass that stopped early still takes the rest of its stream through the page RAM, from
// the page after the last one counted, so that fill and need stay equal at every block's end.
void StdNand::KelvoryTail(ImagePageInfo& info, KelvoryStream& stream, u32 end, const char* name)
{
    dbgprintf("StdNand::%s_Kelvory() blk %d to %d - Calc CRC\n", name, static_cast<int>(stream.block),
              static_cast<int>(end) - 1);
    stream.offset = static_cast<u32>(stream.need);
    while (stream.block < end) {
        KelvoryPageCount(stream, kTailNeedAssert);
        m_nand_api_p->Kelvory_CopyBRAMBuffer(info.beg_data_p, m_PageBytes, stream.offset, true);
        stream.offset += m_PageBytes;
        if (stream.page == 0 && stream.fill != stream.need) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, kFile,
                        "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }
}
