// "Datalight FlashFX Pro 3.3": the image block for block on each device, every bad block of the
// user area replaced by a good block from the device top going down, the replacements recorded in
// a dBBM header that each socket gets in page 0 of its header block, in place of image block I - 2.
#pragma once

#include "BadBlockMgr.h"
#include "Fx33ReservedArea.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgrDatalight_v33() override;

    // Added after the destructor: the four dBBM headers; returns 0.
    virtual int BMPBufferGenerate();

protected:
    Fx33ReservedArea m_area;
};
