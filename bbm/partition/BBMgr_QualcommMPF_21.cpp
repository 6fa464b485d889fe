#include "BBMgr_QualcommMPF_21.h"

#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommMPF_21.cpp";
constexpr u32 kMarkTableEntries = 64;
// A partition longer than its span never has room.
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT, true};
} // namespace

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_QualcommMPF_21::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_QualcommMPF_21>(params);
}

BB_SCHEME_REGISTER("Qualcomm Multiple Partition v2.1", kFile, 115, BBMgr_QualcommMPF_21::Construct)

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

void BBMgr_QualcommMPF_21::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.LayoutBuild(*this, kFile);
    m_qmp.MarkTableTake(*this, {kMarkTableEntries}, kFile);
}

void BBMgr_QualcommMPF_21::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_qmp.Translate(logical, physical);
}

bool BBMgr_QualcommMPF_21::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    return noSocketLeft;
}

// The bad blocks below a partition's start are not passed, so that the data offset cannot pull
// a lower partition's bad blocks into this one.
void BBMgr_QualcommMPF_21::MapBlocks()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_qmp.TableClear(dut);
        m_qmp.CountsClear(dut);
        u32* table = m_qmp.m_block_map_p[dut];
        if (table == nullptr) {
            continue;
        }
        const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
        for (u32 index = 0; index < m_qmp.m_num_partitions; ++index) {
            if (!m_qmp.IsPartitionUsed(index)) {
                continue;
            }
            const PartitionMapWalk::Partition part = m_qmp.PartitionOf(index);
            m_qmp.m_part_bad_count[dut][index] = PartitionMapWalk::RoomCheck(*this, dut, bad, part, kMapRules);
            PartitionMapWalk::Place(*this, bad.From(part.start), part, m_qmp.CursorOf(index), table, kFile);
        }
    }
}
