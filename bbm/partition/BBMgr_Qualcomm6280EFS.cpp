// "Qualcomm MSM6280 EFS style": the layout of "Qualcomm MSM6100 EFS style"; a bad device FS
// start block is passed over like any other, and a socket is failed when its bad blocks, wherever
// they lie, exceed the padding.
#include "BBMgr_QualcommEFS.h"
#include "BBSchemeRegistration.h"
#include "platform/Ose.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Qualcomm6280EFS.cpp";
} // namespace

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Qualcomm6280EFS>(params); }

    bool BadBlocksReadNotify() override
    {
        return m_efs.ScanDone(*this, BBMgr_Qualcomm::BadBlocksReadNotify(), EfsLayout::CHECK_ALL_IN_PADDING,
                              EfsLayout::GAP_NO_BLOCK);
    }
    ~BBMgr_Qualcomm6280EFS() override { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }
};

BB_SCHEME_REGISTER("Qualcomm MSM6280 EFS style", kFile, 56, BBMgr_Qualcomm6280EFS::Construct)
