// "Skip Avaya": the whole image laid out by plain skip translation over the device, and page 0
// of logical block 0 rewritten per socket with a partition header: where each of nine named
// partitions (options "QMP Partition 1" to "9") lies on that socket's device, in bytes of main
// area, with a BCH code of each main-area sector in the spare area. The partitions must follow
// one another without holes; blocks outside their data are switched off in the program map.
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "PartitionGapPass.h"
#include "QmpPartitionOptions.h"
#include "TextFormat.h"
#include "ecc/SectorBch13.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_Avaya.cpp";
const char* const kCheckFailed = "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!";
const char* const kNotContiguous = "Partition %d start %d not contiguous with Parition %d end %d\n";
const char* const kNoMemory = "No enough memory for the Avaya partition header";
const char* const kPageRefused = "Page too small for the Avaya header page";
const char* const kDeviceRefused = "Device too large for the Avaya header's 32-bit fields";
const char* const kMissing = "Missing parameter: %s";
const char* const kBadValue = "'%s' has bad value";

constexpr u32 kPartitions = QmpPartitionOptions::QMP_PARTITIONS;
using QmpPartitionOptions::UNUSED;

// The header: magic and entry count, then nine entries of offset, length, size (bytes of main
// area) and a 16-byte name; 32-bit fields little-endian, the rest zero.
constexpr u32 kHeadBytes = 428;
constexpr u32 kHeadBlockBytes = 1812;  // the four headers and 100 bytes more
constexpr u32 kMagic = 0xB005F1ADu;
constexpr u32 kEntries = 9;
constexpr u32 kCountAt = 4;
constexpr u32 kEntryAt = 8;
constexpr u32 kEntryBytes = 28;
constexpr u32 kLengthAt = 4;
constexpr u32 kSizeAt = 8;
constexpr u32 kNameAt = 12;
const char* const kNames[kEntries] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};

// The header page: the header, then 0xFF; spare bytes 1 and 2 a fixed pattern; sector s's BCH
// parity at spare s * (spare bytes / 4) + 3.
constexpr u32 kHeadBlock = 0;
constexpr u32 kHeadPage = 0;
constexpr u32 kSpareTag[2][2] = {{1, 0x85}, {2, 0x19}};  // spare byte, value
constexpr u32 kSectors = 4;
constexpr u32 kParityAfter = 3;
constexpr int kBchStrength = 8;
constexpr u32 kPageSlack = 100;  // the page buffers' bytes past the page

const char* const kOptStart = "QMP Partition %d Start";
const char* const kOptEnd = "QMP Partition %d End";
const char* const kOptLength = "QMP Partition %d Length";

s64 Signed(u32 value) { return static_cast<s32>(value); }
} // namespace

class BBMgr_Skip_Avaya : public BBMgr_Skip {
public:
    BBMgr_Skip_Avaya(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_Avaya>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        BBMgr_Skip::BlockNumTranslate(logical, physical);
    }
    u32 NumBlocksProgGet() override { return SkipProgCount(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Avaya() override;

    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start) override
    {
        BBMgr_Skip::BlockNumTranslate(logical, physical, start);
    }

    int GenerateHead();

private:
    bool Used(u32 index) const { return m_part_start[index] != UNUSED; }
    [[noreturn]] void Refuse(u16 line, const char* format, const char* option, u32 index) const;
    // What the gap pass and the header rely on, refused with 553 otherwise.
    void GapsCheck() const;
    void HeaderPartitionsCheck() const;
    void ContiguityCheck() const;
    void SectorParityWrite(u8* page) const;

    u32 m_part_start[kPartitions] = {};
    u32 m_part_end[kPartitions] = {};
    u32 m_part_length[kPartitions] = {};
    u32 m_part_span[kPartitions] = {};
    DutHostBuffers m_head_page_p;
    u32 m_blocksize = 0;
    u32 m_part_gap[kPartitions] = {};
    u8* m_head_p = nullptr;
};

BB_SCHEME_REGISTER("Skip Avaya", kFile, 267, BBMgr_Skip_Avaya::Construct)

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya()
{
    m_head_page_p.Release();
    if (m_head_p != nullptr) {
        m_api_p->MemFree(m_head_p);
        m_head_p = nullptr;
    }
}

void BBMgr_Skip_Avaya::Refuse(u16 line, const char* format, const char* option, u32 index) const
{
    const std::string name = TextFormat(option, static_cast<int>(index + 1));
    m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, kFile, TextFormat(format, name.c_str()).c_str());
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

void BBMgr_Skip_Avaya::Initialize()
{
    // Sector s's 512 bytes and its parity must lie in their quarter of the main and spare area.
    if (m_mainarea_sz_bytes / kSectors < SECTOR_BCH13_DATA_BYTES ||
        m_spare_sz_bytes / kSectors < kParityAfter + SECTOR_BCH13_PARITY_BYTES) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kPageRefused);
    }
    BadBlockMgr::Initialize();
    QmpPartitionOptions::Rules rules;
    rules.mandatory = false;
    QmpPartitionOptions::Read(*this, QmpPartitionOptions::kQmp, rules,
                              {m_part_start, m_part_end, m_part_length, m_part_span}, kFile);
    GapsCheck();
    PartitionGapPass::SwitchOffGaps(m_api_p, m_dev_blocks, m_part_start, m_part_length, kPartitions, m_part_gap, {});
    m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
    dbgprintf("m_blocksize = 0x%X\n", m_blocksize);
    m_api_p->BlockOpMapSet(MAP_PROGRAM, kHeadBlock, true);
    m_api_p->BlockOpMapCommit();
    ContiguityCheck();
    HeaderPartitionsCheck();

    if (m_head_p == nullptr) {
        m_head_p = static_cast<u8*>(m_api_p->MemAlloc(kHeadBlockBytes));
        if (m_head_p == nullptr) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoMemory);
        }
        std::memset(m_head_p, 0, kHeadBytes * MAX_SOCKET_NUM);
    }
    m_head_page_p.Take(m_api_p, m_page_sz_bytes + kPageSlack, 0xFF, __LINE__, kFile, kNoMemory);
}

void BBMgr_Skip_Avaya::GapsCheck() const
{
    // The pass counts from partition 1's start and takes each used partition's data to start at
    // or after the data before it and to end inside the device.
    if (!Used(0)) {
        Refuse(__LINE__, kMissing, kOptStart, 0);
    }
    for (u32 j = 0; j < kPartitions; ++j) {
        if (PartitionGapPass::GapOf(m_dev_blocks, m_part_start, m_part_length, j).blocks < 0) {
            Used(j) ? Refuse(__LINE__, kBadValue, kOptStart, j) : Refuse(__LINE__, kBadValue, kOptLength, j - 1);
        }
    }
    const u32 last = kPartitions - 1;
    if (Used(last) && Signed(m_part_start[last]) + Signed(m_part_length[last]) > m_dev_blocks) {
        Refuse(__LINE__, kBadValue, kOptLength, last);
    }
}

void BBMgr_Skip_Avaya::ContiguityCheck() const
{
    for (u32 n = 0; n + 1 < kPartitions && Used(n); ++n) {
        if (Used(n + 1) && m_part_start[n + 1] - 1 != m_part_end[n]) {
            m_api_p->EventLogPost(kCheckFailed);
            m_api_p->EventLogPost(TextFormat(kNotContiguous, static_cast<int>(n + 1), static_cast<int>(m_part_start[n + 1]),
                                             static_cast<int>(n), static_cast<int>(m_part_end[n]))
                                      .c_str());
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
    }
}

void BBMgr_Skip_Avaya::HeaderPartitionsCheck() const
{
    // Each entry spans from the end of the one before to its own end: every end must be given
    // and none may lie before the one before it, nor partition 1's before its start (bad blocks
    // at the start could then give it a negative size on a socket).
    for (u32 j = 0; j < kEntries; ++j) {
        if (m_part_end[j] == UNUSED) {
            Refuse(__LINE__, kMissing, kOptEnd, j);
        }
        const s64 before = j == 0 ? Signed(m_part_start[0]) : Signed(m_part_end[j - 1]);
        if (Signed(m_part_end[j]) < before) {
            Refuse(__LINE__, kBadValue, kOptEnd, j);
        }
    }
    if (u64{m_dev_blocks} * m_blocksize > 0xFFFFFFFFu) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kDeviceRefused);
    }
}

bool BBMgr_Skip_Avaya::BadBlocksReadNotify()
{
    if (BBMgr_Skip::BadBlocksReadNotify()) {
        return true;
    }
    GenerateHead();
    return false;
}

int BBMgr_Skip_Avaya::GenerateHead()
{
    // Each DUT's translations of partition 1's start and of the nine ends.
    u32 first[MAX_SOCKET_NUM];
    u32 ends[kEntries][MAX_SOCKET_NUM];
    BlockNumTranslate(m_part_start[0], first);
    for (u32 j = 0; j < kEntries; ++j) {
        BlockNumTranslate(m_part_end[j], ends[j]);
    }
    std::memset(m_head_p, 0, kHeadBytes * MAX_SOCKET_NUM);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* head = m_head_p + kHeadBytes * dut;
        ByteFields::PutLE32(head, kMagic);
        ByteFields::PutLE32(head + kCountAt, kEntries);
        u32 offset = first[dut] * m_blocksize;
        u32 size = 0;
        for (u32 j = 0; j < kEntries; ++j) {
            offset += size;
            size = (ends[j][dut] - offset / m_blocksize + 1) * m_blocksize;
            u8* entry = head + kEntryAt + kEntryBytes * j;
            ByteFields::PutLE32(entry, offset);
            ByteFields::PutLE32(entry + kLengthAt, m_part_length[j] * m_blocksize);
            ByteFields::PutLE32(entry + kSizeAt, size);
            std::memcpy(entry + kNameAt, kNames[j], std::strlen(kNames[j]));
        }
    }
    return 0;
}

void BBMgr_Skip_Avaya::SectorParityWrite(u8* page) const
{
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 s = 0; s < kSectors; ++s) {
        bch_ecc(page + s * (m_mainarea_sz_bytes / kSectors), SECTOR_BCH13_DATA_BYTES,
                spare + s * (m_spare_sz_bytes / kSectors) + kParityAfter, SECTOR_BCH13_PARITY_BYTES, kBchStrength);
    }
}

void BBMgr_Skip_Avaya::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& image)
{
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    if (block != kHeadBlock || page != kHeadPage) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* buffer = m_head_page_p[dut];
        std::memset(buffer, 0xFF, m_page_sz_bytes);
        std::memcpy(buffer, m_head_p + kHeadBytes * dut, kHeadBytes);
        for (const auto& [at, value] : kSpareTag) {
            buffer[m_mainarea_sz_bytes + at] = static_cast<u8>(value);
        }
        SectorParityWrite(buffer);
        data[dut] = buffer;
    }
}
