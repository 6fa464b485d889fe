// "Datalight FlashFX Pro 3.0": a reserved area at the top of every device replaces the user
// area's bad blocks, and two copies of the FlashFX BMP page, on the two logical blocks after the
// image, tell the target which reserved block stands for which bad block. Base of the FlashFX
// 4.1 schemes, which patch the BMP pages' spare areas in place.
#pragma once

#include "BadBlockMgr.h"
#include "FlashFxBmp.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    BBMgrDatalight_v3(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_bmp_logical_blk + FlashFx::BMP_COPIES; }
    // The BMP blocks are not read back.
    u32 NumBlocksReadGet() override { return m_bmp_logical_blk; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Only with the table in hand: a host that had no memory for it leaves the engine's marks.
    bool HasSpecialBBmark() override { return SpecialBBmarkWanted() && m_bbmark_table_p != nullptr; }
    const u16* GetSpecialBBmark() override { return m_bbmark_table_p; }
    ~BBMgrDatalight_v3() override;

    // Builds both BMP pages of every DUT; true = a socket failure left no socket.
    virtual bool BMPBufferGenerate();
    // Builds one DUT's block map (MapEntries entries) and replacement blocks, the replacements
    // from the top block down or from below the BMP pair; returns the upper BMP block.
    virtual u32 BlockMapGenerate(u32 dut, u32* map, bool fromTop);

    // The value with its parity bit set for odd parity (mode 1) or even (any other mode); a bit
    // outside the value raises 553 "parity bit location invalid".
    u16 InsertParityBit(u16 value, u32 mode, u32 bit);
    u32 InsertParityBit(u32 value, u32 mode, u32 bit);
    // The 32-bit SmartMedia-style code of `length` bytes that the FlashFX 4.1 schemes store in the
    // BMP pages' spare areas.
    static u32 DclEccGenerate(const u8* data, u32 length);
    // Spare bytes 0-12 0xFF, 13-15 the plain 3-byte code of the 512 bytes at `main`.
    static void SetSpareAreaValues(const u8* main, u8* spare) { FlashFx::SpareAreaValuesSet(main, spare); }

    u32 m_rba_start_blk = 0;    // device blocks - m_rba_num_blks
    u32 m_rba_num_blks = 0;     // device blocks * 24 / 1024
    u32 m_uba_start_blk = 0;    // always 0
    u32 m_bmp_logical_blk = 0;  // BMP copy 0; copy 1 is the next logical block
    u32 m_page_buf_bytes = 0;   // main and spare bytes of a page
    u8* m_bmp_page_p[MAX_SOCKET_NUM][FlashFx::BMP_COPIES] = {};
    u8* m_blank_page_p = nullptr;
    u16* m_bbmark_table_p = nullptr;
    u32 m_bmp_phys_blk[MAX_SOCKET_NUM] = {};  // BMP copy 0; copy 1 is the next block up

private:
    // The engine tests the marks of a 16-bit device with this scheme's own table.
    bool SpecialBBmarkWanted() const { return m_dev_word_size == 2; }
    FlashFx::Area AreaOf() const;
    void BmpPagesWrite(u32 dut, const u32* map);

    u8 m_failed_duts = 0;  // DUTs failed at this power-up
};
