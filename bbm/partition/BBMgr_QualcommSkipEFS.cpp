// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style" where the boot/code
// partition's skip goes on through the gap up to the device FS start. Gap blocks left without a
// block leave the erase map only where no socket holds data, and come back for the next device
// set, so that every block a socket is programmed in is erased first.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "EfsLayout.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_QualcommSkipEFS.cpp";
} // namespace

class BBMgr_QualcommSkipEFS : public BBMgr_Qualcomm {
public:
    BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QualcommSkipEFS>(params); }

    void Initialize() override
    {
        BBMgr_Qualcomm::Initialize();
        m_efs.LayoutBuild(*this, kFile);
    }
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_efs.Translate(logical, physical); }
    bool BadBlocksReadNotify() override
    {
        return m_efs.ScanDone(*this, BBMgr_Qualcomm::BadBlocksReadNotify(), EfsLayout::CHECK_PADDING,
                              EfsLayout::GAP_SKIPPED);
    }
    ~BBMgr_QualcommSkipEFS() override { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

    void MapBlocks() { m_efs.MapBlocks(*this, EfsLayout::GAP_SKIPPED); }

private:
    EfsLayout m_efs;
};

BB_SCHEME_REGISTER("Qualcomm MSM EFS Skip", kFile, 43, BBMgr_QualcommSkipEFS::Construct)
