// "Skip HCC EFFS": skip bad blocks, and replace the last page of image block 0 on each socket by
// the list page in which the HCC EFFS file system looks for the device's bad blocks.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_HCC_EFFS.cpp";
const char* const kNoMemory = "No enough memory for the EFFS list pages";
const char* const kBadGeometry = "Device geometry does not fit the EFFS list page";

// List page: a 2048-byte main area and its spare area.
constexpr u32 kMainBytes = 2048;
constexpr u8 kMagic[] = {0x42, 0x23, 0x1A, 0xBB};
constexpr u32 kMagicAt = 0;
constexpr u32 kCrcAt = 4;
constexpr u32 kCrcFrom = 8;
constexpr u32 kCountAt = 8;
constexpr u32 kEntriesAt = 10;
constexpr u32 kEntryBytes = 2;
constexpr u32 kSpareCheckAt = 2052;
constexpr u8 kSpareMagic[] = {0x53, 0x74, 0x98, 0x78};
constexpr u32 kSpareMagicAt = 2056;
constexpr u32 kLayoutEnd = kSpareMagicAt + sizeof(kSpareMagic);
// The most entries between the count and the main area's end, and the blocks 16 bits number.
constexpr u32 kMostEntries = (kMainBytes - kEntriesAt) / kEntryBytes;
constexpr u32 kMostBlocks = 0x10000;

constexpr u32 kCrcPolynomial = 0x84088000u;
constexpr u32 kCrcSeed = 1;
constexpr u32 kSpareCheckStep = 0xFFFFu;
} // namespace

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_HCC_EFFS>(params); }

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    ~BBMgr_Skip_HCC_EFFS() override;

private:
    void ListPageBuild(u32 dut);
    static void CalculateECC_SpareArea(u8* out, const u8* data, u32 length);
    static u32 CRC32Helper(u32 crc, u8 byte);

    u32 m_page_bytes;
    DutHostBuffers m_list_page;
};

BB_SCHEME_REGISTER("Skip HCC EFFS", kFile, 166, BBMgr_Skip_HCC_EFFS::Construct)

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_page_bytes(m_dev_word_size * (m_mainarea_sz_words + m_spare_sz_words))
{
    // The list page's layout is fixed: a 2048-byte main area, the spare fields behind it, one
    // 16-bit entry per listed bad block inside the main area.
    if (m_mainarea_sz_bytes != kMainBytes || m_page_bytes < kLayoutEnd || m_blk_bad_max > kMostEntries ||
        m_dev_blocks > kMostBlocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadGeometry);
    }
}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS()
{
    dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
    m_list_page.Release();
}

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    BadBlockMgr::Initialize();
    m_list_page.Take(m_api_p, m_page_bytes, 0xFF, __LINE__, kFile, kNoMemory);
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify()
{
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        ListPageBuild(dut);
    }
    return noSocketLeft;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      ImagePageInfo& image)
{
    if (block != 0 || page != m_pages_per_blk - 1) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = m_list_page[dut];
    }
}

void BBMgr_Skip_HCC_EFFS::ListPageBuild(u32 dut)
{
    u8* page = m_list_page[dut];
    std::memset(page, 0xFF, m_page_bytes);
    std::memcpy(page + kMagicAt, kMagic, sizeof(kMagic));
    const u32 listed = m_bad_blk_listed[dut];
    ByteFields::PutLE16(page + kCountAt, listed);
    for (u32 k = 0; k < listed; ++k) {
        ByteFields::PutLE16(page + kEntriesAt + kEntryBytes * k, m_bad_blk_list[dut][k].bad_blk);
    }
    u32 crc = kCrcSeed;
    for (u32 at = kCrcFrom; at < kMainBytes; ++at) {
        crc = CRC32Helper(crc, page[at]);
    }
    ByteFields::PutLE32(page + kCrcAt, crc);
    CalculateECC_SpareArea(page + kSpareCheckAt, page, kMainBytes);
    std::memcpy(page + kSpareMagicAt, kSpareMagic, sizeof(kSpareMagic));
}

// One byte of the list page's CRC, least significant bit first.
u32 BBMgr_Skip_HCC_EFFS::CRC32Helper(u32 crc, u8 byte)
{
    for (int bit = 0; bit < 8; ++bit) {
        const u32 in = (byte >> bit) & 1u;
        crc = ((crc ^ in) & 1u) ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
    }
    return crc;
}

// XOR of 0xFFFF × (k + 1) over every set bit k of the data read as little-endian 32-bit words.
void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(u8* out, const u8* data, u32 length)
{
    u32 check = 0;
    u32 k = 0;
    for (u32 at = 0; at + 4 <= length; at += 4) {
        const u32 word = ByteFields::GetLE32(data + at);
        for (u32 bit = 0; bit < 32; ++bit, ++k) {
            if ((word >> bit) & 1u) {
                check ^= kSpareCheckStep * (k + 1);
            }
        }
    }
    ByteFields::PutLE32(out, check);
}
