// "Skip_MX51": the i.MX51 sibling of "Skip_MX31" for pages of 4096 + 224 bytes. The first four
// pages of image block N - 4 hold the DPS descriptor area; each socket's copy gets its block
// numbers and bad-block figures, the target's fixed words and the BCH code of its first two
// chunks, and goes into pages 0 to 3 of its four highest good blocks. Page 0 of the block the
// descriptor names last becomes the socket's bad-block page: signature, count and list of its bad
// blocks, with the chunk's BCH code. The blocks between the image and the boot blocks are not
// programmed.
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "ImxBootArea.h"
#include "SpecialBBmark.h"
#include "TextFormat.h"
#include "ecc/Imx51Bch.h"
#include "partition/OptionBadValue.h"
#include "platform/Ose.h"
#include "skip/BBMgr_Skip.h"

#include <cstring>

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_MX51.cpp";
const char* const kBadPageSize = "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n";
const char* const kBadMarkerOffset = "Invalid setting for \"BB Marker Offset\"";
const char* const kBadWidth = "device data width specified neither 16 nor 8!?";
const char* const kNoPageMemory = "No Enough memory allocated\n";
const char* const kWrongDps = "Wrong DPS Signature in data file";
const char* const kWrongDpsDebug = "Wrong DPS Signature.\n";
const char* const kWrongBbt = "BBT Signature is not correct in SKT%d";

const char* const kOptMarkerOffset = "Bad Block Marker Offset";
const char* const kOptMarkValid = "Special BB Mark Valid";

// The target's pages: 4096 + 224 bytes, chunks of 524 covered and 14 parity bytes.
constexpr u32 kMainBytes = 4096;
constexpr u32 kSpareBytes = 224;
constexpr u32 kMainWords = 4096;
constexpr ImxBootLayout kLayout{4, 26};

// "Bad Block Marker Offset" 0, 2 and 3 select these mark offsets.
struct MarkerOffsetChoice {
    u32 option;
    u32 offset;
};
constexpr MarkerOffsetChoice kMarkerOffsets[] = {{0, 0}, {2, 96}, {3, 183}};

// The mark table: 200 codes, the last the end code.
constexpr u32 kMarkTableEntries = 200;

// Fixed words of the patched area.
constexpr u32 kTargetWordAt = 40;
constexpr u8 kTargetWord[] = {0x02, 0x00, 0x00, 0xCB};
constexpr u32 kOneWordsAt[] = {56, 60};

constexpr u32 kCodedChunks = 2;
constexpr u32 kChunkBytes = IMX51_BCH14_CHUNK_BYTES + IMX51_BCH14_STORED_BYTES;

// The bad-block page: signature, count, the list below the chunk's parity.
constexpr u32 kBbtSignature = 0x54444142;  // "BADT"
constexpr u32 kBbtSignatureAt = 0;
constexpr u32 kBbtCountAt = 4;
constexpr u32 kBbtListAt = 8;
constexpr u32 kBbtListEntries = (IMX51_BCH14_CHUNK_BYTES - kBbtListAt) / 4;

// The chunk's 14 stored parity bytes after its 524 covered bytes.
void ChunkCodeSet(u8* chunk)
{
    u8 out[IMX51_BCH14_OUT_BYTES];
    ECC_Skip_MX51_14BYTE(chunk, out);
    std::memcpy(chunk + IMX51_BCH14_CHUNK_BYTES, out, IMX51_BCH14_STORED_BYTES);
}
} // namespace

class BBMgr_Skip_MX51 : public BBMgr_Skip {
public:
    BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MX51>(params); }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { m_boot.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_mark_table_p != nullptr; }
    const u16* GetSpecialBBmark() override { return m_mark_table_p; }
    ~BBMgr_Skip_MX51() override;

private:
    void BadBlockPageBlockFind();
    void MarkTableBuild();
    static void AreaPatch(u8* area);
    // DUT `dut`'s bad-block page from the image page; false when the DUT was failed for the
    // image's signature and the host has no socket left.
    bool BadBlockPageBuild(u32 dut, const u8* imagePage);

    ImxBootArea m_boot;
    DutHostBuffers m_page;
    u16* m_mark_table_p = nullptr;
    u32 m_bbt_block = NO_BLOCK;
};

BB_SCHEME_REGISTER("Skip_MX51", kFile, 177, BBMgr_Skip_MX51::Construct)

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_boot(kLayout, kFile, api_p)
{
    dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes));
    u32 select = 0;
    if (!m_api_p->SpecialFeatureGet(kOptMarkerOffset, &select)) {
        return;
    }
    for (const MarkerOffsetChoice& choice : kMarkerOffsets) {
        if (choice.option != select) {
            continue;
        }
        if (m_mainarea_sz_words != kMainWords) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadMarkerOffset);
        }
        m_bb_mark_offset = choice.offset;
    }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51()
{
    dbgprintf("BBMgr_Skip_MX51: dtor\n");
    m_page.Release();
    SpecialBBmark::TableRelease(m_api_p, m_mark_table_p);
}

void BBMgr_Skip_MX51::Initialize()
{
    BBMgr_Skip::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        dbgprintf("%s", kBadPageSize);
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    m_boot.MapsTake(*this);
    // The flags of the first reserve block and of the first boot block stay as the host set them.
    const u32 imageEnd = ImxBootArea::ImageEnd(*this);
    const u32 bootStart = ImxBootArea::BootStart(*this);
    for (u32 block = imageEnd + 1; block < bootStart; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    for (u32 block = bootStart + 1; block < m_dev_blocks; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
    }
    m_api_p->BlockOpMapCommit();
    m_boot.Load(*this, kWrongDps, kWrongDpsDebug);
    BadBlockPageBlockFind();
    MarkTableBuild();
    m_page.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoPageMemory);
}

// The block the descriptor names last: that of the entry before the first one, from entry 1 on,
// that names block 0 (entry 15 when none does).
void BBMgr_Skip_MX51::BadBlockPageBlockFind()
{
    u32 last = ImxBootArea::kEntries - 1;
    for (u32 k = 1; k < ImxBootArea::kEntries; ++k) {
        if (m_boot.EntryAt(k).logical == 0) {
            last = k - 1;
            break;
        }
    }
    m_bbt_block = m_boot.EntryAt(last).logical;
}

void BBMgr_Skip_MX51::MarkTableBuild()
{
    if (m_mark_table_p != nullptr) {
        return;
    }
    if (!SpecialBBmark::WordSizeSupported(m_dev_word_size)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadWidth);
    }
    u32 valid = 0;
    u32 extraWord = 0;
    const bool extra = m_api_p->SpecialFeatureGet(kOptMarkValid, &valid) && valid != 0;
    if (extra) {
        m_api_p->SpecialFeatureGet(kOptMarkerOffset, &extraWord);
        // The last entry holds the end code.
        if (extraWord >= kMarkTableEntries - 1) {
            OptionBadValueRaise(m_api_p, __LINE__, kFile, kOptMarkerOffset);
        }
    }
    m_mark_table_p = SpecialBBmark::TableRequire(m_api_p, kMarkTableEntries, __LINE__, kFile);
    const u16 code = m_dev_word_size == SpecialBBmark::WORD_SIZE_8BIT ? SpecialBBmark::CODE_LOW_AND
                                                                       : SpecialBBmark::CODE_WORD_AND;
    m_mark_table_p[0] = code;
    if (extra) {
        m_mark_table_p[extraWord] = code;
    }
}

void BBMgr_Skip_MX51::NewDevicesNotify()
{
    BBMgr_Skip::NewDevicesNotify();
    m_boot.CopiesRefresh();
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify()
{
    if (BBMgr_Skip::BadBlocksReadNotify()) {
        return true;
    }
    m_boot.MapAndPatch(*this, [](u32, u8* area) { AreaPatch(area); });
    return false;
}

// The target's fixed words, then the code of the first chunks over the whole patched area.
void BBMgr_Skip_MX51::AreaPatch(u8* area)
{
    std::memcpy(area + kTargetWordAt, kTargetWord, sizeof(kTargetWord));
    for (u32 at : kOneWordsAt) {
        ByteFields::PutLE32(area + at, 1);
    }
    for (u32 c = 0; c < kCodedChunks; ++c) {
        ChunkCodeSet(area + kChunkBytes * c);
    }
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    if (m_boot.BootPageGet(*this, block, page, mode, data) || block != m_bbt_block || page != 0) {
        return;
    }
    const u8* imagePage = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = nullptr;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!BadBlockPageBuild(dut, imagePage)) {
            return;
        }
        data[dut] = IsDutActive(dut) ? m_page[dut] : nullptr;
    }
}

bool BBMgr_Skip_MX51::BadBlockPageBuild(u32 dut, const u8* imagePage)
{
    u8* page = m_page[dut];
    std::memcpy(page, imagePage, m_page_sz_bytes);
    const u32 listed = m_bad_blk_listed[dut];
    if (listed == 0 || !IsDutActive(dut)) {
        return true;
    }
    if (ByteFields::GetLE32(page + kBbtSignatureAt) != kBbtSignature) {
        return !DutFail(dut, TextFormat(kWrongBbt, static_cast<int>(SocketNumChange(dut + 1))).c_str());
    }
    ByteFields::PutLE32(page + kBbtCountAt, listed);
    for (u32 k = 0; k < listed && k < kBbtListEntries; ++k) {
        ByteFields::PutLE32(page + kBbtListAt + 4 * k, m_bad_blk_list[dut][k].bad_blk);
    }
    ChunkCodeSet(page);
    return true;
}
