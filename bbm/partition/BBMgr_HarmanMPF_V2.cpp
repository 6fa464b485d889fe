// "Harman Multiple Partition V2 style": "Harman Multiple Partition style" where the last data
// block of partitions 5 and up is programmed only as far as the partition's valid page count
// ("QMP Partition n validpagecnt") reaches; reads are not limited.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "QmpPartitionModel.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_HarmanMPF_V2.cpp";
const char* const kOptValidPages = "QMP Partition %d validpagecnt";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
constexpr u32 kMarkTableEntries = 64;
// Partitions from this number (counted from 1) have a valid page count.
constexpr u32 kFirstCountedPartition = 5;
} // namespace

class BBMgr_HarmanMPF_V2 : public BBMgr_Qualcomm {
public:
    BBMgr_HarmanMPF_V2(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HarmanMPF_V2>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, image);
    }
    bool BadBlocksReadNotify() override
    {
        return m_qmp.MapUnlessNoSocketLeft(BBMgr_Qualcomm::BadBlocksReadNotify(), *this, kMapRules, kFile);
    }
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_HarmanMPF_V2() override { dbgprintf("BBMgr_HarmanMPF_V2: dtor\n"); }

private:
    // Page `page` of `block` lies past the valid pages of the partition whose last data block it is.
    bool PastValidPages(u32 block, u32 page) const;

    QmpPartitionModel m_qmp;
    u32 m_part_valid_pages[QmpPartitionModel::kPartitions] = {};
    u32 m_num_used_partitions = 0;  // used partitions counted from partition 1 to the first unused
};

BB_SCHEME_REGISTER("Harman Multiple Partition V2 style", kFile, 221, BBMgr_HarmanMPF_V2::Construct)

void BBMgr_HarmanMPF_V2::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.OptionsRead(*this, QmpPartitionOptions::kQmp, kFile);
    m_num_used_partitions = 0;
    while (m_num_used_partitions < QmpPartitionModel::kPartitions && m_qmp.IsPartitionUsed(m_num_used_partitions)) {
        ++m_num_used_partitions;
    }
    for (u32 number = kFirstCountedPartition; number <= m_num_used_partitions; ++number) {
        SFValueGetPrivate(TextFormat(kOptValidPages, static_cast<int>(number)).c_str(), &m_part_valid_pages[number - 1],
                          __LINE__, kFile);
    }
    m_qmp.GapsSwitchOff(*this, {});
    m_qmp.TablesTake(*this, kFile);
    m_qmp.QmpMarkTableTake(*this, kMarkTableEntries, kFile);
}

// The valid pages of the last data block are the partition's count less its full blocks
// (signed: a negative number leaves no valid page in it).
bool BBMgr_HarmanMPF_V2::PastValidPages(u32 block, u32 page) const
{
    for (u32 number = kFirstCountedPartition; number <= m_num_used_partitions; ++number) {
        const u32 index = number - 1;
        const u32 length = m_qmp.m_part_length[index];
        if (block != m_qmp.m_part_start[index] + length - 1) {
            continue;
        }
        const s64 lastValid =
            s64{static_cast<s32>(m_part_valid_pages[index])} - s64{m_pages_per_blk} * (static_cast<s32>(length) - 1);
        if (s64{page} > lastValid) {
            return true;
        }
    }
    return false;
}

void BBMgr_HarmanMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    if (PastValidPages(block, page)) {
        mode = DATA_MODE_GANG;
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = nullptr;
        }
        return;
    }
    PageDataGetBase(block, page, mode, data, image);
}
