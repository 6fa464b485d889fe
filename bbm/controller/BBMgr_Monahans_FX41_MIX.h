// "Monahans_FX41_MIX": a Monahans-managed area at the front of the device ("Monahans BBM", with
// its relocation table in block 0 and its replacement blocks in a tail at the device end) and a
// FlashFX 4.1 area behind it ("Datalight FlashFX Pro 4.1", with its two map blocks), each run by
// its own registered scheme. The composite has no format of its own besides a stamp in the map
// pages' spare area; the inner schemes never learn that they share the device.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    BBMgr_Monahans_FX41_MIX(BB_SCHEME_CTOR_PARAMS);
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
    int QueryExpOnChipECCState(int block) override;
    ~BBMgr_Monahans_FX41_MIX() override;

    BadBlockMgr* m_MonahansBBM_p = nullptr;
    BadBlockMgr* m_FX41BBM_p = nullptr;
    u32 m_MonahansBlocks = 0;  // M: the front area
    u32 m_ReservedBlocks = 0;  // R: the tail of the Monahans scheme's replacements

private:
    void AreaOptionsRead();
    BadBlockMgr& Monahans();
    BadBlockMgr& FlashFx();
    u32 FlashFxEnd() const { return m_dev_blocks - m_ReservedBlocks; }
    u32 MapBlockBoundary();
};
