// The factory bad-block scan (the engine's own, and the scheme's page-check and table styles),
// the special mark tables, and the marks the engine writes into bad blocks.
#include "stdnand.h"

#include "DeviceModule.h"
#include "LM_Phapi.h"
#include "StdNandInternal.h"
#include "StdNandOptions.h"
#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr u32 kSpinBeforeScan = 5000;
constexpr u32 kSpinAfterRead = 10;
constexpr u32 kSpinAfterErase = 100;
constexpr u32 kSpinAfterProgram = 10;
constexpr u32 kHostFlagImageLowByteFirst = 8;
constexpr u32 kSocketStateIn = 1;

// Special mark table codes.
constexpr u16 kCodeEnd = 15;
bool IsMarkCode(u16 code) { return code >= 1 && code <= 6; }
bool IsAndCode(u16 code) { return (code & 1u) != 0; }
// Bits left out of the comparison for a code: whole word, low byte, high byte.
u16 CompareMaskForCode(u16 code)
{
    if (code <= 2) {
        return 0x0000;
    }
    return code <= 4 ? 0xFF00 : 0x00FF;
}

// MarkBadBlock's pattern: spare bytes 5, 21, 37 and 53 of a 2048-byte page are 0x00.
constexpr u32 kMarkBadBlockMainWords = 2048;
constexpr u32 kMarkBadBlockZeroBytes[] = {2053, 2069, 2085, 2101};

// Host page buffers of a scan style, all taken or none.
template <int N>
struct ScanBuffers {
    FlashProgAPI* host;
    u16* words[N] = {};

    ScanBuffers(FlashProgAPI* host_, u32 bytes) : host(host_)
    {
        for (u16*& buffer : words) {
            buffer = static_cast<u16*>(host->MemAlloc(bytes));
            if (buffer != nullptr) {
                std::memset(buffer, 0, bytes);
            }
        }
    }
    bool Complete() const
    {
        for (u16* buffer : words) {
            if (buffer == nullptr) {
                return false;
            }
        }
        return true;
    }
    // The index of the first buffer the host refused, or N.
    int FirstMissing() const
    {
        for (int i = 0; i < N; ++i) {
            if (words[i] == nullptr) {
                return i;
            }
        }
        return N;
    }
    void Release()
    {
        for (u16*& buffer : words) {
            if (buffer != nullptr) {
                host->MemFree(buffer);
                buffer = nullptr;
            }
        }
    }
    ~ScanBuffers() { Release(); }
};
} // namespace

// ---- mark pages ----

int StdNand::GetBBMarkPages(int)
{
    const u32 bits = m_DevParms_p->algo_flags;
    if ((bits & (Flags::kAlgoMarkFirstPage | Flags::kAlgoMarkSecondLast | Flags::kAlgoMarkLastPage)) == 0) {
        return 2;
    }
    if (m_MarkPageCountCached == 0) {
        m_MarkPageCountCached = ((bits & Flags::kAlgoMarkFirstPage) ? 1u : 0u) +
                                ((bits & Flags::kAlgoMarkSecondLast) ? 1u : 0u) +
                                ((bits & Flags::kAlgoMarkLastPage) ? 1u : 0u);
    }
    return static_cast<int>(m_MarkPageCountCached);
}

int StdNand::GetRealBBMarkPage(int block, int index)
{
    const u32 bits = m_DevParms_p->algo_flags;
    if ((bits & (Flags::kAlgoMarkFirstPage | Flags::kAlgoMarkSecondLast | Flags::kAlgoMarkLastPage)) == 0) {
        return index;
    }
    const int last = GetBBMarkPages(block) - 1;
    if ((bits & Flags::kAlgoMarkFirstPage) && index == 0) {
        return 0;
    }
    if ((bits & Flags::kAlgoMarkLastPage) && index == last) {
        return static_cast<int>(m_PagesPerBlk) - 1;
    }
    if (bits & Flags::kAlgoMarkSecondLast) {
        return static_cast<int>(m_PagesPerBlk) - 2;
    }
    return index;
}

// ---- the info ----

bool StdNand::IsBlockBad(u32 dut, u32 block)
{
    if (block >= m_DevBlocks) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    return (m_PrimaryBadBlockInfo_p[block] & (1u << dut)) != 0;
}

// A listed block outside the device has no info byte: it is passed over.
void StdNand::AddNewBadBlocksToTable(u8* info)
{
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!(active & (1u << dut)) || m_NewBadList_p[dut] == nullptr) {
            continue;
        }
        for (int k = 0; k < m_NewBadCount_p[dut]; ++k) {
            const u32 block = m_NewBadList_p[dut][k];
            if (block < m_DevBlocks) {
                info[block] = static_cast<u8>(info[block] | (1u << dut));
            }
        }
    }
}

// ---- the scan ----

int StdNand::BadBlockMemUpdate(u8* info)
{
    FlashProgAPI* host = Host();
    host->ScanDoneSet(false);
    CpuSpin(kSpinBeforeScan);
    if (ResetDevice() != 0) {
        return 1;
    }
    SetChipECC(0);
    m_BadBlockMgr_p->BB_InitialHandleBBMark();

    bool defaultScan = true;
    if (m_BBDetection != 0) {
        CeSet(false);
        u32 hits = 0;
        if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE) {
            TableScan();
        } else if (m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK) {
            PageCheckScan(hits);
        }
        if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE || m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK) {
            const u16 active = LM_Phapi::ActiveDUTMaskGet();
            if (active == 0) {
                dbgprintf("No active sockets left!\n");
                return 1;
            }
            if (m_BadBlockMgr_p->BB_GetBadBlockInfo(info)) {
                dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                defaultScan = false;
            } else if (m_BBDetection == 1) {
                host->EventLogPost("BB mark style As error met\n");
                MisCompare(AlgorithmTypes::DEV_OP_BBSCAN, static_cast<u8>(active), 0, 0);
                return 1;
            } else {
                host->EventLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
                if (ResetDevice() != 0) {
                    return 1;
                }
            }
        }
    }

    bool readTimedOut = false;
    if (defaultScan) {
        const int result = DefaultScan(info, readTimedOut);
        if (result != 0) {
            return result;
        }
    }

    const int resetFailed = ResetDevice();
    CompareMaskSet(m_BusCompMask);
    host->ScanDoneSet(true);
    return (resetFailed != 0 || readTimedOut) ? 1 : 0;
}

int StdNand::DefaultScan(u8* info, bool& readTimedOut)
{
    CeSet(false);
    u32 hits = 0;
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& dieInfo = m_DieInfo_p[die];
        for (u32 block = dieInfo.first_blk; block <= dieInfo.last_blk && block < m_DevBlocks; ++block) {
            if (!ScanIdCheck(block, hits)) {
                CompareMaskSet(m_BusCompMask);
                Host()->ScanDoneSet(true);
                return 1;
            }
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
            u16 bits = 0;
            const int pages = GetBBMarkPages(static_cast<int>(block));
            for (int j = 0; j < pages; ++j) {
                const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), j));
                u16 marked = 0;
                const int result = ScanBlockMark(block, dieBlocks, page, marked);
                if (result == 2) {
                    return 1;
                }
                if (result == 1) {
                    readTimedOut = true;
                    break;
                }
                if (marked != 0) {
                    ++hits;
                }
                bits = static_cast<u16>(bits | marked);
            }
            if (m_bFill00InitialBB && bits != 0) {
                FillInitialBadBlock(block, bits);
            }
            info[block] = static_cast<u8>(bits);
        }
        SetDutsState(0xFF);
    }
    return 0;
}

// Reads the mark of one page of a block on every DUT; `marked` gets the DUTs that show it.
// 0 = read, 1 = the read timed out with no socket left, 2 = the reset before it failed.
int StdNand::ScanBlockMark(u32 block, const u32* dieBlocks, u32 page, u16& marked)
{
    const bool special = m_BadBlockMgr_p->HasSpecialBBmark();
    const bool large = LargePage();
    u32 column = special ? 0 : m_BadBlkmarkOffset;
    if (large) {
        column += m_MainWords;
    }
    if (m_DevParms_p->reset_flags & Flags::kResetSequenceWithCe) {
        CePulse();
        CommandSend(Cmd::kReset);
        if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, true) == 1) {
            return 2;
        }
    }
    CommandSend(large ? Cmd::kReadMainArray : Cmd::kReadSpare);
    AddressCyclesSend(column, dieBlocks, page, false);
    if (large) {
        CommandSend(Cmd::kReadConfirm);
    }
    if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::DEV_OP_READ,
                 DeviceAddrCompute(dieBlocks[0], page) + column, true) == 1) {
        return 1;
    }
    CpuSpin(kSpinAfterRead);
    if (large) {
        CommandSend(Cmd::kReadMainArray);
        if (m_DevParms_p->nand_flags & Flags::kNandLargePage2) {
            CommandSend(Cmd::kReadConfirm);
        }
    } else {
        CommandSend(Cmd::kReadSpare);
    }

    const u16 savedMask = CompareMaskGet();
    u16 mask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) {
        mask = Host()->HostFlagGet(kHostFlagImageLowByteFirst) ? 0xFF00 : 0x00FF;
    }
    CompareMaskSet(mask);
    CompareDataSet(0xFFFF);
    m_nand_api_p->SetDataPins(0xFFFF, true);
    if (special) {
        marked = SpecialBBmarkCompare(m_BadBlockMgr_p->GetSpecialBBmark());
    } else if (m_DataWidth == 16 && m_MainWords < 1024) {
        marked = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
    } else {
        marked = GangRead();
    }
    marked &= 0x0F;
    CompareMaskSet(savedMask);

    u16 words[MAX_SOCKET_NUM];
    GetDutsValue(words);
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!(marked & (1u << dut))) {
            continue;
        }
        const u16 word = m_DataWidth == 8 ? static_cast<u16>(words[dut] & 0xFFu) : words[dut];
        if (word != 0) {
            dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", word,
                      static_cast<int>(block), static_cast<int>(page), dut + 1);
        }
    }
    return 0;
}

// The READ ID check before a block; false = no socket is left and the scan ends.
bool StdNand::ScanIdCheck(u32 block, u32& hits)
{
    if (m_bSkipSafetyIDCheck) {
        return true;
    }
    if ((m_DevParms_p->algo_flags & Flags::kAlgoStatusBeforePoll) && hits != 0) {
        hits = 0;
        return true;
    }
    if (m_DevParms_p->nand_flags & Flags::kNandIdBeforeScanBlock) {
        CePulse();
    }
    CompareMaskSet(m_BusCompMask);
    ReadIdStart();
    u16 expected = 0;
    const u16 result = IdWordsCompare(expected);
    if (result == 0) {
        return true;
    }
    char head[96];
    std::snprintf(head, sizeof head, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                  static_cast<int>(block));
    PostSocketList(head, static_cast<u8>(result & 0x0Fu));
    return MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(result & 0xFFu), 0, expected) != 0;
}

// Reads a page for the scheme's styles; 0 = the devices now send its data.
int StdNand::ScanPageRead(u32 block, const u32* dieBlocks, u32 page, bool table)
{
    const int polls = static_cast<int>(m_read_timeout);
    if (LargePage()) {
        if (BlkAddSet(Cmd::kReadMainArray, false, block, dieBlocks, page, polls, false) != 0) {
            dbgprintf(table ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                              "m_read_timeout) != 0\n"
                            : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                              "m_read_timeout) != 0\n");
            return 1;
        }
        CommandSend(Cmd::kReadConfirm);
        if (BusyWait(polls, AlgorithmTypes::DEV_OP_READ, DeviceAddrCompute(block, page), true) != 0) {
            dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return 1;
        }
        CommandSend(Cmd::kReadMainArray);
        CpuSpin(kSpinAfterRead);
        return 0;
    }
    if (BlkAddSet(Cmd::kReadMainArray, true, block, dieBlocks, page, polls, false) != 0) {
        dbgprintf(table ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n"
                        : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) "
                          "!= 0\n");
        return 1;
    }
    return 0;
}

// Scheme-specific buffers hold twice the page bytes: schemes copy that much into them.
u32 StdNand::ScanBufferBytes() const { return 2 * m_PageBytes; }

bool StdNand::TableScan()
{
    FlashProgAPI* host = Host();
    BadBlockMgr& scheme = *m_BadBlockMgr_p;
    ScanBuffers<MAX_SOCKET_NUM> buffers(host, ScanBufferBytes());
    if (!buffers.Complete()) {
        buffers.Release();
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "No enough memory allocated\n");
        return false;
    }
    u32 hits = 0;
    const u32 pageLimit = m_PagesPerBlk * m_DevBlocks;
    for (int i = 0; static_cast<u32>(i) < pageLimit && i < scheme.BB_TableGetNumPages(); ++i) {
        int block = 0;
        int page = 0;
        scheme.BB_TableQueryPage(i, block, page);
        u32 dieBlocks[MAX_SOCKET_NUM];
        u32 dieIndex[MAX_SOCKET_NUM];
        BlockNumTranslate(static_cast<u32>(block), nullptr, dieBlocks, dieIndex);
        if (m_OffDeviceDuts != 0) {
            // A table page past the device end reads as erased words.
            for (u16* words : buffers.words) {
                std::fill_n(words, m_PageWords, stdnand_detail::kErased);
            }
            if (!scheme.BB_TableAnalyzeResult(i, buffers.words)) {
                break;
            }
            continue;
        }
        SwitchToDie(dieIndex[0], nullptr);
        if (!ScanIdCheck(static_cast<u32>(block), hits)) {
            break;
        }
        SwitchToDie(dieIndex[0], nullptr);
        if (ScanPageRead(static_cast<u32>(block), dieBlocks, static_cast<u32>(page), true) != 0) {
            break;
        }
        for (u32 k = 0; k < m_PageWords; ++k) {
            m_nand_api_p->SetDataPins(0xFFFF, true);
            // One read cycle per word: the per-DUT registers latch the word of this cycle.
            GangRead();
            u16 words[MAX_SOCKET_NUM];
            GetDutsValue(words);
            for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                buffers.words[dut][k] = words[dut];
            }
        }
        if (!scheme.BB_TableAnalyzeResult(i, buffers.words)) {
            break;
        }
    }
    return true;
}

bool StdNand::PageCheckScan(u32& hits)
{
    static const char* const kMissing[] = {
        "NO enough memory for pcompdata\n",
        "NO enough memory for pcompmask\n",
        "NO enough memory for pcompresult\n",
    };
    FlashProgAPI* host = Host();
    BadBlockMgr& scheme = *m_BadBlockMgr_p;
    ScanBuffers<3> buffers(host, ScanBufferBytes());
    const int missing = buffers.FirstMissing();
    if (missing < 3) {
        // The host unwinds the raise: nothing taken may stay behind.
        buffers.Release();
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, kMissing[missing]);
        return false;
    }
    u16* data = buffers.words[0];
    u16* masks = buffers.words[1];
    u16* results = buffers.words[2];
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& dieInfo = m_DieInfo_p[die];
        for (u32 block = dieInfo.first_blk; block <= dieInfo.last_blk && block < m_DevBlocks; ++block) {
            if (!ScanIdCheck(block, hits)) {
                return true;
            }
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
            const int checks = scheme.BB_MarkGetNumPages(static_cast<int>(block));
            for (int j = 0; static_cast<u32>(j) < m_PagesPerBlk && j < checks; ++j) {
                int page = 0;
                scheme.BB_MarkQueryPage(j, static_cast<int>(block), page, data, masks);
                if (ScanPageRead(block, dieBlocks, static_cast<u32>(page), false) != 0) {
                    return true;
                }
                for (u32 k = 0; k < m_PageWords; ++k) {
                    CompareMaskSet(masks[k]);
                    CompareDataSet(data[k]);
                    m_nand_api_p->SetDataPins(0xFFFF, true);
                    results[k] = GangRead();
                }
                const u16 verdict = scheme.BB_MarkAnalyzePageResult(j, static_cast<int>(block), results);
                if ((verdict & 0xFFu) != 0) {
                    ++hits;
                }
                if ((verdict >> 8) & LM_Phapi::ActiveDUTMaskGet()) {
                    return true;
                }
            }
        }
    }
    return true;
}

// The devices send the spare area from the mark column on; every gang-port read takes the next
// word of each DUT. Codes past the spare area are not read: a table without its end code stops
// there.
u16 StdNand::SpecialBBmarkCompare(const u16* table)
{
    FlashProgAPI* host = Host();
    const u16 savedMask = CompareMaskGet();
    bool inverted = false;
    u32 flagType = 0;
    if (OptionGet(stdnand_opt::kBBFlagType, &flagType) && flagType != 0) {
        u32 flag = 0;
        if (!OptionGet(stdnand_opt::kSpecialBBFlag, &flag)) {
            ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "Cannot find Special BB mark");
        }
        CompareDataSet(static_cast<u16>(flag));
        inverted = true;
    }
    u16 activeSockets = 0;
    if (inverted) {
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (host->SocketStateGet(BadBlockMgr::SocketNumChange(static_cast<u32>(dut) + 1)) == kSocketStateIn) {
                activeSockets = static_cast<u16>(activeSockets | (1u << dut));
            }
        }
    }
    auto readMarked = [&](u16 code) {
        CompareMaskSet(CompareMaskForCode(code));
        u16 differ = static_cast<u16>(GangRead() & 0x0Fu);
        return inverted ? static_cast<u16>(~differ & activeSockets) : differ;
    };

    const u32 codes = m_SpareWords + 1;
    u32 i = 0;
    while (i < codes && !IsMarkCode(table[i]) && table[i] != kCodeEnd) {
        GangRead();
        ++i;
    }
    u16 result = 0;
    if (i < codes && table[i] != kCodeEnd) {
        const u16 first = table[i];
        result = readMarked(first);
        bool done = IsAndCode(first) && result == 0;
        for (++i; !done && i < codes && table[i] != kCodeEnd; ++i) {
            const u16 code = table[i];
            if (!IsMarkCode(code)) {
                GangRead();
                continue;
            }
            if (IsAndCode(code)) {
                result &= readMarked(code);
                done = result == 0;
            } else {
                result |= readMarked(code);
            }
        }
    }
    CompareMaskSet(savedMask);
    CompareDataSet(0xFFFF);
    return result;
}

// ---- marks in the image ----

void StdNand::CheckImageBadBlkmark(u32 words, u8* const data[MAX_SOCKET_NUM], BadBlockMgr::DATA_MODE_E mode,
                                   u32 block, u32 page, const u16* table)
{
    if (m_bImageMarksDone || words <= m_MainWords) {
        return;
    }
    FlashProgAPI* host = Host();
    const bool wide = m_DataWidth == 16;
    const u32 wordBytes = wide ? 2 : 1;
    const int pointers = mode == BadBlockMgr::DATA_MODE_GANG ? 1 : MAX_SOCKET_NUM;
    for (int p = 0; p < pointers; ++p) {
        const u8* spare = data[p];
        if (spare == nullptr) {
            continue;
        }
        spare += m_MainWords * wordBytes;
        char text[160];
        if (table != nullptr) {
            enum { kUndecided, kGood, kBad } state = kUndecided;
            bool orSeen = false;
            u32 i = 0;
            for (; i < m_SpareWords && table[i] != kCodeEnd && state == kUndecided; ++i) {
                const u16 code = table[i];
                const u8* w = spare + i * wordBytes;
                const bool wordErased = wide ? LoadBE16(w) == 0xFFFF : w[0] == 0xFF;
                const bool lowErased = (wide ? w[1] : w[0]) == 0xFF;
                const bool highErased = w[0] == 0xFF;
                switch (code) {
                case 1: state = wordErased ? kGood : kUndecided; break;
                case 3: state = lowErased ? kGood : kUndecided; break;
                case 5: state = highErased ? kGood : kUndecided; break;
                case 2: orSeen = true; state = wordErased ? kUndecided : kBad; break;
                case 4: orSeen = true; state = lowErased ? kUndecided : kBad; break;
                case 6: orSeen = true; state = highErased ? kUndecided : kBad; break;
                default: break;
                }
                if (state != kUndecided) {
                    break;
                }
            }
            if (state == kUndecided && orSeen) {
                state = kGood;
            }
            if (state == kGood) {
                continue;
            }
            if (mode == BadBlockMgr::DATA_MODE_GANG) {
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(block), static_cast<int>(page), static_cast<int>(i));
            } else {
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              static_cast<int>(block), static_cast<int>(page), MAX_SOCKET_NUM - p,
                              static_cast<int>(i));
            }
            host->EventLogPost(text);
            ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, text);
            return;
        }

        bool good = true;
        u32 adjusted = 0;
        if (!wide) {
            good = spare[m_BadBlkmarkOffset] == 0xFF;
        } else if (!m_bUse8BitBadBlockMarking) {
            const u16 word = LoadBE16(spare + 2 * m_BadBlkmarkOffset);
            good = static_cast<u16>(word | m_BBMarkCompMask) == 0xFFFF;
        } else {
            adjusted = 2 * m_BadBlkmarkOffset + (host->HostFlagGet(kHostFlagImageLowByteFirst) ? 1 : 0);
            good = spare[adjusted] == 0xFF;
        }
        if (good) {
            continue;
        }
        EventLogPrintf("Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(block),
                       static_cast<int>(page));
        std::snprintf(text, sizeof text,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                      static_cast<int>(m_BadBlkmarkOffset));
        host->EventLogPost(text);
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, text);
        return;
    }
}

// ---- marks the engine writes ----

u8* StdNand::PageBufferTake(u8 fill, const char* failText)
{
    u8* buffer = HostBufferTake(m_PageBytes, failText);
    std::memset(buffer, fill, m_PageBytes);
    return buffer;
}

void StdNand::FillInitialBadBlock(u32 block, u16 bits)
{
    u8* zeros = PageBufferTake(0x00, "No enough memory for filling bad blocks with 0x00");
    const u32 dieBlocks[MAX_SOCKET_NUM] = {block, block, block, block};
    const int pages = GetBBMarkPages(static_cast<int>(block));
    for (int j = 0; j < pages; ++j) {
        const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), j));
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (bits & (1u << dut)) {
                PageProgramDut(dut, block, dieBlocks, page, zeros, m_PageWords);
            }
        }
    }
    Host()->MemFree(zeros);
}

void StdNand::WriteNewBadBlocks()
{
    FlashProgAPI* host = Host();
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice() != 0) {
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Unknown error calling ResetDie");
    }
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    const int polls = static_cast<int>(m_DevParms_p->prog_poll_count);
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 bit = 1u << dut;
        if (!(active & bit) || m_NewBadList_p[dut] == nullptr) {
            continue;
        }
        for (int k = 0; k < m_NewBadCount_p[dut]; ++k) {
            const u32 block = m_NewBadList_p[dut][k];
            if (block >= m_DevBlocks ||
                (m_FactoryBadBlockInfo_p != nullptr && (m_FactoryBadBlockInfo_p[block] & bit))) {
                continue;
            }
            dbgprintf("DUT%d-%d, ", dut, static_cast<int>(block));
            u32 dieBlocks[MAX_SOCKET_NUM];
            u32 dieIndex[MAX_SOCKET_NUM];
            BlockNumTranslate(block, nullptr, dieBlocks, dieIndex);
            for (u32 die = 0; die < DieCount(); ++die) {
                if (!CheckDieExist(die, dieIndex) || !SwitchToDie(die, dieIndex)) {
                    continue;
                }
                for (int page = 0; page < m_MarkPageCount; ++page) {
                    bool takenOut[MAX_SOCKET_NUM];
                    CeSet(true);
                    DisableAllDutsExcept(dut, takenOut);
                    CeSet(false);
                    if (BlkAddSet(Cmd::kProgramSetup, false, block, dieBlocks, static_cast<u32>(page), polls, false) ==
                        0) {
                        PageProgramGang(m_MarkPageBuf_p, m_PageWords);
                        CommandSend(Cmd::kProgramConfirm);
                        CpuSpin(kSpinAfterProgram);
                        BusyWait(polls, AlgorithmTypes::DEV_OP_PROGRAM, DeviceAddrCompute(block, static_cast<u32>(page)),
                                 true);
                    }
                    CeSet(true);
                    for (int other = 0; other < MAX_SOCKET_NUM; ++other) {
                        if (takenOut[other]) {
                            host->SocketStateSet(kSocketStateIn, BadBlockMgr::SocketNumChange(static_cast<u32>(other) + 1));
                        }
                    }
                    CeSet(false);
                }
            }
        }
    }
    if (ResetDevice() != 0) {
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Unknown error calling ResetDie");
    }
}

// Visits every block that is bad on some DUT, die by die, with its die blocks.
template <typename Visit>
void StdNand::ForEachBadBlock(Visit&& visit)
{
    for (u32 die = 0; die < DieCount(); ++die) {
        const NandDieInfo& dieInfo = m_DieInfo_p[die];
        for (u32 block = dieInfo.first_blk; block <= dieInfo.last_blk && block < m_DevBlocks; ++block) {
            if (m_PrimaryBadBlockInfo_p[block] != 0) {
                u32 dieBlocks[MAX_SOCKET_NUM];
                BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
                visit(block, dieBlocks);
            }
        }
    }
}

void StdNand::FillBadBlock()
{
    u8* zeros = PageBufferTake(0x00, "No enough memory for filling bad blocks with 0x00");
    BadBlockMgr& scheme = *m_BadBlockMgr_p;
    ForEachBadBlock([&](u32 block, const u32* dieBlocks) {
        if (scheme.EraseBadBlockBeforeFillWithZeros() == 1) {
            BlkAddSet(Cmd::kEraseSetup, false, block, dieBlocks, 0, static_cast<int>(m_read_timeout), true);
            CommandSend(Cmd::kEraseConfirm);
            CpuSpin(kSpinAfterErase);
        }
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (!IsBlockBad(static_cast<u32>(dut), block)) {
                continue;
            }
            for (u32 page = 0; page < 2; ++page) {
                PageProgramDut(dut, block, dieBlocks, page, zeros, m_PageWords);
                CePulse();
            }
        }
    });
    Host()->MemFree(zeros);
}

void StdNand::MarkBadBlock()
{
    if (m_MainWords != kMarkBadBlockMainWords) {
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "MarkBadBlock() can only run with large page device!");
        return;
    }
    u8* pattern = PageBufferTake(0xFF, "No enough memory for marking bad blocks");
    for (u32 offset : kMarkBadBlockZeroBytes) {
        if (offset < m_PageBytes) {
            pattern[offset] = 0x00;
        }
    }
    ForEachBadBlock([&](u32 block, const u32* dieBlocks) {
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (!IsBlockBad(static_cast<u32>(dut), block)) {
                continue;
            }
            for (u32 page = 0; page < m_PagesPerBlk; ++page) {
                PageProgramDut(dut, block, dieBlocks, page, pattern, m_PageWords);
            }
            CeSet(false);
        }
    });
    Host()->MemFree(pattern);
    ResetDevice();
    CeSet(false);
}
