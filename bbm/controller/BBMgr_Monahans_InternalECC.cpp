// "Monahans with InternalECC": the Monahans relocation table for devices whose on-chip ECC
// protects every block; the table page keeps the on-chip ECC's room in the spare area erased.
#include "BBSchemeRegistration.h"
#include "MonahansRelocation.h"
#include "MonahansTableEcc.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_InternalECC.cpp";
constexpr int kOnChipEccOn = 15;  // on for all four DUTs
} // namespace

class BBMgr_Monahans_InternalECC : public BadBlockMgr {
public:
    BBMgr_Monahans_InternalECC(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_relocation(*this, MonahansRelocation::RESERVE_MONAHANS, MonahansRelocation::CODE_PER_SECTOR, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Monahans_InternalECC>(params);
    }

    void Initialize() override { m_relocation.Initialize("BBMgr_Monahans_InternalECC"); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_relocation.PageDataGet(block, page, mode, data, image,
                                 [this](u8* table) { MonahansTableEcc::OnChipEccRoomFill(table, m_mainarea_sz_bytes); });
    }
    int QueryExpOnChipECCState(int) override { return kOnChipEccOn; }
    ~BBMgr_Monahans_InternalECC() override
    {
        m_relocation.Release();
        dbgprintf("BBMgr_Monahans_InternalECC: dtor\n");
    }
    MONAHANS_RELOCATION_OVERRIDES

private:
    MonahansRelocation m_relocation;
};

BB_SCHEME_REGISTER("Monahans with InternalECC", kFile, 230, BBMgr_Monahans_InternalECC::Construct)
