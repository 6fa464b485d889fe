// "Qualcomm Multiple Partition style": the image laid out partition by partition, sixteen
// partitions from the "QMP Partition n" options; inside each partition every socket skips its
// own bad blocks, so a bad block shifts only its own partition's data. Logical blocks outside
// the partitions' data are switched off in the program map. Base of the QMP schemes with
// special bad-block detection.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "QmpPartitionModel.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm {
public:
    BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_qmp.MarkTable() != nullptr; }
    const u16* GetSpecialBBmark() override { return m_qmp.MarkTable(); }
    ~BBMgr_QualcommMPF() override;

    void MapBlocks();
    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

protected:
    QmpPartitionModel m_qmp;
};
