// "Block 0 Only": skip layout, but only block 0 is selected in the program and verify map, so
// only logical block 0 reaches the devices; the count is not reduced by the bad-block maximum.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Block0Only.cpp";
} // namespace

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Block0OnlyType>(params); }

    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }
};

BB_SCHEME_REGISTER("Block 0 Only", kFile, 209, BBMgr_Block0OnlyType::Construct)

// Every block but 0 is switched off, the last one included: on a socket with a bad block the
// last block's skip translation would run past the device end.
void BBMgr_Block0OnlyType::Initialize()
{
    BadBlockMgr::Initialize();
    m_api_p->BlockOpMapSet(MAP_PROGRAM, 0, true);
    for (u32 block = 1; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
}
