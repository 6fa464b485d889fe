// The device layout of the ICERA schemes: H header copy blocks at the start (header page and
// bad-block bitmap page in each), a boot code area of N copies of B blocks and spare blocks up to
// the file-system start F, and up to five file-system partitions. Bad blocks are skipped inside
// the boot area and each partition, each area absorbing only so many; the bitmap pages are read
// back from formatted devices as the engine's table-style bad-block detection. The two ICERA
// schemes each hold one and add the code of their header copy pages.
#pragma once

#include "BadBlockMgr.h"
#include "DutHostBuffers.h"

#include <string>
#include <vector>

class IceraBootLayout {
public:
    static constexpr u32 PARTITIONS = 5;

    // `lastBootBlockField`: the header also carries, at bytes 56-59, the last block of boot
    // copy 3.
    IceraBootLayout(BadBlockMgr& scheme, const char* className, const char* file, bool lastBootBlockField);
    IceraBootLayout(const IceraBootLayout&) = delete;
    IceraBootLayout& operator=(const IceraBootLayout&) = delete;

    void Initialize();
    void Translate(u32 logical, u32 physical[MAX_SOCKET_NUM]);
    u32 ProgCount() const;  // NP
    // The first present partition whose data blocks hold `block`, else -1.
    int FindFSPartition(u32 block) const;

    // After the base checks of BadBlocksReadNotify: the bad blocks of each area against its
    // allowance, a DUT over one failed through `dutFail(dut, text)` (true = no socket left).
    template <typename DutFail>
    bool AreasCheck(DutFail&& dutFail)
    {
        bool noSocketLeft = false;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            for (const std::string& text : AreaFailures(dut, noSocketLeft)) {
                noSocketLeft = dutFail(dut, text.c_str()) || noSocketLeft;
                if (noSocketLeft) {
                    break;
                }
            }
        }
        return noSocketLeft;
    }

    // The image's page, except pages 0 and 1 of a header copy block: each DUT's header or bitmap
    // page, in device order given to `pageCode(page)`, handed out in buffer order; and, where bad
    // header copy blocks are allowed, nothing on such a block for the DUTs it is bad on.
    template <typename PageCode>
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image, PageCode&& pageCode)
    {
        m_scheme.BadBlockMgr::PageDataGet(block, page, mode, data, image);
        if (block >= m_dwNumHeaderCpy) {
            return;
        }
        if (page == HEADER_PAGE || page == BITMAP_PAGE) {
            const u8* imagePage = data[0];
            mode = BadBlockMgr::DATA_MODE_PER_DUT;
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                u8* copy = CopyPageBuild(dut, block, page, imagePage);
                pageCode(copy);
                data[dut] = BufferOrderHandOut(copy);
            }
        }
        BadHeaderBlockSkip(block, mode, data);
    }

    bool DisturbBlankCheck() const { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    int InitialHandleBBMark();
    int TableQueryPage(int index, int& block, int& page) const;
    int TableGetNumPages() const { return static_cast<int>(m_dwNumHeaderCpy); }
    bool GetBadBlockInfo(u8* info) const;
    bool IsTablePage(int index) const { return index >= 0 && static_cast<u32>(index) < m_dwNumHeaderCpy; }

    // One bitmap page read back from every active DUT: each DUT's words in buffer order, handed
    // to `verify(index, dut, page)` (false = a code mismatch, ending the read with 0), then the
    // bitmap of a fresh copy in device order collected. 1 when every DUT passed.
    template <typename Verify>
    int TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM], Verify&& verify)
    {
        if (!IsTablePage(index)) {
            return 0;
        }
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (!DutActive(dut)) {
                continue;
            }
            u8* page = m_ECCPage_p[dut];
            WordsToBuffer(data[dut], page);
            if (!verify(index, dut, page)) {
                return 0;
            }
            WordsToBuffer(data[dut], page);
            BitmapCollect(dut, page);
        }
        m_LastTablePage = index;
        return 1;
    }

    // Gives the host memory back.
    void Release();

    u32 m_dwNumHeaderCpy;                  // H
    u32 m_dwMaxBBallowedWithinHeaderArea;
    u32 m_dwBootCodeBlocks;                // B
    u32 m_dwBootCodeCopies;                // N
    u32 m_dwImageFSStartBlock;             // F
    u32 m_FSPartStart[PARTITIONS];
    u32 m_FSPartBlocks[PARTITIONS];
    u32 m_FSPartBBMax[PARTITIONS];
    u32 m_BootAreaBBMax;
    s32 m_LastTablePage;
    u8* m_BadBlockInfo_p;
    DutHostBuffers m_HeaderPage_p;
    DutHostBuffers m_BitmapPage_p;
    DutHostBuffers m_ECCPage_p;

private:
    static constexpr u32 HEADER_PAGE = 0;
    static constexpr u32 BITMAP_PAGE = 1;

    void OptionsRead();
    void PartitionsRead();
    void AllowancesSet();
    void MapSet();
    void AreaChecks() const;
    [[noreturn]] void Raise(u32 code, u16 line, const char* text) const;
    bool IsPresent(u32 partition) const;
    std::vector<std::string> AreaFailures(u32 dut, bool noSocketLeft) const;
    u32 ListedIn(u32 dut, u64 from, u64 to) const;
    // The DUT's header or bitmap page, copied for the code, in device order.
    u8* CopyPageBuild(u32 dut, u32 block, u32 page, const u8* imagePage);
    void BootLocationsGet(u32 logical, u32 locations[MAX_SOCKET_NUM]);
    u8* BufferOrderHandOut(u8* page);
    void BadHeaderBlockSkip(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]) const;
    static bool DutActive(u32 dut);
    // The words the engine read, as the page buffer holds a page (BBTable_Flexmemcpy's layout:
    // 16-bit words most significant byte first, an 8-bit device's byte in each word's low half).
    void WordsToBuffer(const u16* words, u8* page) const;
    void BitmapCollect(u32 dut, u8* page);

    BadBlockMgr& m_scheme;
    const char* const m_className;
    const char* const m_file;
    const bool m_lastBootBlockField;
};

// The overrides both ICERA schemes hand to their IceraBootLayout `m_layout` unchanged, in slot
// order, and the scheme's own partition lookup.
#define ICERA_LAYOUT_OVERRIDES                                                                         \
    void Initialize() override { m_layout.Initialize(); }                                              \
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override                         \
    {                                                                                                  \
        m_layout.Translate(logical, physical);                                                         \
    }                                                                                                  \
    u32 NumBlocksProgGet() override { return m_layout.ProgCount(); }                                   \
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }                                     \
    bool BadBlocksReadNotify() override                                                                \
    {                                                                                                  \
        return BadBlockMgr::BadBlocksReadNotify() ||                                                   \
               m_layout.AreasCheck([this](u32 dut, const char* text) { return DutFail(dut, text); });  \
    }                                                                                                  \
    bool BBMDisturbBlankCheck() override { return m_layout.DisturbBlankCheck(); }                      \
    int BB_QueryStyle() override { return BBMARK_TABLE; }                                              \
    int BB_InitialHandleBBMark() override { return m_layout.InitialHandleBBMark(); }                   \
    int BB_TableQueryPage(int index, int& block, int& page) override                                   \
    {                                                                                                  \
        return m_layout.TableQueryPage(index, block, page);                                            \
    }                                                                                                  \
    int BB_TableGetNumPages() override { return m_layout.TableGetNumPages(); }                         \
    bool BB_GetBadBlockInfo(u8* info) override { return m_layout.GetBadBlockInfo(info); }              \
    int FindFSPartition(u32 block) const { return m_layout.FindFSPartition(block); }
