// "Boot Rom": the Monahans relocation table with its reserved area from the RBA options (a
// start block and a direction, so that replacements can also be taken upward) and the table
// page always protected by the boot ROM's 30-byte BCH code, computed over the page buffer as it
// lies.
#include "BBSchemeRegistration.h"
#include "MonahansRelocation.h"
#include "MonahansTableEcc.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_BootRom.cpp";
} // namespace

class BBMgr_BootRom : public BadBlockMgr {
public:
    BBMgr_BootRom(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_relocation(*this, MonahansRelocation::RESERVE_RBA, MonahansRelocation::CODE_PER_PAGE, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_BootRom>(params); }

    void Initialize() override { m_relocation.Initialize("BBMgr_BootRom"); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_relocation.PageDataGet(block, page, mode, data, image, [this](u8* table) {
            MonahansTableEcc::BootRomBchStore(table, table, m_mainarea_sz_bytes, m_dev_word_size);
        });
    }
    ~BBMgr_BootRom() override
    {
        m_relocation.Release();
        dbgprintf("BBMgr_BootRom: dtor\n");
    }
    MONAHANS_RELOCATION_OVERRIDES

private:
    MonahansRelocation m_relocation;
};

BB_SCHEME_REGISTER("Boot Rom", kFile, 225, BBMgr_BootRom::Construct)
