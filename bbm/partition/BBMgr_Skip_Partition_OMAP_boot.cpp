// "Skip with Partition style" for targets whose boot ROM looks for its first-stage loader in the
// first blocks: the partitions of "Skip with Partition style" (at most 16), and every block of
// partition 1 but its last receives a copy of the image's first block, kept in the host's work
// space. Blocks outside the partitions keep the host's program selection.
#include "BBSchemeRegistration.h"
#include "PartitionGapPass.h"
#include "SmpPartitionModel.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Partition_OMAP_boot.cpp";
constexpr u32 kPartitions = 16;
constexpr u32 kBootPartition = 0;
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";
const char* const kImageShort = "Image data too short for the boot block copy";
} // namespace

class BBMgr_SkipMPF_OMAP : public BBMgr_Skip {
public:
    BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_OMAP>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_smp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override
    {
        return m_smp.MapUnlessNoSocketLeft(BBMgr_Skip::BadBlocksReadNotify(), *this);
    }
    ~BBMgr_SkipMPF_OMAP() override { dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

private:
    // The image's first block, every page with its spare bytes, into the work space.
    void BootCopyRead();

    SmpPartitionModel m_smp;
    u8* m_boot_copy_p = nullptr;  // the host's work space; not ours to return
};

BB_SCHEME_REGISTER("Skip with Partition style", kFile, 120, BBMgr_SkipMPF_OMAP::Construct)

// The boot partition needs at least one partition. Its blocks but the last are programmed (with
// the copies), its last is not; its pad is not switched off again.
void BBMgr_SkipMPF_OMAP::Initialize()
{
    BBMgr_Skip::Initialize();
    m_smp.OptionsRead(*this, {.maxPartitions = kPartitions, .minPartitions = 1, .bootPartition = true}, kFile);
    const u32 bootStart = m_smp.m_part_start[kBootPartition];
    const u32 bootEnd = m_smp.m_part_end[kBootPartition];
    PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, bootStart, s64{bootEnd} - bootStart, true);
    m_api_p->BlockOpMapSet(MAP_PROGRAM, bootEnd, false);
    m_smp.PadsSwitchOff(*this, kBootPartition + 1);
    m_api_p->BlockOpMapCommit();
    m_smp.TablesTake(*this, kFile);
    BootCopyRead();
}

void BBMgr_SkipMPF_OMAP::BootCopyRead()
{
    const u64 blockBytes = u64{m_page_sz_bytes} * m_pages_per_blk;
    void* space = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&space);
    if (space == nullptr || size < blockBytes) {
        m_api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, kFile, kWorkSpaceSmall);
    }
    m_boot_copy_p = static_cast<u8*>(space);
    void* into = space;
    if (m_api_p->ImageDataRead(0, &into, static_cast<u32>(blockBytes)) != blockBytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kImageShort);
    }
}

// Every logical block up to the boot partition's end is served the copy, on every DUT alike.
void BBMgr_SkipMPF_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    if (m_boot_copy_p == nullptr || block > m_smp.m_part_end[kBootPartition]) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    if (page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    mode = DATA_MODE_PER_DUT;
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_boot_copy_p + std::size_t{page} * m_page_sz_bytes;
    }
}
