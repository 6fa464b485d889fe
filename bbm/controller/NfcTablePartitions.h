// The partition layer of the NFC table schemes: up to 16 partitions from the options, in use
// ones first and in ascending order, the last one in use holding the on-flash bad-block table at
// the device end; per DUT a block map in which each image partition skips the DUT's bad blocks
// from its start and the table copies take the highest good blocks of the table partition; the
// tables read back at power-up through the table protocol (page 0 of the last four blocks); the
// special bad-block mark table. Each scheme holds one layer and gives, in a Policy, the points in
// which it differs; the table pages themselves are each scheme's own.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "FlashBbtPage.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionMapWalk.h"
#include "partition/QmpPartitionOptions.h"

#include <cstring>
#include <string>

class NfcTablePartitions {
public:
    static constexpr u32 kPartitions = QmpPartitionOptions::QMP_PARTITIONS;
    static constexpr u32 UNUSED = QmpPartitionOptions::UNUSED;
    static constexpr int kTableCandidates = 4;  // page 0 of the last four device blocks
    static constexpr u32 kMarkTableEntries = 64;

    // Which blocks of the table partition the program map switches on.
    enum TABLE_PROGRAM_E : u32 {
        TABLE_PROGRAM_FIRST_LENGTH = 0,  // its first length blocks, as any partition
        TABLE_PROGRAM_LAST_LENGTH = 1,   // its last length blocks (end, end - 1, ...)
        TABLE_PROGRAM_LAST_FOUR = 2,     // end down to end - 3
    };
    enum MARK_TABLE_E : u32 {
        MARK_TABLE_OPTIONS = 0,      // "Special BB Mark Valid", "Bad Block Marker Offset" (a word), "... Masks"
        MARK_TABLE_BYTE_OFFSET = 1,  // "Bad Block Marker Offset" only, counted in bytes
    };

    struct Policy {
        const char* allocFailText;
        const char* widthErrorText;
        // A partition whose end is all ones skips every check (else only the end check).
        bool checksSkippedForUnusedEnd;
        const char* lengthExceedsText;  // a length above the size is refused; null: not checked
        TABLE_PROGRAM_E tableProgram;
        u32 tableCopies;            // the table copies: logical blocks D - 1, D - 2, ...
        bool copiesFromDeviceTop;   // their walk starts at D - 1 (else at the partition's end)
        u32 copyDistanceMax;        // a copy further below its logical block fails the DUT; 0: any
        bool singleBlockFails;      // a table partition of one block (end <= start) fails every DUT
        PartitionMapWalk::NO_ROOM_TEXT_E noRoomText;
        const char* tooManyText;    // "Too many bad (%d) blocks in partition %d on DUT%d" and kin
        const char* endAssertText;  // null: "assert failed: endPart<m_dev_blocks"
        // A copy off its logical block: "Mapped socket: %d  BB/PP-table blocks to: %d " to the event
        // log, or "Mapped socket: %d  BB/PP-table %d blocks to: %d \n" to the debug output.
        bool mappedToDebug;
        MARK_TABLE_E markTable;
    };

    explicit NfcTablePartitions(const Policy& policy) : m_policy(policy) {}
    ~NfcTablePartitions() { Release(); }
    NfcTablePartitions(const NfcTablePartitions&) = delete;
    NfcTablePartitions& operator=(const NfcTablePartitions&) = delete;

    // Everything Initialize does after the base and the scheme's own options: the buffers, the
    // partition options and their checks, the program map, the maps and the mark table.
    // `tablePartition`: the last partition in use holds the table (else every one is an image
    // partition).
    void Initialize(BadBlockMgr& scheme, bool tablePartition, const char* file);
    // Every DUT's map from its bad-block list.
    void MapBlocks(const BadBlockMgr& scheme, const char* file);
    // A logical block past the device raises 552 "Wrong Block # Passed In".
    void Translate(const BadBlockMgr& scheme, u32 logical, u32 physical[MAX_SOCKET_NUM], const char* file) const;
    bool IsPartitionUsed(u32 partition) const { return partition < kPartitions && m_part_start[partition] != UNUSED; }
    // The table copy `copy` (0 main, 1 mirror) as a logical block.
    u32 TableLogicalBlock(const BadBlockMgr& scheme, u32 copy) const { return scheme.m_dev_blocks - 1 - copy; }
    const u16* MarkTable() const { return m_special_bbmark_p; }

    // "Skt P StartB EndB Size BB" before partition 0, then the partition's line when it is in use.
    void PrintPartitionTable(const BadBlockMgr& scheme, u32 dut, u32 partition) const;
    // "SKT:%d, Blocks mapped %d --> %d" for each listed bad block.
    void PrintMappedBlocks(const BadBlockMgr& scheme, u32 dut) const;
    // The partition tables of the active DUTs (3 down to 0), then every DUT's mapped blocks.
    void PostMapping(const BadBlockMgr& scheme) const;

    // ---- the table protocol ----
    void InitialHandle(const BadBlockMgr& scheme);
    int TableQueryPage(const BadBlockMgr& scheme, int index, int& block, int& page) const;
    // The words DUT `dut` read, into its table page buffer in the writer's byte order.
    u8* ReadBackPage(BadBlockMgr& scheme, u32 dut, const u16* words);
    // "Bbt0", a version of 1 or more (the target raises it at each update), 0xFF.
    static bool MainTableAt(const u8* at);
    // The bad entries of a table page found on DUT `dut` at candidate `index`, table byte j read
    // from page byte place(j), into the bad-block info; the entry of the block the page was read
    // from goes to ownBlock(pageByte) instead.
    template <typename Place, typename OwnBlock>
    void TableDecode(const BadBlockMgr& scheme, u32 dut, int index, const u8* page, Place&& place, OwnBlock&& ownBlock)
    {
        const u32 own = CandidateBlock(scheme, index);
        const u8 bit = static_cast<u8>(1u << dut);
        u8* info = m_bb_info_p.Get();
        u32 ownByte = 0;
        bool ownBad = false;
        FlashBbt::BadEntriesVisit(page, scheme.m_mainarea_sz_bytes, scheme.m_dev_blocks, place, [&](u32 block) {
            if (block >= scheme.m_dev_blocks) {
                return;  // the last byte's entries past the device
            }
            if (block == own) {
                ownBad = true;
                ownByte = static_cast<u32>(place(FlashBbt::EntryByte(block)));
            } else {
                info[block] = static_cast<u8>(info[block] | bit);
            }
        });
        if (ownBad) {
            ownBlock(ownByte);
        }
        m_table_block[dut] = own;
        m_table_index = index;
    }
    u32 CandidateBlock(const BadBlockMgr& scheme, int index) const
    {
        return scheme.m_dev_blocks - kTableCandidates + static_cast<u32>(index);
    }
    // No table on any DUT: false. Else every active DUT without one is failed as mixed, and the
    // tables' bad blocks are handed over.
    bool GetBadBlockInfo(const BadBlockMgr& scheme, u8* info) const;
    // Erase and programming of `block` on or off in both maps, committed.
    static void BlockOpsSet(FlashProgAPI* api_p, u32 block, bool on);

    // ---- the table page with the 16-byte header at byte 512 ----
    // The controller's sector layout: table byte j at page byte j + 16 (j / 512); at bytes 512 to
    // 527 the signature, the version 1, FF FF and the sector-0 parity of the erased table of that
    // copy (bytes 519 to 527).
    static constexpr u32 HEADER_AT = 512;
    static constexpr u32 HEADER_PARITY_AT = 519;
    static constexpr u32 PARITY_BYTES = 9;
    static void HeaderWrite(u8* page, FlashBbt::TABLE_COPY_E copy);
    // `computed` against the stored parity of the header: each difference posts "BB-TABLE ECC
    // Calculation Error! %X %X %X " and raises 552 "Bbt0 Signature has wrong ECC value.".
    static void HeaderParityCheck(FlashProgAPI* api_p, const u8* page, const u8* computed, const char* file);
    // DUT `dut`'s page of `copy` in its buffer: the header, the encoder checked on sector 0 (spare
    // byte 7 taken as 0xFF), the DUT's bad blocks, the bytes of every pair exchanged on a 16-bit
    // device, then encode(page, at, 528 s) of sectors 0 to sectors - 1 stored at 528 s + 519.
    // `trace` sees the steps: Sanity(parity), Added(dut, block, pageByte, newByte), Sector(s, parity).
    template <typename Encode, typename Trace>
    u8* HeaderTableBuild(const BadBlockMgr& scheme, u32 dut, FlashBbt::TABLE_COPY_E copy, u32 sectors,
                         Encode&& encode, Trace&& trace, const char* file)
    {
        u8* page = m_TablePage_p[dut];
        std::memset(page, FlashBbt::ALL_GOOD, scheme.m_page_sz_bytes);
        HeaderWrite(page, copy);
        u8 check[PARITY_BYTES];
        const u8 spare7 = page[HEADER_PARITY_AT];
        page[HEADER_PARITY_AT] = FlashBbt::ALL_GOOD;
        encode(page, check, 0u);
        page[HEADER_PARITY_AT] = spare7;
        trace.Sanity(check);
        HeaderParityCheck(scheme.m_api_p, page, check, file);
        for (u32 k = 0; k < scheme.m_bad_blk_listed[dut]; ++k) {
            const u32 block = scheme.m_bad_blk_list[dut][k].bad_blk;
            const u32 at = FlashBbt::NfcSectorMainByte(FlashBbt::EntryByte(block));
            page[at] &= FlashBbt::EntryMask(block);
            trace.Added(dut, block, at, page[at]);
        }
        if (scheme.m_dev_word_size == 2) {
            SwapEndianBuff(page, scheme.m_page_sz_bytes);
        }
        for (u32 s = 0; s < sectors; ++s) {
            u8* parity = page + FlashBbt::NFC_SECTOR_BYTES * s + HEADER_PARITY_AT;
            encode(page, parity, FlashBbt::NFC_SECTOR_BYTES * s);
            trace.Sector(s, parity);
        }
        return page;
    }
    // Page 0 of the table copies (logical blocks D - 2 and D - 1) in DATA_MODE_PER_DUT: each
    // active DUT's page from HeaderTableBuild; an inactive DUT keeps its pointer, or with
    // `inactiveBlank` gets its buffer all 0xFF.
    template <typename Encode, typename Trace>
    void HeaderTablesHandOut(const BadBlockMgr& scheme, u32 block, BadBlockMgr::DATA_MODE_E& mode,
                             u8* data[MAX_SOCKET_NUM], bool inactiveBlank, u32 sectors, Encode&& encode,
                             Trace&& trace, const char* file)
    {
        const FlashBbt::TABLE_COPY_E copy =
            block == TableLogicalBlock(scheme, 0) ? FlashBbt::TABLE_MAIN : FlashBbt::TABLE_MIRROR;
        mode = BadBlockMgr::DATA_MODE_PER_DUT;
        const u16 active = ActiveDUTMaskGet();
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            std::memset(m_TablePage_p[dut], FlashBbt::ALL_GOOD, scheme.m_page_sz_bytes);
            if ((active >> dut) & 1u) {
                data[dut] = HeaderTableBuild(scheme, dut, copy, sectors, encode, trace, file);
            } else if (inactiveBlank) {
                data[dut] = m_TablePage_p[dut];
            }
        }
    }
    // Sectors of the 16-byte-header table page: the page's 512-byte main sectors.
    static u32 HeaderTableSectors(const BadBlockMgr& scheme)
    {
        return scheme.m_mainarea_sz_bytes / FlashBbt::NFC_SECTOR_DATA;
    }
    // The page must take the sector layout and its bitmap of 4 x main bytes entries the device's
    // blocks; else 553.
    void HeaderTableGeometryCheck(const BadBlockMgr& scheme, const char* file) const;
    // With both copies in the table partition: it must end at D - 1 and hold at least 2 blocks.
    void TwoCopyPartitionCheck(const BadBlockMgr& scheme, const char* file) const;
    // The start of the schemes with the option "BBT Enabled" (mandatory, 0 or 1) and "Debug
    // Messages in Eventlog" (default 1): both read, `builtFormat` posted with the build date,
    // time and both values, the base Initialize, the geometry, the layer, the table partition.
    void BbtEnabledInitialize(BadBlockMgr& scheme, const char* builtFormat, u32& bbtEnabled, u32& debugLevel,
                              const char* file);

    // The read-back of page `index` of the table candidates on every active DUT: its page in the
    // writer's order to trace.Hello(dut, page); a table header at `headerAt` to trace.Found(dut)
    // and TableDecode, the page's own block to trace.OwnBlock(dut, pageByte).
    template <typename Place, typename Trace>
    void TablesRead(BadBlockMgr& scheme, int index, u16* const data[MAX_SOCKET_NUM], u32 headerAt, Place&& place,
                    Trace&& trace)
    {
        const u16 active = ActiveDUTMaskGet();
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (!((active >> dut) & 1u)) {
                continue;
            }
            const u8* page = ReadBackPage(scheme, dut, data[dut]);
            trace.Hello(dut, page);
            if (!MainTableAt(page + headerAt)) {
                continue;
            }
            trace.Found(dut);
            TableDecode(scheme, dut, index, page, place, [&](u32 pageByte) { trace.OwnBlock(dut, pageByte); });
        }
    }

    // The schemes' own steps around the layer: the base check of a scan and the maps (with
    // `post` the partition tables and mapped blocks posted), answering the check's answer; the
    // pre-program block D - 1, on each DUT's block of it, announced by `format` to the event log
    // (or with `toDebug` to the debug output).
    bool MapAfterBaseCheck(BadBlockMgr& scheme, bool post, const char* file);
    u32 PreProgBlock(BadBlockMgr& scheme, u32* physical, const char* format, bool toDebug) const;

    // The event-log traces by the option "Debug Messages in Eventlog": 0 none, 1 and more the ECC
    // and table lines, 2 and more the per-block lines.
    struct LogBuildTrace {
        FlashProgAPI* api_p;
        u32 level;
        u32 table;            // 1 main copy, 2 mirror
        u32 sectorZeroLevel;  // the level from which sector 0's code is posted

        void Sanity(const u8* parity) const;
        void Added(u32 dut, u32 block, u32 at, u8 byte) const;
        void Sector(u32 s, const u8* parity) const;
    };
    struct LogReadTrace {
        BadBlockMgr& scheme;
        u32 level;
        const char* name;  // "GMPF_NFC_BBT_ECC" and kin, before "- Hello=>..."
        int index;
        u32 block;
        // The own block's line shows the page byte ("ofst:%x"), and level 1 switches the table
        // block off (else only levels other than 0 switch it on).
        bool levelOneDisables;

        void Hello(u32 dut, const u8* page) const;
        void Found(u32 dut) const;
        void OwnBlock(u32 dut, u32 pageByte) const;
    };
    // "<name>- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X" for index 0 at a level other than
    // 0, above level 2 for every index below 10.
    static void SearchTrace(const BadBlockMgr& scheme, u32 level, const char* name, int index);
    // The whole read-back of a candidate page with the header at byte 512 and these traces:
    // 0 past the candidates, else 1 (every candidate is read).
    int LogTablesRead(BadBlockMgr& scheme, u32 level, const char* name, int index, u16* const data[MAX_SOCKET_NUM],
                      bool levelOneDisables)
    {
        SearchTrace(scheme, level, name, index);
        if (index < 0 || index >= kTableCandidates) {
            return 0;
        }
        TablesRead(scheme, index, data, HEADER_AT, FlashBbt::NfcSectorMainByte,
                   LogReadTrace{scheme, level, name, index, CandidateBlock(scheme, index), levelOneDisables});
        return 1;
    }
    // The event-log line after the pages of a table block are built.
    static void AddedTrace(const BadBlockMgr& scheme, u32 level, u32 block, u32 page, const u8* page0);

    // Nine parity bytes after a format's text: "<format> %X %X ... %X".
    static std::string ParityText(const char* format, const u8* parity);

    // The own operations of the family.
    static void SwapEndianBuff(u8* buffer, u32 count);
    // words 0 = the page's words, width 0 = the device's: 16 copies each word high byte first,
    // 8 the low byte of each word; another width raises 553 "Flexmemcpy Error\n".
    static void Flexmemcpy(const BadBlockMgr& scheme, u8* dst, const u16* src, u32 words, u8 width, const char* file);

    void Release();

    // Members as the family knows them.
    u32 m_part_start[kPartitions] = {};
    u32 m_part_end[kPartitions] = {};
    u32 m_part_length[kPartitions] = {};
    u32 m_part_size[kPartitions] = {};
    int max_partitions = 0;
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][kPartitions] = {};
    PartitionBlockTables m_map_p;
    DutHostBuffers m_TablePage_p;
    HostBuffer m_bb_info_p;
    int m_table_index = -1;
    u32 m_table_block[MAX_SOCKET_NUM] = {};
    u16* m_special_bbmark_p = nullptr;

private:
    void OptionsCheck(const BadBlockMgr& scheme, const char* file) const;
    void ProgramMapSet(const BadBlockMgr& scheme) const;
    void MarkTableTake(BadBlockMgr& scheme, const char* file);
    // The table copies of DUT `dut` in the table partition `p` holding `count` of its bad blocks.
    void TableCopiesMap(const BadBlockMgr& scheme, u32 dut, u32 p, u32 count, u32* table, const char* file) const;
    void TooManyReport(const BadBlockMgr& scheme, u32 dut, u32 p, u32 count) const;

    const Policy& m_policy;
    FlashProgAPI* m_api_p = nullptr;
    const char* m_file = nullptr;
    bool m_tablePartition = true;
};


// The operations every scheme of the family forwards to its layer `m_layer` (file `kFile`).
#define NFC_TABLE_PARTITION_OVERRIDES                                                                   \
    using BBMgr_Qualcomm::BlockNumTranslate;                                                            \
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override                          \
    {                                                                                                   \
        m_layer.Translate(*this, logical, physical, kFile);                                             \
    }                                                                                                   \
    u32 NumBlocksProgGet() override { return m_dev_blocks; }                                            \
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }                                      \
    bool HasSpecialBBmark() override { return m_layer.MarkTable() != nullptr; }                         \
    const u16* GetSpecialBBmark() override { return m_layer.MarkTable(); }                              \
    int BB_QueryStyle() override { return BBMARK_TABLE; }                                               \
    int BB_InitialHandleBBMark() override                                                               \
    {                                                                                                   \
        m_layer.InitialHandle(*this);                                                                   \
        return 1;                                                                                       \
    }                                                                                                   \
    int BB_TableQueryPage(int index, int& block, int& page) override                                    \
    {                                                                                                   \
        return m_layer.TableQueryPage(*this, index, block, page);                                       \
    }                                                                                                   \
    int BB_TableGetNumPages() override { return NfcTablePartitions::kTableCandidates; }                 \
    bool BB_GetBadBlockInfo(u8* info) override { return m_layer.GetBadBlockInfo(*this, info); }         \
    void MapBlocks() { m_layer.MapBlocks(*this, kFile); }                                               \
    void PrintPartitionTable(u32 dut, u32 partition) const                                              \
    {                                                                                                   \
        m_layer.PrintPartitionTable(*this, dut, partition);                                             \
    }                                                                                                   \
    void PrintMappedBlocks(u32 dut) const { m_layer.PrintMappedBlocks(*this, dut); }                    \
    bool IsPartitionUsed(u32 partition) const { return m_layer.IsPartitionUsed(partition); }            \
    static void SwapEndianBuff(u8* buffer, u32 count) { NfcTablePartitions::SwapEndianBuff(buffer, count); } \
    void Flexmemcpy(u8* dst, const u16* src, u32 words, u8 width) const                                 \
    {                                                                                                   \
        NfcTablePartitions::Flexmemcpy(*this, dst, src, words, width, kFile);                           \
    }
