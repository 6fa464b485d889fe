// "QMP with Special BB Mark": "Qualcomm Multiple Partition style" on devices whose bad blocks
// are marked in the main area of chosen pages. The engine's page-check scan hands each checked
// page's compare results to the scheme, which keeps its own bad-block info from them.
#include "BBMgr_QualcommMPF.h"
#include "BBSchemeRegistration.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr const char* kFile = "..\\BBMgr_QMPwithSpecialBBM.cpp";

const char* const kOptPageStart = "BBM location Page within Block";
const char* const kOptPages = "BBM location Pages";
const char* const kOptMainPosition = "BBM location in Main Area";
const char* const kOptMainBytes = "BBM bytes in Main Area";
const char* const kWidthUnsupported = "DEVICE WIDTH not supported!\n";

constexpr u16 kDefaultPages = 2;
constexpr u16 kErased = 0xFFFF;
// Compare masks: bits set are left out of the compare.
constexpr u16 kCompareWord = 0x0000;
constexpr u16 kCompareLowByte = 0xFF00;
constexpr u16 kDutBits = 0x000F;

[[noreturn]] void Refuse(FlashProgAPI* api_p, u16 line, const std::string& text)
{
    api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, kFile, text.c_str());
    std::abort();  // the host's raise unwinds
}

} // namespace

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS), m_bbm_main_bytes(static_cast<u16>(m_dev_word_size))
    {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QMP_spBBM>(params); }

    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int check, int block, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int check, int block, u16* results) override;
    int BB_MarkGetNumPages(int) override { return m_bbm_num_pages; }
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_QMP_spBBM() override { dbgprintf("BBMgr_QMP_spBBM Destruct()\n"); }

private:
    // Reads one option into `member` when it lies in [low, high]; a 0 below `low` raises 553.
    void OptionRead(const char* name, u16& member, u32 low, u32 high);
    // Another bus width than 8 or 16 bits raises 553.
    void WidthCheck() const;

    std::unique_ptr<u8[]> m_BBTable;  // bit i of a block's byte: bad on DUT i
    u16 m_bbm_page_start = 0;
    u16 m_bbm_num_pages = kDefaultPages;
    u16 m_bbm_main_pos = 0;  // in bus words (bytes on an 8-bit bus)
    u16 m_bbm_main_bytes;
};

BB_SCHEME_REGISTER("QMP with Special BB Mark", kFile, 219, BBMgr_QMP_spBBM::Construct)

void BBMgr_QMP_spBBM::Initialize()
{
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (!m_BBTable) {
        m_BBTable.reset(new (std::nothrow) u8[m_dev_blocks]());
        if (!m_BBTable) {
            Refuse(m_api_p, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n");
        }
    }
    const u32 wordSize = m_dev_word_size;
    // A block without a checked page or a mark without a byte would find no bad block at all.
    OptionRead(kOptPageStart, m_bbm_page_start, 0, m_pages_per_blk - 1);
    OptionRead(kOptPages, m_bbm_num_pages, 1, m_pages_per_blk - m_bbm_page_start);
    OptionRead(kOptMainPosition, m_bbm_main_pos, 0, m_mainarea_sz_words - 1);
    OptionRead(kOptMainBytes, m_bbm_main_bytes, 1, wordSize * (m_mainarea_sz_words - m_bbm_main_pos));
    // What an earlier setting left must still lie inside the block and the main area.
    m_bbm_num_pages = static_cast<u16>(std::min<u32>(m_bbm_num_pages, m_pages_per_blk - m_bbm_page_start));
    m_bbm_main_bytes =
        static_cast<u16>(std::min<u32>(m_bbm_main_bytes, wordSize * (m_mainarea_sz_words - m_bbm_main_pos)));

    m_api_p->EventLogPost("If use the BBM specified BBM detection, then:\n");
    m_api_p->EventLogPost(TextFormat("BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes "
                                     "#%d bytes\n",
                                     m_bbm_main_pos, m_bbm_main_bytes)
                              .c_str());
    m_api_p->EventLogPost(TextFormat("In page #%d to #%d, (0 based) of each block\n", m_bbm_page_start,
                                     m_bbm_page_start + m_bbm_num_pages - 1)
                              .c_str());
    m_api_p->EventLogPost("----------------------------------------------\n");
}

// A value out of its range keeps what the member has; a 0 where at least one is needed is
// refused.
void BBMgr_QMP_spBBM::OptionRead(const char* name, u16& member, u32 low, u32 high)
{
    u32 value = 0;
    if (!m_api_p->SpecialFeatureGet(name, &value)) {
        return;
    }
    if (value == 0 && low > 0) {
        Refuse(m_api_p, __LINE__, TextFormat("'%s' has bad value", name));
    }
    if (value >= low && value <= high) {
        member = static_cast<u16>(value);
    }
}

void BBMgr_QMP_spBBM::WidthCheck() const
{
    if (!SpecialBBmark::WordSizeSupported(m_dev_word_size)) {
        Refuse(m_api_p, __LINE__, kWidthUnsupported);
    }
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    if (m_BBTable) {
        std::memset(m_BBTable.get(), 0, m_dev_blocks);
    }
    return 1;
}

// One entry per main-area word (a byte on an 8-bit bus): a good block reads 0xFF in every
// checked byte.
int BBMgr_QMP_spBBM::BB_MarkQueryPage(int check, int, int& page, u16* data, u16* mask)
{
    WidthCheck();
    page = check + m_bbm_page_start;
    std::fill_n(data, m_mainarea_sz_words, kErased);
    std::fill_n(mask, m_mainarea_sz_words, kErased);
    if (m_dev_word_size == SpecialBBmark::WORD_SIZE_8BIT) {
        std::fill_n(mask + m_bbm_main_pos, m_bbm_main_bytes, kCompareLowByte);
        return 1;
    }
    for (u32 k = 0; k < m_bbm_main_bytes; k += SpecialBBmark::WORD_SIZE_16BIT) {
        const bool lastHalf = k + 1 == m_bbm_main_bytes;
        mask[m_bbm_main_pos + k / SpecialBBmark::WORD_SIZE_16BIT] = lastHalf ? kCompareLowByte : kCompareWord;
    }
    return 1;
}

u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, u16* results)
{
    WidthCheck();
    const u32 step = m_dev_word_size;
    u16 found = 0;
    for (u32 k = 0; k < m_bbm_main_bytes; k += step) {
        found = static_cast<u16>(found | results[m_bbm_main_pos + k / step]);
    }
    found &= kDutBits;
    if (m_BBTable && block >= 0 && static_cast<u32>(block) < m_dev_blocks) {
        m_BBTable[static_cast<u32>(block)] = static_cast<u8>(m_BBTable[static_cast<u32>(block)] | found);
    }
    return found;
}

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* info)
{
    if (!m_BBTable) {
        return false;
    }
    std::memcpy(info, m_BBTable.get(), m_dev_blocks);
    return true;
}
