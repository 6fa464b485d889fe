// "BroadCom XOR Remapping": the multiple partition layout for a target that sees the NAND main
// area through an address window with some address bits inverted. The partitions are given in
// that remapped block domain; each socket's bad blocks are converted into it and skipped there,
// and every mapped block is converted back to the device block.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "QmpPartitionModel.h"
#include "platform/Ose.h"

#include <algorithm>

namespace {

constexpr const char* kFile = "..\\BBMgr_BH200_Broadcom.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
const char* const kNoListMemory = "No enough memory for the remapped bad block lists";

// The target's window: main-area byte addresses XORed with this, less the window start.
constexpr u32 kWindowXor = 0x1FC00000u;
constexpr u32 kWindowTop = 0x20000000u;  // partitions from here on have no remapped walk
struct WindowStart {
    u64 mainBytesUpTo;  // device main-area sizes up to this
    u32 start;
};
constexpr WindowStart kWindowStarts[] = {{0x8000000u, 0x18000000u}, {0x10000000u, 0x10000000u}};

} // namespace

class BBMgr_BH200_Broadcom : public BBMgr_Qualcomm {
public:
    BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_BH200_Broadcom>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    ~BBMgr_BH200_Broadcom() override { dbgprintf("BBMgr_BH200_Broadcom: dtor\n"); }

    void MapBlocks();
    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

private:
    // Main-area bytes of a block.
    u32 BlockBytes() const { return m_mainarea_sz_bytes * m_pages_per_blk; }
    void WindowStartSet();
    // The window's arithmetic is the target's: unsigned 32 bits.
    u32 ToRemapped(u32 physical) const
    {
        return (((BlockBytes() * physical) ^ kWindowXor) - m_dwStartOffset) / BlockBytes();
    }
    u32 ToPhysical(u32 remapped) const
    {
        return ((BlockBytes() * remapped + m_dwStartOffset) ^ kWindowXor) / BlockBytes();
    }
    // DUT `dut`'s listed bad blocks in the remapped domain, ascending.
    void RemappedListBuild(u32 dut);
    // A partition from the window's top on: only the entry of its start, the device block of that
    // number past a run of bad blocks that begins at it; none when the DUT's first bad block lies
    // below it.
    void StartEntryOnly(u32 dut, const PartitionMapWalk::Partition& part, u32* table) const;

    QmpPartitionModel m_qmp;
    DutHostBuffers m_remap_bad_p;
    u32 m_dwStartOffset = 0;
};

BB_SCHEME_REGISTER("BroadCom XOR Remapping", kFile, 86, BBMgr_BH200_Broadcom::Construct)

void BBMgr_BH200_Broadcom::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_qmp.OptionsRead(*this, QmpPartitionOptions::kQmp, kFile);
    WindowStartSet();
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks), m_dwStartOffset);
    m_qmp.GapsSwitchOff(*this, {});
    m_qmp.TablesTake(*this, kFile);
    m_remap_bad_p.Take(m_api_p, m_blk_bad_max * static_cast<u32>(sizeof(u32)), 0, __LINE__, kFile, kNoListMemory);
}

void BBMgr_BH200_Broadcom::WindowStartSet()
{
    const u64 mainBytes = u64{BlockBytes()} * m_dev_blocks;
    m_dwStartOffset = 0;
    for (const WindowStart& window : kWindowStarts) {
        if (mainBytes <= window.mainBytesUpTo) {
            m_dwStartOffset = window.start;
            break;
        }
    }
}

bool BBMgr_BH200_Broadcom::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (noSocketLeft) {
        return true;
    }
    WindowStartSet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        RemappedListBuild(dut);
    }
    MapBlocks();
    return false;
}

void BBMgr_BH200_Broadcom::RemappedListBuild(u32 dut)
{
    u32* remapped = reinterpret_cast<u32*>(m_remap_bad_p[dut]);
    // The base check keeps the listed count within the list's size.
    const u32 count = std::min(m_bad_blk_listed[dut], m_blk_bad_max);
    for (u32 k = 0; remapped != nullptr && k < count; ++k) {
        remapped[k] = ToRemapped(m_bad_blk_list[dut][k].bad_blk);
    }
    if (remapped != nullptr) {
        std::sort(remapped, remapped + count);
    }
}

void BBMgr_BH200_Broadcom::MapBlocks()
{
    const u32 walkedBelow = kWindowTop / BlockBytes();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_qmp.m_block_map_p.Fill(dut, PartitionBlockTables::NO_BLOCK);
        for (u32& count : m_qmp.m_part_bad_count[dut]) {
            count = 0;
        }
        u32* table = m_qmp.m_block_map_p[dut];
        const u32* remapped = reinterpret_cast<const u32*>(m_remap_bad_p[dut]);
        if (table == nullptr || remapped == nullptr) {
            continue;
        }
        const PartitionMapWalk::BlockList bad(remapped, std::min(m_bad_blk_listed[dut], m_blk_bad_max));
        for (u32 j = 0; j < QmpPartitionModel::kPartitions; ++j) {
            if (!m_qmp.IsPartitionUsed(j)) {
                continue;
            }
            const PartitionMapWalk::Partition part{j, m_qmp.m_part_start[j], m_qmp.m_part_end[j],
                                                   m_qmp.m_part_length[j], m_qmp.m_part_span[j]};
            m_qmp.m_part_bad_count[dut][j] = PartitionMapWalk::RoomCheck(*this, dut, bad, part, kMapRules);
            PartitionMapWalk::PartitionInDeviceAssert(m_api_p, part.start, part.end, m_dev_blocks, kFile);
            if (part.start >= walkedBelow) {
                StartEntryOnly(dut, part, table);
                continue;
            }
            PartitionMapWalk::Walk(bad, part.start, part.end, part.start, table, m_dev_blocks);
            for (u32 logical = part.start; logical <= part.end; ++logical) {
                table[logical] = ToPhysical(table[logical]);
            }
        }
    }
}

void BBMgr_BH200_Broadcom::StartEntryOnly(u32 dut, const PartitionMapWalk::Partition& part, u32* table) const
{
    const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
    if (bad.Count() != 0 && bad[0] < part.start) {
        return;
    }
    PartitionMapWalk::Walk(bad, part.start, part.start, part.start, table, m_dev_blocks);
}
