// "Multi-Partition w NFC an BBT": up to 16 option partitions, bad blocks skipped inside each per
// DUT, and page 0 of every block of the last partition in use carrying a bad-block table page
// for the i.MX NFC: the linear bitmap from byte 0, "Bbt0" with version 1 at byte 512 (in the
// pairs of the 16-bit bus on a x16 device) and the controller's Reed-Solomon parity of bytes 0
// to 518 at 519. The engine fills the bad blocks with zeros.
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "FlashBbtPage.h"
#include "LM_Phapi.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "ecc/ImxNfcRs.h"
#include "partition/BBMgr_Qualcomm.h"
#include "partition/PartitionMarkTables.h"
#include "partition/QmpPartitionModel.h"
#include "platform/Ose.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char* kFile = "..\\BBMgr_NFC_GMPF_LinBBT.cpp";
const char* const kNoMemory = "No Enough memory allocated\n";

// The table page's fields: the header at 512 (signature, version, fill) and the parity at 519.
constexpr u32 kHeaderAt = 512;
constexpr u32 kParityAt = 519;
constexpr u32 kTablePageBytes = kParityAt + NFC_RS_PARITY_BYTES;
// On a x16 device the header lies in the bus's pairs: "bB0t", FF, 01.
constexpr u8 kHeader8[] = {'B', 'b', 't', '0', 0x01};
constexpr u8 kHeader16[] = {'b', 'B', '0', 't', 0xFF, 0x01};
// The bitmap ends where the header begins.
constexpr u32 kBitmapBlocks = FlashBbt::BLOCKS_PER_BYTE * kHeaderAt;

} // namespace

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_Qualcomm {
public:
    BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_NFC_GMPF_LinBBT>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, image);
    }
    bool BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return true; }
    const u16* GetSpecialBBmark() override { return m_bbmark_p.get(); }
    ~BBMgr_NFC_GMPF_LinBBT() override;
    // The DUT's map entry; one past the device raises 40.
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start) override;

private:
    void TablePageBuild(u32 dut);

    QmpPartitionModel m_qmp;
    u32 m_BBTBlockStart = 0;
    DutHostBuffers m_DUTPage_p;
    std::unique_ptr<u16[]> m_bbmark_p;  // from the ordinary heap
};

BB_SCHEME_REGISTER("Multi-Partition w NFC an BBT", kFile, 160, BBMgr_NFC_GMPF_LinBBT::Construct)

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS)
{
    if (!SpecialBBmark::WordSizeSupported(m_dev_word_size)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, SpecialBBmark::kWidthUnsupported);
    }
    m_bbmark_p.reset(new u16[PartitionMarkTables::kNfc.entries]);
    PartitionMarkTables::FixedFill(PartitionMarkTables::kNfc, m_dev_word_size, m_bbmark_p.get());
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT()
{
    dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
    m_DUTPage_p.Release();
}

void BBMgr_NFC_GMPF_LinBBT::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    if (m_dev_blocks > kBitmapBlocks || m_page_sz_bytes < kTablePageBytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, FlashBbt::kBitmapTooSmall);
    }
    m_qmp.OptionsRead(*this, QmpPartitionOptions::kQmp, kFile);
    m_BBTBlockStart = m_dev_blocks;
    PartitionGapPass::ProgramOnlyData(m_api_p, m_dev_blocks, m_qmp.m_part_start, m_qmp.m_part_length,
                                      QmpPartitionModel::kPartitions, [&](u32 index) {
                                          PartitionGapPass::DataRangeCheck(m_api_p, m_dev_blocks,
                                                                              m_qmp.m_part_start[index],
                                                                              m_qmp.m_part_length[index], kFile);
                                          m_BBTBlockStart = m_qmp.m_part_start[index];
                                      });
    // A single partition carries no table.
    if (m_BBTBlockStart == m_qmp.m_part_start[0]) {
        m_BBTBlockStart = m_dev_blocks;
    }
    m_qmp.TablesTake(*this, kFile, kNoMemory);
    m_DUTPage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32)
{
    m_qmp.Translate(logical, physical);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (physical[dut] >= m_dev_blocks) {
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
    }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                        ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (block < m_BBTBlockStart || page != 0) {
        return;
    }
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_DUTPage_p[dut];
    }
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()
{
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) {
        return true;
    }
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (m_bad_blk_listed[dut] > m_blk_bad_max) {
            m_api_p->EventLogPost(TextFormat("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                                             static_cast<int>(m_bad_blk_listed[dut]),
                                             static_cast<int>(SocketNumChange(dut + 1)), static_cast<int>(m_blk_bad_max))
                                      .c_str());
            noSocketLeft = m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1) == 0 ||
                           noSocketLeft;
            continue;
        }
        TablePageBuild(dut);
    }
    dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    m_qmp.MapBlocks(*this, {PartitionMapWalk::NO_ROOM_DUT}, kFile);
    return noSocketLeft;
}

void BBMgr_NFC_GMPF_LinBBT::TablePageBuild(u32 dut)
{
    u8* page = m_DUTPage_p[dut];
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (m_dev_word_size == 1) {
        std::memcpy(page + kHeaderAt, kHeader8, sizeof kHeader8);
    } else if (m_dev_word_size == 2) {
        std::memcpy(page + kHeaderAt, kHeader16, sizeof kHeader16);
    } else {
        dbgprintf("Not Supportted !!! \n");
    }
    FlashBbt::ListedClear(page, m_bad_blk_list[dut], m_bad_blk_listed[dut], FlashBbt::LinearPlace);
    // Bytes 0 to 511 and the seven header bytes are the sector and its free bytes.
    calc_ecc(page, page + kHeaderAt);
    dbgprintf("\n ECC for Socket# %d: ", static_cast<int>(SocketNumChange(dut + 1)));
    for (u32 k = 0; k < NFC_RS_PARITY_BYTES; ++k) {
        dbgprintf("%02X ", page[kParityAt + k]);
    }
}
