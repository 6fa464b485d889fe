#include "BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"

#include "BBSchemeRegistration.h"
#include "TextFormat.h"
#include "controller/CompositeScheme.h"
#include "platform/Ose.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommMPF_21_FlashFX_Pro_4.cpp";

const char* const kOptMaxPartitions = "QMP Max Partitions";
const char* const kOptPartitionStart = "QMP Partition %d Start";
const char* const kOptDataOffset = "QMP Data Offset";

const char* const kQmpMissing = "QualcommMPF V2.1 not contructed";
const char* const kFlashFxMissing = "FX41 not contructed";
const char* const kBlockOverRange = "BlockNumTranslate() blk over range!";

// Blocks whose translation goes to the debug output after every power-up.
constexpr u32 kTracedBlocks[] = {1792, 2048};
constexpr u32 kTracedDut = 3;
} // namespace

BBMgr_QualcommMPF_21_FX4::BBMgr_QualcommMPF_21_FX4(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_QualcommMPF_21_FX4::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_QualcommMPF_21_FX4>(params);
}

BadBlockMgr* BBMgr_QualcommMPF_21_FX4::Construct(BB_SCHEME_PARAMS* params, int id)
{
    return Composite::InnerConstruct(params, id, kFile);
}

BB_SCHEME_REGISTER("Qualcomm V2.1 FlashFXPro 4", kFile, 279, BBMgr_QualcommMPF_21_FX4::Construct)

BBMgr_QualcommMPF_21_FX4::~BBMgr_QualcommMPF_21_FX4()
{
    dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n");
    Composite::InnerDestroy(m_QMPBBM_p);
    Composite::InnerDestroy(m_FX41BBM_p);
}

void BBMgr_QualcommMPF_21_FX4::Initialize()
{
    Composite::InitializeBase(*this, "BBMgr_QualcommMPF_21_FX4", kFile);
    LayoutOptionsRead();
    m_api_p->EventLogPost(TextFormat("m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock)).c_str());
    dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));

    if (m_QMPBBM_p == nullptr) {
        BB_SCHEME_PARAMS figures = Composite::InnerFigures(*this, m_dev_blocks, m_img_blocks);
        m_QMPBBM_p = BBMgr_QualcommMPF_21_FX4::Construct(&figures, Composite::QMP_V21_ID);
    }
    if (m_FX41BBM_p == nullptr) {
        BB_SCHEME_PARAMS figures =
            Composite::InnerFigures(*this, m_dev_blocks - m_FXstartBlock, m_img_blocks - m_FXstartBlock);
        m_FX41BBM_p = BBMgr_QualcommMPF_21_FX4::Construct(&figures, Composite::FLASHFX41_ID);
    }
    Composite::InnerStart(m_QMPBBM_p, *this, kQmpMissing, kFile);
    FlashFxStart();

    // The offset moves the FlashFX area's image blocks up to the map blocks, never onto them.
    const u32 boundary = MapBlockBoundary();
    if (m_DataOffsetBlocks >= boundary - m_FXstartBlock) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                                TextFormat("'%s' has bad value", kOptDataOffset).c_str());
    }
    m_api_p->BlockOpMapSet(MAP_PROGRAM, boundary, true);
    m_api_p->BlockOpMapSet(MAP_PROGRAM, boundary + 1, true);
    m_api_p->BlockOpMapCommit();
}

// The FlashFX area begins at the last partition's start, inside the device and the image.
void BBMgr_QualcommMPF_21_FX4::LayoutOptionsRead()
{
    u32 partitions = 0;
    SFValueGetPrivate(kOptMaxPartitions, &partitions, __LINE__, kFile);
    // Numbered from 0: the last is n - 1 (with no partition at all, -1, which is never set).
    const std::string startOption = TextFormat(kOptPartitionStart, static_cast<int>(partitions - 1));
    u32 start = 0;
    SFValueGetPrivate(startOption.c_str(), &start, __LINE__, kFile);
    SFValueGetPrivate(kOptDataOffset, &m_DataOffset, __LINE__, kFile);
    if (start >= m_dev_blocks || start >= m_img_blocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                                TextFormat("'%s' has bad value", startOption.c_str()).c_str());
    }
    m_FXstartBlock = start;
    m_DataOffsetBlocks = m_DataOffset / (m_pages_per_blk * (m_mainarea_sz_words + m_spare_sz_words));
}

// The FlashFX scheme switches its own map block numbers on; here they are blocks of the
// partition area, whose program flags the partition layout has set and keeps.
void BBMgr_QualcommMPF_21_FX4::FlashFxStart()
{
    std::vector<bool> before(m_dev_blocks);
    for (u32 block = 0; block < m_dev_blocks; ++block) {
        before[block] = m_api_p->BlockOpMapGet(MAP_PROGRAM, block);
    }
    Composite::InnerStart(m_FX41BBM_p, *this, kFlashFxMissing, kFile);
    const u32 own = MapBlockBoundary() - m_FXstartBlock;
    for (u32 block = own; block < own + 2 && block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, before[block]);
    }
}

BadBlockMgr& BBMgr_QualcommMPF_21_FX4::Qmp() { return Composite::InnerOf(m_QMPBBM_p, *this, kQmpMissing, kFile); }

BadBlockMgr& BBMgr_QualcommMPF_21_FX4::FlashFx()
{
    return Composite::InnerOf(m_FX41BBM_p, *this, kFlashFxMissing, kFile);
}

u32 BBMgr_QualcommMPF_21_FX4::MapBlockBoundary() { return Composite::MapBlockBoundary(FlashFx(), m_FXstartBlock); }

u32 BBMgr_QualcommMPF_21_FX4::NumBlocksProgGet()
{
    return Composite::ProgCount(FlashFx(), m_FXstartBlock, m_dev_blocks, m_img_blocks);
}

void BBMgr_QualcommMPF_21_FX4::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    std::fill(physical, physical + MAX_SOCKET_NUM, logical);
    if (u64{logical} < u64{m_FXstartBlock} + m_DataOffsetBlocks) {
        Qmp().BlockNumTranslate(logical, physical);
    } else if (logical < m_dev_blocks) {
        const u32 boundary = MapBlockBoundary();
        const u32 image = logical < boundary ? logical - m_DataOffsetBlocks : logical;
        Composite::FlashFxTranslate(FlashFx(), image - m_FXstartBlock, m_FXstartBlock, m_dev_blocks - m_FXstartBlock,
                                    physical);
        if (logical >= boundary) {
            Composite::MapBlockTrace(logical, physical);
        }
    } else {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBlockOverRange);
    }
}

// The partition scheme supplies every page but page 0 of the two map blocks: the image's. The
// FlashFX area runs to the device end, past the program count.
void BBMgr_QualcommMPF_21_FX4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                           ImagePageInfo& image)
{
    const Composite::PageRoute route{*this, Qmp(), FlashFx(), m_FXstartBlock, m_dev_blocks, kFile};
    route.Get(block, page, mode, data, image);
}

void BBMgr_QualcommMPF_21_FX4::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGetRead(block, page, data, image);
}

// Each bad block reaches exactly one inner scheme: the partition scheme below the FlashFX area,
// the FlashFX scheme, in its own numbering, inside it.
int BBMgr_QualcommMPF_21_FX4::ReportBadBlock(u16 dutMask, u32 block)
{
    const int own = BadBlockMgr::ReportBadBlock(dutMask, block);
    if (own != 0) {
        return own;
    }
    if (block < m_FXstartBlock) {
        return Qmp().ReportBadBlock(dutMask, block);
    }
    if (block < m_dev_blocks) {
        return FlashFx().ReportBadBlock(dutMask, block - m_FXstartBlock);
    }
    return own;
}

void BBMgr_QualcommMPF_21_FX4::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    Qmp().NewDevicesNotify();
    FlashFx().NewDevicesNotify();
}

// Blocks past the device have no translation to trace.
bool BBMgr_QualcommMPF_21_FX4::BadBlocksReadNotify()
{
    const bool noSocketLeft =
        BadBlockMgr::BadBlocksReadNotify() || Qmp().BadBlocksReadNotify() || FlashFx().BadBlocksReadNotify();
    for (u32 block : kTracedBlocks) {
        if (block < m_dev_blocks) {
            u32 physical[MAX_SOCKET_NUM];
            BlockNumTranslate(block, physical);
            dbgprintf("blk %d, translated_block_nums[3] %d\n", static_cast<int>(block),
                      static_cast<int>(physical[kTracedDut]));
        }
    }
    return noSocketLeft;
}
