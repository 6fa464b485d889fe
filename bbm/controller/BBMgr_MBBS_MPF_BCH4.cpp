// "Multi bad block scheme multi partition style" with a BCH-4 bad-block table: up to 16 option
// partitions, the first ones (up to the BBS partition) holding boot-loader copies in groups of
// blocks where a bad block is left out in place, the later ones skipping bad blocks. Each
// device keeps a flash bad-block table ("Bbt0" main copy, "1tbB" mirror) with a version byte
// in page 0 of the first two good blocks going down from the table location; it is read back
// at every power-up, gives the device's bad blocks, and is written again with the version
// increased. Large-page devices only (2048 main bytes).
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "FlashBbtPage.h"
#include "TextFormat.h"
#include "ecc/MbbsBch4.h"
#include "partition/BBMgr_Qualcomm.h"
#include "partition/MbbsPartitionOptions.h"
#include "partition/OptionBadValue.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionGapPass.h"
#include "partition/PartitionMapWalk.h"
#include "partition/QmpPartitionOptions.h"
#include "platform/Ose.h"

#include <cstring>

namespace {

constexpr const char* kFile = "..\\BBMgr_MBBS_MPF_BCH4.cpp";
const char* const kOptBbs = "ALG_MBBS: BBS %d partition";
const char* const kOptGroup = "MBBS BCH4: Blocks Group for U-Boot";
const char* const kOptInitVersion = "MBBS BCH4: BB-Table Init Version";
const char* const kOptLocation = "BB-Table location";
const char* const kOptReserved = "BB-Table reserved block number";
const char* const kNoMemory = "No enough memory for the BB-Table buffers";

constexpr u32 kPartitions = QmpPartitionOptions::QMP_PARTITIONS;
constexpr u32 kUnused = QmpPartitionOptions::UNUSED;
constexpr u32 kNoBlock = PartitionBlockTables::NO_BLOCK;
constexpr u32 kDefaultGroup = 3;
constexpr u32 kDefaultReserved = 4;
constexpr u32 kLargePageMain = FlashBbt::BCH_MAIN_BYTES;  // 2048
constexpr u32 kTableCopies = 2;                           // main, mirror
constexpr u32 kMaxVersion = 0xFF;
constexpr u8 kFlagBad = 1;
constexpr u8 kAllDuts = 0x0F;
constexpr u8 kNoDutFound = 0xF0;
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_SKT};

// The table fields in the logical page (2048 main bytes, then 64 spare bytes).
constexpr u32 kSignatureAt = kLargePageMain + 56;
constexpr u32 kVersionAt = kLargePageMain + 60;
constexpr u32 ParityAt(u32 sector) { return kLargePageMain + MBBS_BCH4_OUT_BYTES * sector; }

} // namespace

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_Qualcomm {
public:
    BBMgr_MBBS_MPF_BCH4(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MBBS_MPF_BCH4>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_BlockMap_p.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return true; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_reserved); }
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_MBBS_MPF_BCH4() override { dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

private:
    struct Partition {
        u32 start = kUnused;
        u32 length = kUnused;
        u32 size = kUnused;
        u32 end = kUnused;
        bool Given() const { return start != kUnused; }
    };

    void PartitionsRead();
    void ProgramFlagsSet();
    void TableOptionsRead();
    void TableBlocksSwitchOn();
    bool IsSocketActive(u32 dut) const { return m_api_p->SocketStateGet(SocketNumChange(dut + 1)) == 1; }

    void MapBlocks(u32 dut);
    // The group policy of one partition on one DUT: false when a group has no good block.
    bool MapInGroups(u32 dut, const Partition& part);
    void MapTableBlocks(u32 dut);
    void CreateBBT(u32 dut);
    // Page 0 of table copy `copy` of DUT `dut`, in the order the engine writes it.
    void TablePageBuild(u32 dut, FlashBbt::TABLE_COPY_E copy);

    Partition m_part[kPartitions];
    u32 m_BBS0 = 0;
    u32 m_group = kDefaultGroup;
    u32 m_location = 0;
    u32 m_reserved = kDefaultReserved;
    u32 m_initVersion = 0;
    u8 m_resetVersion = 0;
    u8 m_BBTExist = 0;
    PartitionBlockTables m_BlockMap_p;
    DutHostBuffers m_BadBlocks_p;  // one byte per block: kFlagBad = listed bad
    DutHostBuffers m_LogicPage_p;
    DutHostBuffers m_PhysicalPage_p;
};

BB_SCHEME_REGISTER("Multi bad block scheme multi partition style", kFile, 249, BBMgr_MBBS_MPF_BCH4::Construct)

void BBMgr_MBBS_MPF_BCH4::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    if (m_mainarea_sz_bytes != kLargePageMain || m_spare_sz_bytes != FlashBbt::BCH_SPARE_BYTES) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "This BBM only support large page device.");
    }
    if (m_dev_blocks > FlashBbt::BLOCKS_PER_BYTE * m_mainarea_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "BBTable format is wrong.");
    }
    PartitionsRead();

    u32 bbs = 0;
    if (m_api_p->SpecialFeatureGet(TextFormat(kOptBbs, 0).c_str(), &bbs) && bbs >= kPartitions) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptBbs, 0);
    }
    m_BBS0 = bbs;
    dbgprintf("BBS %d End block 0x%X\n", 0, static_cast<unsigned>(m_BBS0));
    m_api_p->BlockOpMapCommit();

    u32 group = kDefaultGroup;
    m_api_p->SpecialFeatureGet(kOptGroup, &group);
    if (group == 0 || group > m_dev_blocks) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptGroup);
    }
    m_group = group;
    // Only a given boot partition has a length to divide.
    if (m_part[m_BBS0].Given() && m_part[m_BBS0].length % m_group != 0) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "U-Boot Size must be multiple of Blocks Group.");
    }
    dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_group));
    u32 version = 0;
    if (m_api_p->SpecialFeatureGet(kOptInitVersion, &version) && version != 0) {
        if (version > kMaxVersion) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptInitVersion);
        }
        m_resetVersion = 1;
    }
    m_initVersion = version;
    dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_initVersion));
    dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", static_cast<int>(m_resetVersion));

    ProgramFlagsSet();
    TableOptionsRead();
    TableBlocksSwitchOn();

    m_BlockMap_p.Take(m_api_p, m_dev_blocks, __LINE__, kFile, kNoMemory);
    m_BadBlocks_p.Take(m_api_p, m_dev_blocks, 0, __LINE__, kFile, kNoMemory);
    m_LogicPage_p.Take(m_api_p, m_page_sz_bytes, FlashBbt::ALL_GOOD, __LINE__, kFile, kNoMemory);
    m_PhysicalPage_p.Take(m_api_p, m_page_sz_bytes, FlashBbt::ALL_GOOD, __LINE__, kFile, kNoMemory);
}

void BBMgr_MBBS_MPF_BCH4::PartitionsRead()
{
    MbbsPartitionOptions::Partition previous{};
    bool anyBefore = false;
    for (u32 j = 0; j < kPartitions; ++j) {
        MbbsPartitionOptions::Partition read{};
        m_part[j] = Partition{};
        if (!MbbsPartitionOptions::Read(*this, j, anyBefore ? &previous : nullptr, read, kFile)) {
            continue;
        }
        m_part[j] = {read.start, read.length, read.size, read.start + read.size - 1};
        previous = read;
        anyBefore = true;
        dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(j),
                  static_cast<unsigned>(read.start), static_cast<unsigned>(read.length), static_cast<unsigned>(read.size));
    }
}

// Only the image blocks of the given partitions keep their program flags: the blocks below the
// first, the gaps between one's data and the next one's start, and the blocks after the last
// one's data go off. Partitions not given between given ones are passed over.
void BBMgr_MBBS_MPF_BCH4::ProgramFlagsSet()
{
    u32 start[kPartitions];
    u32 length[kPartitions];
    u32 gaps[kPartitions];
    for (u32 j = 0; j < kPartitions; ++j) {
        start[j] = m_part[j].start;
        length[j] = m_part[j].length;
    }
    PartitionGapPass::SwitchOffGapsOfUsed(m_api_p, m_dev_blocks, start, length, kPartitions, gaps, {});
}

void BBMgr_MBBS_MPF_BCH4::TableOptionsRead()
{
    u32 location = m_dev_blocks - 1;
    u32 reserved = kDefaultReserved;
    m_api_p->SpecialFeatureGet(kOptLocation, &location);
    m_api_p->SpecialFeatureGet(kOptReserved, &reserved);
    if (location >= m_dev_blocks || reserved < kTableCopies || location < reserved - 1) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "BB-Table location or reserved block number error.");
    }
    m_location = location;
    m_reserved = reserved;
}

// The two table copies are the logical blocks at the device end; data that reaches them is
// overwritten by the tables.
void BBMgr_MBBS_MPF_BCH4::TableBlocksSwitchOn()
{
    for (u32 j = 0; j < kTableCopies; ++j) {
        const u32 block = m_dev_blocks - 1 - j;
        if (m_api_p->BlockOpMapGet(MAP_PROGRAM, block)) {
            m_api_p->EventLogPost(
                TextFormat("Warning: BBT reserved block %d may be replaced with BBT information!\n", static_cast<int>(block))
                    .c_str());
        }
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
    }
    m_api_p->BlockOpMapCommit();
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark()
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
    m_BBTExist = kNoDutFound;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!IsSocketActive(dut)) {
            m_BBTExist = static_cast<u8>(m_BBTExist | (1u << dut));
        }
        if (m_LogicPage_p[dut] != nullptr && m_PhysicalPage_p[dut] != nullptr) {
            std::memset(m_LogicPage_p[dut], FlashBbt::ALL_GOOD, m_page_sz_bytes);
            std::memset(m_PhysicalPage_p[dut], FlashBbt::ALL_GOOD, m_page_sz_bytes);
        }
    }
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", static_cast<unsigned>(m_BBTExist));
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page)
{
    block = static_cast<int>(m_location) - index;
    page = 0;
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM])
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* logic = m_LogicPage_p[dut];
        u8* physical = m_PhysicalPage_p[dut];
        if ((m_BBTExist >> dut) & 1u || data[dut] == nullptr || logic == nullptr || physical == nullptr) {
            continue;
        }
        FlashBbt::TableWordsToPage(data[dut], m_page_sz_words, m_dev_word_size, physical);
        FlashBbt::PhysicalToLogicPage(physical, logic);
        BBMgr_SwapEndian(logic, m_page_sz_bytes, nullptr, static_cast<u8>(m_dev_width));
        if (FlashBbt::IsAnySignature(logic + kSignatureAt)) {
            m_BBTExist = static_cast<u8>(m_BBTExist | (1u << dut));
            dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", static_cast<int>(dut));
        }
    }
    return (m_BBTExist & kAllDuts) != kAllDuts;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* info)
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", static_cast<unsigned>(m_BBTExist));
    if ((m_BBTExist & kAllDuts) != kAllDuts) {
        return false;
    }
    std::memset(info, 0, m_dev_blocks);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!IsSocketActive(dut) || m_LogicPage_p[dut] == nullptr) {
            continue;
        }
        const u8 bit = static_cast<u8>(1u << dut);
        FlashBbt::BadEntriesVisit(m_LogicPage_p[dut], m_mainarea_sz_bytes, m_dev_blocks, FlashBbt::LinearPlace,
                                  [&](u32 block) { info[block] = static_cast<u8>(info[block] | bit); });
    }
    return true;
}

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) {
        return true;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (m_BlockMap_p[dut] == nullptr || m_BadBlocks_p[dut] == nullptr || m_LogicPage_p[dut] == nullptr) {
            continue;
        }
        u8* flags = m_BadBlocks_p[dut];
        std::memset(flags, 0, m_dev_blocks);
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            if (m_bad_blk_list[dut][k].bad_blk < m_dev_blocks) {
                flags[m_bad_blk_list[dut][k].bad_blk] = kFlagBad;
            }
        }
        MapBlocks(dut);
        CreateBBT(dut);
    }
    // A table found now describes this device set only.
    m_BBTExist = 0;
    return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks(u32 dut)
{
    m_BlockMap_p.Fill(dut, kNoBlock);
    // Partitions not given inside the group range are passed over.
    for (u32 j = 0; j <= m_BBS0; ++j) {
        if (m_part[j].Given() && !MapInGroups(dut, m_part[j])) {
            PartitionMapWalk::NoRoomReport(m_api_p, dut, j, kMapRules.text);
            break;
        }
    }
    for (u32 j = m_BBS0 + 1; j < kPartitions; ++j) {
        const Partition& p = m_part[j];
        if (p.Given()) {
            PartitionMapWalk::MapPartition(*this, dut, {j, p.start, p.end, p.length, p.size}, m_BlockMap_p[dut],
                                           kMapRules, kFile);
        }
    }
    MapTableBlocks(dut);
}

bool BBMgr_MBBS_MPF_BCH4::MapInGroups(u32 dut, const Partition& part)
{
    u32* map = m_BlockMap_p[dut];
    const u8* flags = m_BadBlocks_p[dut];
    for (u64 first = part.start; first <= part.end; first += m_group) {
        bool anyGood = false;
        for (u64 b = first; b < first + m_group && b <= part.end; ++b) {
            if (flags[b] != kFlagBad) {
                map[b] = static_cast<u32>(b);
                anyGood = true;
            }
        }
        if (!anyGood) {
            return false;
        }
    }
    return true;
}

// The first good block going down from the table location is the main copy (logical block
// device blocks - 1), the second the mirror (device blocks - 2); a copy without a good block
// stays unmapped and is not written.
void BBMgr_MBBS_MPF_BCH4::MapTableBlocks(u32 dut)
{
    u32* map = m_BlockMap_p[dut];
    const u8* flags = m_BadBlocks_p[dut];
    map[m_dev_blocks - 1] = kNoBlock;
    map[m_dev_blocks - 2] = kNoBlock;
    u32 found = 0;
    for (u32 k = 0; k < m_reserved && found < kTableCopies; ++k) {
        const u32 block = m_location - k;
        if (flags[block] != kFlagBad) {
            map[m_dev_blocks - 1 - found++] = block;
        }
    }
    if (found == 0) {
        DutFail(dut, TextFormat("Not enough blocks to store BBTable on SKT %d \n",
                                static_cast<int>(SocketNumChange(dut + 1)))
                         .c_str());
    }
}

// A table read back keeps its bitmap and takes the next version; a DUT without one gets a fresh
// table of its listed bad blocks with version 1. The option's version, when set, wins.
void BBMgr_MBBS_MPF_BCH4::CreateBBT(u32 dut)
{
    u8* logic = m_LogicPage_p[dut];
    const bool found = (m_BBTExist >> dut) & 1u;
    if (found) {
        logic[kVersionAt] = static_cast<u8>(logic[kVersionAt] + 1);
    } else {
        std::memset(logic, FlashBbt::ALL_GOOD, m_page_sz_bytes);
        logic[kVersionAt] = FlashBbt::VERSION;
    }
    dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", static_cast<int>(dut),
              static_cast<int>(logic[kVersionAt]));
    if (!found) {
        dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", static_cast<int>(dut));
        FlashBbt::ListedClear(logic, m_bad_blk_list[dut], m_bad_blk_listed[dut], FlashBbt::LinearPlace);
    }
    if (m_resetVersion != 0) {
        logic[kVersionAt] = static_cast<u8>(m_initVersion);
    }
}

void BBMgr_MBBS_MPF_BCH4::TablePageBuild(u32 dut, FlashBbt::TABLE_COPY_E copy)
{
    u8* logic = m_LogicPage_p[dut];
    u8* physical = m_PhysicalPage_p[dut];
    FlashBbt::SignatureWrite(logic + kSignatureAt, copy);
    for (u32 s = 0; s < FlashBbt::BCH_UNITS; ++s) {
        BCH_4bits_m13(logic + MBBS_BCH4_SECTOR_BYTES * s, logic + ParityAt(s), MBBS_BCH4_SECTOR_BYTES,
                      MBBS_BCH4_OUT_BYTES);
    }
    FlashBbt::LogicToPhysicalPage(logic, physical);
    BBMgr_SwapEndian(physical, m_page_sz_bytes, nullptr, static_cast<u8>(m_dev_width));
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      ImagePageInfo& image)
{
    u32 physical[MAX_SOCKET_NUM] = {};
    m_BlockMap_p.Translate(block, physical);
    mode = DATA_MODE_GANG;
    if (block >= m_dev_blocks - kTableCopies) {
        // The table pages are built whole: the image need not reach the table blocks.
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = nullptr;
        }
        if (page != 0) {
            return;  // left erased
        }
        const auto copy = block == m_dev_blocks - 1 ? FlashBbt::TABLE_MAIN : FlashBbt::TABLE_MIRROR;
        mode = DATA_MODE_PER_DUT;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (physical[dut] != kNoBlock && m_LogicPage_p[dut] != nullptr && m_PhysicalPage_p[dut] != nullptr) {
                TablePageBuild(dut, copy);
                data[dut] = m_PhysicalPage_p[dut];
            }
        }
        return;
    }
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    u8* const imagePage = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = physical[dut] == kNoBlock ? nullptr : imagePage;
    }
}
