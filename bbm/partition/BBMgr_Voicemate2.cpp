// "Voicemate2" (version 1): the management block layout with three language groups; see
// Voicemate2Layout.
#include "BBSchemeRegistration.h"
#include "Voicemate2Layout.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Voicemate2.cpp";
constexpr u32 kLanguageGroups = 3;
} // namespace

class BBMgr_Voicemate2 : public BBMgr_Skip {
public:
    BBMgr_Voicemate2(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_layout(*this, kVoicemate2V1, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Voicemate2>(params); }

    void Initialize() override
    {
        m_layout.PagesTake();
        m_layout.Prepare(kLanguageGroups);
        BadBlockMgr::Initialize();
    }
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
    ~BBMgr_Voicemate2() override { dbgprintf("BBMgr_Voicemate2: dtor\n"); }

private:
    Voicemate2Layout m_layout;
};

BB_SCHEME_REGISTER("Voicemate2", kFile, 51, BBMgr_Voicemate2::Construct)
