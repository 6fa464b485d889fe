// "Monahans with AtmelECC": the Monahans relocation table, its page protected by the Atmel
// 2 x 3-byte sector code.
#include "BBSchemeRegistration.h"
#include "MonahansRelocation.h"
#include "MonahansTableEcc.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_AtmelECC.cpp";
const char* const kOptByteSwap = "ECC Byte Swap Enable";
} // namespace

// The relocation object does the table work; this class adds the sector code and the byte-swap
// choice.
class BBMgr_Monahans_AtmelECC : public BadBlockMgr {
public:
    BBMgr_Monahans_AtmelECC(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_relocation(*this, MonahansRelocation::RESERVE_MONAHANS, MonahansRelocation::CODE_PER_SECTOR, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Monahans_AtmelECC>(params); }

    void Initialize() override
    {
        // The start-up is split into steps so that the byte-swap option is read before the area is
        // set up.
        m_relocation.InitializeBase("BBMgr_Monahans_AtmelECC");
        m_relocation.OptionsRead();
        u32 swap = 0;
        // A missing option and a value of 0 both give 0; any other value gives 1.
        m_ECCByteSwap = m_api_p->SpecialFeatureGet(kOptByteSwap, &swap) && swap != 0 ? 1 : 0;
        m_relocation.AreaSetUp();
    }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        // The callback writes the code into the table page it is handed. It reads m_ECCByteSwap
        // when it runs, so Initialize must have come before the first page request.
        m_relocation.PageDataGet(block, page, mode, data, image, [this](u8* table) {
            MonahansTableEcc::AtmelEccStore(table, m_mainarea_sz_bytes, m_dev_word_size, m_ECCByteSwap != 0);
        });
    }
    ~BBMgr_Monahans_AtmelECC() override
    {
        m_relocation.Release();
        dbgprintf("BBMgr_Monahans_AtmelECC: dtor\n");
    }
    MONAHANS_RELOCATION_OVERRIDES

private:
    MonahansRelocation m_relocation;
    u8 m_ECCByteSwap = 0;
};

BB_SCHEME_REGISTER("Monahans with AtmelECC", kFile, 201, BBMgr_Monahans_AtmelECC::Construct)
