#include "NfcTablePartitions.h"

#include "LM_Phapi.h"
#include "NfcBuildStamp.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "partition/PartitionGapPass.h"
#include "partition/PartitionMarkTables.h"
#include "platform/Ose.h"

#include <cstring>

namespace {

const char* const kStartExceedsEnd = "Partition Start address exceeds end address.";
const char* const kOverlap = "Partition overlap.";
const char* const kWrongBlock = "Wrong Block # Passed In";
const char* const kMixed = "Fresh and Reprogram devices are mixed %x";
const char* const kMappedLog = "Mapped socket: %d  BB/PP-table blocks to: %d ";
const char* const kMappedDebug = "Mapped socket: %d  BB/PP-table %d blocks to: %d \n";
const char* const kOptMarkerOffset = "Bad Block Marker Offset";

// The table page's header: "Bbt0", the version, 0xFF.
constexpr u32 kVersionAt = FlashBbt::SIGNATURE_BYTES;
constexpr u32 kHeaderFillAt = kVersionAt + 1;
constexpr u8 kHeaderFill = 0xFF;

// The table partition's last four blocks are programmed by TABLE_PROGRAM_LAST_FOUR.
constexpr s64 kLastFour = 4;

// The byte-offset mark table: an 8-bit device with 512-word pages tests byte 5, any other word 0.
constexpr u32 kSmallPageMainWords = 512;
constexpr u32 kSmallPageMarkEntry = 5;

s64 Signed(u32 value) { return static_cast<s32>(value); }

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }

} // namespace

void NfcTablePartitions::Release()
{
    m_map_p.Release();
    m_TablePage_p.Release();
    m_bb_info_p.Release();
    if (m_api_p != nullptr) {
        SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
    }
}

void NfcTablePartitions::Initialize(BadBlockMgr& scheme, bool tablePartition, const char* file)
{
    m_api_p = scheme.m_api_p;
    m_file = file;
    m_tablePartition = tablePartition;
    m_TablePage_p.Take(m_api_p, scheme.m_page_sz_bytes, 0xFF, __LINE__, file, m_policy.allocFailText);
    m_bb_info_p.Take(m_api_p, scheme.m_dev_blocks, 0, __LINE__, file, m_policy.allocFailText);

    QmpPartitionOptions::Rules rules;  // mandatory, the end checked below
    QmpPartitionOptions::Read(scheme, QmpPartitionOptions::kQmp, rules,
                              {m_part_start, m_part_end, m_part_length, m_part_size}, file);
    OptionsCheck(scheme, file);
    max_partitions = 0;
    for (u32 p = 0; p < kPartitions; ++p) {
        if (m_part_start[p] != UNUSED) {
            max_partitions = static_cast<int>(p) + 1;
        }
    }
    ProgramMapSet(scheme);
    m_map_p.Take(m_api_p, scheme.m_dev_blocks, __LINE__, file, m_policy.allocFailText);
    MarkTableTake(scheme, file);
}

void NfcTablePartitions::OptionsCheck(const BadBlockMgr& scheme, const char* file) const
{
    auto refuse = [&](const char* text) { m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, text); };
    for (u32 p = 0; p < kPartitions; ++p) {
        const bool endUnused = m_part_end[p] == UNUSED;
        if (endUnused && m_policy.checksSkippedForUnusedEnd) {
            continue;
        }
        if (!endUnused && m_part_end[p] > scheme.m_dev_blocks - 1) {
            refuse(QmpPartitionOptions::kEndExceedsDevice);
        }
        if (m_part_end[p] < m_part_start[p]) {
            refuse(kStartExceedsEnd);
        }
        if (p > 0 && m_part_start[p] != UNUSED && m_part_start[p] <= m_part_end[p - 1]) {
            refuse(kOverlap);
        }
        if (m_policy.lengthExceedsText != nullptr && m_part_length[p] > m_part_size[p]) {
            refuse(m_policy.lengthExceedsText);
        }
    }
}

void NfcTablePartitions::ProgramMapSet(const BadBlockMgr& scheme) const
{
    const u32 blocks = scheme.m_dev_blocks;
    PartitionGapPass::SwitchRange(m_api_p, blocks, 0, blocks, false);
    for (int p = 0; p < max_partitions; ++p) {
        const s64 start = Signed(m_part_start[p]);
        const s64 end = Signed(m_part_end[p]);
        const s64 length = Signed(m_part_length[p]);
        const bool table = m_tablePartition && p == max_partitions - 1;
        if (table && m_policy.tableProgram == TABLE_PROGRAM_LAST_LENGTH) {
            PartitionGapPass::SwitchRange(m_api_p, blocks, end - length + 1, length, true);
        } else if (table && m_policy.tableProgram == TABLE_PROGRAM_LAST_FOUR) {
            PartitionGapPass::SwitchRange(m_api_p, blocks, end - kLastFour + 1, kLastFour, true);
        } else {
            PartitionGapPass::SwitchRange(m_api_p, blocks, start, length, true);
        }
    }
    m_api_p->BlockOpMapCommit();
}

void NfcTablePartitions::MarkTableTake(BadBlockMgr& scheme, const char* file)
{
    if (m_special_bbmark_p != nullptr) {
        return;
    }
    if (m_policy.markTable == MARK_TABLE_OPTIONS) {
        PartitionMarkTables::QmpRules rules{kMarkTableEntries};
        rules.widthError = m_policy.widthErrorText;
        rules.smallPageMarkOnly = true;
        rules.noMemoryText = m_policy.allocFailText;
        m_special_bbmark_p = PartitionMarkTables::QmpTake(scheme, rules, file);
        return;
    }
    const u32 wordSize = scheme.m_dev_word_size;
    if (!SpecialBBmark::WordSizeSupported(wordSize)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, m_policy.widthErrorText);
    }
    const bool wide = wordSize == SpecialBBmark::WORD_SIZE_16BIT;
    const u32 fixed = !wide && scheme.m_mainarea_sz_words == kSmallPageMainWords ? kSmallPageMarkEntry : 0;
    u32 offset = fixed;
    m_api_p->SpecialFeatureGet(kOptMarkerOffset, &offset);
    const u32 entry = offset / wordSize;  // the offset counts bytes
    if (entry >= kMarkTableEntries - 1) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                                TextFormat("'%s' has bad value", kOptMarkerOffset).c_str());
    }
    m_special_bbmark_p = SpecialBBmark::TableTake(m_api_p, kMarkTableEntries);
    if (m_special_bbmark_p == nullptr) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, m_policy.allocFailText);
    }
    const u16 code = wide ? SpecialBBmark::CODE_WORD_AND : SpecialBBmark::CODE_LOW_AND;
    m_special_bbmark_p[fixed] = code;
    m_special_bbmark_p[entry] = code;
}

void NfcTablePartitions::Translate(const BadBlockMgr& scheme, u32 logical, u32 physical[MAX_SOCKET_NUM],
                                   const char* file) const
{
    if (logical > scheme.m_dev_blocks - 1) {
        m_api_p->ExceptionThrow(EXC_CONFIG_ERROR, __LINE__, file, kWrongBlock);
    }
    m_map_p.Translate(logical, physical);
}

void NfcTablePartitions::MapBlocks(const BadBlockMgr& scheme, const char* file)
{
    PartitionMapWalk::Rules rules;
    rules.text = m_policy.noRoomText;
    rules.endAssertText = m_policy.endAssertText;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_map_p.FillIdentity(dut);
        u32* table = m_map_p[dut];
        for (u32& count : m_part_bad_cnt[dut]) {
            count = 0;
        }
        for (int p = 0; p < max_partitions && table != nullptr; ++p) {
            if (!IsPartitionUsed(static_cast<u32>(p))) {
                continue;
            }
            const u32 index = static_cast<u32>(p);
            const PartitionMapWalk::Partition part{index, m_part_start[p], m_part_end[p], m_part_length[p],
                                                   m_part_size[p]};
            if (!m_tablePartition || p + 1 < max_partitions) {
                m_part_bad_cnt[dut][p] = PartitionMapWalk::MapPartition(scheme, dut, part, table, rules, file);
                continue;
            }
            const u32 count = PartitionMapWalk::BlockList::Listed(scheme, dut).CountIn(part.start, part.end);
            m_part_bad_cnt[dut][p] = count;
            if (count > part.span - part.length) {
                PartitionMapWalk::NoRoomReport(m_api_p, dut, index, rules.text);
            }
            TableCopiesMap(scheme, dut, index, count, table, file);
        }
    }
}

void NfcTablePartitions::TooManyReport(const BadBlockMgr& scheme, u32 dut, u32 p, u32 count) const
{
    scheme.m_api_p->EventLogPost(
        TextFormat(m_policy.tooManyText, static_cast<int>(count), static_cast<int>(p), Socket(dut)).c_str());
    scheme.m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), count,
                               FAILMARK_TOO_MANY_BB);
}

// The copies take, from the top down, the good blocks of the table partition; the walk stops at
// its start. The partition's other blocks keep their own numbers, except where such a block is
// bad or holds a copy: those sit out, so that no image block lands on a bad block or a table.
void NfcTablePartitions::TableCopiesMap(const BadBlockMgr& scheme, u32 dut, u32 p, u32 count, u32* table,
                                        const char* file) const
{
    const s64 start = Signed(m_part_start[p]);
    const s64 end = Signed(m_part_end[p]);
    if (m_policy.singleBlockFails && end <= start) {
        TooManyReport(scheme, dut, p, count);
        return;
    }
    PartitionMapWalk::PartitionInDeviceAssert(m_api_p, m_part_start[p], m_part_end[p], scheme.m_dev_blocks, file,
                                              m_policy.endAssertText);
    const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(scheme, dut);
    const s64 devBlocks = scheme.m_dev_blocks;
    s64 candidate = m_policy.copiesFromDeviceTop ? devBlocks - 1 : end;
    u32 k = bad.Count();  // from the highest listed entry down
    u32 copies[kTableCandidates] = {};
    const u32 wanted = m_policy.tableCopies < kTableCandidates ? m_policy.tableCopies : kTableCandidates;
    u32 made = 0;
    bool failed = false;
    while (made < wanted && !failed) {
        const s64 logical = devBlocks - 1 - made;
        while (k > 0 && s64{bad[k - 1]} > candidate) {
            --k;
        }
        while (k > 0 && s64{bad[k - 1]} == candidate) {
            --candidate;
            --k;
        }
        if (logical < start || candidate < start) {
            failed = true;
            break;
        }
        table[logical] = static_cast<u32>(candidate);
        copies[made++] = static_cast<u32>(candidate);
        if (candidate != logical && m_policy.mappedToDebug) {
            dbgprintf(kMappedDebug, Socket(dut), static_cast<int>(logical), static_cast<int>(candidate));
        } else if (candidate != logical) {
            m_api_p->EventLogPost(TextFormat(kMappedLog, Socket(dut), static_cast<int>(candidate)).c_str());
        }
        failed = m_policy.copyDistanceMax != 0 && logical - candidate > m_policy.copyDistanceMax;
        --candidate;
    }
    if (failed) {
        TooManyReport(scheme, dut, p, count);
    }
    const s64 firstCopyLogical = devBlocks - static_cast<s64>(made);
    for (s64 logical = start; logical <= end && logical < firstCopyLogical; ++logical) {
        bool taken = bad.CountIn(static_cast<u32>(logical), static_cast<u32>(logical)) != 0;
        for (u32 c = 0; c < made && !taken; ++c) {
            taken = copies[c] == static_cast<u32>(logical);
        }
        if (taken) {
            table[logical] = PartitionBlockTables::NO_BLOCK;
        }
    }
}

void NfcTablePartitions::PrintPartitionTable(const BadBlockMgr& scheme, u32 dut, u32 partition) const
{
    if (partition == 0) {
        scheme.m_api_p->EventLogPost("Skt P StartB EndB Size BB");
    }
    if (!IsPartitionUsed(partition)) {
        return;
    }
    const u32 p = partition;
    scheme.m_api_p->EventLogPost(TextFormat("%3X %1X %4d %4d %4d %4d", Socket(dut), static_cast<int>(p),
                                            static_cast<int>(m_part_start[p]), static_cast<int>(m_part_end[p]),
                                            static_cast<int>(m_part_length[p]), static_cast<int>(m_part_bad_cnt[dut][p]))
                                     .c_str());
}

void NfcTablePartitions::PrintMappedBlocks(const BadBlockMgr& scheme, u32 dut) const
{
    const u32* table = m_map_p[dut];
    for (u32 k = 0; k < scheme.m_bad_blk_listed[dut] && table != nullptr; ++k) {
        const u32 block = scheme.m_bad_blk_list[dut][k].bad_blk;
        if (block < m_map_p.Entries()) {
            scheme.m_api_p->EventLogPost(TextFormat("SKT:%d, Blocks mapped %d --> %d", Socket(dut),
                                                    static_cast<int>(block), static_cast<int>(table[block]))
                                             .c_str());
        }
    }
}

void NfcTablePartitions::HeaderTableGeometryCheck(const BadBlockMgr& scheme, const char* file) const
{
    if (!FlashBbt::NfcSectorLayoutFits(scheme.m_mainarea_sz_bytes, scheme.m_spare_sz_bytes)) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, FlashBbt::kSectorLayoutMissing);
    }
    if (scheme.m_dev_blocks > u64{FlashBbt::BLOCKS_PER_BYTE} * scheme.m_mainarea_sz_bytes) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, FlashBbt::kBitmapTooSmall);
    }
}

void NfcTablePartitions::TwoCopyPartitionCheck(const BadBlockMgr& scheme, const char* file) const
{
    if (max_partitions == 0) {
        return;
    }
    const int p = max_partitions - 1;
    if (m_part_end[p] != scheme.m_dev_blocks - 1 || m_part_size[p] < 2) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                                       "BB-table partition must end at the last block and hold 2 blocks.");
    }
}

void NfcTablePartitions::BbtEnabledInitialize(BadBlockMgr& scheme, const char* builtFormat, u32& bbtEnabled,
                                              u32& debugLevel, const char* file)
{
    const char* const kOptBbtEnabled = "BBT Enabled";
    scheme.SFValueGetPrivate(kOptBbtEnabled, &bbtEnabled, __LINE__, file);
    if (bbtEnabled > 1) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file,
                                       TextFormat("'%s' has bad value", kOptBbtEnabled).c_str());
    }
    debugLevel = 1;
    scheme.m_api_p->SpecialFeatureGet("Debug Messages in Eventlog", &debugLevel);
    scheme.m_api_p->EventLogPost(TextFormat(builtFormat, kNfcBuildDate, kNfcBuildTime, static_cast<int>(bbtEnabled),
                                            static_cast<int>(debugLevel))
                                     .c_str());
    scheme.BadBlockMgr::Initialize();
    HeaderTableGeometryCheck(scheme, file);
    Initialize(scheme, bbtEnabled == 0, file);
    if (bbtEnabled == 0) {
        TwoCopyPartitionCheck(scheme, file);
    }
}

void NfcTablePartitions::PostMapping(const BadBlockMgr& scheme) const
{
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = MAX_SOCKET_NUM; dut-- > 0;) {
        for (u32 p = 0; p < kPartitions && ((active >> dut) & 1u); ++p) {
            PrintPartitionTable(scheme, dut, p);
        }
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        PrintMappedBlocks(scheme, dut);
    }
}

void NfcTablePartitions::InitialHandle(const BadBlockMgr& scheme)
{
    m_table_index = -1;
    // Cleared at every scan: a fresh device after one with a table is then seen as one.
    for (u32& block : m_table_block) {
        block = 0;
    }
    if (m_bb_info_p.Get() != nullptr) {
        std::memset(m_bb_info_p.Get(), 0, scheme.m_dev_blocks);
    }
}

int NfcTablePartitions::TableQueryPage(const BadBlockMgr& scheme, int index, int& block, int& page) const
{
    if (index < 0 || index >= kTableCandidates) {
        return 0;
    }
    block = static_cast<int>(CandidateBlock(scheme, index));
    page = 0;
    return 1;
}

u8* NfcTablePartitions::ReadBackPage(BadBlockMgr& scheme, u32 dut, const u16* words)
{
    u8* page = m_TablePage_p[dut];
    Flexmemcpy(scheme, page, words, 0, 0, m_file);
    scheme.BBMgr_SwapEndian(page, scheme.m_page_sz_bytes, nullptr, 0);
    return page;
}

void NfcTablePartitions::Flexmemcpy(const BadBlockMgr& scheme, u8* dst, const u16* src, u32 words, u8 width,
                                    const char* file)
{
    if (width == 0) {
        width = static_cast<u8>(scheme.m_dev_width);
    }
    if (words == 0) {
        words = scheme.m_page_sz_words;
    }
    if (width != 8 && width != 16) {
        scheme.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Flexmemcpy Error\n");
    }
    FlashBbt::TableWordsToPage(src, words, width / 8u, dst);
}

void NfcTablePartitions::SwapEndianBuff(u8* buffer, u32 count)
{
    for (u32 k = 0; k + 1 < count; k += 2) {
        const u8 high = buffer[k];
        buffer[k] = buffer[k + 1];
        buffer[k + 1] = high;
    }
}

void NfcTablePartitions::HeaderWrite(u8* page, FlashBbt::TABLE_COPY_E copy)
{
    // The sector-0 parity of each copy's erased table (the signature, 01 FF FF, all else 0xFF).
    static const u8 kErasedParity[2][PARITY_BYTES] = {
        {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB},
        {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35},
    };
    u8* header = page + HEADER_AT;
    FlashBbt::SignatureWrite(header, copy);
    header[kVersionAt] = FlashBbt::VERSION;
    header[kHeaderFillAt] = kHeaderFill;
    header[kHeaderFillAt + 1] = kHeaderFill;
    std::memcpy(page + HEADER_PARITY_AT, kErasedParity[copy], PARITY_BYTES);
}

void NfcTablePartitions::HeaderParityCheck(FlashProgAPI* api_p, const u8* page, const u8* computed, const char* file)
{
    for (u32 i = 0; i < PARITY_BYTES; ++i) {
        const u8 stored = page[HEADER_PARITY_AT + i];
        if (stored != computed[i]) {
            api_p->EventLogPost(TextFormat("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(i),
                                           static_cast<unsigned>(stored), static_cast<unsigned>(computed[i]))
                                    .c_str());
            api_p->ExceptionThrow(EXC_CONFIG_ERROR, __LINE__, file, "Bbt0 Signature has wrong ECC value.");
        }
    }
}

std::string NfcTablePartitions::ParityText(const char* format, const u8* parity)
{
    std::string text = format;
    for (u32 i = 0; i < PARITY_BYTES; ++i) {
        text += TextFormat(" %X", static_cast<unsigned>(parity[i]));
    }
    return text;
}

bool NfcTablePartitions::MainTableAt(const u8* at)
{
    return FlashBbt::IsSignature(at, FlashBbt::TABLE_MAIN) && at[kVersionAt] >= FlashBbt::VERSION &&
           at[kHeaderFillAt] == kHeaderFill;
}

bool NfcTablePartitions::GetBadBlockInfo(const BadBlockMgr& scheme, u8* info) const
{
    if (info == nullptr || m_table_index == -1 || m_bb_info_p.Get() == nullptr) {
        return false;
    }
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (((active >> dut) & 1u) && m_table_block[dut] == 0) {
            scheme.m_api_p->EventLogPost(TextFormat(kMixed, m_table_index).c_str());
            scheme.m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut),
                                       FAILMARK_MIXED_DEVICES, 1);
        }
    }
    std::memcpy(info, m_bb_info_p.Get(), scheme.m_dev_blocks);
    return true;
}

void NfcTablePartitions::BlockOpsSet(FlashProgAPI* api_p, u32 block, bool on)
{
    api_p->BlockOpMapSet(BadBlockMgr::MAP_ERASE, block, on);
    api_p->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, block, on);
    api_p->BlockOpMapCommit();
}

bool NfcTablePartitions::MapAfterBaseCheck(BadBlockMgr& scheme, bool post, const char* file)
{
    if (scheme.BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    MapBlocks(scheme, file);
    if (post) {
        PostMapping(scheme);
    }
    return false;
}

u32 NfcTablePartitions::PreProgBlock(BadBlockMgr& scheme, u32* physical, const char* format, bool toDebug) const
{
    const u32 block = TableLogicalBlock(scheme, 0);
    scheme.BlockNumTranslate(block, physical);
    const std::string text = TextFormat(format, static_cast<int>(block));
    if (toDebug) {
        dbgprintf("%s", text.c_str());
    } else {
        scheme.m_api_p->EventLogPost(text.c_str());
    }
    return block;
}

void NfcTablePartitions::LogBuildTrace::Sanity(const u8* parity) const
{
    if (level != 0) {
        api_p->EventLogPost(ParityText("ecc-SanityChk", parity).c_str());
    }
}

void NfcTablePartitions::LogBuildTrace::Added(u32 dut, u32 block, u32 at, u8 byte) const
{
    if (level >= 2) {
        api_p->EventLogPost(TextFormat("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", Socket(dut), table,
                                       static_cast<int>(block), at, byte, block % FlashBbt::BLOCKS_PER_BYTE)
                                .c_str());
    }
}

void NfcTablePartitions::LogBuildTrace::Sector(u32 s, const u8* parity) const
{
    if (level >= (s == 0 ? sectorZeroLevel : 1u)) {
        api_p->EventLogPost(ParityText(TextFormat("ecc-tbl%dCheck", static_cast<int>(s)).c_str(), parity).c_str());
    }
}

void NfcTablePartitions::LogReadTrace::Hello(u32 dut, const u8* page) const
{
    if (level >= 2) {
        scheme.m_api_p->EventLogPost(
            TextFormat("%s- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", name, static_cast<int>(dut),
                       block, index, scheme.m_mainarea_sz_words, ActiveDUTMaskGet(), dut, page[HEADER_AT],
                       page[HEADER_AT + 1])
                .c_str());
    }
}

void NfcTablePartitions::LogReadTrace::Found(u32 dut) const
{
    if (level != 0) {
        scheme.m_api_p->EventLogPost(TextFormat("BB-Signature found in device: %d  block: %d  index: %d", Socket(dut),
                                                static_cast<int>(block), index)
                                         .c_str());
    }
}

void NfcTablePartitions::LogReadTrace::OwnBlock(u32 dut, u32 pageByte) const
{
    if (level == 0) {
        return;
    }
    const bool enable = !levelOneDisables || level >= 2;
    const char* action = enable ? "Enabling" : "Disabling";
    const std::string text =
        levelOneDisables
            ? TextFormat("BBmark found: s:%d b:%d i:%d ofst:%x, %s Erase & Program for BBTABLE block.", Socket(dut),
                         static_cast<int>(block), index, pageByte, action)
            : TextFormat("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", Socket(dut),
                         static_cast<int>(block), index, action);
    scheme.m_api_p->EventLogPost(text.c_str());
    BlockOpsSet(scheme.m_api_p, scheme.m_dev_blocks - 1, enable);
}

void NfcTablePartitions::SearchTrace(const BadBlockMgr& scheme, u32 level, const char* name, int index)
{
    constexpr int kSearchTraceIndices = 10;
    if ((level != 0 && index == 0) || (level > 2 && index >= 0 && index < kSearchTraceIndices)) {
        scheme.m_api_p->EventLogPost(TextFormat("%s- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", name, index,
                                                scheme.m_dev_blocks - kTableCandidates + static_cast<u32>(index),
                                                scheme.m_mainarea_sz_words)
                                         .c_str());
    }
}

void NfcTablePartitions::AddedTrace(const BadBlockMgr& scheme, u32 level, u32 block, u32 page, const u8* page0)
{
    if (level != 0) {
        scheme.m_api_p->EventLogPost(TextFormat("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block),
                                                static_cast<int>(page), page0[HEADER_AT], page0[HEADER_AT + 1])
                                         .c_str());
    }
}
