// Base of every bad-block scheme: the engine's only view of a scheme (the virtual operations,
// in the order of the virtual table), the state nearly every scheme shares (geometry, per-DUT
// bad-block lists, the required good block area), the shared helpers, and the static registry
// that builds a scheme from its unique ID.
#pragma once

#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"
#include "ProgAPI.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>

class BadBlockMgr {
public:
    // What PageDataGet hands back with its four data pointers.
    enum DATA_MODE_E : u32 {
        DATA_MODE_GANG = 0,     // the first pointer serves every socket; null = nothing on this page
        DATA_MODE_PER_DUT = 1,  // one pointer per DUT; null = that DUT sits out this page
    };

    // The figures the engine hands to a scheme's Construct.
    struct BB_SCHEME_PARAMS {
        u32 dev_blocks;
        u32 img_blocks;
        u32 pages_per_blk;
        u32 blk_bad_max;
        u32 main_words;
        u32 spare_words;
        FlashProgAPI* api_p;
        u8 dev_width;  // bus width in bits: 8 or 16
        u32 die_avail_beg;
        u32 die_img_beg;
        u32 die_avail_end;
        u32 die_img_end;
        u32 dev_avail_size;
    };

    // The questions a registration query answers.
    enum BB_SUPPORT_QUERY_E : u32 {
        BB_QUERY_NAME = 0,         // const char*: display name
        BB_QUERY_UNIQUE_ID = 1,    // u32: unique ID
        BB_QUERY_FILE_NAME = 2,    // const char*: source file name as used in error reports
        BB_QUERY_CONSTRUCTOR = 3,  // BB_CONSTRUCT_FP: the scheme's static Construct
    };

    // Bad-block mark styles a scheme may ask for (BB_QueryStyle).
    enum BBMARK_STYLE_E : int {
        BBMARK_DEFAULT = 0,
        BBMARK_PAGECHECK = 1,
        BBMARK_TABLE = 2,
    };

    // Tag of the arena placement form of operator new.
    enum ALIGNED_BUF_E { ALIGNED_BUF };

    // One entry of a per-DUT bad-block list.
    struct BadBlkTable {
        u32 bad_blk;
        u32 replace_blk;  // zeroed by the base; replacement schemes keep their block here
    };

    using BB_CONSTRUCT_FP = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);
    // A scheme file's registration query: true with the answer stored for questions 0 to 3.
    using BB_QUERY_FP = bool (*)(BB_SUPPORT_QUERY_E question, void** answer);

    // The host's block operation maps (BlockOpMapSet, BlockOpMapCommit).
    static constexpr u32 MAP_ERASE = 0;    // gates erase
    static constexpr u32 MAP_PROGRAM = 1;  // gates program, verify, blank check and streaming

    static constexpr int BBQ_MAX_ENTRIES = 256;
    static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

    // ---- virtual operations, in the order of the virtual table ----
    // Numbered from 1 here. Some target documentation numbers the same slots from 3 (its slot =
    // the number here + 2), in the same order: the order is what schemes built elsewhere rely
    // on, so declarations are never reordered to match either numbering.
    /* 1 */ virtual void Initialize();
    /* 2 */ virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) = 0;
    /* 3 */ virtual u32 NumBlocksProgGet() = 0;
    /* 4 */ virtual u32 NumBlocksReadGet() = 0;
    /* 5 */ virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    /* 6 */ virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
    /* 7 */ virtual void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image);
    /* 8 */ virtual void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image);
    /* 9 */ virtual int ReportBadBlock(u16 dutMask, u32 block);
    /* 10 */ virtual int ReportBackBadBlock(u8* badBlockInfo);
    /* 11 */ virtual void NewDevicesNotify();
    /* 12 */ virtual bool BadBlocksReadNotify();
    /* 13 */ virtual void NewImageDataNotify() {}
    /* 14 */ virtual u32 GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    /* 15 */ virtual void PostBadBlockInfo();
    /* 16 */ virtual int GetBlocksToMarkBad(int* counts, u32** blocks, u8* markData, int* markPages);
    /* 17 */ virtual void CleanUpGetBlocksToMarkBad(int* counts, u32** blocks);
    /* 18 */ virtual int FillBadBlocksWithZeros() { return 0; }
    /* 19 */ virtual int EraseBadBlockBeforeFillWithZeros() { return 0; }
    /* 20 */ virtual bool HasSpecialBBmark() { return false; }
    /* 21 */ virtual const u16* GetSpecialBBmark() { return nullptr; }
    /* 22 */ virtual int GetNumBlocksPreProg() { return 0; }
    /* 23 */ virtual u32 GetPreProgBlock(u32, u32*) { return NO_BLOCK; }
    /* 24 */ virtual void BlockNumTranslate_Skip(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start);
    /* 25 */ virtual void BBMgr_SwapEndian(u8* src, u32 bytes, u8* dst, u8 width);
    /* 26 */ virtual bool BBMDisturbBlankCheck() { return false; }
    /* 27 */ virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 words, u8 width);
    /* 28 */ virtual int BB_QueryStyle() { return BBMARK_DEFAULT; }
    /* 29 */ virtual int BB_InitialHandleBBMark() { return 1; }
    /* 30 */ virtual int BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
    /* 31 */ virtual u16 BB_MarkAnalyzePageResult(int, int, u16*) { return 0xFF00; }
    /* 32 */ virtual int BB_MarkGetNumPages(int) { return 0; }
    /* 33 */ virtual int BB_TableQueryPage(int, int&, int&) { return 0; }
    /* 34 */ virtual int BB_TableAnalyzeResult(int, u16* [MAX_SOCKET_NUM]) { return 0; }
    /* 35 */ virtual int BB_TableGetNumPages() { return 0; }
    /* 36 */ virtual bool BB_GetBadBlockInfo(u8*) { return false; }
    /* 37 */ virtual int GetPIValue(u32*, u32) { return 0; }
    /* 38 */ virtual int QueryExpOnChipECCState(int) { return 0; }
    /* 39 */ virtual bool NeedBBMStyleErase() { return false; }
    /* 40 */ virtual u32 ErrorBitsAllowedPerSector(int) { return 0xFFFFFFFFu; }
    /* 41 */ virtual u32 TotallyErrorBitsAllowedInBlock(int) { return 0xFFFFFFFFu; }
    /* 42 */ virtual ~BadBlockMgr();

    // ---- object life ----
    // Runs the destructor, then gives the arena block back.
    void DeleteObj();
    static void* operator new(std::size_t size, ALIGNED_BUF_E);
    // Gives the block back when a scheme constructor raises.
    static void operator delete(void* p, ALIGNED_BUF_E);
    // A scheme only ever lives in the arena: deleting it gives its block back.
    static void operator delete(void* p);

    // Places a scheme of type T in the arena, built from the engine's figures.
    template <typename T>
    static BadBlockMgr* ConstructScheme(const BB_SCHEME_PARAMS* p, u32 bbMarkOffset = 0)
    {
        return new (ALIGNED_BUF) T(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->main_words,
                                   p->spare_words, p->api_p, p->dev_width, p->die_avail_beg, p->die_img_beg,
                                   p->die_avail_end, p->die_img_end, p->dev_avail_size, bbMarkOffset);
    }

    // ---- helpers ----
    // DUT position x (1-4) to the socket number shown to the user.
    static u32 SocketNumChange(u32 x) { return 5 - x; }
    // A mandatory number option: raises 553 "Missing parameter: %s" with the caller's place.
    bool SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    // Posts a text to the event log, in pieces of at most 85 characters broken after commas.
    void MgrLogMsg(const char* text, int capacity);
    // Checks the image's user-data size against what the scheme can hold (error 41).
    void UserDataSizeCheck(u32 maxBytes);
    // The image's user-data size in bytes as the host gives it (0 when it gives none).
    u32 UserDataSizeGet();
    // Copies the block numbers of a DUT's list into the scratch array; returns the listed count.
    u32 GetBadBlockTable(u32 dut, u32** table);
    // Skip translation over one ascending bad-block list: `logical` moved past every listed block
    // from `start` on, until it stops changing.
    static u32 SkipTranslateList(const BadBlkTable* list, u32 listed, u32 logical, u32 start);

    // ---- registry ----
    static int AddBBScheme(BB_QUERY_FP query);
    // Builds the scheme whose ID the option (null = "Bad block handling type") holds.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* optionName = nullptr);
    static int GetAllBBSchemes();
    static bool GetBBSchemeCallBack(int id, BB_QUERY_FP* out);
    static bool BBSchemeGetName(BB_QUERY_FP query, const char** name);
    static bool BBSchemeContruct(BB_QUERY_FP query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    // Answers of a registration query, decoded.
    static bool QueryName(BB_QUERY_FP query, BB_SUPPORT_QUERY_E question, const char** text);
    static bool QueryUniqueID(BB_QUERY_FP query, u32* id);
    static bool QueryConstructor(BB_QUERY_FP query, BB_CONSTRUCT_FP* ctor);

    // The registry: constant-initialised, so that registrations from any file's static
    // initialiser find it ready whatever the order of initialisation.
    static BB_QUERY_FP BBQ_Ptrs[BBQ_MAX_ENTRIES];
    static int iNumBBQEntries;

    // Option names of the framework.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

protected:
    BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 main_words,
                u32 spare_words, FlashProgAPI* api_p, u8 dev_width, u32 die_avail_beg, u32 die_img_beg,
                u32 die_avail_end, u32 die_img_end, u32 dev_avail_size, u32 bb_mark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // Where image page (block, page) lies in the host's window; raises 40 when the window does
    // not hold the whole page.
    u8* ImageWindowPage(u32 block, u32 page, const ImagePageInfo& image);
    // The base's own page lookup, shared by PageDataGet and PageDataGetRead.
    void PageDataGetBase(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image);
    // Skip translation of one DUT: the logical block moved past every listed bad block from
    // `start` on.
    u32 SkipTranslateDut(u32 dut, u32 logical, u32 start) const;
    // Skip translation of every DUT from `start`, as "Skip Bad Blocks" runs it. A DUT that reaches
    // the device end raises 40 (reported at `line` of `file`), active or not, unless it is in
    // `sparedDuts`: those get NO_BLOCK instead (DUTs a scheme has already failed for want of room).
    void SkipTranslateAnyDut(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start, u16 line, const char* file,
                             u8 sparedDuts = 0);
    // Logical blocks of a skip layout: as many as a device with the most bad blocks allowed holds.
    u32 SkipProgCount() const;
    // The checks of the bad-block lists after a scan, at most one message and one socket failure
    // per DUT: too many bad blocks (the list is cut to the limit), block 0 bad (only with
    // `blockZeroRule`; without it a bad block 0 is passed over), a bad block in the required
    // good block area. The DUTs failed are added to `failedMask` when it is given. True = no
    // socket is left.
    bool BadBlockListsCheck(bool blockZeroRule, u8* failedMask);
    // The too-many-bad-blocks line of a DUT, with its listed count + 1 as the need.
    std::string TooManyBadBlocksText(u32 dut) const;
    // The option "Bad Block Marker Offset" = 1 moves the mark of 2048-word pages to spare word
    // `largePageOffset`; any other page size is refused. Answers the mark offset (0 otherwise).
    u32 MarkerOffsetOptionGet(u32 largePageOffset, const char* file);
    // Raises through the host; does not return.
    [[noreturn]] void Raise(u32 code, u16 line, const char* text) const;
    // Posts `text` and fails one DUT through the host; true = no socket is left.
    bool DutFail(u32 dut, const char* text);
    // Fails one DUT with the too-many-bad-blocks report (its listed count + 1 as the need);
    // true = no socket is left.
    bool DutFailTooManyBadBlocks(u32 dut);
    static bool IsDutActive(u32 dut);

public:
    // Members, in the order schemes know them.
    u32 m_dev_blocks;
    u32 m_img_blocks;
    u32 m_die_avail_beg;
    u32 m_die_img_beg;
    u32 m_dev_avail_size;
    u32 m_die_avail_end;
    u32 m_die_img_end;
    u32 m_pages_per_blk;
    u32 m_mainarea_sz_words;
    u32 m_mainarea_sz_words2;
    u32 m_spare_sz_words;
    u32 m_page_sz_words;
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_sz_bytes2;
    u32 m_page_sz_bytes;
    u32 m_dev_word_size;
    u32 m_dev_width;
    u32 m_spare_prog_enabled;
    u32 m_blk_bad_max;
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    u8 m_init_done;
    FlashProgAPI* m_api_p;
    BadBlkTable* m_bad_blk_list[MAX_SOCKET_NUM];
    u32* m_bad_blk_table_p;
    u32 m_bad_blk_listed[MAX_SOCKET_NUM];
    u32 m_bad_blk_found[MAX_SOCKET_NUM];
    u32 m_bb_mark_offset;
    u32 m_post_info_count;
};

// The constructor parameter list every scheme repeats, and the forwarding of it to its base:
//   BBMgr_X(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) { ... }
#define BB_SCHEME_CTOR_PARAMS                                                                              \
    u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 main_words, u32 spare_words,   \
        FlashProgAPI *api_p, u8 dev_width, u32 die_avail_beg, u32 die_img_beg, u32 die_avail_end,          \
        u32 die_img_end, u32 dev_avail_size, u32 bb_mark_offset
#define BB_SCHEME_CTOR_ARGS                                                                                \
    dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, dev_width,         \
        die_avail_beg, die_img_beg, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset
