// "MTK WCT/SE2/CS5 Style": images of MediaTek WCT, SE2 and CS5 targets laid per socket: code
// partitions block by block behind bad blocks or from the image's block table, the file-system
// area region by region, and the pages through which the target finds its partitions rebuilt
// from each socket's map (see MtkWctLayout).
#include "BBSchemeRegistration.h"
#include "MtkWctLayout.h"
#include "partition/BBMgr_Qualcomm.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_WCT.cpp";
} // namespace

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
public:
    BBMgr_MTK_WCT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_layout(*this, kFile, kMtkWctFirst) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WCT>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_layout.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MTK_WCT() override = default;

private:
    MtkWctLayout m_layout;
};

BB_SCHEME_REGISTER("MTK WCT/SE2/CS5 Style", kFile, 178, BBMgr_MTK_WCT::Construct)

void BBMgr_MTK_WCT::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    m_layout.Initialize();
}

bool BBMgr_MTK_WCT::BadBlocksReadNotify() { return BBMgr_Qualcomm::BadBlocksReadNotify() || m_layout.MapDuts(); }

void BBMgr_MTK_WCT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    m_layout.PageDataGet(block, page, mode, data);
}
