// "MTK_MTD_MP": a packed image, whose partitions follow each other with no gap, programmed into
// partitions that start at fixed places on the device, as the target's MTD partition list gives
// them (options in main-area bytes). Image blocks of no partition are not programmed; every other
// image block goes to its partition's area with the skip translation counted from block 0, so
// the bad blocks of earlier partitions shift the later ones too.
#include "BBSchemeRegistration.h"
#include "OptionBadValue.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_MTD_MP.cpp";
const char* const kOptPhysicalStart = "Partition %d Physical Start";
const char* const kOptDataSize = "Partition %d Data Size";
constexpr u32 kPartitions = 32;
constexpr u32 kUnused = 0xFFFFFFFFu;
} // namespace

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_MTD_MP>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_MTK_MTD_MP() override { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

private:
    bool IsUsed(u32 n) const { return m_part_phys_start[n] != kUnused; }
    bool HoldsData(u32 n, u32 logical) const
    {
        return IsUsed(n) && logical >= m_part_data_start[n] && logical - m_part_data_start[n] < m_part_data_size[n];
    }
    // The blocks from a used partition's physical start to the next used partition's start above
    // it, or to the device end.
    u32 PhysicalAreaBlocks(u32 n) const;

    u32 m_part_phys_start[kPartitions] = {};
    u32 m_part_data_start[kPartitions] = {};
    u32 m_part_data_size[kPartitions] = {};
};

BB_SCHEME_REGISTER("MTK_MTD_MP", kFile, 213, BBMgr_MTK_MTD_MP::Construct)

// A physical start outside the device, and data that do not fit in the partition's physical
// area, are refused; the data of a partition that is not used still take their room in the image.
void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    for (u32 n = 0; n < kPartitions; ++n) {
        m_part_phys_start[n] = kUnused;
        m_part_data_size[n] = 0;
        u32 value = 0;
        if (m_api_p->SpecialFeatureGet(TextFormat(kOptPhysicalStart, static_cast<int>(n)).c_str(), &value)) {
            m_part_phys_start[n] = value / blockBytes;
            if (m_part_phys_start[n] >= m_dev_blocks) {
                OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptPhysicalStart, n);
            }
        }
        value = 0;
        if (m_api_p->SpecialFeatureGet(TextFormat(kOptDataSize, static_cast<int>(n)).c_str(), &value)) {
            m_part_data_size[n] = value / blockBytes;
        }
        m_part_data_start[n] = n == 0 ? 0 : m_part_data_start[n - 1] + m_part_data_size[n - 1];
        if (IsUsed(n)) {
            m_api_p->EventLogPost(TextFormat("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                                             static_cast<int>(n), static_cast<int>(m_part_phys_start[n]),
                                             static_cast<int>(m_part_data_start[n]),
                                             static_cast<int>(m_part_data_size[n]))
                                      .c_str());
        }
    }
    for (u32 n = 0; n < kPartitions; ++n) {
        if (IsUsed(n) && m_part_data_size[n] > PhysicalAreaBlocks(n)) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptDataSize, n);
        }
    }
    for (u32 logical = 0; logical < NumBlocksProgGet(); ++logical) {
        if (!m_api_p->BlockOpMapGet(MAP_PROGRAM, logical)) {
            continue;
        }
        bool held = false;
        for (u32 n = 0; n < kPartitions && !held; ++n) {
            held = HoldsData(n, logical);
        }
        if (!held) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, logical, false);
        }
    }
    m_api_p->BlockOpMapCommit();
    m_api_p->EventLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_api_p->EventLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

u32 BBMgr_MTK_MTD_MP::PhysicalAreaBlocks(u32 n) const
{
    u32 areaEnd = m_dev_blocks;
    for (u32 m = 0; m < kPartitions; ++m) {
        if (m != n && IsUsed(m) && m_part_phys_start[m] >= m_part_phys_start[n] && m_part_phys_start[m] < areaEnd) {
            areaEnd = m_part_phys_start[m];
        }
    }
    return areaEnd - m_part_phys_start[n];
}

// An image block of no partition raises 40; so does a block that runs past the device on any
// DUT, active or not (for an active one the skip translation raises first).
void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical;
    }
    u32 n = 0;
    while (n < kPartitions && !HoldsData(n, logical)) {
        ++n;
    }
    if (n == kPartitions) {
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logical));
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    BlockNumTranslate_Skip(logical - m_part_data_start[n] + m_part_phys_start[n], physical, 0);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (physical[dut] >= m_dev_blocks) {
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                      static_cast<int>(logical), static_cast<int>(dut), static_cast<int>(physical[dut]),
                      static_cast<int>(m_dev_blocks));
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
    }
}
