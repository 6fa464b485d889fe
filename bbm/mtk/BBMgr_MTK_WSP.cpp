// "WSP NAND Training": the image's blocks one to one on the user area from block 0, every bad
// block there replaced by a good block of the reserved area at the device end, and the device's
// two highest good blocks carrying the table pair the target reads: the next free replacement
// block, a good-block bit mask and the list of bad blocks, each table page with its own 22-bit
// parity code per 256 bytes in the spare.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "MtkSpareArea.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_WSP.cpp";
const char* const kOptBBTSize = "Bad Block Table Size";
const char* const kOptBitMaskSize = "Bit Mask Table Size";
const char* const kBadValue = "'%s' has bad value";
const char* const kImageTooLarge = "Image blks exceed device blks";
const char* const kImageTooSmall = "Image blks do not cover device blks";
const char* const kUbaInRba = "UBA start block is in RBA area.";
const char* const kPastDevice = "effective block number exceeds device size";
const char* const kNoMemory = "No enough memory for the WSP tables";
const char* const kReserveTooSmall = "Reserved block array too small, need:%d blocks on DUT%d \n";
const char* const kTableOverflow = "Bad block Table overflow : %d bad blocks on DUT%d \n";

// The RBA holds the replacements and the two table blocks: the list size + 2 blocks.
constexpr u32 kTableBlocks = 2;
constexpr u32 kUbaStart = 0;
constexpr u32 kOptionMax = 0xFFFF;  // both sizes are 16-bit
constexpr u32 kSpareAreaEnabled = 1;

// Table pages of each table block.
constexpr u32 kNextFreePage = 0;
constexpr u32 kNextFreeAt = 12;
constexpr u32 kBitMaskPage = 3;
constexpr u32 kListFirstPage = 4;
constexpr u32 kListEntryBytes = 2;

// The table pages' code: 8 chunks of 256 bytes, two 11-bit parity words each in the spare.
constexpr u32 kEccMainWordsAbove = 512;
constexpr u32 kEccChunks = 8;
constexpr u32 kEccChunkBytes = 256;
constexpr u32 kEccPositionBits = 11;
constexpr u32 kEccAt[kEccChunks] = {8, 12, 24, 28, 40, 44, 56, 60};
constexpr u32 kEccBytes = 4;

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }

} // namespace

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    BBMgr_MTK_WSP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) { dbgprintf("BBMgr_MTK_WSP::ctor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WSP>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_MTK_WSP() override;

    // Added after the destructor: each DUT's replacements, table blocks and tables; true = no
    // socket is left.
    virtual bool CalculateReplacementBlks();

private:
    u32 OptionRead(const char* name);
    // Raises through the host with this file's name (no text when `text` is empty).
    [[noreturn]] void Fail(u32 code, u16 line, const std::string& text) const;
    // The pages of the list: ceil(list bytes / half the main area).
    u32 ListPages() const;
    bool TablePageLay(u32 dut, u32 page, u8* main) const;
    void UpdateECCLargeBlk(u8* page) const;
    static u32 calculate_ecc1(const u8* chunk);
    static u32 calculate_ecc2(const u8* chunk);

    u32 m_usBBTSize = 0;
    u32 m_usBitMaskSize = 0;
    u32 m_rba_size = 0;
    u32 m_rba_start = 0;
    u32 m_uba_img_end = 0;
    u32 m_spare_area = 0;
    u32 m_next_free[MAX_SOCKET_NUM] = {};
    u32 m_table_blk[MAX_SOCKET_NUM][kTableBlocks] = {};
    DutHostBuffers m_BadBlkTable;
    DutHostBuffers m_BitMaskTable;
    DutHostBuffers m_page;
};

BB_SCHEME_REGISTER("WSP NAND Training", kFile, 148, BBMgr_MTK_WSP::Construct)

BBMgr_MTK_WSP::~BBMgr_MTK_WSP()
{
    dbgprintf("BBMgr_MTK_WSP: dtor\n");
    m_page.Release();
    m_BitMaskTable.Release();
    m_BadBlkTable.Release();
}

void BBMgr_MTK_WSP::Fail(u32 code, u16 line, const std::string& text) const
{
    m_api_p->ExceptionThrow(code, line, kFile, text.empty() ? nullptr : text.c_str());
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

u32 BBMgr_MTK_WSP::OptionRead(const char* name)
{
    u32 value = 0;
    SFValueGetPrivate(name, &value, __LINE__, kFile);
    if (value > kOptionMax) {
        Fail(EXC_OPERATION_ERROR, __LINE__, TextFormat(kBadValue, name));
    }
    return value;
}

u32 BBMgr_MTK_WSP::ListPages() const
{
    const u32 half = m_mainarea_sz_bytes / 2;
    return (m_usBBTSize + half - 1) / half;
}

void BBMgr_MTK_WSP::Initialize()
{
    m_usBBTSize = OptionRead(kOptBBTSize);
    m_usBitMaskSize = OptionRead(kOptBitMaskSize);
    dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
    dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));
    m_rba_size = m_usBBTSize + kTableBlocks;
    m_rba_start = m_rba_size < m_dev_blocks ? m_dev_blocks - m_rba_size : 0;
    m_uba_img_end = m_img_blocks > m_rba_size ? m_img_blocks - m_rba_size : 0;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();
    u32 spareArea = 0;
    m_spare_area = m_api_p->SpecialFeatureGet(m_spec_func_spare_area_type, &spareArea) ? spareArea : 0;

    if (m_img_blocks > m_dev_blocks) {
        Fail(EXC_OPERATION_ERROR, __LINE__, kImageTooLarge);
    }
    // The table blocks are the image's last two: an image short of the device end has none.
    if (m_img_blocks < m_dev_blocks) {
        Fail(EXC_OPERATION_ERROR, __LINE__, kImageTooSmall);
    }
    if (m_rba_size >= m_dev_blocks) {
        Fail(EXC_OPERATION_ERROR, __LINE__, kUbaInRba);
    }
    // Each table lies in the main areas of its pages.
    if (m_usBitMaskSize > m_mainarea_sz_bytes) {
        Fail(EXC_OPERATION_ERROR, __LINE__, TextFormat(kBadValue, kOptBitMaskSize));
    }
    if (kListFirstPage + ListPages() > m_pages_per_blk) {
        Fail(EXC_OPERATION_ERROR, __LINE__, TextFormat(kBadValue, kOptBBTSize));
    }
    m_BadBlkTable.Take(m_api_p, m_usBBTSize, 0xFF, __LINE__, kFile, kNoMemory);
    m_BitMaskTable.Take(m_api_p, m_usBitMaskSize, 0xFF, __LINE__, kFile, kNoMemory);
    m_page.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);

    for (u32 block = m_rba_start; block + kTableBlocks < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    for (u32 block = m_dev_blocks - kTableBlocks; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
    }
    m_api_p->BlockOpMapCommit();
}

u32 BBMgr_MTK_WSP::NumWordsProgPerPageGet(u32 block, u32)
{
    return m_mainarea_sz_words + (m_spare_prog_enabled || block >= m_uba_img_end ? m_spare_sz_words : 0);
}

u32 BBMgr_MTK_WSP::NumWordsReadPerPageGet(u32, u32)
{
    return m_mainarea_sz_words + (m_spare_area == kSpareAreaEnabled ? m_spare_sz_words : 0);
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() { return BadBlockMgr::BadBlocksReadNotify() || CalculateReplacementBlks(); }

bool BBMgr_MTK_WSP::CalculateReplacementBlks()
{
    bool noSocketLeft = false;
    const u32 listCapacity = m_usBBTSize / kListEntryBytes;
    const u32 maskBlocks = 8 * m_usBitMaskSize;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(m_BadBlkTable[dut], 0xFF, m_BadBlkTable.Bytes());
        std::memset(m_BitMaskTable[dut], 0xFF, m_BitMaskTable.Bytes());
        m_next_free[dut] = m_rba_start;
        m_table_blk[dut][0] = m_dev_blocks - 1;
        m_table_blk[dut][1] = m_dev_blocks - 2;
        const u32 listed = m_bad_blk_listed[dut];
        BadBlkTable* list = m_bad_blk_list[dut];
        for (u32 k = 0; k < listed; ++k) {
            list[k].replace_blk = list[k].bad_blk;
        }
        if (!IsDutActive(dut)) {
            continue;
        }
        auto fail = [&](const char* format, u32 count) {
            noSocketLeft = DutFail(dut, TextFormat(format, static_cast<int>(count), Socket(dut)).c_str()) || noSocketLeft;
        };
        if (listed > m_blk_bad_max) {
            fail(kReserveTooSmall, listed);
            continue;
        }
        auto isBad = [&](u32 block) {
            for (u32 k = 0; k < listed; ++k) {
                if (list[k].bad_blk == block) {
                    return true;
                }
            }
            return false;
        };
        // The table pair: the highest good block and the next good one below it.
        u32 found = 0;
        for (u32 block = m_dev_blocks; block > 0 && found < kTableBlocks; --block) {
            if (!isBad(block - 1)) {
                m_table_blk[dut][found++] = block - 1;
            }
        }
        u32 next = m_rba_start;
        u32 replaced = 0;
        u32 lastReplacement = 0;
        bool maskHolds = true;
        for (u32 k = 0; k < listed; ++k) {
            const u32 bad = list[k].bad_blk;
            if (bad >= m_rba_start) {
                continue;
            }
            while (next < m_dev_blocks && isBad(next)) {
                ++next;
            }
            list[k].replace_blk = next;
            lastReplacement = next;
            ++next;
            ++replaced;
            maskHolds = maskHolds && bad < maskBlocks;
        }
        m_next_free[dut] = next;
        const bool fits = found == kTableBlocks && (replaced == 0 || lastReplacement < m_table_blk[dut][1]) &&
                          replaced <= listCapacity && maskHolds;
        if (!fits) {
            fail(kTableOverflow, replaced);
            continue;
        }
        u32 entry = 0;
        for (u32 k = 0; k < listed; ++k) {
            const u32 bad = list[k].bad_blk;
            if (bad < m_rba_start) {
                ByteFields::PutLE16(m_BadBlkTable[dut] + kListEntryBytes * entry++, bad);
                m_BitMaskTable[dut][bad / 8] = static_cast<u8>(m_BitMaskTable[dut][bad / 8] & ~(1u << (bad % 8)));
            }
        }
    }
    return noSocketLeft;
}

void BBMgr_MTK_WSP::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    if (logical >= NumBlocksProgGet()) {
        Fail(EXC_BLOCK_RANGE, __LINE__, {});
    }
    for (u32 table = 0; table < kTableBlocks; ++table) {
        if (logical == m_dev_blocks - 1 - table) {
            for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
                physical[dut] = m_table_blk[dut][table];
            }
            return;
        }
    }
    // Blocks of the reserved area are only read, each as itself.
    if (logical >= m_uba_img_end) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            physical[dut] = logical;
        }
        return;
    }
    u32 effective = logical + kUbaStart;
    if (kUbaStart <= m_rba_start && m_rba_start <= effective) {
        effective += m_rba_size;
    }
    if (effective >= m_dev_blocks) {
        Fail(EXC_OPERATION_ERROR, __LINE__, kPastDevice);
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = effective;
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            if (m_bad_blk_list[dut][k].bad_blk == effective) {
                physical[dut] = m_bad_blk_list[dut][k].replace_blk;
                break;
            }
        }
    }
}

void BBMgr_MTK_WSP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        Fail(EXC_BLOCK_RANGE, __LINE__, {});
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block + kTableBlocks < m_dev_blocks) {
        return;
    }
    const u8* imagePage = data[0];
    u8* built[MAX_SOCKET_NUM] = {};
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* buffer = m_page[dut];
        std::memcpy(buffer, imagePage, m_page_sz_bytes);
        // The tables and their code lie in the target's byte order.
        BBMgr_SwapEndian(buffer, m_page_sz_bytes, nullptr, 0);
        if (!TablePageLay(dut, page, buffer)) {
            return;
        }
        if (m_mainarea_sz_words > kEccMainWordsAbove) {
            UpdateECCLargeBlk(buffer);
        }
        BBMgr_SwapEndian(buffer, m_page_sz_bytes, nullptr, 0);
        built[dut] = buffer;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = built[dut];
    }
}

bool BBMgr_MTK_WSP::TablePageLay(u32 dut, u32 page, u8* main) const
{
    if (page == kNextFreePage) {
        ByteFields::PutLE16(main + kNextFreeAt, m_next_free[dut]);
        return true;
    }
    if (page == kBitMaskPage) {
        dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(m_table_blk[dut][0]),
                  static_cast<int>(page));
        std::memcpy(main, m_BitMaskTable[dut], m_usBitMaskSize);
        return true;
    }
    if (page < kListFirstPage || page - kListFirstPage >= ListPages()) {
        return false;
    }
    dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(m_table_blk[dut][0]),
              static_cast<int>(page));
    const u32 half = m_mainarea_sz_bytes / 2;
    const u32 from = (page - kListFirstPage) * half;
    const u32 bytes = m_usBBTSize - from < half ? m_usBBTSize - from : half;
    std::memcpy(main, m_BadBlkTable[dut] + from, bytes);
    return true;
}

// Chunk c of the first 2048 main bytes: word A (calculate_ecc1) holds in bit k the parity of the
// chunk's bits whose position (byte x 8 + bit) has bit k set, word B (calculate_ecc2) those with
// it clear; A then B, little-endian.
void BBMgr_MTK_WSP::UpdateECCLargeBlk(u8* page) const
{
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 c = 0; c < kEccChunks; ++c) {
        if ((c + 1) * kEccChunkBytes > m_mainarea_sz_bytes || kEccAt[c] + kEccBytes > m_spare_sz_bytes) {
            break;
        }
        const u8* chunk = page + kEccChunkBytes * c;
        ByteFields::PutLE16(spare + kEccAt[c], calculate_ecc1(chunk));
        ByteFields::PutLE16(spare + kEccAt[c] + 2, calculate_ecc2(chunk));
    }
}

u32 BBMgr_MTK_WSP::calculate_ecc1(const u8* chunk)
{
    u32 positions = 0;  // XOR of the positions of all set bits: bit k = parity of those with bit k set
    for (u32 b = 0; b < kEccChunkBytes; ++b) {
        for (u32 bit = 0; bit < 8; ++bit) {
            if ((chunk[b] >> bit) & 1u) {
                positions ^= b * 8 + bit;
            }
        }
    }
    return positions & ((1u << kEccPositionBits) - 1);
}

u32 BBMgr_MTK_WSP::calculate_ecc2(const u8* chunk)
{
    u32 all = 0;
    for (u32 b = 0; b < kEccChunkBytes; ++b) {
        all ^= MtkSpare::Parity(chunk[b]);
    }
    // Bit k clear and bit k set together cover every bit.
    const u32 allBits = all != 0 ? (1u << kEccPositionBits) - 1 : 0;
    return allBits ^ calculate_ecc1(chunk);
}
