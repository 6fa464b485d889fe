// "Monahans with InternalECC V2": the Monahans relocation table for devices whose on-chip ECC
// protects the blocks from "OMAP ECC Block Cnt" on; below it the table page carries the
// controller's 6-byte sector ECC.
#include "BBSchemeRegistration.h"
#include "MonahansRelocation.h"
#include "MonahansTableEcc.h"
#include "ecc/ECC_Monahans_6BYTE.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_InternalECC_V2.cpp";
const char* const kOptOnChipStart = "OMAP ECC Block Cnt";
constexpr s32 kDefaultOnChipStart = 1;
constexpr int kOnChipEccOff = 0;
constexpr int kOnChipEccOn = 15;  // on for all four DUTs
} // namespace

class BBMgr_Monahans_InternalECC_V2 : public BadBlockMgr {
public:
    BBMgr_Monahans_InternalECC_V2(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_relocation(*this, MonahansRelocation::RESERVE_MONAHANS, MonahansRelocation::CODE_PER_SECTOR, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Monahans_InternalECC_V2>(params);
    }

    void Initialize() override
    {
        m_relocation.InitializeBase("BBMgr_Monahans_InternalECC_V2");
        u32 start = static_cast<u32>(kDefaultOnChipStart);
        m_api_p->SpecialFeatureGet(kOptOnChipStart, &start);
        m_OnChipECCStartBlock = static_cast<s32>(start);
        m_relocation.OptionsRead();
        m_relocation.AreaSetUp();
    }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_relocation.PageDataGet(block, page, mode, data, image, [this](u8* table) {
            if (m_OnChipECCStartBlock > 0) {
                MonahansSectorEccStore(table, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size);
            } else {
                MonahansTableEcc::OnChipEccRoomFill(table, m_mainarea_sz_bytes);
            }
        });
    }
    int QueryExpOnChipECCState(int block) override
    {
        return m_OnChipECCStartBlock > block ? kOnChipEccOff : kOnChipEccOn;
    }
    ~BBMgr_Monahans_InternalECC_V2() override
    {
        m_relocation.Release();
        dbgprintf("BBMgr_Monahans_InternalECC_V2: dtor\n");
    }
    MONAHANS_RELOCATION_OVERRIDES

private:
    MonahansRelocation m_relocation;
    s32 m_OnChipECCStartBlock = kDefaultOnChipStart;
};

BB_SCHEME_REGISTER("Monahans with InternalECC V2", kFile, 233, BBMgr_Monahans_InternalECC_V2::Construct)
