// "Generic MPF NFC BBT ECC": the NFC table partitions with a flash bad-block table in page 0 of
// the last two blocks (main copy "Bbt0", mirror "1tbB") for the i.MX35 controller: the bitmap in
// the controller's sector layout and its Reed-Solomon parity in every sector. With "BBT Enabled"
// = 1 the image's own pages are programmed and every partition is an image partition.
#include "BBSchemeRegistration.h"
#include "NfcTablePartitions.h"
#include "TextFormat.h"
#include "ecc/ImxNfcRs.h"
#include "partition/BBMgr_Qualcomm.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp";

const NfcTablePartitions::Policy kPolicy{
    "Malloc is not successful.",
    "device data width specified nither 16 nor 8!?",
    true,  // every check skipped for an end of all ones
    "Partition length exceeds partition size.",
    NfcTablePartitions::TABLE_PROGRAM_LAST_LENGTH,
    2,      // main and mirror, both going down over good blocks
    false,  // from the partition's end, D - 1
    0,
    true,
    PartitionMapWalk::NO_ROOM_DUT,
    "Too many bad (%d) blocks in partition %d on DUT%d",
    nullptr,
    false,
    NfcTablePartitions::MARK_TABLE_OPTIONS,
};

} // namespace

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_Qualcomm {
public:
    BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_layer(kPolicy) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GMPF_NFC_IMX35_BBT>(params); }

    void Initialize() override
    {
        m_layer.BbtEnabledInitialize(*this, "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
                                     m_bbt_enabled, m_debug_level, kFile);
    }
    NFC_TABLE_PARTITION_OVERRIDES
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override { return m_layer.MapAfterBaseCheck(*this, true, kFile); }
    int GetNumBlocksPreProg() override { return 1; }
    u32 GetPreProgBlock(u32, u32* physical) override
    {
        return m_layer.PreProgBlock(*this, physical, "PreProgram (BB-table) Block # %d ", false);
    }
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override
    {
        return m_layer.LogTablesRead(*this, m_debug_level, "GMPF_NFC_BBT_ECC", index, data, true);
    }
    ~BBMgr_GMPF_NFC_IMX35_BBT() override { m_layer.Release(); }

    void ComputeNFC_ECC_IMX35(const u8* data, u8* ecc, u32 offset) const { ::ComputeNFC_ECC_IMX35(data, ecc, offset); }

private:
    u32 m_bbt_enabled = 0;
    u32 m_debug_level = 1;
    NfcTablePartitions m_layer;
};

BB_SCHEME_REGISTER("Generic MPF NFC BBT ECC", kFile, 220, BBMgr_GMPF_NFC_IMX35_BBT::Construct)

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                           ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (page != 0 || block < m_layer.TableLogicalBlock(*this, 1)) {
        return;
    }
    m_api_p->EventLogPost(TextFormat("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block),
                                     static_cast<int>(page), static_cast<int>(m_page_sz_bytes), m_bbt_enabled)
                              .c_str());
    if (m_bbt_enabled != 0) {
        return;
    }
    const NfcTablePartitions::LogBuildTrace trace{m_api_p, m_debug_level,
                                                  block == m_layer.TableLogicalBlock(*this, 0) ? 1u : 2u, 1};
    m_layer.HeaderTablesHandOut(
        *this, block, mode, data, false, NfcTablePartitions::HeaderTableSectors(*this),
        [this](const u8* at, u8* ecc, u32 offset) { ComputeNFC_ECC_IMX35(at, ecc, offset); }, trace, kFile);
    NfcTablePartitions::AddedTrace(*this, m_debug_level, block, page, data[0]);
}
