// "Qualcomm MSM6100 style": as a scheme, exactly "Skip Bad Blocks". As a class, the common base of
// the partition-table schemes and of many later families; it adds no data and no virtual
// operation, only an empty NewImageDataNotify and its destructor line.
#pragma once

#include "skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void NewImageDataNotify() override {}
    ~BBMgr_Qualcomm() override;
};
