// "XSR with ADI solution": an image of the whole device for ADI targets, whose first eight blocks
// are a boot area and the rest up to the RBA an XSR area. The boot loader blocks go onto blocks 0
// to 7 skipping bad blocks; the XSR area keeps its block numbers with every bad block replaced by
// an RBA block; per socket six PCB blocks follow, four from the RBA start upward and two from the
// device end downward, the third upward one with the unlocked PCB page and the unlocked area's
// map, the first downward one with the locked PCB page, the partition info page and the locked
// area's map. The large pages' maps are followed by an empty map; every large page image's spare
// holds the ADI code of its first sector.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "TextFormat.h"
#include "XsrPartitionList.h"
#include "XsrPcbTables.h"
#include "ecc/AdiHamming.h"
#include "platform/Ose.h"

#include <algorithm>

namespace {
constexpr const char* kFile = "..\\BBMgr_ADI_XSR.cpp";

// The fixed boot area: blocks 0 to 7. Its bad blocks get no replacement and no map entry.
constexpr u32 kBootBlocks = 8;

constexpr xsr::PcbRole kRoles[] = {xsr::PcbRole::GANG_BLANK, xsr::PcbRole::GANG_BLANK, xsr::PcbRole::UNLOCKED,
                                   xsr::PcbRole::BLANK,      xsr::PcbRole::LOCKED,     xsr::PcbRole::BLANK};
// Both PCB pages name the last block taken their way: the fourth upward, the second downward.
constexpr u32 kUnlockedNames = 3;
constexpr u32 kLockedNames = 1;
constexpr u32 kLargestComposedWords = 2048;
inline constexpr gbbm::PartitionPageFormat kPartitionPage{"XSRPARTI", 0x00010000u, 0xFF};
const xsr::Format kFormat{kFile,
                          {2, 4, kBootBlocks},
                          kUnlockedNames,
                          kLockedNames,
                          kPartitionPage,
                          gbbm::kMapHeader,
                          true,
                          true,
                          kLargestComposedWords,
                          kRoles};

constexpr u32 kSpareEccAt = 8;

const char* const kOptBootBlocks = "BootCode SizeBlock";
const char* const kImageOverDevice = "Image blks exceed device blks";
const char* const kRbaOverDevice = "RBA area exceeds device size.";
const char* const kUnlockedInBoot = "Start of second partition is below UBA start";
const char* const kUnlockedInRba = "Start of second partition overlaps with RBA area";
const char* const kBootOverXsr = "bootloader block size overlaps with XSR area";
const char* const kImageNotToRbaEnd = "Image blks do not end with the RBA area";
} // namespace

class BBMgr_ADI_XSR : public BadBlockMgr {
public:
    BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_ADI_XSR>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_tables.ProgBlocks(); }
    u32 NumBlocksReadGet() override { return m_tables.ProgBlocks(); }
    u32 NumWordsProgPerPageGet(u32 block, u32) override { return m_tables.WordsProg(block); }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_tables.WordsRead(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        m_tables.PageDataGet(block, page, mode, data, image);
    }
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_ADI_XSR() override { dbgprintf("BBMgr_ADI_XSR: dtor\n"); }

    // True when a socket failure left no socket.
    virtual bool PCBBufferGenerate();
    virtual bool CalculateReplacementBlks();

private:
    void AreasCheck() const;
    void SetSpareAreaValuesLargeDW(u8* page, u8* spare);
    gbbm::DutFailFn DutFailer()
    {
        return [this](u32 dut, const char* text) { return DutFail(dut, text); };
    }

    XsrPartitionList m_partitions;
    xsr::PcbTables m_tables;
    u32 m_dwBootLoaderBlks = 0;
};

BB_SCHEME_REGISTER("XSR with ADI solution", kFile, 172, BBMgr_ADI_XSR::Construct)

BBMgr_ADI_XSR::BBMgr_ADI_XSR(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_partitions(*this, kFile, XsrPartitionList::CountRule::READ, false),
      m_tables(*this, kFormat, [this](u8* page, u8* spare, u32) { SetSpareAreaValuesLargeDW(page, spare); })
{
}

void BBMgr_ADI_XSR::Initialize()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    m_partitions.Read();
    gbbm::Areas& areas = m_tables.Areas();
    areas.LimitsRead(*this, m_tables.PcbBlocks(), kFile);
    BadBlockMgr::Initialize();
    m_tables.BuffersTake();

    SFValueGetPrivate(m_spec_func_RBA_start, &areas.rbaStart, __LINE__, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &areas.rbaBlocks, __LINE__, kFile);
    SFValueGetPrivate(kOptBootBlocks, &m_dwBootLoaderBlks, __LINE__, kFile);
    m_api_p->EventLogPost(TextFormat("m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                                     static_cast<int>(areas.rbaStart), static_cast<int>(areas.rbaBlocks),
                                     static_cast<int>(m_dwBootLoaderBlks))
                             .c_str());
    areas.UnlockedPost(m_api_p);
    AreasCheck();
    // The image runs to the RBA's end: its data blocks are the blocks below the RBA.
    areas.ubaStart = 0;
    areas.userBlocks = areas.rbaStart;

    const u32 pcbEnd = areas.rbaStart + m_tables.PcbBlocks();
    for (u32 block = m_dwBootLoaderBlks; block < kBootBlocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    for (u32 block = areas.rbaStart; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, block < pcbEnd);
    }
    m_api_p->BlockOpMapCommit();
}

void BBMgr_ADI_XSR::AreasCheck() const
{
    const gbbm::Areas& areas = m_tables.Areas();
    const u64 rbaEnd = u64{areas.rbaStart} + areas.rbaBlocks;
    const char* refusal = nullptr;
    if (m_img_blocks > m_dev_blocks) {
        refusal = kImageOverDevice;
    } else if (rbaEnd > m_dev_blocks) {
        refusal = kRbaOverDevice;
    } else if (areas.unlockedStart < kBootBlocks) {
        refusal = kUnlockedInBoot;
    } else if (areas.unlockedStart >= areas.rbaStart) {
        refusal = kUnlockedInRba;
    } else if (m_dwBootLoaderBlks >= kBootBlocks) {
        refusal = kBootOverXsr;
    } else if (rbaEnd != m_img_blocks) {
        // The PCB blocks are numbered from the RBA start and their pages from the image's data
        // block count: the two meet only for an image that ends with the RBA.
        refusal = kImageNotToRbaEnd;
    }
    if (refusal != nullptr) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, refusal);
    }
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    const u32 bootRoom = kBootBlocks - m_dwBootLoaderBlks;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const int socket = static_cast<int>(SocketNumChange(dut + 1));
        const u32 listed = m_bad_blk_listed[dut];
        std::string text;
        if (listed > m_blk_bad_max) {
            text = TextFormat("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(listed),
                              socket, static_cast<int>(m_blk_bad_max));
        } else {
            const BadBlkTable* list = m_bad_blk_list[dut];
            const auto inBoot = static_cast<u32>(
                std::count_if(list, list + listed, [](const BadBlkTable& e) { return e.bad_blk < kBootBlocks; }));
            if (inBoot > bootRoom) {
                // The padding the boot loader needs: one block for each bad block of the boot area.
                text = TextFormat("There are too many bad blocks in BootLoader Area on the device need:%d blocks of "
                                  "padding on DUT%d \n",
                                  static_cast<int>(inBoot), socket);
            }
        }
        if (!text.empty()) {
            noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
        }
    }
    if (noSocketLeft) {
        return true;
    }
    return PCBBufferGenerate();
}

bool BBMgr_ADI_XSR::PCBBufferGenerate()
{
    return m_tables.BufferGenerate(m_partitions, [this] { return CalculateReplacementBlks(); }, DutFailer());
}

bool BBMgr_ADI_XSR::CalculateReplacementBlks() { return m_tables.ReplacementsChoose(DutFailer()); }

void BBMgr_ADI_XSR::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    const u32 rbaStart = m_tables.Areas().rbaStart;
    if (logical >= NumBlocksProgGet()) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    if (logical >= rbaStart) {
        m_tables.PcbTranslate(logical - rbaStart, physical);
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // The boot area skips its bad blocks from block 1 on (a bad block 0 fails the socket);
        // the XSR area keeps its numbers, replaced where bad.
        physical[dut] = logical < kBootBlocks ? SkipTranslateDut(dut, logical, 1) : gbbm::Replacement(*this, dut, logical);
    }
}

void BBMgr_ADI_XSR::SetSpareAreaValuesLargeDW(u8* page, u8* spare)
{
    gbbm::LargePageSpareWrite(spare);
    MakeECC(page, spare + kSpareEccAt);
}
