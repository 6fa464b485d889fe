// "Qualcomm V2.1 FlashFXPro 4": "Qualcomm Multiple Partition v2.1" owns the device up to the
// start of its last partition, "Datalight FlashFX Pro 4.1" the last partition to the device end,
// each run by its own registered scheme. The image's data offset (blocks no device holds) also
// moves the FlashFX area's image blocks; its two map blocks keep their numbers.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_QualcommMPF_21_FX4 : public BadBlockMgr {
public:
    BBMgr_QualcommMPF_21_FX4(BB_SCHEME_CTOR_PARAMS);
    // The registration's constructor.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // An inner scheme by unique ID. Both forms hide the registry's BadBlockMgr::Construct(params,
    // option name) inside this class, which is only ever reached qualified.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    int ReportBadBlock(u16 dutMask, u32 block) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(int) override { return 0; }
    ~BBMgr_QualcommMPF_21_FX4() override;

    BadBlockMgr* m_QMPBBM_p = nullptr;
    BadBlockMgr* m_FX41BBM_p = nullptr;
    u32 m_FXstartBlock = 0;      // F: start of the last partition
    u32 m_DataOffset = 0;        // "QMP Data Offset", image words
    u32 m_DataOffsetBlocks = 0;  // O: whole image blocks of the offset

private:
    void LayoutOptionsRead();
    // The FlashFX scheme started, and the program map of its own map block numbers (which here
    // are blocks of the partition area) as it was before.
    void FlashFxStart();
    BadBlockMgr& Qmp();
    BadBlockMgr& FlashFx();
    u32 MapBlockBoundary();
};
