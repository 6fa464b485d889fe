// "Multiple Partition Uboot": "Generic Multiple Partition" with the flash bad-block table a U-Boot
// loader reads on the i.MX NFC: the main copy ("Bbt0") in page 0 of the last block and the
// mirror ("1tbB") in page 0 of the block before, each with its Reed-Solomon parity per sector, in
// the controller's sector layout; the other pages of both blocks erased. Bad blocks are found by
// checking page 0 of each block at three byte positions.
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "FlashBbtPage.h"
#include "HostBuffer.h"
#include "TextFormat.h"
#include "ecc/ImxNfcRs.h"
#include "partition/BBMgr_GenericMPF.h"
#include "platform/Ose.h"

#include <cstring>

namespace {

constexpr const char* kFile = "..\\BBMgr_MPF_Uboot.cpp";
const char* const kNoMemory = "Not Enough Available memory.";

// The table blocks: the last two; a bad block among the last four fails the DUT.
constexpr u32 kTableBlocks = 2;
constexpr u32 kTableAreaBlocks = 4;
enum TABLE_TYPE_E : u32 { TABLE_TYPE_MAIN = 1, TABLE_TYPE_MIRROR = 2 };

// At main byte count: the signature, 01 FF FF and a terminating 0x00 (overwritten by the code).
constexpr u8 kHeaderTail[] = {0x01, 0xFF, 0xFF, 0x00};
constexpr u32 kMessageBytes = NFC_RS_DATA_BYTES + NFC_RS_FREE_BYTES;

// The page check compares three page bytes with 0xFF: spare bytes 0 and 5 of sector 0 in the
// sector layout, and the first spare byte of the linear page.
constexpr u32 kMarkChecks = 3;
constexpr u16 kMarkData = 0x00FF;
constexpr u16 kMarkIgnore = 0x00FF;
// A compare mask bit set = the data line is not compared. An 8-bit device does not drive the
// upper eight lines.
constexpr u16 kUndrivenLines8 = 0xFF00;
constexpr u16 kErasedWord16 = 0xFFFF;

} // namespace

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_Uboot>(params); }

    void Initialize() override;
    using BBMgr_GenericMPF::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return BBMgr_GenericMPF::HasSpecialBBmark(); }
    const u16* GetSpecialBBmark() override { return BBMgr_GenericMPF::GetSpecialBBmark(); }
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        std::memset(m_BadBlockInfo_p.Get(), 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkQueryPage(int index, int block, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(u8* info) override
    {
        std::memcpy(info, m_BadBlockInfo_p.Get(), m_dev_blocks);
        return true;
    }
    ~BBMgr_MPF_Uboot() override;

    virtual void GetBlankPage(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    virtual void GetBBTable(u32 type, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]);
    virtual void GenerateBBTable(u32 type, u8* page, const BadBlkTable* list, u32 count);
    virtual void InsertECCInPage(u8* page);
    virtual void PopulateSubPageBuffer(u32 sector, const u8* page, u8 msg[kMessageBytes]);
    virtual void CopyECCToPageBuffer(u32 sector, u8* page, const u8 ecc[NFC_RS_SECTOR_BYTES - NFC_RS_DATA_BYTES]);
    virtual void RearrangePageBuffer(u8* page);

private:
    // Where the page check compares on this bus: the word of each page byte and the mask that
    // leaves only that byte's lines compared.
    void MarkPositionsSet();

    HostBuffer m_BlankPage_p;
    DutHostBuffers m_DUTPage_p;
    HostBuffer m_MarkData_p;  // one u16 per page word
    HostBuffer m_MarkMask_p;
    HostBuffer m_BadBlockInfo_p;
    u32 m_markWords[kMarkChecks] = {};
};

BB_SCHEME_REGISTER("Multiple Partition Uboot", kFile, 184, BBMgr_MPF_Uboot::Construct)

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS)
{
    const u32 markBytes = m_page_sz_words * static_cast<u32>(sizeof(u16));
    m_BlankPage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_DUTPage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_MarkData_p.Take(m_api_p, markBytes, 0, __LINE__, kFile, kNoMemory);
    m_MarkMask_p.Take(m_api_p, markBytes, 0, __LINE__, kFile, kNoMemory);
    m_BadBlockInfo_p.Take(m_api_p, m_dev_blocks, 0, __LINE__, kFile, kNoMemory);
    MarkPositionsSet();
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot()
{
    m_BlankPage_p.Release();
    m_DUTPage_p.Release();
    m_MarkData_p.Release();
    m_MarkMask_p.Release();
    m_BadBlockInfo_p.Release();
}

void BBMgr_MPF_Uboot::MarkPositionsSet()
{
    u16* data = reinterpret_cast<u16*>(m_MarkData_p.Get());
    u16* mask = reinterpret_cast<u16*>(m_MarkMask_p.Get());
    for (u32 k = 0; k < m_page_sz_words; ++k) {
        data[k] = kMarkData;
        mask[k] = kMarkIgnore;
    }
    const u32 bytes[kMarkChecks] = {FlashBbt::NfcSectorSpareByte(0), FlashBbt::NfcSectorSpareByte(5),
                                    m_mainarea_sz_bytes};
    for (u32 i = 0; i < kMarkChecks; ++i) {
        // Inside the page whatever the geometry (Initialize refuses pages without the layout).
        const u32 word = bytes[i] / m_dev_word_size < m_page_sz_words ? bytes[i] / m_dev_word_size : m_page_sz_words - 1;
        m_markWords[i] = word;
        if (m_dev_word_size == 1) {
            mask[word] = kUndrivenLines8;
            continue;
        }
        // The page buffer holds a word high byte first: an even byte is the high half.
        data[word] = kErasedWord16;
        mask[word] = bytes[i] % 2 == 0 ? 0x00FF : 0xFF00;
    }
}

void BBMgr_MPF_Uboot::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    if (m_mainarea_sz_bytes < m_dev_blocks / FlashBbt::BLOCKS_PER_BYTE) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                                "Bad block manager does not support creating tables larger than 1 page.");
    }
    if (!FlashBbt::NfcSectorLayoutFits(m_mainarea_sz_bytes, m_spare_sz_bytes)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, FlashBbt::kSectorLayoutMissing);
    }
    for (u32 k = kTableBlocks; k > 0; --k) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, m_dev_blocks - k, true);
        m_api_p->BlockOpMapCommit();
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    if (logical < m_dev_blocks - kTableBlocks) {
        BBMgr_GenericMPF::BlockNumTranslate(logical, physical);
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical;
    }
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    if (block < m_dev_blocks - kTableBlocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    if (page != 0) {
        GetBlankPage(mode, data);
        return;
    }
    GetBBTable(m_dev_blocks - block, mode, data);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        InsertECCInPage(data[dut]);
    }
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            const u32 block = m_bad_blk_list[dut][k].bad_blk;
            if (block < m_dev_blocks - kTableAreaBlocks) {
                continue;
            }
            m_api_p->EventLogPost(TextFormat("Device failed due to bad block in table area: skt:%d blkNum:%d",
                                             static_cast<int>(dut), static_cast<int>(block))
                                      .c_str());
            m_api_p->MisCompare(AlgorithmTypes::DEV_OP_BBSCAN, static_cast<u8>(1u << dut), 0, 0);
            break;
        }
    }
    return noSocketLeft;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, u16* data, u16* mask)
{
    page = index;
    std::memcpy(data, m_MarkData_p.Get(), m_page_sz_words * sizeof(u16));
    std::memcpy(mask, m_MarkMask_p.Get(), m_page_sz_words * sizeof(u16));
    return 1;
}

u16 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    u16 differ = 0xFFFF;
    for (u32 word : m_markWords) {
        differ = static_cast<u16>(differ & result[word]);
    }
    if (differ != 0 && block >= 0 && static_cast<u32>(block) < m_dev_blocks) {
        m_BadBlockInfo_p.Get()[block] = static_cast<u8>(differ);
    }
    return 0;
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    mode = DATA_MODE_GANG;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_BlankPage_p.Get();
    }
}

void BBMgr_MPF_Uboot::GetBBTable(u32 type, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        GenerateBBTable(type, m_DUTPage_p[dut], m_bad_blk_list[dut], m_bad_blk_listed[dut]);
        data[dut] = m_DUTPage_p[dut];
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(u32 type, u8* page, const BadBlkTable* list, u32 count)
{
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (type == TABLE_TYPE_MAIN || type == TABLE_TYPE_MIRROR) {
        u8* header = page + m_mainarea_sz_bytes;
        FlashBbt::SignatureWrite(header, type == TABLE_TYPE_MAIN ? FlashBbt::TABLE_MAIN : FlashBbt::TABLE_MIRROR);
        std::memcpy(header + FlashBbt::SIGNATURE_BYTES, kHeaderTail, sizeof kHeaderTail);
    }
    FlashBbt::ListedClear(page, list, count, FlashBbt::LinearPlace);
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page)
{
    for (u32 s = 0; s < m_mainarea_sz_bytes / NFC_RS_DATA_BYTES; ++s) {
        u8 msg[kMessageBytes];
        u8 ecc[NFC_RS_SECTOR_BYTES - NFC_RS_DATA_BYTES];
        PopulateSubPageBuffer(s, page, msg);
        std::memcpy(ecc, msg + NFC_RS_DATA_BYTES, NFC_RS_FREE_BYTES);
        calc_ecc(msg, ecc);
        CopyECCToPageBuffer(s, page, ecc);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(u32 sector, const u8* page, u8 msg[kMessageBytes])
{
    std::memcpy(msg, page + NFC_RS_DATA_BYTES * sector, NFC_RS_DATA_BYTES);
    std::memcpy(msg + NFC_RS_DATA_BYTES, page + m_mainarea_sz_bytes + FlashBbt::NFC_SPARE_GROUP * sector,
                NFC_RS_FREE_BYTES);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(u32 sector, u8* page, const u8 ecc[NFC_RS_SECTOR_BYTES - NFC_RS_DATA_BYTES])
{
    std::memcpy(page + m_mainarea_sz_bytes + FlashBbt::NFC_SPARE_GROUP * sector + NFC_RS_FREE_BYTES,
                ecc + NFC_RS_FREE_BYTES, NFC_RS_PARITY_BYTES);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page)
{
    FlashBbt::NfcLinearToSector(page, m_mainarea_sz_bytes, m_spare_sz_bytes);
}
