// "Generic Multiple Partition": the partition layout of "Qualcomm Multiple Partition style"
// with a simpler program map (every block off, then each partition's data on), range checks
// of each partition's start and length, and a short fixed special bad-block mark table offered
// only for small pages. Base of "X-Loader Skip", "NFC MPF" and the U-Boot scheme.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "QmpPartitionModel.h"

class BBMgr_GenericMPF : public BBMgr_Qualcomm {
public:
    BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_GenericMPF() override;

    void MapBlocks();
    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

protected:
    QmpPartitionModel m_qmp;
};
