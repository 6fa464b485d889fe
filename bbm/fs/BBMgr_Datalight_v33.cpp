#include "BBMgr_Datalight_v33.h"

#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Datalight_v33.cpp";
// Default "BB: max allowed" of 24 blocks in 1024; the header on the second-highest good block,
// in place of image block I - 2.
constexpr Fx33Variant kVariant{24, 2, false};
} // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_area(kVariant, dev_blocks)
{
}

BadBlockMgr* BBMgrDatalight_v33::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgrDatalight_v33>(params);
}

BB_SCHEME_REGISTER("Datalight FlashFX Pro 3.3", kFile, 206, BBMgrDatalight_v33::Construct)

BBMgrDatalight_v33::~BBMgrDatalight_v33() { dbgprintf("BBMgrDatalight_v33: dtor\n"); }

void BBMgrDatalight_v33::Initialize()
{
    m_area.BadMaxRead(*this, kFile);
    m_area.SerialRead(*this);
    dbgprintf("Serial Number = 0x%X\n", m_area.m_SerialNumber);
    BadBlockMgr::Initialize();
    m_area.Prepare(*this, kFile);
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_area.Translate(*this, logical, physical);
}

void BBMgrDatalight_v33::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (!m_area.IsHeaderPage(*this, block, page)) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_area.HeaderPageFill(*this, dut, page, data[dut]);
    }
}

bool BBMgrDatalight_v33::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    if (m_area.DutsLayOut(*this, [this](u32 dut, const char* text) { return DutFail(dut, text); })) {
        return true;
    }
    return BMPBufferGenerate() != 0;
}

int BBMgrDatalight_v33::BMPBufferGenerate()
{
    m_area.HeadersBuild(*this, kFile);
    return 0;
}
