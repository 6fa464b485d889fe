// "Qualcomm MSM6100 EFS style": an image of a boot/code partition followed by a file system
// (EFS). The boot/code partition is laid from block 0, the file system from a fixed device block,
// each skipping bad blocks; the logical blocks between them carry no data. A socket whose device
// FS start block is bad, or whose bad blocks up to it exceed the padding, is failed. Base of
// "Qualcomm MSM6280 EFS style".
#pragma once

#include "BBMgr_Qualcomm.h"
#include "EfsLayout.h"

class BBMgr_QualcommEFS : public BBMgr_Qualcomm {
public:
    BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_QualcommEFS() override;

    void MapBlocks();

protected:
    EfsLayout m_efs;
};
