// "MTK WCT/SE2/CS5 Style V306": the version-3.06 layout of the WCT/SE2/CS5 targets. The layout
// of "MTK WCT/SE2/CS5 Style" (MtkWctLayout) with the differences its variant lists: a U-Image
// may precede a final B-Image (and the space and list pages carry both), mapping table pages
// also for rotating partitions, the ex-header record in its own image page only, and no
// developer traces; each new set of devices starts without FS remap records.
#include "BBSchemeRegistration.h"
#include "MtkWctLayout.h"
#include "partition/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_WCT_V306.cpp";
} // namespace

class BBMgr_MTK_WCT_V306 : public BBMgr_Qualcomm {
public:
    BBMgr_MTK_WCT_V306(BB_SCHEME_CTOR_PARAMS)
        : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_layout(*this, kFile, kMtkWctV306)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WCT_V306>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_layout.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_WCT_V306() override = default;

private:
    MtkWctLayout m_layout;
};

BB_SCHEME_REGISTER("MTK WCT/SE2/CS5 Style V306", kFile, 185, BBMgr_MTK_WCT_V306::Construct)

void BBMgr_MTK_WCT_V306::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_layout.Initialize();
}

void BBMgr_MTK_WCT_V306::NewDevicesNotify()
{
    BBMgr_Qualcomm::NewDevicesNotify();
    m_layout.RemapRecordsClear();
}

bool BBMgr_MTK_WCT_V306::BadBlocksReadNotify()
{
    return BBMgr_Qualcomm::BadBlocksReadNotify() || m_layout.MapDuts();
}

void BBMgr_MTK_WCT_V306::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    m_layout.PageDataGet(block, page, mode, data);
}
