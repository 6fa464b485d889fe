// "Skip Bad Blocks within PrivateArea": skip translation on large-page devices, the image limited
// to the first "Blocks of Private Area" logical blocks.
#include "BBSchemeRegistration.h"
#include "BBMgr_SkipLayout.h"
#include "LargePageSkip.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_PrivateArea.cpp";
const char* const kOptPrivateArea = "Blocks of Private Area";
constexpr u32 kDefaultPrivateArea = 33;
} // namespace

class BBMgr_Skip_PRA : public BBMgr_SkipLayout {
public:
    BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS) : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_PRA>(params); }

    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks; }
    ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

private:
    u32 m_pra_blocks = kDefaultPrivateArea;
};

BB_SCHEME_REGISTER("Skip Bad Blocks within PrivateArea", kFile, 107, BBMgr_Skip_PRA::Construct)

void BBMgr_Skip_PRA::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageSkip::RequireLargePage(*this, kFile);
    m_pra_blocks = LargePageSkip::RequiredOptionGet(*this, kOptPrivateArea, __LINE__, kFile);
    // The private area must fit on a device with the most bad blocks allowed.
    if (m_pra_blocks > m_dev_blocks - m_blk_bad_max) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
    }
    dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_pra_blocks));
}
