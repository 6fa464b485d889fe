#include "BBMgr_GenericMPF.h"

#include "BBSchemeRegistration.h"
#include "PartitionMarkTables.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_GenericMPF.cpp";
// The mark table is offered for pages of at most this many main-area words.
constexpr u32 kMarkTableMainWords = 512;
} // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GenericMPF>(params); }

BB_SCHEME_REGISTER("Generic Multiple Partition", kFile, 116, BBMgr_GenericMPF::Construct)

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgprintf("BBMgr_GenericMPF: dtor\n"); }

// The map changes are not committed: the host applies them as they are made.
void BBMgr_GenericMPF::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.OptionsRead(*this, QmpPartitionOptions::kQmp, kFile);
    m_qmp.DataOnlySwitchOn(*this, kFile);
    m_qmp.TablesTake(*this, kFile);
    m_qmp.FixedMarkTableTake(*this, PartitionMarkTables::kGeneric, kFile);
}

void BBMgr_GenericMPF::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_qmp.Translate(logical, physical);
}

bool BBMgr_GenericMPF::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    return noSocketLeft;
}

void BBMgr_GenericMPF::MapBlocks() { m_qmp.MapBlocks(*this, {PartitionMapWalk::NO_ROOM_DUT}, kFile); }

bool BBMgr_GenericMPF::HasSpecialBBmark()
{
    return m_mainarea_sz_words <= kMarkTableMainWords && m_qmp.MarkTable() != nullptr;
}
