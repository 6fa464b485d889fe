// "None": the image lies one to one on the device, bad blocks included.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_None.cpp";
// Mark position that "Bad Block Marker Offset" = 1 selects on pages of 2048 main words.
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
    m_bb_mark_offset = MarkerOffsetOptionGet(kMarkerOffset, kFile);
}

void BBMgr_None::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical;
    }
}
