// "1000 Logical Block Skip 2.0": zones of 1024 blocks carrying exactly 1000 logical blocks each;
// bad blocks are skipped inside their zone, with no limit per zone.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "LogicalBlockZones.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_1000_Logical_Block_Skip_2.cpp";
} // namespace

using namespace LogicalBlockZones;

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
public:
    BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_2_1000_LogBlock_Skip>(params); }

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

private:
    u16 m_zones = 0;
};

BB_SCHEME_REGISTER("1000 Logical Block Skip 2.0", kFile, 54, BBMgr_2_1000_LogBlock_Skip::Construct)

void BBMgr_2_1000_LogBlock_Skip::Initialize()
{
    m_zones = ZoneCount(m_dev_blocks);
    if (m_zones == 0) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kWrongDeviceSize);
    }
    BadBlockMgr::Initialize();
}

u32 BBMgr_2_1000_LogBlock_Skip::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - kZoneSpare * m_zones;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

// Zone z carries logical blocks 1000z to 1000z + 999, the first at physical 1024z.
void BBMgr_2_1000_LogBlock_Skip::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    const u32 zone = logical / kZoneLogical;
    SkipTranslateAnyDut(logical + kZoneSpare * zone, physical, ZoneStart(zone), __LINE__, kFile);
}
