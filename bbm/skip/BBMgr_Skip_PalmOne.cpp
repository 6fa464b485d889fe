// "Skip PalmOne": skip bad blocks, and replace page 15 of image block 0 on each socket by a table
// page of that socket's bad blocks between two magic words, with a CRC-32 behind the main area.
// Devices with more than two bad blocks among blocks 0 to 3 are refused.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <array>
#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_PalmOne.cpp";
const char* const kNoMemory = "No enough memory for the PalmOne table pages";

constexpr u32 kTableBlock = 0;
constexpr u32 kTablePage = 15;
// Blocks below this one are the early blocks; at most two of them may be bad.
constexpr u32 kEarlyBlocks = 4;
constexpr u32 kEarlyBadAllowed = 2;
// Large pages keep the CRC behind the spare's marker byte; other pages put it at the main
// area's end, where the mark offset of 5 keeps the marker clear of it.
constexpr u32 kLargePageMainWords = 2048;
constexpr u32 kLargePageMarkOffset = 0;
constexpr u32 kSmallPageMarkOffset = 5;

// Table page fields.
constexpr u32 kMagicAt = 0;
constexpr u32 kCountAt = 4;
constexpr u32 kEntriesAt = 8;
constexpr u32 kFieldBytes = 4;
constexpr u32 kCrcPolynomial = 0x04C11DB7u;

// Most-significant-bit-first CRC-32 table of the polynomial 0x04C11DB7.
constexpr std::array<u32, 256> crc32_init()
{
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 0x80000000u) ? (r << 1) ^ kCrcPolynomial : r << 1;
        }
        table[i] = r;
    }
    return table;
}
constexpr std::array<u32, 256> crctab = crc32_init();
} // namespace

class BBMgr_Skip_PalmOne : public BadBlockMgr {
public:
    BBMgr_Skip_PalmOne(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_PalmOne>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override
    {
        SkipTranslateAnyDut(logical, physical, 0, __LINE__, kFile);
    }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_PalmOne() override;

    static constexpr u32 m_magic_start = 0xBAADFACEu;
    static constexpr u32 m_magic_end = 0xCAFEDEAFu;

private:
    bool MapBlocks();
    void TablePageBuild(u32 dut);

    // The first four bytes, inverted, seed the register; the rest are shifted in behind them.
    static u32 calc_crc(const u8* buffer, u32 length);

    DutHostBuffers m_table_page;
    // Per DUT: the listed bad blocks as mapped for the table, and their number.
    u32* m_block_array_p[MAX_SOCKET_NUM] = {};
    u32 m_block_count[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER("Skip PalmOne", kFile, 39, BBMgr_Skip_PalmOne::Construct)

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne()
{
    dbgprintf("BBMgr_Skip_PalmOne: dtor\n");
    for (u32*& blocks : m_block_array_p) {
        if (blocks != nullptr) {
            m_api_p->MemFree(blocks);
            blocks = nullptr;
        }
    }
    m_table_page.Release();
}

void BBMgr_Skip_PalmOne::Initialize()
{
    // The block array holds every entry a list can carry.
    const u32 arrayBytes = static_cast<u32>(sizeof(u32)) * (m_blk_bad_max + 1);
    for (u32*& blocks : m_block_array_p) {
        if (blocks == nullptr) {
            blocks = static_cast<u32*>(m_api_p->MemAlloc(arrayBytes));
            if (blocks == nullptr) {
                m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoMemory);
            }
            std::memset(blocks, 0xFF, arrayBytes);
        }
    }
    // The engine programs and verifies the page's bytes: on a 16-bit device twice its words.
    m_table_page.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_bb_mark_offset = m_mainarea_sz_words == kLargePageMainWords ? kLargePageMarkOffset : kSmallPageMarkOffset;
    BadBlockMgr::Initialize();
}

u32 BBMgr_Skip_PalmOne::NumBlocksProgGet()
{
    const u32 capacity = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

void BBMgr_Skip_PalmOne::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    if (block != kTableBlock || page != kTablePage) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        TablePageBuild(dut);
        data[dut] = m_table_page[dut];
    }
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify()
{
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    return MapBlocks() || noSocketLeft;
}

bool BBMgr_Skip_PalmOne::MapBlocks()
{
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32 early = 0;
        m_block_count[dut] = m_bad_blk_listed[dut];
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            const u32 block = m_bad_blk_list[dut][k].bad_blk;
            m_block_array_p[dut][k] = block;
            if (block < kEarlyBlocks && ++early > kEarlyBadAllowed) {
                const std::string text =
                    TextFormat("Too many early bad blocks on Skt%d", static_cast<int>(SocketNumChange(dut + 1)));
                noSocketLeft = DutFail(dut, text.c_str()) || noSocketLeft;
            }
        }
    }
    return noSocketLeft;
}

void BBMgr_Skip_PalmOne::TablePageBuild(u32 dut)
{
    u8* page = m_table_page[dut];
    const u32 pageBytes = m_table_page.Bytes();
    const u32 mainBytes = m_mainarea_sz_words;
    std::memset(page, 0xFF, pageBytes);

    // A field that would run past the page is left out.
    const u32 crcAt = m_bb_mark_offset == 0 ? mainBytes + 1 : mainBytes & ~3u;
    auto put = [&](u32 at, u32 value) {
        if (at + kFieldBytes <= pageBytes) {
            ByteFields::PutLE32(page + at, value);
        }
    };
    const u32 count = m_block_count[dut];
    put(kMagicAt, m_magic_start);
    put(kCountAt, count);
    for (u32 k = 0; k < count; ++k) {
        put(kEntriesAt + kFieldBytes * k, m_block_array_p[dut][k]);
    }
    put(kEntriesAt + kFieldBytes * count, m_magic_end);
    put(crcAt, calc_crc(page, mainBytes));
}

u32 BBMgr_Skip_PalmOne::calc_crc(const u8* buffer, u32 length)
{
    u32 r = ~ByteFields::GetBE32(buffer);
    for (u32 k = 4; k < length; ++k) {
        r = crctab[r >> 24] ^ (r << 8 | buffer[k]);
    }
    return ~r;
}
