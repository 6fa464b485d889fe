// "Samsung GBBM2 XSR": the three-PCB-block member of the XSR family. The user block area goes onto
// the device with every bad block replaced by an RBA block; per socket two PCB blocks from the RBA
// start upward (the first with the unlocked PCB page and the unlocked area's map, the second
// blank) and one from the device end downward (the locked PCB page, the "PARTI" partition info
// page and the locked area's map). Every PCB page handed out carries the sector code of the target
// driver in each sector's spare slot. Verify covers the PCB blocks, read only the user blocks.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "XsrPartitionList.h"
#include "XsrPcbTables.h"
#include "ecc/XsrEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr const char* kFile = "..\\BBMgr_Samsung_GBBM2_XSR.cpp";

constexpr xsr::PcbRole kRoles[] = {xsr::PcbRole::UNLOCKED, xsr::PcbRole::BLANK, xsr::PcbRole::LOCKED};
// The unlocked PCB page names the second upward block, the locked one the downward block.
constexpr u32 kUnlockedNames = 1;
constexpr u32 kLockedNames = 0;
constexpr u32 kLargestComposedWords = 1024;
inline constexpr gbbm::PartitionPageFormat kPartitionPage{"PARTI\0\0", 0x00011000u, 0x00};
inline constexpr u8 kLockedMapHeader[gbbm::kMapHeaderBytes] = {0xFE, 0xFC, 0x00, 0x00};
const xsr::Format kFormat{kFile,
                          {1, 2, 0},
                          kUnlockedNames,
                          kLockedNames,
                          kPartitionPage,
                          kLockedMapHeader,
                          false,
                          false,
                          kLargestComposedWords,
                          kRoles};

constexpr u32 kSpecialBlocks = 5;
const char* const kNotSpecialBlock = "Not a special block.";

// Page 0 of the UPCB block: behind the PCB page's two sectors, two erased sectors with these
// bytes at 4-7 and erased spare slots with 0xFE at byte 4.
constexpr u32 kUpcbMarkAt = 4;
constexpr u8 kUpcbMark[] = {0x01, 0xF8, 0x00, 0x00};
constexpr u32 kUpcbMarkedSectors[] = {2, 3};
constexpr u32 kSlotMarkAt = 4;
constexpr u8 kSlotMark = 0xFE;

// The sector code in a spare slot: code bytes 1, 0, 2 at slot bytes 8-10, slot bytes 6 and 7
// exchanged; the code taken over the sector as the target reads it, each 16-bit word low byte
// first. The code reads 32-bit words most significant byte first, so the words' byte groups
// are turned round for it.
constexpr u32 kSlotEccAt = 8;
constexpr u32 kCodeOrder[] = {1, 0, 2};
constexpr u32 kSlotExchanged[] = {6, 7};
constexpr u32 kTargetByteOrder = 2;
constexpr u8 kWideLayout = 16;
} // namespace

class BBMgr_Samsung_GBBM2_XSR : public BadBlockMgr {
public:
    BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Samsung_GBBM2_XSR>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        m_tables.Translate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return m_tables.ProgBlocks(); }
    // The PCB blocks are programmed but not read back.
    u32 NumBlocksReadGet() override { return m_tables.DataBlocks(); }
    u32 NumWordsProgPerPageGet(u32 block, u32) override { return m_tables.WordsProg(block); }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_tables.WordsRead(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_Samsung_GBBM2_XSR() override { dbgprintf("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }

    // True when a socket failure left no socket.
    virtual bool PCBBufferGenerate();
    virtual bool CalculateReplacementBlks();

private:
    void SetSpareAreaValuesLargeDW(u8* spare, u32 special_block);
    // The sector codes of a composed page, slot by slot.
    void SectorCodesWrite(u8* page) const;
    gbbm::DutFailFn DutFailer()
    {
        return [this](u32 dut, const char* text) { return DutFail(dut, text); };
    }

    XsrPartitionList m_partitions;
    xsr::PcbTables m_tables;
};

BB_SCHEME_REGISTER("Samsung GBBM2 XSR", kFile, 262, BBMgr_Samsung_GBBM2_XSR::Construct)

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_partitions(*this, kFile, XsrPartitionList::CountRule::FILLED_PLUS_ONE, true),
      m_tables(*this, kFormat, [this](u8*, u8* spare, u32 kind) { SetSpareAreaValuesLargeDW(spare, kind); })
{
    dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
}

void BBMgr_Samsung_GBBM2_XSR::Initialize()
{
    dbgprintf("OK1\n");
    m_partitions.Read();
    dbgprintf("OK1\n");
    m_tables.AreasInitialize();
    for (u32 block = NumBlocksReadGet(); block < NumBlocksProgGet(); ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        m_api_p->BlockOpMapSet(MAP_ERASE, block, true);
    }
    m_api_p->BlockOpMapCommit();
}

bool BBMgr_Samsung_GBBM2_XSR::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    return PCBBufferGenerate();
}

bool BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate()
{
    return m_tables.BufferGenerate(m_partitions, [this] { return CalculateReplacementBlks(); }, DutFailer());
}

bool BBMgr_Samsung_GBBM2_XSR::CalculateReplacementBlks() { return m_tables.ReplacementsChoose(DutFailer()); }

// The sector codes go in when the pages are handed out, not here.
void BBMgr_Samsung_GBBM2_XSR::SetSpareAreaValuesLargeDW(u8* spare, u32 special_block)
{
    if (special_block >= kSpecialBlocks) {
        dbgprintf("special_block = %d\n", static_cast<int>(special_block));
        m_api_p->ExceptionThrow(EXC_CONFIG_ERROR, __LINE__, kFile, kNotSpecialBlock);
    }
    gbbm::LargePageSpareWrite(spare);
}

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                          ImagePageInfo& image)
{
    m_tables.PageDataGet(block, page, mode, data, image);
    if (block < m_tables.DataBlocks() || gbbm::SpareLayoutOf(m_mainarea_sz_words, m_dev_width) !=
                                             gbbm::SpareLayout::LARGE_PAGE) {
        return;
    }
    const bool upcbPage = kRoles[block - m_tables.DataBlocks()] == xsr::PcbRole::UNLOCKED && page == 0;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // The 0xFF page keeps its bytes: erased sectors have the code FF FF FF.
        if (data[dut] == m_tables.BlankPage()) {
            continue;
        }
        if (upcbPage) {
            for (u32 s : kUpcbMarkedSectors) {
                std::memcpy(data[dut] + s * gbbm::kSectorBytes + kUpcbMarkAt, kUpcbMark, sizeof(kUpcbMark));
                data[dut][m_mainarea_sz_bytes + s * gbbm::kSlotBytes + kSlotMarkAt] = kSlotMark;
            }
        }
        SectorCodesWrite(data[dut]);
    }
}

void BBMgr_Samsung_GBBM2_XSR::SectorCodesWrite(u8* page) const
{
    u8 sector[XSR_ECC_SECTOR_BYTES];
    for (u32 s = 0; s < gbbm::kComposedSectors; ++s) {
        const u8* from = page + s * gbbm::kSectorBytes;
        for (u32 k = 0; k < XSR_ECC_SECTOR_BYTES; ++k) {
            sector[k] = from[k ^ kTargetByteOrder];
        }
        u8 code[XSR_ECC_MAIN_BYTES];
        ECC_GenM(code, sector, kWideLayout);
        u8* slot = page + m_mainarea_sz_bytes + s * gbbm::kSlotBytes;
        for (u32 k = 0; k < XSR_ECC_MAIN_BYTES; ++k) {
            slot[kSlotEccAt + k] = code[kCodeOrder[k]];
        }
        std::swap(slot[kSlotExchanged[0]], slot[kSlotExchanged[1]]);
    }
}
