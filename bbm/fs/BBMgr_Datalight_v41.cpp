// "Datalight FlashFX Pro 4.1": the FlashFX Pro 3.0 layout whose two map pages carry, in their
// spare area, the block-status byte and two copies of the 4.1 driver's code of the main area's
// sectors, which the target checks before it trusts the map. Also the inner FlashFX scheme of
// the composite schemes.
#include "BBMgr_Datalight_v3.h"
#include "BBSchemeRegistration.h"
#include "FlashFx41Spare.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstdlib>
#include <initializer_list>

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v41.cpp";

const char* const kOptEcc1From = "ECC1 store from";
const char* const kOptEcc2From = "ECC2 store from";
const char* const kOptHwEcc = "Hardware ECC";
const char* const kOptStatusPos = "Block Status Position";
const char* const kOptHeaderEcc = "FlashFX: Header ECC";

constexpr u16 kEcc1FromDefault = 12;
constexpr u16 kEcc2FromDefault = 8;
constexpr u16 kHwEccStatusPos = 3;  // where the target's controller leaves room with hardware ECC
constexpr u32 kHwEccOn = 1;
constexpr u32 kHeaderEccOff = 0;
constexpr u8 kBlockStatusGood = 0x0F;
} // namespace

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgrDatalight_v41 construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v41>(params); }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v41() override { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

    u16 m_ECC1StoreFrom = kEcc1FromDefault;
    u16 m_ECC2StoreFrom = kEcc2FromDefault;
    u16 m_BlockStatusPos = kEcc2FromDefault - 1;
    bool m_HwEcc = false;
    bool m_HeaderEcc = true;

private:
    // An "ECC? store from" option, taken when a whole 3-byte code fits behind it.
    void StoreFromRead(const char* option, u16& member);
    void MapPagePatch(u8* page);
};

BB_SCHEME_REGISTER("Datalight FlashFX Pro 4.1", kFile, 210, BBMgrDatalight_v41::Construct)

void BBMgrDatalight_v41::Initialize()
{
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    StoreFromRead(kOptEcc1From, m_ECC1StoreFrom);
    StoreFromRead(kOptEcc2From, m_ECC2StoreFrom);
    m_BlockStatusPos = static_cast<u16>(m_ECC2StoreFrom - 1);

    u32 value = 0;
    if (m_api_p->SpecialFeatureGet(kOptHwEcc, &value) && value == kHwEccOn) {
        m_HwEcc = true;
        m_BlockStatusPos = kHwEccStatusPos;
    }
    if (m_api_p->SpecialFeatureGet(kOptStatusPos, &value)) {
        m_BlockStatusPos = static_cast<u16>(value);
    }
    if (m_HwEcc) {
        m_api_p->EventLogPost("HW ECC will be used for the header.");
    } else {
        m_api_p->EventLogPost(TextFormat("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                                         int{m_ECC1StoreFrom}, int{m_ECC2StoreFrom})
                                  .c_str());
    }
    if (m_BlockStatusPos < m_spare_sz_bytes) {
        m_api_p->EventLogPost(
            TextFormat("Block Status is stored at #%dth byte of spare area, 0 based. will be updated", int{m_BlockStatusPos})
                .c_str());
    }
    if (m_api_p->SpecialFeatureGet(kOptHeaderEcc, &value) && value == kHeaderEccOff) {
        m_HeaderEcc = false;
    }
}

void BBMgrDatalight_v41::StoreFromRead(const char* option, u16& member)
{
    u32 value = 0;
    if (m_api_p->SpecialFeatureGet(option, &value) && u64{value} + FlashFx41::STORED_ECC_BYTES <= m_spare_sz_bytes) {
        member = static_cast<u16>(value);
    }
}

void BBMgrDatalight_v41::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    BBMgrDatalight_v3::PageDataGet(block, page, mode, data, image);
    if (!FlashFx41::IsMapPage(*this, block, page) || !m_HeaderEcc) {
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        MapPagePatch(data[dut]);
    }
}

// The status byte goes in the buffer's own order; the codes are computed and stored in the
// target's. Only as many sectors are covered as both copies hold without running into each other.
void BBMgrDatalight_v41::MapPagePatch(u8* page)
{
    if (m_BlockStatusPos < m_spare_sz_bytes) {
        page[m_mainarea_sz_bytes + m_BlockStatusPos] = kBlockStatusGood;
    }
    if (m_HwEcc) {
        return;
    }
    FlashFx41::InTargetOrder(*this, page, [this](u8* target) {
        u8* spare = target + m_mainarea_sz_bytes;
        const u32 distance = static_cast<u32>(std::abs(int{m_ECC1StoreFrom} - int{m_ECC2StoreFrom}));
        for (u32 s = 0; FlashFx41::SECTOR_BYTES * (s + 1) <= m_mainarea_sz_bytes; ++s) {
            const u32 code = DclEccGenerate(target + FlashFx41::SECTOR_BYTES * s, FlashFx41::SECTOR_BYTES);
            const u32 offset = FlashFx41::STORED_ECC_BYTES * s;
            if (offset + FlashFx41::STORED_ECC_BYTES > distance) {
                break;
            }
            for (u32 from : {u32{m_ECC1StoreFrom}, u32{m_ECC2StoreFrom}}) {
                if (from + offset + FlashFx41::STORED_ECC_BYTES <= m_spare_sz_bytes) {
                    FlashFx41::StoredEccPut(spare + from + offset, code);
                }
            }
        }
    });
}
