#include "BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "LM_Phapi.h"
#include "NfcBuildStamp.h"
#include "TextFormat.h"
#include "ecc/ImxNfcHamming.h"
#include "platform/Ose.h"

#include <cstring>

namespace {

const NfcTablePartitions::Policy kPolicy{
    "No enough memory for the BB-table buffers",
    "device data width specified nither 16 nor 8!?",
    false,  // with an end of all ones only the end check is skipped
    nullptr,
    NfcTablePartitions::TABLE_PROGRAM_FIRST_LENGTH,
    1,      // the main copy only
    false,  // from the partition's end
    0,
    true,
    PartitionMapWalk::NO_ROOM_DUT,
    "Too many bad (%d) blocks in partition %d on DUT%d",
    nullptr,
    false,
    NfcTablePartitions::MARK_TABLE_OPTIONS,
};

const char* const kOptDebug = "Debug Messages in Eventlog";

// The placeholder the image carries at the start of the table page, and the header the scheme
// writes: "Bbt0", version 1, 0xFF.
constexpr u8 kHeader[] = {'B', 'b', 't', '0', 0x01, 0xFF};
// Behind the header: the 24-bit code of bytes 0-511 at S + 6, the 10-bit code of bytes S to
// S + 2 at S + 9.
constexpr u32 kDataCodeAt = 6;
constexpr u32 kSpareCodeAt = 9;

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }

} // namespace

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_layer(kPolicy)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX_ECC_BBT>(params);
}

BB_SCHEME_REGISTER("Generic MPF NFC_IMX_ECC & BBT", BBMgr_GMPF_NFC_IMX_ECC_BBT::kFile, 173,
                   BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct)

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() { m_layer.Release(); }

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize()
{
    m_api_p->EventLogPost(
        TextFormat("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", kNfcBuildDate, kNfcBuildTime).c_str());
    BBMgr_Qualcomm::Initialize();
    // The bitmap ends where the signature begins: a device of more blocks would overwrite it.
    if (m_dev_blocks > FlashBbt::BLOCKS_PER_BYTE * u64{SignatureAt()}) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, FlashBbt::kBitmapTooSmall);
    }
    m_layer.Initialize(*this, true, kFile);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::DebugLevel() const
{
    u32 level = 0;
    return m_api_p->SpecialFeatureGet(kOptDebug, &level) ? level : 0;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                             ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (block != m_dev_blocks - 1 || page != 0) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const u8* imagePage = data[0];
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memcpy(m_layer.m_TablePage_p[dut], imagePage, m_page_sz_bytes);
    }
    if (std::memcmp(imagePage, kHeader, sizeof kHeader) != 0) {
        m_api_p->EventLogPost(TextFormat("BB-TABLE not found in image.bin - %d", static_cast<int>(page)).c_str());
        m_api_p->ExceptionThrow(EXC_CONFIG_ERROR, __LINE__, kFile, "Bbt0 Signature not found in image.bin");
    }
    const u32 at = SignatureAt();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* table = m_layer.m_TablePage_p[dut];
        std::memset(table, FlashBbt::ALL_GOOD, at);
        std::memcpy(table + at, kHeader, sizeof kHeader);
        FlashBbt::ListedClear(table, m_bad_blk_list[dut], m_bad_blk_listed[dut], FlashBbt::LinearPlace);
        if (m_dev_word_size == 2) {
            SwapEndianBuff(table, m_page_sz_bytes);
        }
        // Both codes over the buffer as it goes to the device, stored as they come.
        const u32 dataCode = make_ecc_512byte(table);
        const u32 spareCode = make_ecc_3byte(table + at);
        ByteFields::PutLE24(table + at + kDataCodeAt, dataCode);
        ByteFields::PutLE16(table + at + kSpareCodeAt, spareCode);
        data[dut] = table;
    }
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify()
{
    return m_layer.MapAfterBaseCheck(*this, DebugLevel() != 0, kFile);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(u32, u32* physical)
{
    return m_layer.PreProgBlock(*this, physical, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", false);
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM])
{
    if (index == 0) {
        m_api_p->EventLogPost(TextFormat("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index,
                                         static_cast<unsigned>(m_mainarea_sz_words))
                                  .c_str());
    }
    const u32 level = DebugLevel();
    if (index < 0 || index >= NfcTablePartitions::kTableCandidates) {
        return 0;
    }
    const u32 block = m_layer.CandidateBlock(*this, index);
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!((active >> dut) & 1u)) {
            continue;
        }
        const u8* page = m_layer.ReadBackPage(*this, dut, data[dut]);
        if (!NfcTablePartitions::MainTableAt(page + SignatureAt())) {
            continue;
        }
        if (level >= 2) {
            m_api_p->EventLogPost(TextFormat("BB-Signature found in device: %d  block: %d  index: %d", Socket(dut),
                                             static_cast<int>(block), index)
                                      .c_str());
        }
        m_layer.TableDecode(*this, dut, index, page, FlashBbt::LinearPlace, [&](u32) {
            if (level == 0) {
                return;
            }
            const bool enable = level >= 2;
            m_api_p->EventLogPost(TextFormat("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.",
                                             Socket(dut), static_cast<int>(block), index,
                                             enable ? "Enabling" : "Disabling")
                                      .c_str());
            NfcTablePartitions::BlockOpsSet(m_api_p, m_dev_blocks - 1, enable);
        });
    }
    return 1;
}
