/*
 * Divides the device into a front area run by an inner Monahans scheme, a middle area run by an
 * inner FlashFX scheme and a reserved tail, and passes each request to the scheme responsible for
 * the block. Initialize has to run first: it reads the area sizes, then constructs and starts both
 * inner schemes. The FlashFX scheme counts its blocks from 0, so numbers are lowered by the front
 * area's size on the way in. Device and bad-block notices are passed on so that both schemes keep
 * their own state.
 */
#include "BBMgr_Monahans_FX41_MIX.h"

#include "BBSchemeRegistration.h"
#include "CompositeScheme.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>

namespace {
constexpr const char* kFile = "..\\BBMgr_Monahans_FX41_MIX.cpp";

const char* const kOptMonahansBlocks = "MONFX41_MIX: Monahans blocks";
const char* const kOptReservedBlocks = "MON: Number of Reserved blocks";
constexpr u32 kMonahansBlocksDefault = 6;

const char* const kMonahansMissing = "Monahans not contructed";
const char* const kFlashFxMissing = "FX41 not contructed";
const char* const kBlockOverRange = "BlockNumTranslate() blk over range!";

constexpr int kOnChipEccOff = 0;
constexpr int kOnChipEccOn = 15;  // all four DUTs
} // namespace

BBMgr_Monahans_FX41_MIX::BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Monahans_FX41_MIX>(params);
}

// Builds an inner scheme chosen by id, whereas the overload above builds this composite for the
// registry.
BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, int id)
{
    return Composite::InnerConstruct(params, id, kFile);
}

BB_SCHEME_REGISTER("Monahans_FX41_MIX", kFile, 236, BBMgr_Monahans_FX41_MIX::Construct)

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
    // Both inner schemes belong to this object and end with it.
    Composite::InnerDestroy(m_MonahansBBM_p);
    Composite::InnerDestroy(m_FX41BBM_p);
}

void BBMgr_Monahans_FX41_MIX::Initialize()
{
    Composite::InitializeBase(*this, "BBMgr_Monahans_FX41_MIX", kFile);
    AreaOptionsRead();
    m_api_p->EventLogPost(TextFormat("Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved "
                                     "#%d blocks for BB(at the end of the chip)\n",
                                     static_cast<int>(m_MonahansBlocks), static_cast<int>(m_ReservedBlocks))
                              .c_str());
    // Constructed once; a repeated Initialize keeps the object and just starts it again. This
    // scheme gets the full device and image sizes, as it also deals with the blocks at the
    // device's end.
    if (m_MonahansBBM_p == nullptr) {
        BB_SCHEME_PARAMS figures = Composite::InnerFigures(*this, m_dev_blocks, m_img_blocks);
        m_MonahansBBM_p = BBMgr_Monahans_FX41_MIX::Construct(&figures, Composite::MONAHANS_ID);
    }
    if (m_FX41BBM_p == nullptr) {
        const u32 outside = m_MonahansBlocks + m_ReservedBlocks;
        // Front and tail are taken off both sizes: 1024 device and 1000 image blocks with a front
        // of 6 and a tail of 5 leave 1013 and 989. AreaOptionsRead has already made sure that
        // neither subtraction wraps.
        BB_SCHEME_PARAMS figures = Composite::InnerFigures(*this, m_dev_blocks - outside, m_img_blocks - outside);
        m_FX41BBM_p = BBMgr_Monahans_FX41_MIX::Construct(&figures, Composite::FLASHFX41_ID);
    }
    Composite::InnerStart(m_MonahansBBM_p, *this, kMonahansMissing, kFile);
    Composite::InnerStart(m_FX41BBM_p, *this, kFlashFxMissing, kFile);

    // What the inner schemes set in the map stays: the FlashFX scheme's own map block numbers
    // are image blocks here, programmed anyway.
    const u32 boundary = MapBlockBoundary();
    // Set after both inner schemes have started, so that their own map entries can't override
    // these two blocks.
    m_api_p->BlockOpMapSet(MAP_PROGRAM, boundary, true);
    m_api_p->BlockOpMapSet(MAP_PROGRAM, boundary + 1, true);
    m_api_p->BlockOpMapCommit();
}

// The front area must leave a block of the device and of the image, and the tail the FlashFX
// area one; a tail that is not given (its default follows the front) is not to blame.
void BBMgr_Monahans_FX41_MIX::AreaOptionsRead()
{
    u32 monahans = kMonahansBlocksDefault;
    m_api_p->SpecialFeatureGet(kOptMonahansBlocks, &monahans);
    // The default tail is one block smaller than the front, so 6 gives 5. A front of 0 wraps to
    // the largest u32, which the check below refuses.
    u32 reserved = monahans - 1;
    const bool reservedGiven = m_api_p->SpecialFeatureGet(kOptReservedBlocks, &reserved);
    const u32 limit = std::min(m_dev_blocks, m_img_blocks);
    const bool frontFits = monahans < limit;
    // The sum is formed in 64 bits, because 6 + 0xFFFFFFFF would wrap to 5 in 32 and pass. With a
    // limit of 1000 and a front of 6, a tail of 993 is accepted and leaves one block; 994 is
    // refused.
    if (!frontFits || u64{monahans} + reserved >= limit) {
        const char* option = frontFits && reservedGiven ? kOptReservedBlocks : kOptMonahansBlocks;
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, TextFormat("'%s' has bad value", option).c_str());
    }
    m_MonahansBlocks = monahans;
    m_ReservedBlocks = reserved;
}

BadBlockMgr& BBMgr_Monahans_FX41_MIX::Monahans()
{
    return Composite::InnerOf(m_MonahansBBM_p, *this, kMonahansMissing, kFile);
}

BadBlockMgr& BBMgr_Monahans_FX41_MIX::FlashFx() { return Composite::InnerOf(m_FX41BBM_p, *this, kFlashFxMissing, kFile); }

u32 BBMgr_Monahans_FX41_MIX::MapBlockBoundary() { return Composite::MapBlockBoundary(FlashFx(), m_MonahansBlocks); }

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet()
{
    return Composite::ProgCount(FlashFx(), m_MonahansBlocks, m_dev_blocks, m_img_blocks);
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    // Gives each DUT a defined block number before the inner scheme replaces it.
    std::fill(physical, physical + MAX_SOCKET_NUM, logical);
    if (logical < m_MonahansBlocks) {
        Monahans().BlockNumTranslate(logical, physical);
    } else if (logical < FlashFxEnd()) {
        // With a front of 6, block 10 is handed over as inner block 4, along with the front's size
        // and the length of the area.
        Composite::FlashFxTranslate(FlashFx(), logical - m_MonahansBlocks, m_MonahansBlocks,
                                    FlashFxEnd() - m_MonahansBlocks, physical);
        if (logical >= MapBlockBoundary()) {
            Composite::MapBlockTrace(logical, physical);
        }
    } else {
        // Blocks of the reserved tail can't be addressed directly and are refused here.
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBlockOverRange);
    }
}

// The Monahans scheme supplies every page of the front area and every page but page 0 of the
// FlashFX area, with its own spare layout; the FlashFX scheme only its two map pages.
void BBMgr_Monahans_FX41_MIX::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                          ImagePageInfo& image)
{
    const Composite::PageRoute route{*this, Monahans(), FlashFx(), m_MonahansBlocks, FlashFxEnd(), kFile};
    route.Get(block, page, mode, data, image);
}

void BBMgr_Monahans_FX41_MIX::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    // Goes to the base class without routing, so neither inner scheme changes the pages of this
    // path.
    BadBlockMgr::PageDataGetRead(block, page, data, image);
}

// The Monahans scheme sees every bad block of the device; the FlashFX scheme those of its area,
// in its own numbering.
int BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 dutMask, u32 block)
{
    const int own = BadBlockMgr::ReportBadBlock(dutMask, block);
    // A nonzero result of the base ends the report before the inner schemes hear of the block.
    if (own != 0) {
        return own;
    }
    const int monahans = Monahans().ReportBadBlock(dutMask, block);
    if (block >= m_MonahansBlocks && block < FlashFxEnd()) {
        // Here the FlashFX result replaces the Monahans one, although both have recorded the
        // block. With a front of 6, block 10 is reported as 4.
        return FlashFx().ReportBadBlock(dutMask, block - m_MonahansBlocks);
    }
    return monahans;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    Monahans().NewDevicesNotify();
    FlashFx().NewDevicesNotify();
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify()
{
    // Evaluated from left to right: the first true ends the check, and the schemes after it are
    // not asked.
    return BadBlockMgr::BadBlocksReadNotify() || Monahans().BadBlocksReadNotify() || FlashFx().BadBlocksReadNotify();
}

int BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block)
{
    // The cast makes a negative block a very large one, so it falls outside the front area and
    // gets the on state.
    return static_cast<u32>(block) < m_MonahansBlocks ? kOnChipEccOff : kOnChipEccOn;
}
