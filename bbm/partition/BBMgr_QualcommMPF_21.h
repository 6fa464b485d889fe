// "Qualcomm Multiple Partition v2.1": the second generation of the multiple partition layout.
// The partitions are numbered from 0 and their number is an option; the image may begin with a
// block-aligned prefix that no device holds; inside each partition every socket skips its own
// bad blocks. Other schemes build it by its unique ID through the registry.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "QmpV21PartitionModel.h"

class BBMgr_QualcommMPF_21 : public BBMgr_Qualcomm {
public:
    BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_QualcommMPF_21() override;

    void MapBlocks();
    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

private:
    QmpV21PartitionModel m_qmp;
};
