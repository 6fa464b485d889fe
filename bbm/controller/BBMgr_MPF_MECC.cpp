// "MPF MECC": the NFC table partitions with the flash bad-block table of "Generic MPF NFC BBT
// ECC", whose own sector code is a 4-byte Hamming code. With "BBT Enabled" = 1 the image's pages
// are programmed and main tables read back; with 0 the table page's encoder check cannot pass
// (the header keeps the Reed-Solomon parity of the erased table), so every table page stops the
// job with 552.
#include "BBSchemeRegistration.h"
#include "NfcTablePartitions.h"
#include "TextFormat.h"
#include "ecc/MeccEcc.h"
#include "partition/BBMgr_Qualcomm.h"

#include <cstring>

namespace {

constexpr const char* kFile = "..\\BBMgr_MPF_MECC.cpp";

const NfcTablePartitions::Policy kPolicy{
    "Malloc is not successful.",
    "device data width specified nither 16 nor 8!?",
    true,
    "Partition length exceeds partition size.",
    NfcTablePartitions::TABLE_PROGRAM_LAST_LENGTH,
    2,
    false,
    0,
    true,
    PartitionMapWalk::NO_ROOM_DUT,
    "Too many bad (%d) blocks in partition %d on DUT%d",
    nullptr,
    false,
    NfcTablePartitions::MARK_TABLE_OPTIONS,
};

// The code goes to the first two sectors of the table page.
constexpr u32 kCodedSectors = 2;

} // namespace

class BBMgr_MPF_MECC : public BBMgr_Qualcomm {
public:
    BBMgr_MPF_MECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_layer(kPolicy) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_MECC>(params); }

    void Initialize() override
    {
        m_layer.BbtEnabledInitialize(*this, "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d", m_bbt_enabled,
                                     m_debug_level, kFile);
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
        return m_layer.LogTablesRead(*this, m_debug_level, "BBMgr_MPF_MECC", index, data, false);
    }
    ~BBMgr_MPF_MECC() override { m_layer.Release(); }

    // The four code bytes of data[0..511]; the offset is not used.
    static void ComputeECC_V1(const u8* data, u8* code, u32) { MeccSectorCode(data, code); }

private:
    u32 m_bbt_enabled = 0;
    u32 m_debug_level = 1;
    NfcTablePartitions m_layer;
};

BB_SCHEME_REGISTER("MPF MECC", kFile, 234, BBMgr_MPF_MECC::Construct)

void BBMgr_MPF_MECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (page != 0 || block < m_layer.TableLogicalBlock(*this, 1) || m_bbt_enabled != 0) {
        return;
    }
    m_api_p->EventLogPost(TextFormat("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block),
                                     static_cast<int>(page), static_cast<int>(m_page_sz_bytes), m_bbt_enabled)
                              .c_str());
    // Nine bytes are compared and stored where the code gives four: the other five read erased.
    auto encode = [](const u8* at, u8* code, u32 offset) {
        std::memset(code, 0xFF, NfcTablePartitions::PARITY_BYTES);
        ComputeECC_V1(at, code, offset);
    };
    m_layer.HeaderTablesHandOut(*this, block, mode, data, false, kCodedSectors, encode,
                                NfcTablePartitions::LogBuildTrace{m_api_p, m_debug_level,
                                                                  block == m_layer.TableLogicalBlock(*this, 0) ? 1u : 2u,
                                                                  2},
                                kFile);
    NfcTablePartitions::AddedTrace(*this, m_debug_level, block, page, data[0]);
}
