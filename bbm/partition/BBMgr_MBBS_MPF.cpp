// "Multi bad block scheme multi partition style": up to 16 partitions from options, in three
// groups with a bad-block policy each. Group 1 keeps every block in place and leaves a bad block
// unwritten on the socket that has it; group 2 does the same with pairs of blocks, so that a bad
// block costs its partner; the remaining partitions skip bad blocks as "Qualcomm Multiple
// Partition style" does. A socket with no block for a page sits that page out.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "MbbsPartitionOptions.h"
#include "OptionBadValue.h"
#include "QmpPartitionModel.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_MBBS_MPF.cpp";
const char* const kOptBbs = "ALG_MBBS: BBS %d partition";
constexpr u32 kDefaultBbsLast[] = {0, 1};  // the last partition of group 1 and of group 2
constexpr u32 kGroups = 2;
const char* const kNoFlagMemory = "No enough memory for the bad block flags";
constexpr u32 kPartitions = QmpPartitionModel::kPartitions;
constexpr u32 kUnused = QmpPartitionOptions::UNUSED;
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_SKT};
constexpr u8 kFlagBad = 1;
} // namespace

class BBMgr_MBBS_MPF : public BBMgr_Qualcomm {
public:
    BBMgr_MBBS_MPF(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MBBS_MPF>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    bool BBMDisturbBlankCheck() override { return true; }
    ~BBMgr_MBBS_MPF() override { dbgprintf("BBMgr_MBBS_MPF: dtor\n"); }

private:
    void PartitionsRead();
    void BbsRead();
    // The program map's gap pass over the used partitions alone, in order.
    void GapsSwitchOff();
    void MapBlocks();
    // Group 1 (`pair` 1) or group 2 (`pair` 2) partition `j` in place on DUT `dut`: a unit of
    // `pair` blocks keeps its blocks when none of them is bad, else it has none. False when the
    // partition keeps no block at all.
    bool MapInPlace(u32 dut, u32 j, u32 pair);

    // m_part_span holds each partition's Size (the blocks it occupies).
    QmpPartitionModel m_qmp;
    u32 m_bbs_last[kGroups] = {kDefaultBbsLast[0], kDefaultBbsLast[1]};
    DutHostBuffers m_bad_flags_p;
};

BB_SCHEME_REGISTER("Multi bad block scheme multi partition style", kFile, 243, BBMgr_MBBS_MPF::Construct)

void BBMgr_MBBS_MPF::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    PartitionsRead();
    BbsRead();
    GapsSwitchOff();
    m_qmp.TablesTake(*this, kFile);
    m_bad_flags_p.Take(m_api_p, m_dev_blocks, 0, __LINE__, kFile, kNoFlagMemory);
    m_qmp.QmpMarkTableTake(*this, PartitionMarkTables::EntriesBySpareBytes(*this), kFile);
}

void BBMgr_MBBS_MPF::PartitionsRead()
{
    MbbsPartitionOptions::Partition previous{};
    bool anyBefore = false;
    for (u32 j = 0; j < kPartitions; ++j) {
        MbbsPartitionOptions::Partition part{};
        if (!MbbsPartitionOptions::Read(*this, j, anyBefore ? &previous : nullptr, part, kFile)) {
            m_qmp.m_part_start[j] = m_qmp.m_part_end[j] = m_qmp.m_part_length[j] = m_qmp.m_part_span[j] = kUnused;
            continue;
        }
        m_qmp.m_part_start[j] = part.start;
        m_qmp.m_part_length[j] = part.length;
        m_qmp.m_part_span[j] = part.size;
        m_qmp.m_part_end[j] = part.start + part.size - 1;
        previous = part;
        anyBefore = true;
    }
}

// Group numbers past the last partition are refused, and so is a group-2 partition of an odd
// size, whose last pair would reach past its end.
void BBMgr_MBBS_MPF::BbsRead()
{
    for (u32 group = 0; group < kGroups; ++group) {
        u32 last = kDefaultBbsLast[group];
        if (!m_api_p->SpecialFeatureGet(TextFormat(kOptBbs, static_cast<int>(group)).c_str(), &last)) {
            last = kDefaultBbsLast[group];
        }
        if (last >= kPartitions) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptBbs, group);
        }
        m_bbs_last[group] = last;
        m_api_p->BlockOpMapCommit();
    }
    for (u32 j = m_bbs_last[0] + 1; j <= m_bbs_last[1]; ++j) {
        if (m_qmp.IsPartitionUsed(j) && (m_qmp.m_part_span[j] & 1u) != 0) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, MbbsPartitionOptions::kOptSize, j);
        }
    }
}

// Unused partitions between used ones would otherwise take the neighbours' data out of the map.
void BBMgr_MBBS_MPF::GapsSwitchOff()
{
    PartitionGapPass::SwitchOffGapsOfUsed(m_api_p, m_dev_blocks, m_qmp.m_part_start, m_qmp.m_part_length, kPartitions,
                                          m_qmp.m_part_gap, {});
}

void BBMgr_MBBS_MPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    u8* const imagePage = data[0];
    u32 physical[MAX_SOCKET_NUM] = {};
    m_qmp.Translate(block, physical);
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = physical[dut] == PartitionBlockTables::NO_BLOCK ? nullptr : imagePage;
    }
}

bool BBMgr_MBBS_MPF::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    return noSocketLeft;
}

bool BBMgr_MBBS_MPF::MapInPlace(u32 dut, u32 j, u32 pair)
{
    u32* table = m_qmp.m_block_map_p[dut];
    const u8* flags = m_bad_flags_p[dut];
    bool any = false;
    for (s64 unit = m_qmp.m_part_start[j]; unit + pair - 1 <= s64{m_qmp.m_part_end[j]}; unit += pair) {
        bool good = true;
        for (u32 k = 0; k < pair; ++k) {
            good = good && flags[unit + k] != kFlagBad;
        }
        for (u32 k = 0; k < pair; ++k) {
            table[unit + k] = good ? static_cast<u32>(unit + k) : PartitionBlockTables::NO_BLOCK;
        }
        any = any || good;
    }
    return any;
}

// The groups follow each other: group 2 after group 1's last partition, group 3 after both. A
// partition of group 1 or 2 that keeps no block fails the DUT and ends its group for it; unused
// partitions inside them are passed over.
void BBMgr_MBBS_MPF::MapBlocks()
{
    const u32 groupEnd[kGroups] = {m_bbs_last[0], m_bbs_last[1]};
    const u32 groupFirst[kGroups] = {0, m_bbs_last[0] + 1};
    const u32 thirdFirst = (m_bbs_last[0] > m_bbs_last[1] ? m_bbs_last[0] : m_bbs_last[1]) + 1;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_qmp.m_block_map_p.Fill(dut, PartitionBlockTables::NO_BLOCK);
        u8* flags = m_bad_flags_p[dut];
        if (m_qmp.m_block_map_p[dut] == nullptr || flags == nullptr) {
            continue;
        }
        std::memset(flags, 0, m_dev_blocks);
        const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
        for (u32 k = 0; k < bad.Count(); ++k) {
            if (bad[k] < m_dev_blocks) {
                flags[bad[k]] = kFlagBad;
            }
        }
        for (u32 group = 0; group < kGroups; ++group) {
            for (u32 j = groupFirst[group]; j <= groupEnd[group]; ++j) {
                if (m_qmp.IsPartitionUsed(j) && !MapInPlace(dut, j, group + 1)) {
                    PartitionMapWalk::NoRoomReport(m_api_p, dut, j, kMapRules.text);
                    break;
                }
            }
        }
        for (u32 j = thirdFirst; j < kPartitions; ++j) {
            if (m_qmp.IsPartitionUsed(j)) {
                const PartitionMapWalk::Partition part{j, m_qmp.m_part_start[j], m_qmp.m_part_end[j],
                                                       m_qmp.m_part_length[j], m_qmp.m_part_span[j]};
                m_qmp.m_part_bad_count[dut][j] =
                    PartitionMapWalk::MapPartition(*this, dut, part, m_qmp.m_block_map_p[dut], kMapRules, kFile);
            }
        }
    }
}
