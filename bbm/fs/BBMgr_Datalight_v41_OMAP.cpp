// "FlashFX Pro 4.1 with OMAP": the FlashFX Pro 3.0 layout for OMAP targets, whose controller
// computes the main area's code itself: the map pages only get spare byte 3 cleared, and the
// devices' own ECC is switched off for the boot blocks the OMAP boot ROM reads without it.
#include "BBMgr_Datalight_v3.h"
#include "BBSchemeRegistration.h"
#include "FlashFx41Spare.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v41_OMAP.cpp";

const char* const kOptEccBlockCnt = "OMAP ECC Block Cnt";
const char* const kOptEccStoreFrom = "ECC store from";

constexpr u32 kEccBlockCntDefault = 4;
constexpr u16 kEccStoreFromDefault = 2;
constexpr u32 kCodeBytesPerSector = 3;  // the OMAP controller's code of each 512-byte sector
constexpr u32 kClearedSpareByte = 3;
constexpr int kOnChipEccOff = 0;
constexpr int kOnChipEccOn = 15;  // all four DUTs
} // namespace

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v41_OMAP>(params); }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    int QueryExpOnChipECCState(int block) override
    {
        return static_cast<u32>(block) < m_OMAPEccBlockCnt ? kOnChipEccOff : kOnChipEccOn;
    }
    ~BBMgrDatalight_v41_OMAP() override { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    u32 m_OMAPEccBlockCnt = kEccBlockCntDefault;
    u16 m_ECCStoreFrom = kEccStoreFromDefault;  // only reported
};

BB_SCHEME_REGISTER("FlashFX Pro 4.1 with OMAP", kFile, 212, BBMgrDatalight_v41_OMAP::Construct)

void BBMgrDatalight_v41_OMAP::Initialize()
{
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_api_p->SpecialFeatureGet(kOptEccBlockCnt, &m_OMAPEccBlockCnt);
    u32 value = 0;
    if (m_api_p->SpecialFeatureGet(kOptEccStoreFrom, &value)) {
        // The controller's codes of every sector must fit behind the position.
        const s64 limit = s64{m_spare_sz_bytes} - s64{kCodeBytesPerSector} * (m_mainarea_sz_bytes / FlashFx41::SECTOR_BYTES);
        if (s64{value} < limit) {
            m_ECCStoreFrom = static_cast<u16>(value);
        } else {
            m_api_p->EventLogPost(TextFormat("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                                             static_cast<int>(value), static_cast<int>(limit - 1))
                                      .c_str());
        }
    }
    m_api_p->EventLogPost(
        TextFormat("OMAP ECC result store from #%d byte of spare area, 0 based.\n", int{m_ECCStoreFrom}).c_str());
}

void BBMgrDatalight_v41_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                          ImagePageInfo& image)
{
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, image);
    if (!FlashFx41::IsMapPage(*this, block, page) || kClearedSpareByte >= m_spare_sz_bytes) {
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        FlashFx41::InTargetOrder(*this, data[dut],
                                 [this](u8* target) { target[m_mainarea_sz_bytes + kClearedSpareByte] = 0x00; });
    }
}
