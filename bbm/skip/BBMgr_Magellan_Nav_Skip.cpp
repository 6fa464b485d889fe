// "Magellan Navigation large blocks": skip translation, with a special mark table of 64 codes
// that tests the low byte of spare byte 5; 8-bit bus only.
#include "BBSchemeRegistration.h"
#include "BBMgr_SkipLayout.h"
#include "SpecialBBmark.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Magellan_Nav_Skip.cpp";
constexpr u32 kTableEntries = 64;  // the last holds the end code
constexpr u32 kMarkEntry = 5;
} // namespace

class BBMgr_Magellan_Nav_Skip : public BBMgr_SkipLayout {
public:
    BBMgr_Magellan_Nav_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Magellan_Nav_Skip>(params); }

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~BBMgr_Magellan_Nav_Skip() override;

private:
    u16* m_special_bbmark_p = nullptr;
};

BB_SCHEME_REGISTER("Magellan Navigation large blocks", kFile, 150, BBMgr_Magellan_Nav_Skip::Construct)

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip()
{
    dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
    SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
}

// The table comes first and the base Initialize last; a bus other than 8 bits is refused before
// any memory is taken.
void BBMgr_Magellan_Nav_Skip::Initialize()
{
    if (m_special_bbmark_p == nullptr) {
        if (m_dev_word_size != SpecialBBmark::WORD_SIZE_8BIT) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, SpecialBBmark::kWidthUnsupported);
        }
        m_special_bbmark_p = SpecialBBmark::TableRequire(m_api_p, kTableEntries, __LINE__, kFile);
        m_special_bbmark_p[kMarkEntry] = SpecialBBmark::CODE_LOW_AND;
    }
    BadBlockMgr::Initialize();
}
