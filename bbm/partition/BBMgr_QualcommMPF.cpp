#include "BBMgr_QualcommMPF.h"

#include "BBSchemeRegistration.h"
#include "PartitionMarkTables.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommMPF.cpp";
} // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_QualcommMPF>(params);
}

BB_SCHEME_REGISTER("Qualcomm Multiple Partition style", kFile, 26, BBMgr_QualcommMPF::Construct)

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

void BBMgr_QualcommMPF::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, QmpPartitionOptions::kQmp, {}, kFile);
    m_qmp.QmpMarkTableTake(*this, PartitionMarkTables::EntriesBySpareBytes(*this), kFile);
}

void BBMgr_QualcommMPF::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_qmp.Translate(logical, physical);
}

bool BBMgr_QualcommMPF::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    return noSocketLeft;
}

void BBMgr_QualcommMPF::MapBlocks() { m_qmp.MapBlocks(*this, {PartitionMapWalk::NO_ROOM_SKT}, kFile); }
