// "1000 Logical Block Skip": zones of 1024 blocks carrying 1000 logical blocks each, zone 0 one
// more; bad blocks are skipped inside their zone and a zone takes at most 22 of them.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "LogicalBlockZones.h"
#include "TextFormat.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_1000_Logical_Block_Skip.cpp";
// Mark position that "Bad Block Marker Offset" = 1 selects on pages of 2048 main words.
constexpr u32 kMarkerOffset = 53;
// Most bad blocks a zone may hold.
constexpr u32 kZoneBadMax = 22;
} // namespace

using namespace LogicalBlockZones;

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
public:
    BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_1000_Logical_Block_Skip>(params);
    }

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_1000_Logical_Block_Skip() override { dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

private:
    u16 m_zones;
};

BB_SCHEME_REGISTER("1000 Logical Block Skip", kFile, 21, BBMgr_1000_Logical_Block_Skip::Construct)

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_zones(ZoneCount(dev_blocks))
{
    m_bb_mark_offset = MarkerOffsetOptionGet(kMarkerOffset, kFile);
}

void BBMgr_1000_Logical_Block_Skip::Initialize()
{
    if (m_zones == 0) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kWrongDeviceSize);
    }
    BadBlockMgr::Initialize();
}

// Zone 0's extra logical block is the "+ 1".
u32 BBMgr_1000_Logical_Block_Skip::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - kZoneSpare * m_zones + 1;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

// Zone 0 carries logical blocks 0 to 1000, zone z >= 1 blocks 1000z + 1 to 1000z + 1000.
void BBMgr_1000_Logical_Block_Skip::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    const u32 zone = logical == 0 ? 0 : (logical - 1) / kZoneLogical;
    const u32 start = zone == 0 ? logical : logical + kZoneSpare * zone - 1;
    SkipTranslateAnyDut(start, physical, ZoneStart(zone), __LINE__, kFile);
}

bool BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 zone = 0; zone < m_zones; ++zone) {
            u32 count = 0;
            for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
                count += m_bad_blk_list[dut][k].bad_blk / kZoneBlocks == zone ? 1 : 0;
            }
            if (count > kZoneBadMax) {
                noSocketLeft |= DutFail(dut, TextFormat("Too many bad blocks in DUT%d (Zone %d: %d blks)",
                                                        static_cast<int>(dut + 1), static_cast<int>(zone),
                                                        static_cast<int>(count))
                                                 .c_str());
                break;
            }
        }
    }
    return noSocketLeft;
}
