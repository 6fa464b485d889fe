// "Skip bad blocks MLC3": skip layout; in a program job every page whose image bytes (main and
// spare) are all 0xFF is left without data, so it stays erased. Verify and read-verify jobs hand
// every page out, so blank pages are compared with the erased device.
#include "BBMgr_SkipLayout.h"
#include "BBSchemeRegistration.h"
#include "BlankPageSkip.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MLC3.cpp";
} // namespace

class BBMgr_Skip_MLC3 : public BBMgr_SkipLayout {
public:
    BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC3>(params); }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    ~BBMgr_Skip_MLC3() override;

private:
    BlankPageSkip m_blank_page;
};

BB_SCHEME_REGISTER("Skip bad blocks MLC3", kFile, 139, BBMgr_Skip_MLC3::Construct)

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS), m_blank_page(m_page_sz_bytes)
{
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    dbgprintf("BBMgr_Skip_MLC3: dtor\n");
}

void BBMgr_Skip_MLC3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    PageDataGetBase(block, page, mode, data, image);
    m_blank_page.Apply(m_api_p, block, page, data);
}
