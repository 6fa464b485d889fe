// "FlashFX Pro 3.0 with MarvelECC": the FlashFX Pro 3.0 reserved area and BMP pages for targets
// on the Monahans NAND controller. The block map is laid out in one walk from the top block down,
// and each BMP page carries the controller's 6-byte code of every 512-byte sector in its spare.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "FlashFxBmp.h"
#include "FlashFxTopWalk.h"
#include "SpecialBBmark.h"
#include "ecc/ECC_Monahans_6BYTE.h"
#include "platform/Ose.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v3_MVECC.cpp";

// The reserved area: 24 blocks of every 1024.
constexpr u32 kReservedPer1024 = 24;
constexpr u32 kReservedUnit = 1024;
} // namespace

class BBMgrDatalight_v3MVECC : public BadBlockMgr {
public:
    BBMgrDatalight_v3MVECC(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_top_blk(dev_blocks - 1) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v3MVECC>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_area.bmp_logical_blk + FlashFx::BMP_COPIES; }
    u32 NumBlocksReadGet() override { return m_area.bmp_logical_blk; }
    u32 NumWordsProgPerPageGet(u32 block, u32) override
    {
        return FlashFx::WordsProgPerPage(*this, block, m_area.bmp_logical_blk);
    }
    u32 NumWordsReadPerPageGet(u32, u32) override { return FlashFx::WordsReadPerPage(*this); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    bool HasSpecialBBmark() override { return m_dev_word_size == 2 && m_bbmark_table_p != nullptr; }
    const u16* GetSpecialBBmark() override { return m_bbmark_table_p; }
    ~BBMgrDatalight_v3MVECC() override;

    // Builds both BMP pages of every DUT; true = a socket failure left no socket.
    virtual bool BMPBufferGenerate();

    u16 InsertParityBit(u16 value, u32 mode, u32 bit)
    {
        return static_cast<u16>(FlashFx::InsertParityBitChecked(m_api_p, kFile, value, mode, bit, 16));
    }
    u32 InsertParityBit(u32 value, u32 mode, u32 bit)
    {
        return FlashFx::InsertParityBitChecked(m_api_p, kFile, value, mode, bit, 32);
    }
    static void ECC_Monahans_6BYTE(const u8* sector, u8 ecc[MONAHANS_ECC_BYTES], u8 bytesPerWord)
    {
        ::ECC_Monahans_6BYTE(sector, ecc, bytesPerWord);
    }
    static void SetSpareAreaValues(const u8* main, u8* spare) { FlashFx::SpareAreaValuesSet(main, spare); }

    FlashFx::Area m_area;  // the reserved area and the BMP logical blocks
    u32 m_page_buf_bytes = 0;
    u8* m_bmp_page_p[MAX_SOCKET_NUM][FlashFx::BMP_COPIES] = {};
    u8* m_blank_page_p = nullptr;
    u16* m_bbmark_table_p = nullptr;
    u32 m_bmp_phys_blk[MAX_SOCKET_NUM] = {};
    u32 m_top_blk;

private:

    u8 m_failed_duts = 0;  // DUTs failed at this power-up
};

BB_SCHEME_REGISTER("FlashFX Pro 3.0 with MarvelECC", kFile, 142, BBMgrDatalight_v3MVECC::Construct)

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC()
{
    dbgprintf("BBMgrDatalight_v3MVECC: dtor\n");
    FlashFx::PageBuffersRelease(m_bmp_page_p, m_blank_page_p);
    SpecialBBmark::TableRelease(m_api_p, m_bbmark_table_p);
}

void BBMgrDatalight_v3MVECC::Initialize()
{
    m_blk_bad_max = static_cast<u32>(u64{m_dev_blocks} * kReservedPer1024 / kReservedUnit);
    BadBlockMgr::Initialize();
    std::fill(std::begin(m_bad_blk_listed), std::end(m_bad_blk_listed), 0u);

    m_page_buf_bytes = m_page_sz_bytes;
    FlashFx::PageBuffersTake(m_bmp_page_p, m_blank_page_p, m_page_buf_bytes);
    m_area = FlashFx::AreaSet(m_api_p, kFile, m_dev_blocks, m_img_blocks, m_blk_bad_max);

    if (m_bbmark_table_p == nullptr && m_dev_word_size == 2) {
        m_bbmark_table_p = FlashFx::MarkTableTake(m_api_p, m_dev_word_size, kFile);
    }
    FlashFx::MaxUserDataPost(*this, m_area.bmp_logical_blk);
}

void BBMgrDatalight_v3MVECC::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = FlashFx::BlockTranslate(*this, m_area, m_bmp_phys_blk, dut, logical);
    }
}

void BBMgrDatalight_v3MVECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                         ImagePageInfo& image)
{
    FlashFx::PageDataGet(*this, m_area, m_bmp_page_p, m_blank_page_p, block, page, mode, data, image, kFile);
}

bool BBMgrDatalight_v3MVECC::BadBlocksReadNotify()
{
    m_failed_duts = 0;
    if (BadBlockListsCheck(true, &m_failed_duts)) {
        return true;
    }
    return BMPBufferGenerate();
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate()
{
    const u32 entries = FlashFx::MapEntries(m_mainarea_sz_bytes);
    std::vector<u32> map(entries);
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    const FlashFx::BmpFields fields{m_area.rba_start_blk, FlashFx::BlockSizeCode(blockBytes), m_area.rba_num_blks};
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 listed = m_bad_blk_listed[dut];
        const FlashFx::TopWalkResult walk =
            FlashFx::TopWalkMapBuild(m_bad_blk_list[dut], listed, m_dev_blocks, m_area.rba_num_blks, map.data(), entries, {});
        m_bmp_phys_blk[dut] = walk.bmp_block;
        std::vector<std::string> failures =
            FlashFx::CapacityFailures(listed, dut, m_area.rba_num_blks, m_mainarea_sz_bytes);
        // A block below the reserved area would take a user-area block: that socket fails too.
        if (!walk.fits && failures.empty() && !(m_failed_duts & (1u << dut))) {
            failures.push_back(FlashFx::BelowReservedAreaText(walk.stray_block, dut));
        }
        for (const std::string& text : failures) {
            m_failed_duts = static_cast<u8>(m_failed_duts | (1u << dut));
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
        }
        for (u32 copy = 0; copy < FlashFx::BMP_COPIES; ++copy) {
            u8* page = m_bmp_page_p[dut][copy];
            FlashFx::BmpPageWrite(page, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size, fields, map.data(),
                                  copy);
            MonahansSectorEccStore(page, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size);
        }
    }
    return noSocketLeft;
}
