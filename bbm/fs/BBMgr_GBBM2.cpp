// "Samsung GBBM2": the user block area laid onto the device with every bad block replaced by a
// good block of the reserved block area at the device end, and per socket three PCB blocks
// programmed past the user data: the UPCB block (unlocked PCB page and the unlocked area's map),
// a second UPCB block left blank, and the LPCB block (locked PCB page, two image pages and the
// locked area's map). Verify covers the PCB blocks, read only the user blocks.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "Gbbm2Tables.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GBBM2.cpp";

constexpr u32 kSmallPageWords = 512;
constexpr u32 kLargePageWords = 1024;
constexpr u32 kLargerPageWords = 2048;
constexpr u32 kUnderDevelopmentWords = 256;
} // namespace

class BBMgr_GBBM2 : public BadBlockMgr {
public:
    BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GBBM2>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_tables.Translate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_tables.ProgBlocks(); }
    u32 NumBlocksReadGet() override { return m_tables.UserBlocks(); }
    u32 NumWordsProgPerPageGet(u32 block, u32) override { return m_tables.WordsProg(block); }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_tables.WordsRead(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_GBBM2() override;

    // Both answer 1 when a socket failure they reported left no socket, else 0.
    virtual int PCBBufferGenerate();
    virtual int CalculateReplacementBlks();

private:
    // The PCB blocks' pages of 1024 main words.
    void LargePageDataGet(Gbbm2Tables::Pcb pcb, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& image);
    gbbm::DutFailFn DutFailer()
    {
        return [this](u32 dut, const char* text) { return DutFail(dut, text); };
    }

    Gbbm2Tables m_tables;
};

BB_SCHEME_REGISTER("Samsung GBBM2", kFile, 33, BBMgr_GBBM2::Construct)

BBMgr_GBBM2::BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_tables(*this, kFile, gbbm::SmallPageWideSpare::ERASED, true)
{
}

BBMgr_GBBM2::~BBMgr_GBBM2() { dbgprintf("BBMgr_GBBM2: dtor\n"); }

void BBMgr_GBBM2::Initialize()
{
    m_tables.AreasInitialize();
    m_tables.LayoutCheck();
    m_tables.PcbBlocksSwitchOn(NumBlocksReadGet());
}

bool BBMgr_GBBM2::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    return PCBBufferGenerate() != 0;
}

int BBMgr_GBBM2::CalculateReplacementBlks() { return m_tables.ReplacementsChoose(DutFailer()) ? 1 : 0; }

int BBMgr_GBBM2::PCBBufferGenerate()
{
    if (const int result = CalculateReplacementBlks(); result != 0) {
        return result;
    }
    return m_tables.PagesBuild(DutFailer()) ? 1 : 0;
}

void BBMgr_GBBM2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image)
{
    m_tables.PageRangeCheck(block, page);
    if (block < m_tables.UserBlocks()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    const auto pcb = static_cast<Gbbm2Tables::Pcb>(block - m_tables.UserBlocks());
    switch (m_mainarea_sz_words) {
    case kSmallPageWords:
        m_tables.SmallPageDataGet(pcb, page, mode, data, image);
        return;
    case kLargePageWords:
        LargePageDataGet(pcb, page, mode, data, image);
        return;
    case kLargerPageWords:
    case kUnderDevelopmentWords:
        gbbm::UnderDevelopmentRaise(m_api_p, __LINE__, kFile);
    default:
        gbbm::UnsupportedPageRaise(m_api_p, m_mainarea_sz_words, __LINE__, kFile);
    }
}

// Page 0 of the UPCB and LPCB blocks: the PCB page in sectors 0 and 1, behind them erased
// sectors (UPCB) or the image's sectors (LPCB); page 1: the map; every other page erased.
void BBMgr_GBBM2::LargePageDataGet(Gbbm2Tables::Pcb pcb, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& image)
{
    const bool pcbPage = page == 0;
    const bool mapPage = page == 1;
    if (pcb == Gbbm2Tables::PCB_UPCB2 || !(pcbPage || mapPage)) {
        gbbm::EveryDutPage(m_tables.BlankPage(), DATA_MODE_PER_DUT, mode, data);
        return;
    }
    const bool unlocked = pcb == Gbbm2Tables::PCB_UPCB;
    const u8* start = m_tables.BlankPage();
    if (pcbPage && !unlocked) {
        u8* imagePage[MAX_SOCKET_NUM] = {};
        BadBlockMgr::PageDataGet(m_tables.UserBlocks() + pcb, 0, mode, imagePage, image);
        start = imagePage[0];
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (pcbPage) {
            data[dut] = m_tables.PcbPageCompose(dut, unlocked ? gbbm::KIND_UNLOCKED_PCB : gbbm::KIND_LOCKED_PCB, start);
        } else {
            data[dut] = m_tables.MapPageCompose(dut, unlocked ? gbbm::KIND_UNLOCKED_MAP : gbbm::KIND_LOCKED_MAP);
        }
    }
}
