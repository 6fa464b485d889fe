// "Skip MPF BTSS": sixteen partitions from options, each socket skipping its own bad blocks
// inside every partition, and in place of the first four pages of block 0 two table pages per
// socket that the target's boot code reads: a bad-block page (the socket's bad-block list with a
// CRC-16) on pages 0 to 2 and a status page on page 3, each main-area sector protected by a BCH
// code in the spare area. The pages are built per socket in the host's work space.
#include "BBMgr_Qualcomm.h"
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "QmpPartitionModel.h"
#include "ecc/BtssCrc16.h"
#include "ecc/SectorBch13.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MPF_BTSS.cpp";
constexpr PartitionMapWalk::Rules kMapRules{PartitionMapWalk::NO_ROOM_DUT};
const char* const kWorkSpaceSmall = "Work Space not large enough, check Database !!!";
const char* const kDeviceRefused = "Device blocks do not fit the BTSS tables' 16-bit fields";
const char* const kPageRefused = "Page too small for the BTSS table pages";
const char* const kBadMaxRefused = "'BB: max allowed' has bad value";

// Work space: per DUT d the bad-block page at page 2d, the status page at page 2d + 1; at least
// 0x4200 bytes (eight pages of 2112 bytes).
constexpr u32 kWorkSpaceMin = 0x4200;
constexpr u32 kPagesPerDut = 2;
// Block 0: pages 0 to 2 carry the bad-block page, page 3 the status page.
constexpr u32 kTableBlock = 0;
constexpr u32 kStatusPage = 3;

// Both pages: a tag, the DUT's listed bad-block count (big-endian), then their own fields.
constexpr u32 kTagBytes = 4;
constexpr u8 kBadBlockTag[kTagBytes] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr u8 kStatusTag[kTagBytes] = {'S', 'T', 'A', 'T'};
constexpr u32 kCountAt = 4;
constexpr u32 kListAt = 6;  // the bad blocks, big-endian, then the CRC low byte first
constexpr u32 kEntryBytes = 2;
constexpr u32 kCrcBytes = 2;
constexpr u8 kStatusVersion[] = {0x00, 0x01, 0x00, 0x01};
constexpr u32 kStatusVersionAt = 6;
constexpr u32 kStatusZerosAt[2][2] = {{10, 6}, {1266, 4}};  // offset, bytes
constexpr u32 kStatusCrcAt = 2020;                           // over bytes 0 to 2019

// Main-area sectors 0 to 3, their BCH parity at spare 4 + 14i.
constexpr u32 kSectors = 4;
constexpr u32 kParityAt = 4;
constexpr u32 kParityStride = 14;
constexpr u32 kMainBytesNeeded = kSectors * SECTOR_BCH13_DATA_BYTES;
constexpr u32 kSpareBytesNeeded = kParityAt + kParityStride * (kSectors - 1) + SECTOR_BCH13_PARITY_BYTES;
constexpr u32 kBlocksInField = 0x10000;  // block numbers 0 to 0xFFFF
} // namespace

class BBMgr_MPF_BTTS : public BBMgr_Qualcomm {
public:
    BBMgr_MPF_BTTS(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MPF_BTTS>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_qmp.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_MPF_BTTS() override { dbgprintf("BBMgr_MPF_BTTS: dtor\n"); }

    bool IsPartitionUsed(u32 index) const { return m_qmp.IsPartitionUsed(index); }

private:
    void MapBlocks();
    u8* WorkPage(u32 dut, u32 which) const { return m_work_p + std::size_t{kPagesPerDut * dut + which} * m_page_sz_bytes; }
    void BadBlockPageWrite(u32 dut, u8* page) const;
    void StatusPageWrite(u32 dut, u8* page) const;
    void ParityWrite(u8* page) const;

    QmpPartitionModel m_qmp;
    u32 m_part_attribute[QmpPartitionModel::kPartitions] = {};  // read, not used
    u8* m_work_p = nullptr;
    u32 m_work_size = 0;
};

BB_SCHEME_REGISTER("Skip MPF BTSS", kFile, 237, BBMgr_MPF_BTTS::Construct)

void BBMgr_MPF_BTTS::Initialize()
{
    // The tables hold block numbers and the count in 16 bits, and the bad-block page holds the
    // whole list the base keeps (at most m_blk_bad_max blocks after its check) in the main area.
    if (m_dev_blocks > kBlocksInField) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kDeviceRefused);
    }
    if (m_mainarea_sz_bytes < kMainBytesNeeded || m_spare_sz_bytes < kSpareBytesNeeded) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageRefused);
    }
    if (kListAt + u64{kEntryBytes} * m_blk_bad_max + kCrcBytes > m_mainarea_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadMaxRefused);
    }
    BadBlockMgr::Initialize();
    QmpPartitionOptions::Rules rules;
    rules.endLimit = m_dev_blocks;
    QmpPartitionOptions::Read(*this, QmpPartitionOptions::kQmpAttribute, rules,
                              {m_qmp.m_part_start, m_qmp.m_part_end, m_qmp.m_part_length, m_qmp.m_part_span,
                               m_part_attribute},
                              kFile);
    m_qmp.DataOnlySwitchOn(*this, kFile);
    m_api_p->BlockOpMapSet(MAP_PROGRAM, kTableBlock, true);
    m_api_p->BlockOpMapCommit();

    void* space = nullptr;
    m_work_size = m_api_p->WorkSpaceGet(&space);
    // Eight pages, on pages larger than those the minimum was made for too.
    const u64 needed = std::max<u64>(kWorkSpaceMin, u64{kPagesPerDut} * MAX_SOCKET_NUM * m_page_sz_bytes);
    if (space == nullptr || m_work_size < needed) {
        m_api_p->ExceptionThrow(EXC_DATABASE_SETTING, __LINE__, kFile, kWorkSpaceSmall);
    }
    m_work_p = static_cast<u8*>(space);
    m_qmp.TablesTake(*this, kFile);
}

void BBMgr_MPF_BTTS::MapBlocks()
{
    m_qmp.MapBlocks(*this, kMapRules, kFile);
    // The tables' block stays on block 0 when no partition covers it.
    m_qmp.m_block_map_p.UnmappedToItself(kTableBlock);
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify()
{
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        MapBlocks();
    }
    std::memset(m_work_p, 0xFF, std::size_t{kPagesPerDut} * MAX_SOCKET_NUM * m_page_sz_bytes);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        BadBlockPageWrite(dut, WorkPage(dut, 0));
        StatusPageWrite(dut, WorkPage(dut, 1));
    }
    return noSocketLeft;
}

void BBMgr_MPF_BTTS::BadBlockPageWrite(u32 dut, u8* page) const
{
    const u32 count = m_bad_blk_listed[dut];
    std::memcpy(page, kBadBlockTag, kTagBytes);
    ByteFields::PutBE16(page + kCountAt, count);
    for (u32 k = 0; k < count; ++k) {
        ByteFields::PutBE16(page + kListAt + kEntryBytes * k, m_bad_blk_list[dut][k].bad_blk);
    }
    const u32 crcAt = kListAt + kEntryBytes * count;
    ByteFields::PutLE16(page + crcAt, BtssCrc16(page, crcAt));
    ParityWrite(page);
}

void BBMgr_MPF_BTTS::StatusPageWrite(u32 dut, u8* page) const
{
    std::memcpy(page, kStatusTag, kTagBytes);
    ByteFields::PutBE16(page + kCountAt, m_bad_blk_listed[dut]);
    std::memcpy(page + kStatusVersionAt, kStatusVersion, sizeof(kStatusVersion));
    for (const auto& [at, bytes] : kStatusZerosAt) {
        std::memset(page + at, 0, bytes);
    }
    ByteFields::PutLE16(page + kStatusCrcAt, BtssCrc16(page, kStatusCrcAt));
    ParityWrite(page);
}

void BBMgr_MPF_BTTS::ParityWrite(u8* page) const
{
    for (u32 i = 0; i < kSectors; ++i) {
        bch_compute_checks(page + SECTOR_BCH13_DATA_BYTES * i, page + m_mainarea_sz_bytes + kParityAt + kParityStride * i);
    }
}

void BBMgr_MPF_BTTS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& image)
{
    if (block != kTableBlock || page > kStatusPage) {
        BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = WorkPage(dut, page == kStatusPage ? 1 : 0);
    }
}
