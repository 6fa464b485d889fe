// "Skip_iMX51_2Kpage": the image skips bad blocks from block 0; only the image blocks of up to 16
// partitions (given in main-area bytes) are programmed; page 0 of the last two device blocks
// carries the flash bad-block table an i.MX51 target reads on its 2048 + 64-byte pages: the
// mirror ("1tbB") in block device blocks - 2, the main copy ("Bbt0") in the last block. Each
// copy is a linear 2112-byte page: the bitmap in bytes 0-511, the signature, version 1 and three
// 0xFF bytes at 512-519, the controller's 8-byte BCH parity of bytes 0-519 at 520-527, all else
// 0xFF. The bitmap's 512 bytes describe at most 2048 blocks.
#include "BBSchemeRegistration.h"
#include "FlashBbtPage.h"
#include "HostBuffer.h"
#include "TextFormat.h"
#include "ecc/Imx51Bch.h"
#include "partition/OptionBadValue.h"
#include "partition/PartitionBlockTables.h"
#include "partition/PartitionGapPass.h"
#include "partition/QmpPartitionOptions.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

#include <cstring>

namespace {

constexpr const char* kFile = "..\\BBMgr_Skip_iMX51_2Kpage.cpp";
const char* const kOptNumber = "SMP Partition Number";
const QmpPartitionOptions::Names kSmp{"SMP Partition %d Start", "SMP Partition %d End", "SMP Partition %d Length",
                                      nullptr};
const char* const kOptMarkOffset = "Bad Block Marker Offset";
const char* const kNoMemory = "No Enough memory allocated\n";

constexpr u32 kPartitions = QmpPartitionOptions::QMP_PARTITIONS;
constexpr u32 kNoBlock = PartitionBlockTables::NO_BLOCK;
constexpr u32 kMainBytes = 2048;
constexpr u32 kTablePageBytes = 2112;
constexpr u32 kTableCopies = 2;
constexpr u32 kDutAreaBytes = kTableCopies * kTablePageBytes;  // mirror page, then main page
constexpr u32 kBitmapBytes = 512;
constexpr u32 kMaxBlocks = kBitmapBytes * FlashBbt::BLOCKS_PER_BYTE;
constexpr u32 kDescriptorAt = 512;
constexpr u32 kParityAt = kDescriptorAt + 8;
// The descriptor after the signature: version 1 and three 0xFF bytes.
constexpr u8 kDescriptorTail[] = {FlashBbt::VERSION, 0xFF, 0xFF, 0xFF};

// The copy of each page of the DUT area, in area order.
constexpr FlashBbt::TABLE_COPY_E kAreaCopy[kTableCopies] = {FlashBbt::TABLE_MIRROR, FlashBbt::TABLE_MAIN};

} // namespace

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
public:
    BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_iMX51_2Kpage>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_BlockMap_p.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    // Each device set starts from empty bad-block lists.
    void NewDevicesNotify() override { BBMgr_Skip::NewDevicesNotify(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_iMX51_2Kpage() override { dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n"); }

private:
    struct Partition {
        u32 start;
        u32 end;  // all ones: none
        u32 length;
    };

    void PartitionsRead();
    void ProgramFlagsSet();
    void TablesPrepare();
    // Both table pages of DUT `dut` from its bad-block list.
    void TablesBuild(u32 dut);
    static void ParseBlockNum(u32 block, u32& byte, u8& mask);
    u8* TablePage(u32 dut, u32 areaPage) const { return m_TableBuf_p.Get() + kDutAreaBytes * dut + kTablePageBytes * areaPage; }
    u32 TableBlock(u32 areaPage) const { return m_dev_blocks - kTableCopies + areaPage; }

    u32 m_num_partitions = 0;
    Partition m_part[kPartitions] = {};
    PartitionBlockTables m_BlockMap_p;
    HostBuffer m_TableBuf_p;
};

BB_SCHEME_REGISTER("Skip_iMX51_2Kpage", kFile, 197, BBMgr_Skip_iMX51_2Kpage::Construct)

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
{
    u32 offset = 0;
    if (m_api_p->SpecialFeatureGet(kOptMarkOffset, &offset)) {
        m_bb_mark_offset = offset;
    }
}

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    BBMgr_Skip::Initialize();
    PartitionsRead();
    if (m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes != kTablePageBytes) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    // Entries of blocks 2048 and up would fall on the descriptor and the parity.
    if (m_dev_blocks > kMaxBlocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, FlashBbt::kBitmapTooSmall);
    }
    // The engine reads the mark from this spare word.
    if (m_bb_mark_offset >= m_spare_sz_words) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptMarkOffset);
    }
    m_BlockMap_p.Take(m_api_p, m_dev_blocks, __LINE__, kFile, kNoMemory);
    ProgramFlagsSet();
    TablesPrepare();
}

// Options in main-area bytes: a start in its block, an end as the last block it covers whole, a
// length rounded up to whole blocks.
void BBMgr_Skip_iMX51_2Kpage::PartitionsRead()
{
    u32 number = 0;
    SFValueGetPrivate(kOptNumber, &number, __LINE__, kFile);
    if (number > kPartitions) {
        OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptNumber);
    }
    u32 start[kPartitions] = {};
    u32 end[kPartitions] = {};
    u32 length[kPartitions] = {};
    u32 span[kPartitions] = {};
    QmpPartitionOptions::Rules rules;
    rules.count = number;
    const u32 blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
    QmpPartitionOptions::Read(*this, kSmp, rules, {start, end, length, span}, kFile, [&](u32 j) {
        Partition& p = m_part[j];
        p.start = start[j] / blockBytes;
        p.end = static_cast<u32>((u64{end[j]} + 1) / blockBytes) - 1;
        p.length = length[j] / blockBytes + (length[j] % blockBytes != 0 ? 1 : 0);
        if (p.end > m_dev_blocks && p.end != kNoBlock) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, QmpPartitionOptions::kEndExceedsDevice);
        }
        if (p.start >= m_dev_blocks) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, kSmp.start, j + 1);
        }
        if (u64{p.start} + p.length > m_dev_blocks) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, kSmp.length, j + 1);
        }
    });
    m_num_partitions = number;
}

// Each partition's data on and the rest of its range off; after the last partition's end only
// the two table blocks stay on.
void BBMgr_Skip_iMX51_2Kpage::ProgramFlagsSet()
{
    s64 lastEnd = -1;
    for (u32 j = 0; j < m_num_partitions; ++j) {
        const Partition& p = m_part[j];
        const s64 end = static_cast<s32>(p.end);
        PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, p.start, p.length, true);
        PartitionGapPass::SwitchRange(m_api_p, m_dev_blocks, s64{p.start} + p.length, end - p.start - p.length + 1, false);
        lastEnd = end;
    }
    for (s64 block = lastEnd + 1; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, static_cast<u32>(block), block >= m_dev_blocks - kTableCopies);
    }
    m_api_p->BlockOpMapCommit();
}

// Both pages of every DUT area: erased bytes, the descriptor and the parity of an empty bitmap.
void BBMgr_Skip_iMX51_2Kpage::TablesPrepare()
{
    m_TableBuf_p.Take(m_api_p, kDutAreaBytes * MAX_SOCKET_NUM, 0xFF, __LINE__, kFile, kNoMemory);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 k = 0; k < kTableCopies; ++k) {
            u8* page = TablePage(dut, k);
            FlashBbt::SignatureWrite(page + kDescriptorAt, kAreaCopy[k]);
            std::memcpy(page + kDescriptorAt + FlashBbt::SIGNATURE_BYTES, kDescriptorTail, sizeof kDescriptorTail);
            ECC_Skip_iMX51_8BYTE(page, page + kParityAt);
        }
    }
}

void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(u32 block, u32& byte, u8& mask)
{
    byte = FlashBbt::EntryByte(block);
    mask = FlashBbt::EntryMask(block);
}

void BBMgr_Skip_iMX51_2Kpage::TablesBuild(u32 dut)
{
    for (u32 k = 0; k < kTableCopies; ++k) {
        u8* page = TablePage(dut, k);
        std::memset(page, FlashBbt::ALL_GOOD, kBitmapBytes);
        for (u32 i = 0; i < m_bad_blk_listed[dut]; ++i) {
            u32 byte = 0;
            u8 mask = 0;
            ParseBlockNum(m_bad_blk_list[dut][i].bad_blk, byte, mask);
            if (byte < kBitmapBytes) {
                page[byte] &= mask;
            }
        }
        ECC_Skip_iMX51_8BYTE(page, page + kParityAt);
    }
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify()
{
    if (BBMgr_Skip::BadBlocksReadNotify()) {
        return true;
    }
    // A DUT whose image would reach the table blocks, or whose table block is bad, cannot take
    // the tables.
    u8 noRoom = 0;
    bool noSocketLeft = DutsWithoutRoomFail(m_dev_blocks - m_blk_bad_max - 1, m_dev_blocks - kTableCopies, noRoom);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_BlockMap_p.Fill(dut, kNoBlock);
        TablesBuild(dut);
        if ((noRoom >> dut) & 1u) {
            continue;
        }
        u32* map = m_BlockMap_p[dut];
        for (u32 logical = 0; logical < m_dev_blocks - m_blk_bad_max; ++logical) {
            map[logical] = SkipTranslateDut(dut, logical, 0);
        }
        for (u32 k = 0; k < kTableCopies; ++k) {
            map[TableBlock(k)] = TableBlock(k);
        }
        for (u32 i = 0; i < m_bad_blk_listed[dut]; ++i) {
            const u32 bad = m_bad_blk_list[dut][i].bad_blk;
            if (bad >= m_dev_blocks - kTableCopies && bad < m_dev_blocks && IsDutActive(dut)) {
                const std::string text = TextFormat("Bad block %d in the BB-Table area on Skt%d", static_cast<int>(bad),
                                                    static_cast<int>(SocketNumChange(dut + 1)));
                noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
                break;
            }
        }
    }
    return noSocketLeft;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                          ImagePageInfo& image)
{
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    if (page != 0 || block < m_dev_blocks - kTableCopies || block >= m_dev_blocks) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = TablePage(dut, block - (m_dev_blocks - kTableCopies));
    }
}
