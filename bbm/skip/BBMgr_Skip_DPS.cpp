// "Skip with DPS": skip bad blocks, put the image's last four blocks on the four highest good
// blocks of each socket, and rewrite page 0 of those blocks per socket: the descriptor's block
// numbers move past that socket's bad blocks and every sector's Hamming code is recomputed.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_DPS.cpp";
const char* const kBadWidth = "device data width specified niether 16 nor 8!?";
const char* const kNoMemory = "Allocation of DPS Failed.";
const char* const kBadPageSize = "DPS descriptor needs pages of four 528 byte sectors";

// The descriptor blocks: the image's last four, at the device end.
constexpr u32 kDescriptorBlocks = 4;
constexpr u32 kDescriptorPage = 0;

// Descriptor page: four sectors of 512 data bytes and 16 spare bytes.
constexpr u32 kSectors = 4;
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorDataWords = 256;
constexpr u32 kSectorEccAt = 518;
constexpr u32 kBlockAt = 52;
constexpr u32 kBadCountAt = 68;
constexpr u32 kEntries = 16;
constexpr u32 kLastEntry = 15;
// Entries 0-8 at 104 + 48j, 9-15 at 120 + 48j.
constexpr u32 kEntryStride = 48;
constexpr u32 kEntryLowAt = 104;
constexpr u32 kEntryHighAt = 120;
constexpr u32 kEntryHighFirst = 9;
// The increasing run that is translated is at most this long.
constexpr u32 kRunMax = 14;

// Bad-block marks: low byte of spare words 0 and 53.
constexpr u16 kMarkTable[] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 15, 0};
constexpr u32 kMarkTableCodes = 56;
static_assert(sizeof(kMarkTable) / sizeof(kMarkTable[0]) == kMarkTableCodes);

constexpr u32 EntryAt(u32 entry)
{
    return (entry < kEntryHighFirst ? kEntryLowAt : kEntryHighAt) + kEntryStride * entry;
}
} // namespace

class BBMgr_Skip_DPS : public BadBlockMgr {
public:
    BBMgr_Skip_DPS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_DPS>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override;
    // The descriptor blocks are never verified or read.
    u32 NumBlocksReadGet() override { return DescriptorsStart(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    bool HasSpecialBBmark() override { return true; }
    const u16* GetSpecialBBmark() override { return m_mark_table_p; }
    ~BBMgr_Skip_DPS() override;

    virtual void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start);

private:
    // First logical block of the descriptor blocks (0 for an image of fewer than four blocks).
    u32 DescriptorsStart();
    // The (k+1)-th good block of a DUT counted down from the device's last block.
    u32 TopGoodBlock(u32 dut, u32 k) const;
    // A block number moved past the DUT's bad blocks, upward or downward.
    u32 TranslateUp(u32 dut, u32 value) const { return SkipTranslateDut(dut, value, 0); }
    u32 TranslateDown(u32 dut, u32 value) const;
    void DescriptorPatch(u32 dut, u8* page) const;
    static u32 make_ecc_256word(const u8* sector);

    DutHostBuffers m_page;
    u16* m_mark_table_p = nullptr;
};

BB_SCHEME_REGISTER("Skip with DPS", kFile, 84, BBMgr_Skip_DPS::Construct)

BBMgr_Skip_DPS::~BBMgr_Skip_DPS()
{
    dbgprintf("BBMgr_Skip_DPS: dtor\n");
    m_page.Release();
    if (m_mark_table_p != nullptr) {
        m_api_p->MemFree(m_mark_table_p);
        m_mark_table_p = nullptr;
    }
}

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadWidth);
    }
    // The descriptor's fields and codes lie across four whole sectors of the page.
    if (m_page_sz_bytes < kSectors * kSectorBytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadPageSize);
    }
    if (m_mark_table_p == nullptr) {
        m_mark_table_p = static_cast<u16*>(m_api_p->MemAlloc(sizeof(kMarkTable)));
        if (m_mark_table_p == nullptr) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoMemory);
        }
        std::memcpy(m_mark_table_p, kMarkTable, sizeof(kMarkTable));
    }
    m_page.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
}

u32 BBMgr_Skip_DPS::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

u32 BBMgr_Skip_DPS::DescriptorsStart()
{
    const u32 programmed = NumBlocksProgGet();
    return programmed > kDescriptorBlocks ? programmed - kDescriptorBlocks : 0;
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
{
    const u32 programmed = NumBlocksProgGet();
    if (logical < DescriptorsStart() || logical >= programmed) {
        SkipTranslateAnyDut(logical, physical, start, __LINE__, kFile);
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = TopGoodBlock(dut, programmed - 1 - logical);
    }
}

u32 BBMgr_Skip_DPS::TopGoodBlock(u32 dut, u32 k) const { return TranslateDown(dut, m_dev_blocks - 1 - k); }

u32 BBMgr_Skip_DPS::TranslateDown(u32 dut, u32 value) const
{
    // The lists are ascending: walk them from the highest block down.
    for (u32 k = m_bad_blk_listed[dut]; k > 0; --k) {
        if (m_bad_blk_list[dut][k - 1].bad_blk >= value) {
            --value;
        }
    }
    return value;
}

void BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (page != kDescriptorPage || block < DescriptorsStart()) {
        return;
    }
    const u8* imagePage = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memcpy(m_page[dut], imagePage, m_page_sz_bytes);
        DescriptorPatch(dut, m_page[dut]);
        data[dut] = m_page[dut];
    }
}

void BBMgr_Skip_DPS::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* pages[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(block, page, mode, pages, image);
    data = pages[0];
}

void BBMgr_Skip_DPS::DescriptorPatch(u32 dut, u8* page) const
{
    using namespace ByteFields;
    PutLE32(page + kBlockAt, TranslateUp(dut, GetLE32(page + kBlockAt)));
    PutLE32(page + kBadCountAt, m_bad_blk_listed[dut]);

    u32 entry[kEntries];
    for (u32 k = 0; k < kEntries; ++k) {
        entry[k] = GetLE32(page + EntryAt(k));
    }
    u32 run = 1;
    while (run < kRunMax && entry[run] > entry[run - 1]) {
        ++run;
    }
    for (u32 k = 0; k < run; ++k) {
        PutLE32(page + EntryAt(k), TranslateUp(dut, entry[k]));
    }
    PutLE32(page + EntryAt(kLastEntry), TranslateDown(dut, entry[kLastEntry]));

    for (u32 sector = 0; sector < kSectors; ++sector) {
        u8* data = page + kSectorBytes * sector;
        PutLE24(data + kSectorEccAt, make_ecc_256word(data));
    }
}

// Line parities of the 256 words' parities at bits 2i + x, column parities of the 16 bit
// positions at 16 + 2j + x, all inverted.
u32 BBMgr_Skip_DPS::make_ecc_256word(const u8* sector)
{
    u32 lineParity[2][8] = {};
    u32 column = 0;  // XOR of all words
    for (u32 w = 0; w < kSectorDataWords; ++w) {
        const u32 word = ByteFields::GetLE16(sector + 2 * w);
        column ^= word;
        u32 parity = word;
        for (u32 shift = 8; shift > 0; shift >>= 1) {
            parity ^= parity >> shift;
        }
        parity &= 1;
        for (u32 i = 0; i < 8; ++i) {
            lineParity[(w >> i) & 1][i] ^= parity;
        }
    }
    u32 code = 0;
    for (u32 i = 0; i < 8; ++i) {
        code |= lineParity[0][i] << (2 * i) | lineParity[1][i] << (2 * i + 1);
    }
    for (u32 j = 0; j < 4; ++j) {
        u32 columnParity[2] = {};
        for (u32 bit = 0; bit < 16; ++bit) {
            columnParity[(bit >> j) & 1] ^= (column >> bit) & 1;
        }
        code |= columnParity[0] << (16 + 2 * j) | columnParity[1] << (17 + 2 * j);
    }
    return ~code & 0xFFFFFFu;
}
