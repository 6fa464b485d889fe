// "Skip in Partitions with Table": the image is laid out in pairs of blocks (a pair with a bad
// block is skipped as a whole), in two partitions: the first from block 0, not programmed, and
// the table partition. The image's pages of the table partition's first eight blocks carry the
// target's mapping tables: per socket the scheme writes the pair mapping into them and
// recomputes the BCH code of every 512-byte sector it patched. The layout is the target's, made
// for 4096-byte main areas.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "TextFormat.h"
#include "ecc/SpwtBch8.h"
#include "partition/OptionBadValue.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionMapWalk.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Partition_Table.cpp";
const char* const kPageTooSmall = "Table pages need a main area of 3292 bytes and 16 spare bytes per sector";
const char* const kNoMemory = "No enough memory for the partition tables";

const char* const kOptTableStart = "SPWT:Table Partition Start Block";
const char* const kOptTableBlocks = "SPWT:Table Partition Block Number";
const char* const kOptDataStart = "SPWT:Data Partition Start Block";
const char* const kOptFreeBlocks = "SPWT:Free Block Numer";
constexpr u32 kDefaultTableStart = 64;
constexpr u32 kDefaultTableBlocks = 3776;
constexpr u32 kDefaultDataStart = 112;
constexpr u32 kDefaultFreeBlocks = 208;

constexpr u32 kPartitions = 2;
constexpr u32 kTablePartition = 1;
constexpr u32 kTableBlocks = 8;
// Blocks T + 6 and T + 7 end with the free-pair list.
constexpr u32 kFreeListBlocksFrom = 6;

// The fields the table pages carry, every one 4 bytes: the value's two low bytes, then 0 0.
constexpr u32 kFieldBytes = 4;
constexpr u32 kFieldMask = 0xFFFF;
constexpr u32 kLowPairsAt = 12;  // even pages: logical 64 + 2n, n < 24
constexpr u32 kLowPairsFirst = 64;
constexpr u32 kLowPairs = 24;
constexpr u32 kDataPairsEvenAt = 1208;  // even pages: the page's data pairs
constexpr u32 kDataPairsOddAt = 16;     // odd pages: the same
constexpr u32 kDataPairs = 8;
constexpr u32 kDataPairsPerPagePair = 16;
constexpr u32 kCurrentPairAt = 1804;
constexpr u32 kGoodBlocksAt = 3284;
constexpr u32 kBadPairBlocksAt = 3288;
constexpr u32 kFreePairsAt = 2256;
constexpr u32 kFreeListAt = 2260;
// Page pair g of the free-pair list: 235 - 3 P / 2; later pages of those blocks are the image's.
constexpr s64 kFreeListPagePairBase = 235;
constexpr u32 kMinMainBytes = kBadPairBlocksAt + kFieldBytes;

// Sectors whose code is recomputed: of even pages and of odd pages; every sector on the page
// with the free-pair list.
constexpr u32 kSectorBytes = SPWT_BCH_SECTOR_BYTES;
constexpr u32 kSliceBytes = 16;
constexpr u32 kEvenPageSectors[] = {0, 2, 3, 6};
constexpr u32 kOddPageSectors[] = {0};
} // namespace

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Skip_Partition_Table>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_BlockMap_p.Translate(logical, physical); }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    // A read puts every page at its own place in the image, the table pages too.
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, image);
    }
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

private:
    void OptionsRead();
    void MapBlocks();
    // Logical pairs from `first` up to `end` (exclusive) of DUT `dut` on the pairs from `cursor`,
    // past each pair with a listed bad block. Returns the cursor after the last pair taken.
    u32 PairsMap(u32 dut, u32 first, u32 end, u32 cursor) const;
    u32 BadPairBlocksCount(u32 dut) const;
    u32 MapEntry(u32 dut, u32 logical) const;
    // The page pair of the free-pair list (negative or past the block when no page holds it).
    s64 FreeListPagePair() const;
    bool IsPatched(u32 block, u32 page) const;
    void TablePagePatch(u32 dut, u32 block, u32 page, u8* out) const;
    void FieldPut(u8* page, u32 at, u32 value) const { ByteFields::PutLE32(page + at, value & kFieldMask); }
    void SectorCodeSet(u8* page, u32 sector) const;

    u32 m_dwDevPartitionSt[kPartitions] = {0, kDefaultTableStart};
    u32 m_dwDevPartitionLen[kPartitions] = {0, kDefaultTableBlocks};
    u32 m_DataPartStart = kDefaultDataStart;
    u32 m_FreeBlocks = kDefaultFreeBlocks;
    PartitionBlockTables m_BlockMap_p;
    DutHostBuffers m_TablePage_p;
    u32 m_GoodBlocks[MAX_SOCKET_NUM] = {};
    u32 m_BadPairBlocks[MAX_SOCKET_NUM] = {};
    u32 m_FreePairs[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER("Skip in Partitions with Table", kFile, 183, BBMgr_Skip_Partition_Table::Construct)

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table()
{
    m_BlockMap_p.Release();
    m_TablePage_p.Release();
}

void BBMgr_Skip_Partition_Table::Initialize()
{
    const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
    if (m_mainarea_sz_bytes < kMinMainBytes || m_spare_sz_bytes < sectors * kSliceBytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageTooSmall);
    }
    m_TablePage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_BlockMap_p.Take(m_api_p, m_dev_blocks, __LINE__, kFile, kNoMemory);
    OptionsRead();
    for (u32 i = 0; i < kPartitions; ++i) {
        m_api_p->EventLogPost(TextFormat("Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, "
                                         "Data Start block = 0x%X\n",
                                         static_cast<int>(i), static_cast<unsigned>(m_dwDevPartitionSt[i]),
                                         static_cast<unsigned>(m_dwDevPartitionLen[i]),
                                         static_cast<unsigned>(m_FreeBlocks), static_cast<unsigned>(m_DataPartStart))
                                  .c_str());
    }
    for (u32 block = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; block < m_dwDevPartitionSt[1]; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
    BadBlockMgr::Initialize();
}

// The table blocks lie inside the table partition, the table partition's data and the free
// blocks inside the device, and the free-pair list inside its page's fields.
void BBMgr_Skip_Partition_Table::OptionsRead()
{
    auto read = [&](const char* name, u32& value) {
        u32 number = value;
        if (m_api_p->SpecialFeatureGet(name, &number)) {
            value = number;
        }
    };
    read(kOptTableStart, m_dwDevPartitionSt[kTablePartition]);
    read(kOptTableBlocks, m_dwDevPartitionLen[kTablePartition]);
    read(kOptDataStart, m_DataPartStart);
    read(kOptFreeBlocks, m_FreeBlocks);
    if (m_FreeBlocks > m_dev_blocks) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptFreeBlocks);
    }
    const u32 partitionEnd = m_dev_blocks - m_FreeBlocks;
    const u32 start = m_dwDevPartitionSt[kTablePartition];
    if (start > partitionEnd || partitionEnd - start < kTableBlocks) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptTableStart);
    }
    if (m_dwDevPartitionLen[kTablePartition] > partitionEnd - start) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptTableBlocks);
    }
    if (m_DataPartStart >= m_dev_blocks) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptDataStart);
    }
    // The list ends before the counts of the same page.
    const s64 listPair = FreeListPagePair();
    const u64 listEnd = kFreeListAt + u64{kFieldBytes} * ((m_FreeBlocks + 1) / 2);
    if (listPair >= 0 && listPair < m_pages_per_blk / 2 && listEnd > kGoodBlocksAt) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptFreeBlocks);
    }
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - m_FreeBlocks;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

s64 BBMgr_Skip_Partition_Table::FreeListPagePair() const
{
    return kFreeListPagePairBase - 3 * s64{m_pages_per_blk} / 2;
}

u32 BBMgr_Skip_Partition_Table::MapEntry(u32 dut, u32 logical) const
{
    u32 physical[MAX_SOCKET_NUM];
    m_BlockMap_p.Translate(logical, physical);
    return physical[dut];
}

u32 BBMgr_Skip_Partition_Table::PairsMap(u32 dut, u32 first, u32 end, u32 cursor) const
{
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    u32* map = m_BlockMap_p[dut];
    u32 next = 0;
    for (u32 logical = first; logical < end; logical += 2) {
        while (next < listed && list[next].bad_blk <= cursor + 1) {
            if (list[next].bad_blk >= cursor) {
                cursor += 2;
            }
            ++next;
        }
        for (u32 k = 0; k < 2 && logical + k < m_dev_blocks; ++k) {
            map[logical + k] = cursor + k;
        }
        cursor += 2;
    }
    return cursor;
}

void BBMgr_Skip_Partition_Table::MapBlocks()
{
    const u32 freeStart = m_dev_blocks - m_FreeBlocks;
    const u32 ends[kPartitions] = {m_dwDevPartitionSt[1], freeStart};
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_BlockMap_p.Fill(dut, NO_BLOCK);
        m_FreePairs[dut] = 0;
        u32 cursor = 0;
        for (u32 i = 0; i < kPartitions; ++i) {
            cursor = PairsMap(dut, m_dwDevPartitionSt[i], ends[i], m_dwDevPartitionSt[i]);
            if (m_dwDevPartitionLen[i] == 0) {
                continue;
            }
            const u32 endBlock = m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] - 1;
            const u32 mapped = MapEntry(dut, endBlock);
            if (mapped < m_dev_blocks) {
                continue;
            }
            dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(endBlock),
                      static_cast<int>(m_dev_blocks), static_cast<int>(mapped));
            dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(endBlock + 1));
            PartitionMapWalk::NoRoomReport(m_api_p, dut, i, PartitionMapWalk::NO_ROOM_DUT);
        }
        // The free area: the pairs that still fit below the device end, on the same cursor.
        for (u32 logical = freeStart; logical < m_dev_blocks; logical += 2) {
            const u32 next = PairsMap(dut, logical, logical + 2, cursor);
            if (next > m_dev_blocks) {
                m_BlockMap_p[dut][logical] = NO_BLOCK;
                if (logical + 1 < m_dev_blocks) {
                    m_BlockMap_p[dut][logical + 1] = NO_BLOCK;
                }
                break;
            }
            cursor = next;
            ++m_FreePairs[dut];
        }
    }
}

u32 BBMgr_Skip_Partition_Table::BadPairBlocksCount(u32 dut) const
{
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    u32 pairs = 0;
    for (u32 k = 0; k < listed; ++k) {
        const u32 block = list[k].bad_blk;
        if (block < m_dwDevPartitionSt[1]) {
            continue;
        }
        // An odd block whose even partner is listed too belongs to a pair counted already.
        const bool partnerCounted = (block & 1u) && k > 0 && list[k - 1].bad_blk == block - 1 &&
                                    block - 1 >= m_dwDevPartitionSt[1];
        pairs += partnerCounted ? 0 : 1;
    }
    return 2 * pairs;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    MapBlocks();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_BadPairBlocks[dut] = BadPairBlocksCount(dut);
        m_GoodBlocks[dut] = m_dev_blocks - m_dwDevPartitionSt[1] - m_BadPairBlocks[dut];
    }
    return false;
}

bool BBMgr_Skip_Partition_Table::IsPatched(u32 block, u32 page) const
{
    const u32 tableStart = m_dwDevPartitionSt[1];
    if (block < tableStart || block - tableStart >= kTableBlocks) {
        return false;
    }
    return block - tableStart < kFreeListBlocksFrom || s64{page / 2} <= FreeListPagePair();
}

void BBMgr_Skip_Partition_Table::SectorCodeSet(u8* page, u32 sector) const
{
    if ((sector + 1) * kSectorBytes > m_mainarea_sz_bytes) {
        return;
    }
    u8* slice = page + m_mainarea_sz_bytes + kSliceBytes * sector;
    Ecc_13B_BCH(page + kSectorBytes * sector, slice, slice + SPWT_BCH_FREE_BYTES);
}

void BBMgr_Skip_Partition_Table::TablePagePatch(u32 dut, u32 block, u32 page, u8* out) const
{
    const u32 q = (block - m_dwDevPartitionSt[1]) / 2;
    const u32 g = page / 2;
    const u32 dataFirst = m_DataPartStart + kDataPairsPerPagePair * (q * m_pages_per_blk / 2 + g);
    if (page % 2 != 0) {
        for (u32 n = 0; n < kDataPairs; ++n) {
            FieldPut(out, kDataPairsOddAt + kFieldBytes * n, MapEntry(dut, dataFirst + 2 * n));
        }
        for (u32 sector : kOddPageSectors) {
            SectorCodeSet(out, sector);
        }
        return;
    }
    for (u32 n = 0; n < kLowPairs; ++n) {
        FieldPut(out, kLowPairsAt + kFieldBytes * n, MapEntry(dut, kLowPairsFirst + 2 * n));
    }
    for (u32 n = 0; n < kDataPairs; ++n) {
        FieldPut(out, kDataPairsEvenAt + kFieldBytes * n, MapEntry(dut, dataFirst + 2 * n));
    }
    FieldPut(out, kCurrentPairAt, MapEntry(dut, block & ~1u));
    FieldPut(out, kGoodBlocksAt, m_GoodBlocks[dut]);
    FieldPut(out, kBadPairBlocksAt, m_BadPairBlocks[dut]);
    const bool freeList = block - m_dwDevPartitionSt[1] >= kFreeListBlocksFrom && s64{g} == FreeListPagePair();
    if (!freeList) {
        for (u32 sector : kEvenPageSectors) {
            SectorCodeSet(out, sector);
        }
        return;
    }
    FieldPut(out, kFreePairsAt, m_FreePairs[dut]);
    const u32 freeStart = m_dev_blocks - m_FreeBlocks;
    for (u32 j = 0; j < m_FreePairs[dut]; ++j) {
        FieldPut(out, kFreeListAt + kFieldBytes * j, MapEntry(dut, freeStart + 2 * j));
    }
    for (u32 sector = 0; sector < m_mainarea_sz_bytes / kSectorBytes; ++sector) {
        SectorCodeSet(out, sector);
    }
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                             ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (!IsPatched(block, page)) {
        return;
    }
    const u8* imagePage = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memcpy(m_TablePage_p[dut], imagePage, m_page_sz_bytes);
        TablePagePatch(dut, block, page, m_TablePage_p[dut]);
        data[dut] = m_TablePage_p[dut];
    }
}

