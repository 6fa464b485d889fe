// "Monahans BBM": the Monahans relocation table scheme. Bad blocks of the image area go to good
// blocks of a reserved area at the device's top; each socket's relocation table sits in the last
// page of block 0, optionally protected by the controller's 6-byte sector ECC.
#include "BBSchemeRegistration.h"
#include "MonahansRelocation.h"
#include "ecc/ECC_Monahans_6BYTE.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans.cpp";
} // namespace

class BBMgr_Monahans : public BadBlockMgr {
public:
    BBMgr_Monahans(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_relocation(*this, MonahansRelocation::RESERVE_MONAHANS, MonahansRelocation::CODE_PER_SECTOR, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Monahans>(params); }

    void Initialize() override { m_relocation.Initialize("BBMgr_Monahans"); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_relocation.PageDataGet(block, page, mode, data, image, [this](u8* table) {
            MonahansSectorEccStore(table, m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size);
        });
    }
    ~BBMgr_Monahans() override
    {
        m_relocation.Release();
        dbgprintf("BBMgr_Monahans: dtor\n");
    }
    MONAHANS_RELOCATION_OVERRIDES

private:
    MonahansRelocation m_relocation;
};

BB_SCHEME_REGISTER("Monahans BBM", kFile, 108, BBMgr_Monahans::Construct)
