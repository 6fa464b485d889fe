#include "BBMgr_QualcommEFS.h"

#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommEFS.cpp";
} // namespace

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_QualcommEFS::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QualcommEFS>(params); }

BB_SCHEME_REGISTER("Qualcomm MSM6100 EFS style", kFile, 9, BBMgr_QualcommEFS::Construct)

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { dbgprintf("BBMgr_QualcommEFS: dtor\n"); }

void BBMgr_QualcommEFS::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_efs.LayoutBuild(*this, kFile);
}

void BBMgr_QualcommEFS::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_efs.Translate(logical, physical);
}

bool BBMgr_QualcommEFS::BadBlocksReadNotify()
{
    return m_efs.ScanDone(*this, BBMgr_Qualcomm::BadBlocksReadNotify(), EfsLayout::CHECK_FS_START_AND_PADDING,
                          EfsLayout::GAP_NO_BLOCK);
}

void BBMgr_QualcommEFS::MapBlocks() { m_efs.MapBlocks(*this, EfsLayout::GAP_NO_BLOCK); }
