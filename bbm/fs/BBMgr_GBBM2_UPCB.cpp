// "Samsung GBBM2_UPCB": "Samsung GBBM2" for targets that want the unlocked PCB page in both
// UPCB blocks, each naming the other, and the LPCB block's image content from a chosen place in
// the image file; verify and read cover the three PCB blocks.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "Gbbm2Tables.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2_UPCB.cpp";
const char* const kOptLpcbLocation = "LPCB location in image file";

// Where the image keeps the LPCB block's content.
enum LpcbLocation : u32 {
    LPCB_AFTER_UPCB2 = 0,     // the image block after the two UPCB blocks
    LPCB_LAST_BLOCK = 1,      // the image's last block, also when read back
    LPCB_LAST_BLOCK_DLL = 2,  // the image's last block when programming only
};
const char* const kLocationTexts[] = {
    "m_LPCB_Location=0, Next block after UPCB#2",
    "m_LPCB_Location=1, Last block of device image",
    "m_LPCB_Location=2, Last block of device image (DLL handle)",
};

constexpr u32 kSmallPageWords = 512;
constexpr u32 kLargePageWords[] = {1024, 2048};
// The PCB block number of both copies of the PCB page (sectors 0 and 1).
constexpr u32 kPcbBlockAt[] = {10, 522};
} // namespace

class BBMgr_GBBM2_UPCB : public BadBlockMgr {
public:
    BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GBBM2_UPCB>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_tables.Translate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_tables.ProgBlocks(); }
    u32 NumBlocksReadGet() override { return m_tables.ProgBlocks(); }
    u32 NumWordsProgPerPageGet(u32 block, u32) override { return m_tables.WordsProg(block); }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_tables.WordsRead(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_GBBM2_UPCB() override;

    // Both answer 1 when a socket failure they reported left no socket, else 0.
    virtual int PCBBufferGenerate();
    virtual int CalculateReplacementBlks();
    // An image page anywhere in the image, one pointer for every DUT: in the host's window when
    // it holds the page, else read from the host into the scheme's own page.
    virtual void PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image);

private:
    // The PCB blocks' pages of 1024 or 2048 main words.
    void LargePageDataGet(Gbbm2Tables::Pcb pcb, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& image);
    // The page an LPCB page starts from, by the LPCB location.
    const u8* LpcbImagePage(u32 page, ImagePageInfo& image);
    u64 ImageOffset(u32 block, u32 page) const { return (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes; }
    void ImagePageCheck(u32 block, u32 page) const;
    gbbm::DutFailFn DutFailer()
    {
        return [this](u32 dut, const char* text) { return DutFail(dut, text); };
    }

    Gbbm2Tables m_tables;
    u32 m_LPCB_Location = LPCB_AFTER_UPCB2;
    std::vector<u8> m_read_ahead;  // an image page read from the host
};

BB_SCHEME_REGISTER("Samsung GBBM2_UPCB", kFile, 28, BBMgr_GBBM2_UPCB::Construct)

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_tables(*this, kFile, gbbm::SmallPageWideSpare::SMALL_PAGE, false)
{
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() { dbgprintf("BBMgr_GBBM2_UPCB: dtor\n"); }

void BBMgr_GBBM2_UPCB::Initialize()
{
    m_tables.AreasInitialize();
    SFValueGetPrivate(kOptLpcbLocation, &m_LPCB_Location, __LINE__, kFile);
    if (m_LPCB_Location < std::size(kLocationTexts)) {
        m_api_p->EventLogPost(kLocationTexts[m_LPCB_Location]);
    } else {
        m_api_p->EventLogPost(
            TextFormat("Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(m_LPCB_Location)).c_str());
        m_LPCB_Location = LPCB_AFTER_UPCB2;
    }
    m_read_ahead.assign(m_page_sz_bytes, 0xFF);
    m_tables.LayoutCheck();
    m_tables.PcbBlocksSwitchOn(NumBlocksReadGet());
}

bool BBMgr_GBBM2_UPCB::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    return PCBBufferGenerate() != 0;
}

int BBMgr_GBBM2_UPCB::CalculateReplacementBlks() { return m_tables.ReplacementsChoose(DutFailer()) ? 1 : 0; }

int BBMgr_GBBM2_UPCB::PCBBufferGenerate()
{
    if (const int result = CalculateReplacementBlks(); result != 0) {
        return result;
    }
    return m_tables.PagesBuild(DutFailer()) ? 1 : 0;
}

void BBMgr_GBBM2_UPCB::ImagePageCheck(u32 block, u32 page) const
{
    if (page >= m_pages_per_blk || ImageOffset(block, page) >= u64{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                        ImagePageInfo& image)
{
    mode = DATA_MODE_GANG;
    ImagePageCheck(block, page);
    const u64 offset = ImageOffset(block, page);
    const u64 windowStart = u64{image.beg_data_offset_hi} << 32 | image.beg_data_offset;
    const bool windowValid = image.beg_data_p != nullptr && image.end_data_p >= image.beg_data_p;
    const u64 windowBytes = windowValid ? static_cast<u64>(image.end_data_p - image.beg_data_p) + 1 : 0;
    u8* page_p = nullptr;
    if (offset >= windowStart && offset - windowStart + m_page_sz_bytes <= windowBytes) {
        page_p = image.beg_data_p + (offset - windowStart);
    } else {
        void* into = m_read_ahead.data();
        // A host that cannot deliver the whole page leaves no page to hand out.
        if (m_api_p->ImageDataRead(offset, &into, m_page_sz_bytes) < m_page_sz_bytes || into == nullptr) {
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
        page_p = static_cast<u8*>(into);
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = page_p;
    }
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    if (m_LPCB_Location == LPCB_LAST_BLOCK && block == m_tables.UserBlocks() + Gbbm2Tables::PCB_LPCB) {
        // Read back into the image's last block, where the content came from.
        const u32 lastBlock = m_dev_blocks - 1;
        ImagePageCheck(lastBlock, page);
        data = ImageWindowPage(lastBlock, page, image);
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, image);
}

void BBMgr_GBBM2_UPCB::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& image)
{
    m_tables.PageRangeCheck(block, page);
    if (block < m_tables.UserBlocks()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    const auto pcb = static_cast<Gbbm2Tables::Pcb>(block - m_tables.UserBlocks());
    if (m_mainarea_sz_words == kSmallPageWords) {
        m_tables.SmallPageDataGet(pcb, page, mode, data, image);
    } else if (std::find(std::begin(kLargePageWords), std::end(kLargePageWords), m_mainarea_sz_words) !=
               std::end(kLargePageWords)) {
        LargePageDataGet(pcb, page, mode, data, image);
    } else {
        gbbm::UnsupportedPageRaise(m_api_p, m_mainarea_sz_words, __LINE__, kFile);
    }
}

const u8* BBMgr_GBBM2_UPCB::LpcbImagePage(u32 page, ImagePageInfo& image)
{
    u8* imagePage[MAX_SOCKET_NUM] = {};
    DATA_MODE_E mode = DATA_MODE_GANG;
    if (m_LPCB_Location == LPCB_AFTER_UPCB2) {
        BadBlockMgr::PageDataGet(m_tables.UserBlocks() + Gbbm2Tables::PCB_LPCB, page, mode, imagePage, image);
    } else {
        PageDataGetExtra(m_dev_blocks - 1, page, mode, imagePage, image);
    }
    return imagePage[0];
}

// Page 0 of every PCB block: its image page with the PCB page in sectors 0 and 1 (both UPCB
// blocks the unlocked one, the second naming the first); page 1: the map; the rest erased.
void BBMgr_GBBM2_UPCB::LargePageDataGet(Gbbm2Tables::Pcb pcb, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                        ImagePageInfo& image)
{
    if (page >= 2) {
        gbbm::EveryDutPage(m_tables.BlankPage(), DATA_MODE_GANG, mode, data);
        return;
    }
    const bool unlocked = pcb != Gbbm2Tables::PCB_LPCB;
    if (page == 1) {
        mode = DATA_MODE_PER_DUT;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = m_tables.MapPageCompose(dut, unlocked ? gbbm::KIND_UNLOCKED_MAP : gbbm::KIND_LOCKED_MAP);
        }
        return;
    }
    const u8* start = nullptr;
    if (unlocked) {
        u8* imagePage[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(m_tables.UserBlocks() + pcb, 0, mode, imagePage, image);
        start = imagePage[0];
    } else {
        start = LpcbImagePage(0, image);
    }
    const bool swapped = gbbm::PagesSwapped(*this);
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* out = m_tables.PcbPageCompose(dut, unlocked ? gbbm::KIND_UNLOCKED_PCB : gbbm::KIND_LOCKED_PCB, start);
        if (pcb == Gbbm2Tables::PCB_UPCB2) {
            for (u32 at : kPcbBlockAt) {
                ByteFields::PutLE16(out + at, m_tables.PcbBlockOf(dut, Gbbm2Tables::PCB_UPCB));
                if (swapped) {
                    std::swap(out[at], out[at + 1]);
                }
            }
        }
        data[dut] = out;
    }
}
