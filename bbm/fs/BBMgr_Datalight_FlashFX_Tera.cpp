// "Datalight FlashFX Tera": the FlashFX 3.3 layout with the header in the highest good block, in
// place of the last image block, and a signature and the main sectors' software ECC in the spare
// area of each header page.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "DbbmHeader.h"
#include "Fx33ReservedArea.h"
#include "ecc/NandSwEcc.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_FlashFX_Tera.cpp";
const char* const kOptEccFrom = "ECC store from";
const char* const kEccFromMissing = "<<ECC store from>> missed, check Database !!!";
const char* const kEccFromRefused = "'ECC store from' has bad value";

// Default "BB: max allowed" of 20 blocks in 1024; the header on the highest good block, in place
// of image block I - 1.
constexpr Fx33Variant kVariant{20, 1, true};

// Where the header-page fields go, by main-area size.
struct SpareLayout {
    u32 mainBytes;
    u32 blankAt;   // 0xFF
    u32 tagAt;
    u32 signatureAt;
    u32 markAt;    // two bytes 0xC2
    u32 eccFromDefault;
};
constexpr SpareLayout kLayouts[] = {
    {2048, 0, 1, 2, 44, 32},
    {512, 5, 4, 0, 11, 8},
};
constexpr u8 kBlank = 0xFF;
constexpr u8 kMark = 0xC2;
constexpr u32 kMarkBytes = 2;
} // namespace

class BBMgr_Datalight_FlashFX_Tera : public BadBlockMgr {
public:
    BBMgr_Datalight_FlashFX_Tera(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_area(kVariant, dev_blocks)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Datalight_FlashFX_Tera>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_area.Translate(*this, logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_Datalight_FlashFX_Tera() override { dbgprintf("BBMgr_Datalight_FlashFX_Tera: dtor\n"); }

    // Added after the destructor: the four dBBM headers; returns 0.
    virtual int BMPBufferGenerate();

private:
    void HeaderSpareWrite(u8* page, const SpareLayout& layout) const;
    // Spare bytes the main ECC reaches from m_ECCStoreFrom_Byte on, and the whole layout with it.
    u64 EccEnd() const;
    u64 SpareBytesNeeded(const SpareLayout& layout) const;

    Fx33ReservedArea m_area;
    u32 m_ECCStoreFrom_Byte = 0;
};

BB_SCHEME_REGISTER("Datalight FlashFX Tera", kFile, 263, BBMgr_Datalight_FlashFX_Tera::Construct)

void BBMgr_Datalight_FlashFX_Tera::Initialize()
{
    m_area.BadMaxRead(*this, kFile);
    m_area.SerialRead(*this);
    const SpareLayout* layout = dbbm::LayoutOf(kLayouts, m_mainarea_sz_bytes);
    m_ECCStoreFrom_Byte = layout != nullptr ? layout->eccFromDefault : kLayouts[0].eccFromDefault;
    if (!m_api_p->SpecialFeatureGet(kOptEccFrom, &m_ECCStoreFrom_Byte)) {
        m_api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, kFile, kEccFromMissing);
    }
    // The codes must end inside the spare area; other page sizes are refused at the header page.
    if (layout != nullptr && EccEnd() > m_spare_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kEccFromRefused);
    }
    dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
    dbgprintf("Serial Number = 0x%X\n", m_area.m_SerialNumber);
    BadBlockMgr::Initialize();
    m_area.Prepare(*this, kFile);
}

u64 BBMgr_Datalight_FlashFX_Tera::EccEnd() const
{
    return u64{m_ECCStoreFrom_Byte} + SW_ECC_STORED_BYTES * (m_mainarea_sz_bytes / SW_ECC_SECTOR_BYTES);
}

u64 BBMgr_Datalight_FlashFX_Tera::SpareBytesNeeded(const SpareLayout& layout) const
{
    const u64 markEnd = layout.markAt + kMarkBytes;
    return EccEnd() > markEnd ? EccEnd() : markEnd;
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                               ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (!m_area.IsHeaderPage(*this, block, page)) {
        return;
    }
    const SpareLayout* layout = dbbm::LayoutOf(kLayouts, m_mainarea_sz_bytes);
    if (layout == nullptr || SpareBytesNeeded(*layout) > m_spare_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, kFile, nullptr);
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* buffer = m_area.HeaderPageFill(*this, dut, page, data[dut]);
        HeaderSpareWrite(buffer, *layout);
        BBMgr_SwapEndian(buffer, m_page_sz_bytes, nullptr, 0);
        data[dut] = buffer;
    }
}

// The fields, then the codes of the main area as the header buffer holds it.
void BBMgr_Datalight_FlashFX_Tera::HeaderSpareWrite(u8* page, const SpareLayout& layout) const
{
    u8* spare = page + m_mainarea_sz_bytes;
    spare[layout.blankAt] = kBlank;
    spare[layout.tagAt] = dbbm::kSpareTag;
    std::memcpy(spare + layout.signatureAt, dbbm::kSpareSignature, dbbm::kSignatureBytes);
    std::memset(spare + layout.markAt, kMark, kMarkBytes);
    dbbm::SectorEccStore(page, m_mainarea_sz_bytes, m_ECCStoreFrom_Byte);
}

bool BBMgr_Datalight_FlashFX_Tera::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    if (m_area.DutsLayOut(*this, [this](u32 dut, const char* text) { return DutFail(dut, text); })) {
        return true;
    }
    return BMPBufferGenerate() != 0;
}

int BBMgr_Datalight_FlashFX_Tera::BMPBufferGenerate()
{
    m_area.HeadersBuild(*this, kFile);
    return 0;
}
