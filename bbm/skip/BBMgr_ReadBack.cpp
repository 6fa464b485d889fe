// "BBM_ReadBack": reads a range of device blocks one to one into the image, optionally moved to
// the image's start, and hands the engine no data for each socket's bad blocks. A single mark
// position from the options may replace the engine's mark test.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_ReadBack.cpp";

const char* const kOptReadBadBlocks = "BBM RB: Read Bad Blocks";
const char* const kOptMoveReadBlocks = "BBM RB: Move Read Blocks";
const char* const kOptFirstBlock = "BBM RB: Read Chip Blocks From";
const char* const kOptTotalBlocks = "BBM RB: Total Read Blocks";
const char* const kOptMarkStyle = "BBM RB: BB Mark Style";
const char* const kOptMarkLocation = "BBM RB: BB Mark Location";

const char* const kBanner[] = {
    "BBMgr_ReadBack::Initialize()\n",
    "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
    "This BBM can only be used for 'Load Master' or 'Read Job'\n",
    "If you machine get dead while read or verify, Please ask Tessaly Algo Engineer\n",
    "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
    "\nAnd, it's prefered to close the 'partial download' feature\n",
    "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
};
const char* const kSummaryHead[] = {
    "\nAccording the default settings and/or the special feature settings, \n",
    "This BBM will work as below information: \n",
};
const char* const kReadBadBlocksNotes[] = {
    "As enabled to read the bad block, Please pay attention to the below settings:\n",
    "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
    "___2nd, Verify may have errors because of the error-bits;\n\n",
};
} // namespace

class BBMgr_ReadBack : public BadBlockMgr {
public:
    BBMgr_ReadBack(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ReadBack>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_move_read_blocks ? m_block_count : DefaultBlockCount(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return !m_default_mark_style; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~BBMgr_ReadBack() override;

private:
    u32 DefaultBlockCount() const { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    bool OptionGet(const char* name, u32* value) { return m_api_p->SpecialFeatureGet(name, value); }
    void BlockRangeRead();
    void MarkTableBuild();
    void SummaryPost();
    // The device block that logical block `logical` reads: the lists hold device blocks, so
    // the bad-block tests use it too, moved or not.
    u32 DeviceBlock(u32 logical) const { return m_move_read_blocks ? logical + m_first_block : logical; }
    bool ListHolds(u32 dut, u32 block) const;
    // The host's current operation programs or verifies (not a read job's verify).
    bool ProgramOrVerify() const;

    bool m_read_bad_blocks = false;
    bool m_move_read_blocks = false;
    u32 m_first_block = 0;
    u32 m_block_count = 0;
    bool m_default_mark_style = true;
    u16* m_special_bbmark_p = nullptr;
};

BB_SCHEME_REGISTER("BBM_ReadBack", kFile, 140, BBMgr_ReadBack::Construct)

BBMgr_ReadBack::~BBMgr_ReadBack()
{
    dbgprintf("BBMgr_ReadBack: dtor\n");
    SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
}

void BBMgr_ReadBack::Initialize()
{
    for (const char* line : kBanner) {
        m_api_p->EventLogPost(line);
    }
    BadBlockMgr::Initialize();
    u32 value = 0;
    m_read_bad_blocks = OptionGet(kOptReadBadBlocks, &value) && value != 0;
    value = 0;
    m_move_read_blocks = OptionGet(kOptMoveReadBlocks, &value) && value != 0;
    BlockRangeRead();
    MarkTableBuild();
    SummaryPost();
}

// Out-of-range settings fall back to what the device and the image can take; a moved range
// never runs past the device end.
void BBMgr_ReadBack::BlockRangeRead()
{
    const u32 defaultCount = DefaultBlockCount();
    const u32 firstLimit = m_move_read_blocks ? m_dev_blocks : defaultCount;
    u32 value = 0;
    m_first_block = OptionGet(kOptFirstBlock, &value) && value < firstLimit ? value : 0;

    m_block_count = defaultCount;
    u32 total = 0;
    const bool totalGiven = OptionGet(kOptTotalBlocks, &total);
    if (m_move_read_blocks) {
        const u32 room = m_dev_blocks - m_first_block;
        if (totalGiven && total != 0 && total <= m_img_blocks && total <= room) {
            m_block_count = total;
        } else if (totalGiven || room < m_block_count) {
            m_block_count = room;
        }
        m_block_count = m_block_count < m_img_blocks ? m_block_count : m_img_blocks;
    } else if (totalGiven) {
        const bool fits = total != 0 && u64{m_first_block} + total <= defaultCount;
        m_block_count = fits ? total : defaultCount - m_first_block;
    }
}

void BBMgr_ReadBack::MarkTableBuild()
{
    m_default_mark_style = true;
    u32 style = 0;
    if (!OptionGet(kOptMarkStyle, &style) || style == 0) {
        return;
    }
    m_default_mark_style = false;
    u32 location = 0;
    if (!OptionGet(kOptMarkLocation, &location)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
    }
    if (location >= m_spare_sz_words) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
    }
    if (m_special_bbmark_p == nullptr) {
        // One code per spare word, then the end code in entry m_spare_sz_words.
        m_special_bbmark_p = SpecialBBmark::TableRequire(m_api_p, m_spare_sz_words + 1, __LINE__, kFile);
    }
    for (u32 k = 0; k <= m_spare_sz_words; ++k) {
        m_special_bbmark_p[k] = k < location ? SpecialBBmark::CODE_SKIP : SpecialBBmark::CODE_END;
    }
    m_special_bbmark_p[location] = static_cast<u16>(style);
    m_api_p->EventLogPost(TextFormat("BB mark located at #%dth of spare area, style is 0x%X\n",
                                     static_cast<int>(location), style)
                              .c_str());
}

void BBMgr_ReadBack::SummaryPost()
{
    for (const char* line : kSummaryHead) {
        m_api_p->EventLogPost(line);
    }
    if (m_read_bad_blocks) {
        for (const char* line : kReadBadBlocksNotes) {
            m_api_p->EventLogPost(line);
        }
    }
    const int first = static_cast<int>(m_first_block);
    const int last = static_cast<int>(m_first_block + m_block_count - 1);
    m_api_p->EventLogPost(TextFormat("Only blocks #%dth ~ #%dth of the chip will be read and other location of the "
                                     "image file is meaningless\n",
                                     first, last)
                              .c_str());
    if (m_move_read_blocks) {
        m_api_p->EventLogPost(TextFormat("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of "
                                         "the image file.\n",
                                         first, last, static_cast<int>(m_block_count - 1))
                                  .c_str());
    } else {
        m_api_p->EventLogPost(
            TextFormat("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                       first, last)
                .c_str());
    }
    m_api_p->EventLogPost("\nPlease Note that this BBM may automatically adjust some parameters if you settings had "
                          "been over range!\n");
}

bool BBMgr_ReadBack::ListHolds(u32 dut, u32 block) const
{
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        if (m_bad_blk_list[dut][k].bad_blk == block) {
            return true;
        }
    }
    return false;
}

bool BBMgr_ReadBack::ProgramOrVerify() const
{
    const u32* job = m_api_p->JobInfoGet();
    return job != nullptr && (job[0] == AlgorithmTypes::JOB_OP_PROGRAM || job[0] == AlgorithmTypes::JOB_OP_VERIFY);
}

// A bad block is not read: the first DUT whose list holds it reads block 0 instead, and its data
// is not used (PageDataGetRead). A program or a verify of its own would write or compare that
// block 0 over the image's: there every such DUT gets no block and sits the block out.
void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    const u32 block = DeviceBlock(logical);
    const bool sitOut = ProgramOrVerify();
    bool changed = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = block;
        if (m_read_bad_blocks || !ListHolds(dut, block) || (changed && !sitOut)) {
            continue;
        }
        dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", static_cast<int>(dut),
                  static_cast<int>(block));
        physical[dut] = sitOut ? NO_BLOCK : 0;
        changed = true;
    }
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    data = ImageWindowPage(block, page, image);
    if (!m_move_read_blocks && (block < m_first_block || block - m_first_block >= m_block_count)) {
        if (page == 0) {
            dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
        }
        data = nullptr;
        return;
    }
    if (m_move_read_blocks && block >= m_block_count) {
        dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
        data = nullptr;
        return;
    }
    if (m_read_bad_blocks) {
        return;
    }
    const u32 deviceBlock = DeviceBlock(block);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (ListHolds(dut, deviceBlock)) {
            if (page == 0) {
                dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", static_cast<int>(dut),
                          static_cast<int>(deviceBlock));
            }
            data = nullptr;
            return;
        }
    }
}
