// "FlashFX Pro 3.3 with BCM5892": FlashFX 3.3, with the spare area of each header page carrying
// the signature, the main sectors' software ECC and an ECC over the spare bytes, all in the
// target's byte order.
#include "BBMgr_Datalight_v33.h"
#include "BBSchemeRegistration.h"
#include "DbbmHeader.h"
#include "TextFormat.h"
#include "ecc/NandSwEcc.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v33_BCM5892.cpp";
const char* const kOptEccFrom = "ECC store from";
const char* const kEccFromRefused = "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n";
const char* const kEccFromNotice = "ECC result store from #%d byte of spare area, 0 based.\n";
const char* const kPageRefused = "Page size note supported yet!\n";

// Where the header-page fields go, by main-area size.
struct SpareLayout {
    u32 mainBytes;
    u32 signatureAt;
    u32 tagAt;
    u32 eccFromDefault;  // F when "ECC store from" is absent or refused
    u32 spareEccSpan;    // K: spare bytes the spare ECC covers
};
constexpr SpareLayout kLayouts[] = {
    {2048, 2, 1, 32, 32},
    {512, 0, 4, 8, 8},
};
// F on pages of any other size, which the header pages refuse.
constexpr u32 kEccFromOtherPages = 32;
constexpr u32 kSpareEccBytes = 2;
constexpr u32 kSpareEccHighShift = 12;
} // namespace

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgrDatalight_v33_BCM5892>(params);
    }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v33::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

private:
    void HeaderSpareWrite(u8* page, const SpareLayout& layout) const;
    // Spare bytes the main and spare ECC reach when they start at `eccFrom`.
    u32 SpareBytesNeeded(u32 eccFrom) const;

    u16 m_ECCStoreFrom_Byte = 0;
};

BB_SCHEME_REGISTER("FlashFX Pro 3.3 with BCM5892", kFile, 208, BBMgrDatalight_v33_BCM5892::Construct)

u32 BBMgrDatalight_v33_BCM5892::SpareBytesNeeded(u32 eccFrom) const
{
    const u32 sectors = m_mainarea_sz_bytes / SW_ECC_SECTOR_BYTES;
    return eccFrom + SW_ECC_STORED_BYTES * sectors + kSpareEccBytes;
}

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    const SpareLayout* layout = dbbm::LayoutOf(kLayouts, m_mainarea_sz_bytes);
    m_ECCStoreFrom_Byte = static_cast<u16>(layout != nullptr ? layout->eccFromDefault : kEccFromOtherPages);
    u32 value = 0;
    if (m_api_p->SpecialFeatureGet(kOptEccFrom, &value)) {
        const s64 most = s64{m_spare_sz_bytes} - SpareBytesNeeded(0);
        if (s64{value} <= most) {
            m_ECCStoreFrom_Byte = static_cast<u16>(value);
        } else {
            m_api_p->EventLogPost(TextFormat(kEccFromRefused, static_cast<int>(value), static_cast<int>(most)).c_str());
        }
    }
    m_api_p->EventLogPost(TextFormat(kEccFromNotice, static_cast<int>(m_ECCStoreFrom_Byte)).c_str());
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                             ImagePageInfo& image)
{
    BBMgrDatalight_v33::PageDataGet(block, page, mode, data, image);
    if (!m_area.IsHeaderPage(*this, block, page)) {
        return;
    }
    const SpareLayout* layout = dbbm::LayoutOf(kLayouts, m_mainarea_sz_bytes);
    // A spare area too small for the fields is a page size this target does not use either.
    if (layout == nullptr || SpareBytesNeeded(m_ECCStoreFrom_Byte) > m_spare_sz_bytes ||
        layout->spareEccSpan > m_spare_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageRefused);
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // The fields and codes go in in the target's byte order, which the exchange gives.
        BBMgr_SwapEndian(data[dut], m_page_sz_bytes, nullptr, 0);
        HeaderSpareWrite(data[dut], *layout);
        BBMgr_SwapEndian(data[dut], m_page_sz_bytes, nullptr, 0);
    }
}

void BBMgrDatalight_v33_BCM5892::HeaderSpareWrite(u8* page, const SpareLayout& layout) const
{
    u8* spare = page + m_mainarea_sz_bytes;
    spare[layout.tagAt] = dbbm::kSpareTag;
    std::memcpy(spare + layout.signatureAt, dbbm::kSpareSignature, dbbm::kSignatureBytes);
    dbbm::SectorEccStore(page, m_mainarea_sz_bytes, m_ECCStoreFrom_Byte);

    u8 block[SW_ECC_SECTOR_BYTES];
    std::memset(block, 0xFF, sizeof(block));
    std::memcpy(block, spare, layout.spareEccSpan);
    const u32 code = ~NANDCalcSwEcc(block, SW_ECC_SECTOR_BYTES);
    u8* spareEcc = spare + m_ECCStoreFrom_Byte + SW_ECC_STORED_BYTES * (m_mainarea_sz_bytes / SW_ECC_SECTOR_BYTES);
    spareEcc[0] = static_cast<u8>(code);
    spareEcc[1] = static_cast<u8>(code >> kSpareEccHighShift);
}
