// "Mixed style Multiple Partition" (two-partition remapping): a packed image of a 4-block boot
// part and a file-system part laid onto two fixed partitions of each device, the boot part into
// blocks 0 to 7 and the file-system part from block 8 to the device end; inside each partition
// every socket skips its own bad blocks.
#include "BBSchemeRegistration.h"
#include "OptionBadValue.h"
#include "PartitionBlockTables.h"
#include "PartitionGapPass.h"
#include "PartitionMapWalk.h"
#include "SpecialBBmark.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_PhoenixSkipType.cpp";
const char* const kOptFsLength = "Phoenix FileSystem Partition Length";
const char* const kWarning16Bit = "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                                  "remapping function under 16bit mode.\n";

constexpr u32 kPartitions = 2;
constexpr u32 kBoot = 0;
constexpr u32 kFileSystem = 1;
constexpr u32 kBootBlocks = 8;      // the boot partition: device blocks 0 to 7
constexpr u32 kBootImageBlocks = 4; // the image's blocks 0 to 3
// The file-system part is image block 4 on, device block 8 on.
constexpr u32 kFsShift = kBootBlocks - kBootImageBlocks;
} // namespace

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_PhoenixSkipType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_PhoenixSkipType>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_block_map_p.Translate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_PhoenixSkipType() override { dbgprintf("BBMgr_PhoenixSkipType: dtor\n"); }

private:
    void MapBlocks();

    u32 m_part_start[kPartitions] = {};
    u32 m_part_end[kPartitions] = {};
    u32 m_part_length[kPartitions] = {};
    u32 m_part_bad_allowed[kPartitions] = {};
    u32 m_part_bad_count[MAX_SOCKET_NUM][kPartitions] = {};
    PartitionBlockTables m_block_map_p;
};

BB_SCHEME_REGISTER("Mixed style Multiple Partition", kFile, 203, BBMgr_PhoenixSkipType::Construct)

// The file-system part may not be longer than its partition; its allowance is never more than
// its spare blocks, so that no programmed block can map past the device.
void BBMgr_PhoenixSkipType::Initialize()
{
    dbgprintf("BBMgr_PhoenixSkipType::Initialize() built %s %s\n", __DATE__, __TIME__);
    BBMgr_Skip::Initialize();
    u32 length = m_dev_blocks - m_blk_bad_max - kBootBlocks;
    if (!m_api_p->SpecialFeatureGet(kOptFsLength, &length)) {
        length = m_dev_blocks - m_blk_bad_max - kBootBlocks;
    }
    if (s64{length} > s64{m_dev_blocks} - kBootBlocks) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptFsLength);
    }
    m_part_start[kBoot] = 0;
    m_part_end[kBoot] = kBootBlocks - 1;
    m_part_length[kBoot] = kBootImageBlocks;
    m_part_bad_allowed[kBoot] = kBootImageBlocks;
    m_part_start[kFileSystem] = kBootBlocks;
    m_part_end[kFileSystem] = m_dev_blocks - 1;
    m_part_length[kFileSystem] = length;
    const u32 spare = m_dev_blocks - kBootBlocks - length;
    m_part_bad_allowed[kFileSystem] = spare < m_blk_bad_max ? spare : m_blk_bad_max;

    const u32 imageEnd = length + kBootImageBlocks;  // image blocks 0 to length + 3 carry data
    PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, 0, imageEnd, true);
    PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, imageEnd, s64{m_dev_blocks} - imageEnd, false);
    m_api_p->BlockOpMapCommit();
    m_block_map_p.Take(m_api_p, m_dev_blocks, __LINE__, kFile);
    if (m_dev_word_size == SpecialBBmark::WORD_SIZE_16BIT) {
        m_api_p->EventLogPost(kWarning16Bit);
    }
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Skip::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    return noSocketLeft;
}

// The file-system partition's walk starts at image block 4 and overwrites what the boot walk
// wrote for image blocks 4 to 7; its last logical blocks map past the device.
void BBMgr_PhoenixSkipType::MapBlocks()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_block_map_p.Fill(dut, PartitionBlockTables::NO_BLOCK);
        u32* table = m_block_map_p[dut];
        if (table == nullptr) {
            continue;
        }
        const PartitionMapWalk::BlockList bad = PartitionMapWalk::BlockList::Listed(*this, dut);
        for (u32 j = 0; j < kPartitions; ++j) {
            m_part_bad_count[dut][j] = bad.CountIn(m_part_start[j], m_part_end[j]);
            if (m_part_bad_count[dut][j] > m_part_bad_allowed[j]) {
                PartitionMapWalk::NoRoomReport(m_api_p, dut, j, PartitionMapWalk::NO_ROOM_SKT_LOWER);
            }
            const u32 firstLogical = j == kBoot ? 0 : m_part_start[j] - kFsShift;
            PartitionMapWalk::Walk(bad, firstLogical, m_part_end[j], m_part_start[j], table, m_dev_blocks);
        }
    }
}
