// "Monahans with BCH ECC": the Monahans relocation table, its page protected by the boot ROM's
// 30-byte BCH code, computed over the page in the target's byte order.
#include "BBSchemeRegistration.h"
#include "HostScratch.h"
#include "MonahansRelocation.h"
#include "MonahansTableEcc.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_with_BCH_ECC.cpp";
const char* const kNoMemory = "No Enough memory allocated\n";
constexpr u32 kWordSize16 = 2;
constexpr u8 kWidth16 = 16;
} // namespace

class BBMgr_Monahans_with_BCH_ECC : public BadBlockMgr {
public:
    BBMgr_Monahans_with_BCH_ECC(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_relocation(*this, MonahansRelocation::RESERVE_MONAHANS, MonahansRelocation::CODE_PER_PAGE, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Monahans_with_BCH_ECC>(params);
    }

    // Prints as the plain Monahans scheme does.
    void Initialize() override { m_relocation.Initialize("BBMgr_Monahans"); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_relocation.PageDataGet(block, page, mode, data, image, [this](u8* table) { TableCodeWrite(table); });
    }
    ~BBMgr_Monahans_with_BCH_ECC() override
    {
        m_relocation.Release();
        dbgprintf("BBMgr_Monahans: dtor\n");
    }
    MONAHANS_RELOCATION_OVERRIDES

private:
    // On a 16-bit bus the code runs over a copy in the target's byte order.
    void TableCodeWrite(u8* table)
    {
        if (m_dev_word_size != kWordSize16) {
            MonahansTableEcc::BootRomBchStore(table, table, m_mainarea_sz_bytes, m_dev_word_size);
            return;
        }
        HostScratch copy(m_api_p, m_page_sz_bytes, __LINE__, kFile, kNoMemory);
        BBMgr_SwapEndian(table, m_page_sz_bytes, copy.Get(), kWidth16);
        MonahansTableEcc::BootRomBchStore(copy.Get(), table, m_mainarea_sz_bytes, m_dev_word_size);
    }

    MonahansRelocation m_relocation;
};

BB_SCHEME_REGISTER("Monahans with BCH ECC", kFile, 248, BBMgr_Monahans_with_BCH_ECC::Construct)
