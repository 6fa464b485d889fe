// "Generic MPF NFC IMX25 BBT": the NFC table partitions with the flash bad-block table of the
// i.MX35 scheme for i.MX25 targets: the table pages always built, the top four blocks reserved
// for the copies, the other pages of the two table blocks erased, no block programmed before
// the image, traces to the debug output.
#include "BBSchemeRegistration.h"
#include "NfcTablePartitions.h"
#include "TextFormat.h"
#include "ecc/ImxNfcRs.h"
#include "partition/BBMgr_Qualcomm.h"
#include "platform/Ose.h"

namespace {

constexpr const char* kFile = "..\\BBMgr_GMPF_NFC_IMX25_BBT.cpp";

const NfcTablePartitions::Policy kPolicy{
    "Malloc is not successful.",
    "device data width specified niether 16 nor 8!?",
    true,  // every check skipped for an end of all ones
    "Partition length exceeds part size.",
    NfcTablePartitions::TABLE_PROGRAM_LAST_FOUR,
    4,     // logical D - 1 down to D - 4
    true,  // from D - 1, whatever the partition's end
    4,     // a copy more than four blocks below its own fails the DUT
    false,
    PartitionMapWalk::NO_ROOM_PART_DUT,
    "Too many bad (%d) blocks in part %d on DUT%d",
    "assert failed: endPart < m_dev_blocks",
    true,
    NfcTablePartitions::MARK_TABLE_BYTE_OFFSET,
};

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }

// The debug lines of a table page's building.
struct BuildTrace {
    u32 table;  // 1 main, 2 mirror

    void Sanity(const u8*) const {}
    void Added(u32 dut, u32 block, u32 at, u8 byte) const
    {
        dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", Socket(dut), table,
                  static_cast<int>(block), at, byte, block % FlashBbt::BLOCKS_PER_BYTE);
    }
    void Sector(u32, const u8*) const {}
};

} // namespace

class BBMgr_GMPF_NFC_IMX25_BBT : public BBMgr_Qualcomm {
public:
    BBMgr_GMPF_NFC_IMX25_BBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_layer(kPolicy) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GMPF_NFC_IMX25_BBT>(params); }

    void Initialize() override
    {
        BBMgr_Qualcomm::Initialize();
        m_layer.HeaderTableGeometryCheck(*this, kFile);
        m_layer.Initialize(*this, true, kFile);
    }
    NFC_TABLE_PARTITION_OVERRIDES
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override { return m_layer.MapAfterBaseCheck(*this, false, kFile); }
    // The tables are written in the image run: nothing before it.
    int GetNumBlocksPreProg() override { return 0; }
    u32 GetPreProgBlock(u32, u32* physical) override
    {
        return m_layer.PreProgBlock(*this, physical, "PreProgram (BB-table) Block # %d \n", true);
    }
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override;
    ~BBMgr_GMPF_NFC_IMX25_BBT() override { m_layer.Release(); }

    void ComputeNFC_ECC_IMX25(const u8* data, u8* ecc, u32 offset) const { ::ComputeNFC_ECC_IMX25(data, ecc, offset); }

private:
    NfcTablePartitions m_layer;
};

BB_SCHEME_REGISTER("Generic MPF NFC IMX25 BBT", kFile, 252, BBMgr_GMPF_NFC_IMX25_BBT::Construct)

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                           ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (block < m_layer.TableLogicalBlock(*this, 1)) {
        return;
    }
    if (page != 0) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            std::memset(m_layer.m_TablePage_p[dut], FlashBbt::ALL_GOOD, m_page_sz_bytes);
            data[dut] = m_layer.m_TablePage_p[dut];
        }
        mode = DATA_MODE_GANG;
        return;
    }
    dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
              static_cast<int>(m_page_sz_bytes));
    m_layer.HeaderTablesHandOut(
        *this, block, mode, data, true, NfcTablePartitions::HeaderTableSectors(*this),
        [this](const u8* at, u8* ecc, u32 offset) { ComputeNFC_ECC_IMX25(at, ecc, offset); },
        BuildTrace{block == m_layer.TableLogicalBlock(*this, 0) ? 1u : 2u}, kFile);
    dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block), static_cast<int>(page),
              data[0][NfcTablePartitions::HEADER_AT], data[0][NfcTablePartitions::HEADER_AT + 1]);
}

int BBMgr_GMPF_NFC_IMX25_BBT::BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM])
{
    if (index < 0 || index >= NfcTablePartitions::kTableCandidates) {
        return 0;
    }
    struct ReadTrace {
        BBMgr_GMPF_NFC_IMX25_BBT& scheme;
        int index;
        u32 block;

        void Hello(u32 dut, const u8* page) const
        {
            dbgprintf("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n",
                      static_cast<int>(dut), block, index, scheme.m_mainarea_sz_words, ActiveDUTMaskGet(), dut,
                      page[NfcTablePartitions::HEADER_AT], page[NfcTablePartitions::HEADER_AT + 1]);
        }
        void Found(u32 dut) const
        {
            dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n", Socket(dut), static_cast<int>(block),
                      index);
        }
        // Whatever the debug level: the block the table came from is erased and programmed again.
        void OwnBlock(u32 dut, u32) const
        {
            NfcTablePartitions::BlockOpsSet(scheme.m_api_p, block, true);
            dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", Socket(dut),
                      static_cast<int>(block), index);
        }
    };
    m_layer.TablesRead(*this, index, data, NfcTablePartitions::HEADER_AT, FlashBbt::NfcSectorMainByte,
                       ReadTrace{*this, index, m_layer.CandidateBlock(*this, index)});
    return 1;
}
