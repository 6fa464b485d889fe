// "Motorola NAND": the image's last five logical blocks (below the bad-block allowance) become the
// five table blocks a Motorola target reads at start-up, on the five highest good blocks of each
// socket: two copies of the block map (BBM: a 16-bit pool index per device block), two of the
// bad-block table (BBT: two bits per device block) and a third BBT copy marked as the NFI block.
// Bad blocks below the reserved pool at the top of the device are replaced by good pool blocks,
// the k-th bad block of a socket's list by its k-th good pool block. Every table page carries the
// bit-address code of each 512-byte sector in its spare, page 0 of each table block its marker.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "SpecialBBmark.h"
#include "ecc/MotorolaEcc.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_Motorola_NAND.cpp";

constexpr u32 kTableBlocks = 5;
// Table blocks by their distance below logical block T.
enum TableBlock : u32 { BBM1 = 1, BBM0 = 2, BBT1 = 3, BBT0 = 4, NFI = 5 };
constexpr u32 kBbmCopies = 2;

// The BBM and BBT describe at most one block's worth of device blocks.
constexpr u32 kMostDeviceBlocks = 8192;
// BBM pages: two bytes a device block, a page more for maps of fewer than 1024 pages on pages of
// more than 512 main words.
constexpr u32 kBbmEntryBytes = 2;
constexpr u32 kBbmSparePageBelow = 1024;
constexpr u32 kBbmSparePageAbove = 512;
// BBT: two bits a device block, 11 good, 00 bad.
constexpr u32 kBbtBlocksPerByte = 4;
constexpr u32 kBbtBlocksPerWord = 8;
constexpr u32 kBbtBitsPerBlock = 2;
constexpr u32 kBbtBlockMask = 3;

// Spare of a table page.
constexpr u32 kSpareZeroAt = 1;
constexpr u32 kSpareCodesAt = 40;
constexpr u32 kSectorBytes = MOTOROLA_ECC_SECTOR_BYTES;
constexpr u32 kCodeBytes = MOTOROLA_ECC_BYTES;
// On a 16-bit bus two sectors' codes e0 e1 e2, f0 f1 f2 go out as e1 e0 f0 e2 f2 f1.
constexpr u32 kPairCodeOrder[] = {1, 0, 3, 2, 5, 4};
constexpr u32 kPairCodeBytes = 2 * kCodeBytes;

// The special bad-block mark table.
constexpr u32 kMarkTableEntries = 64;
constexpr u32 kSmallPageMarkWord = 5;
constexpr u32 kNarrowSmallPageWords = 512;
constexpr u32 kWideSmallPageWords = 256;
const char* const kOptMarkValid = "Special BB Mark Valid";
const char* const kOptMarkOffset = "Bad Block Marker Offset";
const char* const kOptMarkMasks = "Bad Block Mark Masks";
constexpr u32 kMaskLowByte = 1;
constexpr u32 kMaskHighByte = 2;

const char* const kNoBlankPage = "Unable to allocate Blank Page memory";
const char* const kNoBbm = "Unable to allocate BBM table memory";
const char* const kNoBbt = "Unable to allocate BBT table memory";
const char* const kImageOverDevice = "Image blks exceed device blks";
const char* const kImageUnderTables = "Image blks do not hold the table blocks";
const char* const kSpareTooSmall = "Spare area too small for the table pages' codes";
const char* const kOffsetBad = "'Bad Block Marker Offset' has bad value";
const char* const kMasksBad = "'Bad Block Mark Masks' has bad value";
const char* const kBbmTooLarge = "BBM table is larger than one block";
const char* const kBadBbt = "Bad BBT table";

u32 CeilDiv(u32 value, u32 divisor) { return value / divisor + (value % divisor != 0 ? 1 : 0); }
} // namespace

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    static constexpr char BBM1_MARKER[] = "m1Bb";
    static constexpr char BBM0_MARKER[] = "bB0m";
    static constexpr char BBT1_MARKER[] = "t1Bb";
    static constexpr char BBT0_MARKER[] = "bB0t";
    static constexpr char NFI_MARKER[] = "fN0i";

    BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Motorola_NAND>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_bbmark_table_p != nullptr; }
    const u16* GetSpecialBBmark() override { return m_bbmark_table_p; }
    ~BBMgr_Motorola_NAND() override;

    virtual void MapTableGenerate();
    // The (index + 1)-th unlisted block of the pool, for the bad block at `index` of the list.
    virtual u32 FindReplacement(u32 bad, u16 index, int dut);
    virtual void UPDATE_BBT(u32 block, u8* bbt);
    virtual u32 UPDATE_BBM(u32 block, u8* bbm, u32 replacement);
    virtual void InsertTableMarker(u32 block, u8* page);

private:
    // The logical block past the table blocks, and the pool's first block.
    u32 TablesEnd() const { return m_img_blocks - m_blk_bad_max; }
    u32 PoolStart() const { return m_dev_blocks - m_blk_bad_max - kTableBlocks; }
    bool Listed(u32 dut, u32 block) const;
    // The (k + 1)-th highest good block of a DUT; NO_BLOCK when it has fewer.
    u32 HighGoodBlock(u32 dut, u32 k) const;
    void MarkTableBuild();
    void SectorCodesWrite(u8* page) const;

    u32 m_bbm_pages = 0;
    u32 m_bbt_pages = 0;
    u8* m_blank_page_p = nullptr;
    DutHostBuffers m_bbm;
    DutHostBuffers m_bbt;
    u16* m_bbmark_table_p = nullptr;
    u16 m_marker_len = sizeof(BBM1_MARKER) - 1;
    std::vector<u8> m_out;  // a table page with its codes and marker, per DUT
};

BB_SCHEME_REGISTER("Motorola NAND", kFile, 174, BBMgr_Motorola_NAND::Construct)

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND()
{
    if (m_blank_page_p != nullptr) {
        m_api_p->MemFree(m_blank_page_p);
    }
    m_bbm.Release();
    m_bbt.Release();
    SpecialBBmark::TableRelease(m_api_p, m_bbmark_table_p);
}

void BBMgr_Motorola_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    const u32 mainBytes = m_mainarea_sz_bytes;
    const u32 entryPages = 2 * m_dev_blocks / mainBytes;
    m_bbm_pages = entryPages +
                  (entryPages < kBbmSparePageBelow && m_mainarea_sz_words > kBbmSparePageAbove ? 1 : 0);
    // Never fewer pages than the entries of every device block need.
    m_bbm_pages = std::max(m_bbm_pages, CeilDiv(kBbmEntryBytes * m_dev_blocks, mainBytes));
    m_bbt_pages = CeilDiv(m_dev_blocks, kBbtBlocksPerByte * mainBytes);

    if (m_blank_page_p == nullptr) {
        m_blank_page_p = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (m_blank_page_p == nullptr) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kNoBlankPage);
        }
    }
    std::memset(m_blank_page_p, 0xFF, m_page_sz_bytes);
    m_bbm.Take(m_api_p, m_bbm_pages * m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoBbm);
    m_bbt.Take(m_api_p, m_bbt_pages * m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoBbt);
    m_out.assign(MAX_SOCKET_NUM * m_page_sz_bytes, 0xFF);

    const char* refusal = nullptr;
    if (m_img_blocks > m_dev_blocks) {
        refusal = kImageOverDevice;
    } else if (u64{m_blk_bad_max} + kTableBlocks > m_img_blocks) {
        refusal = kImageUnderTables;
    } else if (mainBytes >= kSectorBytes &&
               m_spare_sz_bytes < kSpareCodesAt + (m_dev_word_size == 1 ? kCodeBytes : kPairCodeBytes)) {
        // The target finds its sector codes from spare byte 40 on.
        refusal = kSpareTooSmall;
    }
    if (refusal != nullptr) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, refusal);
    }
    if (m_bbmark_table_p == nullptr) {
        MarkTableBuild();
    }
}

void BBMgr_Motorola_NAND::MarkTableBuild()
{
    m_bbmark_table_p = SpecialBBmark::TableRequire(m_api_p, kMarkTableEntries, __LINE__, kFile);
    u32 valid = 0;
    u32 offset = 0;
    u32 masks = 0;
    m_api_p->SpecialFeatureGet(kOptMarkValid, &valid);
    m_api_p->SpecialFeatureGet(kOptMarkOffset, &offset);
    m_api_p->SpecialFeatureGet(kOptMarkMasks, &masks);
    // The offset names a spare word before the table's end code.
    if (valid != 0 && (offset >= kMarkTableEntries - 1 || offset >= m_spare_sz_words)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kOffsetBad);
    }
    u16* table = m_bbmark_table_p;
    if (m_dev_word_size == SpecialBBmark::WORD_SIZE_8BIT) {
        table[0] = SpecialBBmark::CODE_LOW_AND;
        if (m_mainarea_sz_words == kNarrowSmallPageWords) {
            table[kSmallPageMarkWord] = SpecialBBmark::CODE_LOW_AND;
        }
        if (valid != 0) {
            table[offset] = SpecialBBmark::CODE_LOW_AND;
        }
    } else if (m_dev_word_size == SpecialBBmark::WORD_SIZE_16BIT) {
        u16 code = SpecialBBmark::CODE_WORD_AND;
        if (valid != 0) {
            if (masks > kMaskHighByte) {
                m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kMasksBad);
            }
            code = masks == kMaskLowByte    ? SpecialBBmark::CODE_LOW_AND
                   : masks == kMaskHighByte ? SpecialBBmark::CODE_HIGH_AND
                                            : SpecialBBmark::CODE_WORD_AND;
        }
        table[0] = code;
        if (m_mainarea_sz_words == kWideSmallPageWords) {
            table[kSmallPageMarkWord] = code;
        }
        if (valid != 0) {
            table[offset] = code;
        }
    } else {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, SpecialBBmark::kWidthUnsupported);
    }
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify()
{
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    if (!noSocketLeft) {
        const u32 tablesEnd = TablesEnd();
        for (u32 block = tablesEnd - kTableBlocks; block < tablesEnd; ++block) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        }
        for (u32 block = m_dev_blocks - m_blk_bad_max; block < m_dev_blocks; ++block) {
            m_api_p->BlockOpMapSet(MAP_ERASE, block, true);
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
        }
        // Logical blocks past the tables keep their own numbers: none of them may land in the pool.
        for (u32 block = std::max(tablesEnd, PoolStart()); block < NumBlocksProgGet(); ++block) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
        }
        MapTableGenerate();
    }
    m_api_p->BlockOpMapCommit();
    return noSocketLeft;
}

void BBMgr_Motorola_NAND::MapTableGenerate()
{
    if (m_dev_blocks > kMostDeviceBlocks) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBbmTooLarge);
    }
    const u32 pool = PoolStart();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(m_bbm[dut], 0xFF, m_bbm.Bytes());
        std::memset(m_bbt[dut], 0xFF, m_bbt.Bytes());
        BadBlkTable* list = m_bad_blk_list[dut];
        for (u32 j = 0; j < m_bad_blk_listed[dut]; ++j) {
            const u32 bad = list[j].bad_blk;
            UPDATE_BBT(bad, m_bbt[dut]);
            if (bad < pool) {
                const u32 replacement = FindReplacement(bad, static_cast<u16>(j), static_cast<int>(dut));
                list[j].replace_blk = replacement;
                UPDATE_BBM(bad, m_bbm[dut], replacement);
            }
        }
    }
}

bool BBMgr_Motorola_NAND::Listed(u32 dut, u32 block) const
{
    const BadBlkTable* list = m_bad_blk_list[dut];
    return std::any_of(list, list + m_bad_blk_listed[dut], [&](const BadBlkTable& e) { return e.bad_blk == block; });
}

u32 BBMgr_Motorola_NAND::FindReplacement(u32, u16 index, int dut)
{
    u32 good = 0;
    for (u32 block = PoolStart(); block < m_dev_blocks; ++block) {
        if (!Listed(static_cast<u32>(dut), block) && good++ == index) {
            return block;
        }
    }
    return NO_BLOCK;
}

void BBMgr_Motorola_NAND::UPDATE_BBT(u32 block, u8* bbt)
{
    const u32 mainBytes = m_mainarea_sz_bytes;
    const u32 page = block / (kBbtBlocksPerByte * mainBytes);
    if (page >= m_bbt_pages) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadBbt);
    }
    u8* at = bbt + page * m_page_sz_bytes;
    if (m_dev_word_size == 1) {
        at += (block / kBbtBlocksPerByte) % mainBytes;
        *at = static_cast<u8>(*at & ~(kBbtBlockMask << (kBbtBitsPerBlock * (block % kBbtBlocksPerByte))));
        return;
    }
    at += 2 * ((block / kBbtBlocksPerWord) % (mainBytes / 2));
    const u32 word = u32{at[0]} << 8 | at[1];
    ByteFields::PutBE16(at, word & ~(kBbtBlockMask << (kBbtBitsPerBlock * (block % kBbtBlocksPerWord))));
}

u32 BBMgr_Motorola_NAND::UPDATE_BBM(u32 block, u8* bbm, u32 replacement)
{
    const u32 mainBytes = m_mainarea_sz_bytes;
    const u32 value = (replacement - PoolStart()) & 0xFFFF;
    u8* at = bbm + (block / (mainBytes / kBbmEntryBytes)) * m_page_sz_bytes + (kBbmEntryBytes * block) % mainBytes;
    if (m_dev_word_size == 1) {
        ByteFields::PutLE16(at, value);
    } else {
        ByteFields::PutBE16(at, value);
    }
    return value;
}

u32 BBMgr_Motorola_NAND::HighGoodBlock(u32 dut, u32 k) const
{
    u32 good = 0;
    for (u32 block = m_dev_blocks; block-- > 0;) {
        if (!Listed(dut, block) && good++ == k) {
            return block;
        }
    }
    return NO_BLOCK;
}

void BBMgr_Motorola_NAND::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    const u32 tablesEnd = TablesEnd();
    const u32 tablesStart = tablesEnd - kTableBlocks;
    if (logical >= tablesEnd) {
        return;  // as the engine filled it in: the block itself
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (logical >= tablesStart) {
            physical[dut] = HighGoodBlock(dut, logical - tablesStart);
            continue;
        }
        physical[dut] = logical;
        const BadBlkTable* list = m_bad_blk_list[dut];
        const BadBlkTable* entry = std::find_if(list, list + m_bad_blk_listed[dut],
                                                [&](const BadBlkTable& e) { return e.bad_blk == logical; });
        if (entry != list + m_bad_blk_listed[dut]) {
            physical[dut] = entry->replace_blk;
        }
    }
}

void BBMgr_Motorola_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      ImagePageInfo& image)
{
    const u32 tablesEnd = TablesEnd();
    if (block < tablesEnd - kTableBlocks || block >= tablesEnd) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    const bool bbm = tablesEnd - block <= kBbmCopies;
    const u32 pages = bbm ? m_bbm_pages : m_bbt_pages;
    const DutHostBuffers& tables = bbm ? m_bbm : m_bbt;
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (page >= pages) {
            data[dut] = m_blank_page_p;
            continue;
        }
        u8* out = m_out.data() + dut * m_page_sz_bytes;
        std::memcpy(out, tables[dut] + page * m_page_sz_bytes, m_page_sz_bytes);
        SectorCodesWrite(out);
        if (page == 0) {
            InsertTableMarker(block, out);
        }
        data[dut] = out;
    }
}

// The codes of the main area's sectors from spare byte 40 on, as far as the spare reaches.
void BBMgr_Motorola_NAND::SectorCodesWrite(u8* page) const
{
    u8* spare = page + m_mainarea_sz_bytes;
    const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
    const u8 width = static_cast<u8>(m_dev_word_size);
    if (width == 1) {
        for (u32 s = 0; s < sectors && kSpareCodesAt + (s + 1) * kCodeBytes <= m_spare_sz_bytes; ++s) {
            ECC_Hamming_3BYTE(page + s * kSectorBytes, spare + kSpareCodesAt + s * kCodeBytes, width);
        }
        return;
    }
    for (u32 j = 0; 2 * j + 1 < sectors && kSpareCodesAt + (j + 1) * kPairCodeBytes <= m_spare_sz_bytes; ++j) {
        u8 codes[kPairCodeBytes];
        ECC_Hamming_3BYTE(page + 2 * j * kSectorBytes, codes, width);
        ECC_Hamming_3BYTE(page + (2 * j + 1) * kSectorBytes, codes + kCodeBytes, width);
        for (u32 k = 0; k < kPairCodeBytes; ++k) {
            spare[kSpareCodesAt + j * kPairCodeBytes + k] = codes[kPairCodeOrder[k]];
        }
    }
}

void BBMgr_Motorola_NAND::InsertTableMarker(u32 block, u8* page)
{
    const char* const markers[] = {nullptr, BBM1_MARKER, BBM0_MARKER, BBT1_MARKER, BBT0_MARKER, NFI_MARKER};
    const u32 distance = TablesEnd() - block;
    if (distance < BBM1 || distance > NFI) {
        return;
    }
    page[m_mainarea_sz_bytes + kSpareZeroAt] = 0x00;
    std::memcpy(page + m_page_sz_bytes - m_marker_len, markers[distance], m_marker_len);
}
