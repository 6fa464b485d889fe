// "HUMAX UBI Style": the image's header block (image block 0, never programmed) lists up to 15
// partitions; each is laid onto its physical range of every socket with bad blocks skipped, and
// the free blocks of each UBI partition behind its image are prepared for the target's UBI layer:
// page 0 of each gets an erase-counter header carrying that partition's image sequence, as do the
// image's own blocks of a UBI partition whose page 0 is erased (their later pages stay erased).
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "TextFormat.h"
#include "UbiEcPage.h"
#include "ecc/BrcmBch4.h"
#include "partition/BBMgr_Qualcomm.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionMapWalk.h"
#include "platform/Ose.h"

#include <cstring>
#include <string>

namespace {
constexpr const char* kFile = "..\\BBMgr_HUMAX_UBI.cpp";

constexpr u32 kMaxPartitions = 15;
// The image header block: the partition count, the records (LStart, LSize, PStart, PSize) and
// one IsUBIFS byte per partition.
constexpr u32 kCountAt = 4;
constexpr u32 kCountBytes = 4;
constexpr u32 kRecordsAt = 512;
constexpr u32 kRecordBytes = 16;
constexpr u32 kRecordsBytes = kMaxPartitions * kRecordBytes;
constexpr u32 kFlagsAt = 752;
constexpr u8 kFlagUbi = 1;
constexpr u8 kFlagPlain = 0;
constexpr u32 kHeaderBlocks = 1;
// The debug trace of translations covers the last blocks of the layout.
constexpr u32 kTracedBlocks = 9;

const char* const kNoPartitions = "Image Error: Number of Partitions set to 0.";
const char* const kNoMemory = "No enough memory for the UBI erase-counter pages";
const char* const kPageUnfit = "HUMAX UBI Style needs a main area of whole 512-byte sectors with 16 spare bytes each";

struct PartitionRecord {
    u32 LStart;
    u32 LSize;
    u32 PStart;
    u32 PSize;
    u32 Blanks() const { return PSize - LSize; }
    u32 FirstImageBlock() const { return LStart + kHeaderBlocks; }
    u32 LastImageBlock() const { return LStart + LSize; }
};

struct BlankRange {
    u32 start;
    u32 end;  // exclusive
};
} // namespace

class BBMgr_HUMAXUBI : public BBMgr_Qualcomm {
public:
    BBMgr_HUMAXUBI(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HUMAXUBI>(params); }

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_HUMAXUBI() override;

private:
    void Refuse(u16 line, const std::string& text) const;
    void ImageBytesRead(u64 offset, u8* into, u32 bytes, const char* what) const;
    void PartitionsRead();
    void PartitionCheck(u32 p, const PartitionRecord& r) const;
    void ProgramMapSet();
    void EcPagesBuild();
    void MapBlocks(u32 dut);
    // The UBI partition whose image blocks, or whose blank blocks, hold `block`; -1 for none.
    int UbiImagePartitionOf(u32 block) const;
    int BlankPartitionOf(u32 block) const;
    bool PageErased(const u8* page) const;
    // Hands `page` to every DUT that has a block for `block`, nothing to the others.
    void DutsWithBlockGet(u32 block, u32 pageNum, u8* page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], bool blank);

    u32 m_num_partitions = 0;
    PartitionRecord m_partitions[kMaxPartitions] = {};
    u8 IsUBIFS[kMaxPartitions] = {};
    u32 m_HeaderBlocks = kHeaderBlocks;
    u32 m_tot_img_blks = 0;
    u32 m_tot_real_img_blks = 0;
    BlankRange m_Blank_info[kMaxPartitions] = {};
    PartitionBlockTables m_dwBlockMap;
    u8* m_ECPage_p[kMaxPartitions] = {};
    u32 blankdatacheck = 0;
    u32 currentblocknum = 0;
};

BB_SCHEME_REGISTER("HUMAX UBI Style", kFile, 250, BBMgr_HUMAXUBI::Construct)

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI()
{
    dbgprintf("BBMgr_HUMAXUBI: dtor\n");
    for (u8*& page : m_ECPage_p) {
        if (page != nullptr) {
            m_api_p->MemFree(page);
            page = nullptr;
        }
    }
    m_dwBlockMap.Release();
}

void BBMgr_HUMAXUBI::Refuse(u16 line, const std::string& text) const
{
    m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, kFile, text.c_str());
}

void BBMgr_HUMAXUBI::ImageBytesRead(u64 offset, u8* into, u32 bytes, const char* what) const
{
    void* buffer = into;
    if (m_api_p->ImageDataRead(offset, &buffer, bytes) < bytes || buffer == nullptr) {
        Refuse(__LINE__, TextFormat("Image Error: cannot read %s", what));
    }
    if (buffer != into) {
        std::memcpy(into, buffer, bytes);
    }
}

void BBMgr_HUMAXUBI::Initialize()
{
    dbgprintf("BBMgr_HUMAXUBI::Initialize\n");
    BBMgr_Qualcomm::Initialize();
    for (BlankRange& blank : m_Blank_info) {
        blank = {};
    }
    blankdatacheck = 0;
    currentblocknum = 0;
    // The erase-counter page carries the BCH-4 code: its sectors must fit the page.
    if (m_mainarea_sz_bytes == 0 || m_mainarea_sz_bytes % BRCM_BCH_SECTOR_BYTES != 0 ||
        m_mainarea_sz_bytes / BRCM_BCH_SECTOR_BYTES * BRCM_BCH_SLICE_BYTES > m_spare_sz_bytes) {
        Refuse(__LINE__, kPageUnfit);
    }
    PartitionsRead();
    ProgramMapSet();
    m_dwBlockMap.Take(m_api_p, m_img_blocks, __LINE__, kFile);
    EcPagesBuild();
    dbgprintf("UBI Loading complite\n");
}

void BBMgr_HUMAXUBI::PartitionsRead()
{
    u8 countBytes[kCountBytes];
    u8 records[kRecordsBytes];
    ImageBytesRead(kCountAt, countBytes, kCountBytes, "the partition count");
    ImageBytesRead(kRecordsAt, records, kRecordsBytes, "the partition records");
    ImageBytesRead(kFlagsAt, IsUBIFS, kMaxPartitions, "the IsUBIFS flags");
    const u32 count = ByteFields::GetLE32(countBytes);
    dbgprintf("m_num_partitions = %d\n", static_cast<int>(count));
    std::string flags = "IsUBIFS = ";
    for (u8 flag : IsUBIFS) {
        flags += TextFormat("0x%X ", flag);
    }
    dbgprintf("%s\n", flags.c_str());
    if (count > kMaxPartitions) {
        Refuse(__LINE__, TextFormat("Image Error: Number of Partitions is over %d.", static_cast<int>(kMaxPartitions)));
    }
    // The records' words lie in the bus's byte order.
    if (m_dev_width == 16) {
        BBMgr_SwapEndian(records, kRecordsBytes, nullptr, 16);
    }
    m_tot_img_blks = m_HeaderBlocks;
    m_num_partitions = 0;
    for (u32 p = 0; p < count; ++p) {
        const u8* at = records + kRecordBytes * p;
        const PartitionRecord r{ByteFields::GetLE32(at), ByteFields::GetLE32(at + 4), ByteFields::GetLE32(at + 8),
                                ByteFields::GetLE32(at + 12)};
        dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", static_cast<int>(p),
                  static_cast<int>(r.LStart), static_cast<int>(r.LSize), static_cast<int>(r.PStart),
                  static_cast<int>(r.PSize));
        if (r.LSize == 0) {
            break;
        }
        PartitionCheck(p, r);
        m_partitions[p] = r;
        m_num_partitions = p + 1;
        m_tot_img_blks += r.LSize;
    }
    if (m_num_partitions == 0) {
        Refuse(__LINE__, kNoPartitions);
    }
    m_tot_real_img_blks = m_tot_img_blks;
    dbgprintf("m_tot_img_blks = %d\n", static_cast<int>(m_tot_img_blks));
    dbgprintf("m_tot_real_img_blks = %d\n", static_cast<int>(m_tot_real_img_blks));
}

// A record must lie inside the image and the device, follow the previous partition in the image,
// keep clear of the other partitions on the device and say whether it is a UBI partition.
void BBMgr_HUMAXUBI::PartitionCheck(u32 p, const PartitionRecord& r) const
{
    const int index = static_cast<int>(p);
    if (IsUBIFS[p] != kFlagUbi && IsUBIFS[p] != kFlagPlain) {
        Refuse(__LINE__, TextFormat("Image Error: IsUBIFS of partition %d is neither 0 nor 1.", index));
    }
    if (r.LSize > r.PSize) {
        Refuse(__LINE__, TextFormat("Image Error: LSize of partition %d exceeds its PSize.", index));
    }
    if (u64{r.PStart} + r.PSize > m_dev_blocks) {
        Refuse(__LINE__, TextFormat("Image Error: partition %d exceeds device size.", index));
    }
    if (r.LStart != m_tot_img_blks - m_HeaderBlocks) {
        Refuse(__LINE__, TextFormat("Image Error: LStart of partition %d does not follow the partition before.", index));
    }
    if (u64{r.LStart} + m_HeaderBlocks + r.LSize > m_img_blocks) {
        Refuse(__LINE__, TextFormat("Image Error: partition %d exceeds image size.", index));
    }
    for (u32 q = 0; q < p; ++q) {
        const PartitionRecord& other = m_partitions[q];
        if (r.PStart < other.PStart + other.PSize && other.PStart < r.PStart + r.PSize) {
            Refuse(__LINE__, TextFormat("Image Error: partition %d overlaps partition %d.", index, static_cast<int>(q)));
        }
    }
}

void BBMgr_HUMAXUBI::ProgramMapSet()
{
    m_api_p->BlockOpMapSet(MAP_PROGRAM, 0, false);
    m_api_p->BlockOpMapCommit();
    for (u32 p = 0; p < m_num_partitions; ++p) {
        const PartitionRecord& r = m_partitions[p];
        if (IsUBIFS[p] != kFlagUbi) {
            continue;
        }
        for (u32 block = r.FirstImageBlock(); block <= r.LastImageBlock(); ++block) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        }
        m_api_p->BlockOpMapCommit();
        const u32 dwSt = m_tot_img_blks;
        const u32 dwEnd = dwSt + r.Blanks();
        if (dwSt >= m_img_blocks) {
            m_api_p->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: dwSt < m_img_blocks");
        }
        if (dwEnd >= m_img_blocks) {
            m_api_p->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: dwEnd < m_img_blocks");
        }
        m_Blank_info[p] = {dwSt, dwEnd};
        dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", static_cast<int>(p), static_cast<int>(dwSt),
                  static_cast<int>(r.PSize), static_cast<int>(r.LSize), static_cast<int>(dwEnd));
        for (u32 block = dwSt; block < dwEnd; ++block) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        }
        m_api_p->BlockOpMapCommit();
        m_tot_img_blks = dwEnd;
    }
    for (u32 block = m_tot_img_blks; block < m_img_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    m_api_p->BlockOpMapCommit();
    for (u32 p = 0; p < m_num_partitions; ++p) {
        dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", static_cast<int>(p), static_cast<int>(m_Blank_info[p].start),
                  static_cast<int>(m_Blank_info[p].end));
    }
}

void BBMgr_HUMAXUBI::EcPagesBuild()
{
    for (u32 p = 0; p < m_num_partitions; ++p) {
        if (IsUBIFS[p] != kFlagUbi) {
            dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(p));
            continue;
        }
        // The image sequence: from the erase-counter header in page 0 of the partition's first block.
        const u64 partitionStart = u64{m_page_sz_bytes} * m_pages_per_blk * m_partitions[p].FirstImageBlock();
        u8 seq[UBI_IMAGE_SEQ_BYTES];
        ImageBytesRead(partitionStart + UBI_IMAGE_SEQ_AT, seq, UBI_IMAGE_SEQ_BYTES, "the image sequence");
        dbgprintf("UBI[%d]'s PartitionStart = %0X\n", static_cast<int>(p), static_cast<u32>(partitionStart));
        dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", static_cast<int>(p), seq[0], seq[1], seq[2], seq[3]);
        if (m_ECPage_p[p] != nullptr) {
            continue;
        }
        m_ECPage_p[p] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (m_ECPage_p[p] == nullptr) {
            Refuse(__LINE__, kNoMemory);
        }
        if (!UbiEcPageBuild(m_ECPage_p[p], m_mainarea_sz_bytes, m_spare_sz_bytes, seq)) {
            Refuse(__LINE__, kPageUnfit);
        }
        BBMgr_SwapEndian(m_ECPage_p[p], m_page_sz_bytes, nullptr, 0);
    }
}

void BBMgr_HUMAXUBI::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    m_dwBlockMap.Translate(logical, physical);
    if (logical < m_tot_img_blks && logical + kTracedBlocks >= m_tot_img_blks) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            dbgprintf("skt = %d, blk = %d, actual blk = %d\n", static_cast<int>(SocketNumChange(dut + 1)),
                      static_cast<int>(logical), static_cast<int>(physical[dut]));
        }
    }
}

bool BBMgr_HUMAXUBI::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_HUMAXUBI::BadBlocksReadNotify\n");
    const bool noSocketLeft = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (!noSocketLeft) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (IsDutActive(dut)) {
                MapBlocks(dut);
            }
        }
    }
    blankdatacheck = 0;
    currentblocknum = 0;
    dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", static_cast<int>(blankdatacheck),
              static_cast<int>(currentblocknum));
    return noSocketLeft;
}

void BBMgr_HUMAXUBI::MapBlocks(u32 dut)
{
    using namespace PartitionMapWalk;
    dbgprintf("BBMgr_HUMAXUBI::MapBlocks \n");
    m_dwBlockMap.Fill(dut, PartitionBlockTables::NO_BLOCK);
    u32* table = m_dwBlockMap[dut];
    const BlockList bad = BlockList::Listed(*this, dut);
    for (u32 p = 0; p < m_num_partitions; ++p) {
        const PartitionRecord& r = m_partitions[p];
        if (bad.CountIn(r.PStart, r.PStart + r.PSize - 1) > r.Blanks()) {
            NoRoomReport(m_api_p, dut, p, NO_ROOM_SKT);
        }
        dbgprintf("part: %d, logBlock = %d, logEnd = %d, PhyBlock = %d, phyEnd = %d\n", static_cast<int>(p),
                  static_cast<int>(r.FirstImageBlock()), static_cast<int>(r.LastImageBlock()),
                  static_cast<int>(r.PStart), static_cast<int>(r.PStart + r.PSize));
        PartitionInDeviceAssert(m_api_p, r.FirstImageBlock(), r.LastImageBlock(), m_dev_blocks, kFile);
        Walk(bad, r.FirstImageBlock(), r.LastImageBlock(), r.PStart, table, m_dwBlockMap.Entries());
    }
    // The blank blocks of a UBI partition take its good blocks behind its image.
    for (u32 p = 0; p < m_num_partitions; ++p) {
        const PartitionRecord& r = m_partitions[p];
        if (IsUBIFS[p] != kFlagUbi) {
            continue;
        }
        const BlankRange& blank = m_Blank_info[p];
        dbgprintf("ubi: %d, dwSt = %d, dwNextSt = %d\n", static_cast<int>(p), static_cast<int>(blank.start),
                  static_cast<int>(blank.end));
        for (u32 n = 0; n < r.Blanks(); ++n) {
            const u32 logical = blank.start + n;
            const u32 candidate = r.PStart + r.LSize + n;
            const u32 physical = SkipTranslateDut(dut, candidate, r.PStart);
            dbgprintf("m_dwBlockMap[%d][%d] = %d --> ", static_cast<int>(dut), static_cast<int>(logical),
                      static_cast<int>(candidate));
            table[logical] = physical < r.PStart + r.PSize ? physical : PartitionBlockTables::NO_BLOCK;
            dbgprintf("m_dwBlockMap[%d][%d] = %d\n", static_cast<int>(dut), static_cast<int>(logical),
                      static_cast<int>(table[logical]));
        }
    }
}

int BBMgr_HUMAXUBI::UbiImagePartitionOf(u32 block) const
{
    for (u32 p = 0; p < m_num_partitions; ++p) {
        const PartitionRecord& r = m_partitions[p];
        if (IsUBIFS[p] == kFlagUbi && block >= r.FirstImageBlock() && block <= r.LastImageBlock()) {
            return static_cast<int>(p);
        }
    }
    return -1;
}

int BBMgr_HUMAXUBI::BlankPartitionOf(u32 block) const
{
    for (u32 p = 0; p < m_num_partitions; ++p) {
        if (IsUBIFS[p] == kFlagUbi && block >= m_Blank_info[p].start && block < m_Blank_info[p].end) {
            return static_cast<int>(p);
        }
    }
    return -1;
}

bool BBMgr_HUMAXUBI::PageErased(const u8* page) const
{
    for (u32 k = 0; k < m_page_sz_bytes; ++k) {
        if (page[k] != 0xFF) {
            return false;
        }
    }
    return true;
}

void BBMgr_HUMAXUBI::DutsWithBlockGet(u32 block, u32 pageNum, u8* page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      bool blank)
{
    u32 physical[MAX_SOCKET_NUM];
    m_dwBlockMap.Translate(block, physical);
    mode = DATA_MODE_GANG;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = page;
        if (physical[dut] != PartitionBlockTables::NO_BLOCK || page == nullptr) {
            continue;
        }
        mode = DATA_MODE_PER_DUT;
        data[dut] = nullptr;
        if (blank) {
            dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n",
                      static_cast<int>(SocketNumChange(dut + 1)), static_cast<int>(block), static_cast<int>(pageNum));
        } else {
            dbgprintf("Skip to program : block_num == %d && page_num == %d on Skt = %d\n", static_cast<int>(block),
                      static_cast<int>(pageNum), static_cast<int>(SocketNumChange(dut + 1)));
        }
    }
    // With every DUT skipped nothing is left: the first pointer says so in gang mode.
    if (mode == DATA_MODE_PER_DUT && data[0] == nullptr && data[1] == nullptr && data[2] == nullptr && data[3] == nullptr) {
        mode = DATA_MODE_GANG;
    }
}

void BBMgr_HUMAXUBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    if (block < m_tot_real_img_blks) {
        const int p = UbiImagePartitionOf(block);
        if (p < 0) {
            return;
        }
        if (block != currentblocknum) {
            blankdatacheck = 0;
            currentblocknum = 0;
        }
        u8* out = data[0];
        if (page == 0 && PageErased(data[0])) {
            out = m_ECPage_p[p];
            blankdatacheck = 1;
            currentblocknum = block;
        } else if (blankdatacheck != 0) {
            out = nullptr;  // a block prepared for UBI: its later pages stay erased
        }
        DutsWithBlockGet(block, page, out, mode, data, false);
        return;
    }
    const int p = BlankPartitionOf(block);
    if (p < 0) {
        return;
    }
    u8* out = page == 0 && PageErased(data[0]) ? m_ECPage_p[p] : nullptr;
    DutsWithBlockGet(block, page, out, mode, data, true);
}
