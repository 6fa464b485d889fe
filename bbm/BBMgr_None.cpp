// "None": the image lies one to one on the device, bad blocks included.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_None.cpp";
const char* const kOptMarkerOffset = "Bad Block Marker Offset";
// Option value 1 moves the mark on pages of 2048 main words to spare word 48.
constexpr u32 kMarkerOffsetSelect = 1;
constexpr u32 kMarkerOffsetMainWords = 2048;
constexpr u32 kMarkerOffset = 48;
} // namespace

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_None>(params); }

    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    bool BadBlocksReadNotify() override { return false; }
    ~BBMgr_None() override { dbgprintf("BBMgr_None: dtor\n"); }
};

BB_SCHEME_REGISTER("None", kFile, 0, BBMgr_None::Construct)

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    u32 select = 0;
    m_bb_mark_offset = 0;
    if (m_api_p->SpecialFeatureGet(kOptMarkerOffset, &select) && select == kMarkerOffsetSelect) {
        if (m_mainarea_sz_words != kMarkerOffsetMainWords) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        }
        m_bb_mark_offset = kMarkerOffset;
    }
}

void BBMgr_None::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical;
    }
}
