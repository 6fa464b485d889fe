// "Skip with Specail Bad Block Mark": skip translation, with a special mark table of 32 codes
// that tests spare words 0, 5 and the "Bad Block Marker Offset" word the way "Bad Block Mark
// Masks" says.
#include "BBSchemeRegistration.h"
#include "BBMgr_SkipLayout.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_BBMark.cpp";
const char* const kOptMarkerOffset = "Bad Block Marker Offset";
const char* const kOptMarkMasks = "Bad Block Mark Masks";

constexpr u32 kTableEntries = 32;       // the last holds the end code
constexpr u32 kFixedMarkEntries[] = {0, 5};
// Code of the mark entries on a 16-bit bus, by "Bad Block Mark Masks"; other values write none.
constexpr u16 kWideMaskCodes[] = {SpecialBBmark::CODE_WORD_AND, SpecialBBmark::CODE_LOW_AND,
                                  SpecialBBmark::CODE_HIGH_AND};
} // namespace

class BBMgr_Skip_BBMark : public BBMgr_SkipLayout {
public:
    BBMgr_Skip_BBMark(BB_SCHEME_CTOR_PARAMS) : BBMgr_SkipLayout(kFile, BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_BBMark>(params); }

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    const u16* GetSpecialBBmark() override { return m_special_bbmark_p; }
    ~BBMgr_Skip_BBMark() override;

private:
    // The code of the mark entries, or CODE_SKIP when the masks select none.
    u16 MarkCode(u32 masks) const;

    u16* m_special_bbmark_p = nullptr;
};

BB_SCHEME_REGISTER("Skip with Specail Bad Block Mark", kFile, 60, BBMgr_Skip_BBMark::Construct)

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark()
{
    dbgprintf("BBMgr_Skip_BBMark: dtor\n");
    SpecialBBmark::TableRelease(m_api_p, m_special_bbmark_p);
}

// A repeated Initialize keeps the first table. The options are read and checked before the
// table is taken, so that a refused setting leaves no table behind.
void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_special_bbmark_p != nullptr) {
        return;
    }
    u32 markerOffset = 0;
    SFValueGetPrivate(kOptMarkerOffset, &markerOffset, __LINE__, kFile);
    u32 masks = 0;
    m_api_p->SpecialFeatureGet(kOptMarkMasks, &masks);
    // The last entry holds the end code: an offset past it would write outside the table.
    if (markerOffset >= kTableEntries) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                                TextFormat("'%s' has bad value", kOptMarkerOffset).c_str());
    }
    const u16 code = MarkCode(masks);
    m_special_bbmark_p = SpecialBBmark::TableRequire(m_api_p, kTableEntries, __LINE__, kFile);
    if (code != SpecialBBmark::CODE_SKIP) {
        for (u32 entry : kFixedMarkEntries) {
            m_special_bbmark_p[entry] = code;
        }
        m_special_bbmark_p[markerOffset] = code;
    }
    m_special_bbmark_p[kTableEntries - 1] = SpecialBBmark::CODE_END;
}

u16 BBMgr_Skip_BBMark::MarkCode(u32 masks) const
{
    if (m_dev_word_size == SpecialBBmark::WORD_SIZE_8BIT) {
        return SpecialBBmark::CODE_LOW_AND;
    }
    if (m_dev_word_size != SpecialBBmark::WORD_SIZE_16BIT) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, SpecialBBmark::kWidthUnsupported);
    }
    return masks < std::size(kWideMaskCodes) ? kWideMaskCodes[masks] : u16{SpecialBBmark::CODE_SKIP};
}
