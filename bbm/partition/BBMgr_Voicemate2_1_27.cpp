// "Voicemate2" (version 1.27): the management block layout with 4 or 5 language groups, the
// count from an option; see Voicemate2Layout.
#include "BBSchemeRegistration.h"
#include "Voicemate2Layout.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Voicemate2_1_27.cpp";
const char* const kOptLanguageCount = "Voicemate2 - language cnt";
const char* const kLanguageCountRefused = "Parameter out of range: Voicemate2 - language cnt ";
constexpr u32 kLanguageCounts[] = {4, 5};
} // namespace

class BBMgr_Voicemate2_1 : public BBMgr_Skip {
public:
    BBMgr_Voicemate2_1(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_layout(*this, kVoicemate2V127, kFile)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Voicemate2_1>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_layout.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        mode = DATA_MODE_PER_DUT;
        if (!m_layout.PagesGet(block, page, data)) {
            BBMgr_Skip::PageDataGet(block, page, mode, data, image);
        }
    }
    void NewDevicesNotify() override
    {
        BadBlockMgr::NewDevicesNotify();
        m_layout.DevicesNew();
    }
    bool BadBlocksReadNotify() override
    {
        u8 failed = 0;
        return BadBlockListsCheck(true, &failed) || m_layout.ScanDone(failed);
    }
    ~BBMgr_Voicemate2_1() override { dbgprintf("BBMgr_Voicemate2_1: dtor\n"); }

private:
    Voicemate2Layout m_layout;
    u32 m_language_cnt = 0;
};

BB_SCHEME_REGISTER("Voicemate2", kFile, 65, BBMgr_Voicemate2_1::Construct)

void BBMgr_Voicemate2_1::Initialize()
{
    m_layout.PagesTake();
    SFValueGetPrivate(kOptLanguageCount, &m_language_cnt, __LINE__, kFile);
    if (m_language_cnt != kLanguageCounts[0] && m_language_cnt != kLanguageCounts[1]) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kLanguageCountRefused);
    }
    m_layout.Prepare(m_language_cnt);
    BadBlockMgr::Initialize();
}
