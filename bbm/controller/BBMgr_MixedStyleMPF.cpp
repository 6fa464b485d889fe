// "Mixed style Multiple Partition": up to 16 option partitions, each with its own bad-block
// style: 0 none (a DUT's bad block is left out), 1 skip bad blocks upwards from the start,
// 2 "BB map skip" (the data in the partition's top blocks, bad blocks skipped downwards from
// its end) and 3 "BB map none". The blocks of style 2 and 3 partitions carry the flash
// bad-block table in their first pages (the mixed-style table page, a per-sector Reed-Solomon
// code), which is read back at power-up; the last such block is programmed and verified first,
// in the place of block 0.
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "FlashBbtPage.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "NfcBuildStamp.h"
#include "TextFormat.h"
#include "partition/QmpPartitionOptions.h"
#include "platform/Ose.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kFile = "..\\BBMgr_MixedStyleMPF.cpp";

constexpr u32 kPartitions = QmpPartitionOptions::QMP_PARTITIONS;
// Marks an option that was not given. As the largest u32 it also serves as "no limit" in maxBB,
// because no count can exceed it.
constexpr u32 kUnset = 0xFFFFFFFFu;
// One past the last partition index, so it can't be mistaken for a valid one. It must be checked
// before m_part is indexed.
constexpr u32 kNoPartition = kPartitions;

enum STYLE_E : u32 {
    STYLE_NONE = 0,
    STYLE_SKIP = 1,
    STYLE_BBMAP_SKIP = 2,
    STYLE_BBMAP_NONE = 3,
};

// "QMP Partition %d Attribute": bits 0-6 the style, bit 7 NO PADDING, bits 16-31 maxBB; a low
// byte of 0xFF gives no style, a high half of 0xFFFF no maxBB.
constexpr u32 kAttrStyleMask = 0x7F;
// Worked example: attribute 0x00140082 has low byte 0x82, so style 2 with NO PADDING, and high
// half 0x14, so maxBB 20. 0xFFFF0001 gives style 1 and leaves maxBB to be derived in OptionsRead.
constexpr u32 kAttrNoPadding = 0x80;
constexpr u32 kAttrNoStyle = 0xFF;
constexpr u32 kAttrNoMaxBB = 0xFFFF;
constexpr u32 kAttrMaxBBShift = 16;

const char* const kOptAttribute = "QMP Partition %d Attribute";
const char* const kOptStyle = "QMP Partition %d Style";
const char* const kOptMaxBB = "QMP Partition %d maxBB";

constexpr u16 kBBMarkMask = 0xFF00;
constexpr u32 kMarkLocationBack = 15;

// start and end are device blocks, both inclusive; length counts the blocks of data. imageStart is
// where that data begins in the image, and differs from start once an earlier NO PADDING partition
// has closed its gap.
struct Partition {
    u32 start = kUnset;
    u32 end = kUnset;
    u32 length = 0;
    u32 imageStart = kUnset;
    u32 style = STYLE_SKIP;
    u32 maxBB = kUnset;
    bool noPadding = false;

    // Records that fail this test are passed over wherever partitions are searched or checked, so
    // their other fields may hold meaningless values.
    bool Used() const { return start != kUnset && length != 0 && length != kUnset; }
    bool BBMap() const { return style == STYLE_BBMAP_SKIP || style == STYLE_BBMAP_NONE; }
};

} // namespace

// Callers use image block numbers. FindPartition picks the partition, the difference start -
// imageStart turns the number into a device block, and the style then decides how bad blocks are
// avoided. Initialize must run first, as it fills the partition records, the exchange block and
// the table page counts. The BB_ methods form the power-up scan: reset, query a page, analyze it,
// and hand out the collected map.
class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    BBMgr_MixedStyleMPF(BB_SCHEME_CTOR_PARAMS)
        : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
          m_code(BinaryGaloisField::OfDegree(TablePageRs::FIELD_DEGREE))
    {
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MixedStyleMPF>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override;
    // Image data as it is: no exchange, no table.
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, image);
    }
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return m_disturbBlank; }
    // The table scan is chosen as soon as one used partition has style 2 or 3; otherwise the
    // default bad-block marks are used.
    int BB_QueryStyle() override { return BBMapPartition() != kNoPartition ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM]) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    bool BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_MixedStyleMPF() override;

    // Added: the style-2 translation of `n`, stepping down from `end` over good blocks.
    virtual void Skip_Rev(u32 n, u32 physical[MAX_SOCKET_NUM], u32 end);

private:
    void OptionsRead();
    u32 FindPartition(u32 block) const;
    // The first used partition of style 2 or 3 (index order), or kNoPartition.
    u32 BBMapPartition() const;
    // The block that logical `block` stands for while a program or a verify runs.
    bool ExchangeApplies(u32 block) const;
    u32 Exchanged(u32 block) const;
    FlashBbt::MixedStyleGeometry Geometry() const { return {m_dev_blocks, m_mainarea_sz_bytes, m_page_sz_bytes}; }
    [[noreturn]] void BlockRangeRaise(u16 line) const;

    Partition m_part[kPartitions];
    // Image number of the highest programmed block in a style 2 or 3 partition. While it is
    // kUnset, no exchange with block 0 takes place.
    u32 m_BBMAPblock = kUnset;
    u32 m_BBTablepagesPerBlock = 0;
    // Table pages over all blocks of the first style 2 or 3 partition; 0 without such a partition,
    // which makes the scan methods refuse every index.
    u32 m_BBTablepages = 0;
    // One byte per device block, shared by all DUTs: the decoder is handed a single DUT bit along
    // with this buffer.
    HostBuffer m_BadBlockInfo_p;
    // Last page of the unbroken run of decoded table pages starting at page 0, or -1 if page 0 is
    // still missing.
    int m_TablePageRead[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    // Per DUT the table pages read back whole in this scan, bit p for page p.
    u64 m_TablePagesDecoded[MAX_SOCKET_NUM] = {};
    // One page per DUT, used both for building table pages in PageDataGet and for decoding them in
    // BB_TableAnalyzeResult. The contents don't outlive the next call of either.
    DutHostBuffers m_DUTPage_p;
    // A single image page for the exchanged blocks; all DUT pointers may refer to it at once, so
    // it must not be altered for one DUT.
    HostBuffer m_PageBuf_p;
    u16 m_bbmarkmask = kBBMarkMask;
    bool m_disturbBlank = false;
    TablePageRs m_code;
};

BB_SCHEME_REGISTER("Mixed style Multiple Partition", kFile, 156, BBMgr_MixedStyleMPF::Construct)

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF()
{
    dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
    m_DUTPage_p.Release();
    m_BadBlockInfo_p.Release();
    m_PageBuf_p.Release();
}

void BBMgr_MixedStyleMPF::BlockRangeRaise(u16 line) const
{
    m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, line, kFile, nullptr);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

// Fills the partition records from the options, the attribute first, as the separate style and
// maxBB options may override it and the derived maxBB depends on the final style.
void BBMgr_MixedStyleMPF::OptionsRead()
{
    QmpPartitionOptions::Rules rules;
    rules.mandatory = false;
    for (u32 j = 0; j < kPartitions; ++j) {
        Partition& p = m_part[j];
        u32 span = 0;
        rules.firstNumber = j + 1;  // one partition at a time into its own record
        QmpPartitionOptions::ReadPartition(*this, QmpPartitionOptions::kQmp, rules,
                                           {&p.start, &p.end, &p.length, &span}, 0, kFile);
        // Rebuilding the record puts style, maxBB and noPadding back to their defaults, so nothing
        // from an earlier Initialize survives. The image start equals the device start until
        // Initialize removes the gaps.
        p = Partition{p.start, p.end, p.length, p.start};
        const int number = static_cast<int>(j + 1);
        u32 attribute = 0;
        bool maxGiven = false;
        if (m_api_p->SpecialFeatureGet(TextFormat(kOptAttribute, number).c_str(), &attribute)) {
            // A low byte of 0xFF is tested before it is split; otherwise it would be taken as
            // style 0x7F with NO PADDING.
            if ((attribute & 0xFFu) != kAttrNoStyle) {
                p.style = attribute & kAttrStyleMask;
                p.noPadding = (attribute & kAttrNoPadding) != 0;
            }
            if ((attribute >> kAttrMaxBBShift) != kAttrNoMaxBB) {
                p.maxBB = attribute >> kAttrMaxBBShift;
                maxGiven = true;
            }
        }
        // Only the value -1 of these two options is taken: no style (refused at use), no limit.
        u32 value = 0;
        if (m_api_p->SpecialFeatureGet(TextFormat(kOptStyle, number).c_str(), &value) && value == kUnset) {
            p.style = kUnset;
        }
        if (!maxGiven) {
            const u32 span1 = p.end - p.start;
            // For blocks 10 to 19 with length 8, span1 is 9: style 0 allows 9 bad blocks, style 3
            // allows 8, and the others 9 - 8 + 1 = 2, the spare blocks that skipping can use up. A
            // one-block style 3 partition gets 0 instead of wrapping below zero.
            p.maxBB = p.style == STYLE_NONE          ? span1
                      : p.style == STYLE_BBMAP_NONE ? (p.end == p.start ? 0 : span1 - 1)
                                                    : span1 - p.length + 1;
        }
        if (m_api_p->SpecialFeatureGet(TextFormat(kOptMaxBB, number).c_str(), &value) && value == kUnset) {
            p.maxBB = kUnset;
        }
        // Unused records leave before the range checks; their unset start or length would fail
        // them without reason.
        if (!p.Used()) {
            continue;
        }
        // A used partition ends at or after its start and holds its data.
        if (p.end == kUnset || p.end < p.start) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                                    TextFormat("'QMP Partition %d End' has bad value", number).c_str());
        }
        // Runs after the end check, so the subtraction can't wrap. Blocks 10 to 19 take a length
        // of up to 10.
        if (p.length > p.end - p.start + 1) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile,
                                    TextFormat("'QMP Partition %d Length' has bad value", number).c_str());
        }
    }
}

// Order matters here: the options give the partitions, the partitions give the image starts, and
// only then can blocks be looked up to set the program map and the table page counts.
void BBMgr_MixedStyleMPF::Initialize()
{
    dbgprintf("*******StdNand was built at %s %s*******************\n", kNfcBuildDate, kNfcBuildTime);
    BadBlockMgr::Initialize();
    m_BBMAPblock = kUnset;
    m_DUTPage_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, "No enough memory for the BB-table pages");
    m_PageBuf_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, "No enough memory for the BB-table pages");
    OptionsRead();

    for (const Partition& p : m_part) {
        if (!p.Used() || !p.noPadding) {
            continue;
        }
        // Unused blocks at the partition's tail that the image doesn't contain. With start 0, end
        // 99 and length 80 the gap is 20, so a partition starting at device block 100 finds its
        // data from image block 80.
        const u32 gap = p.end - p.start - p.length + 1;
        for (Partition& later : m_part) {
            // Compared by device start, not by index, so partitions may be listed in any order.
            // Gaps of several NO PADDING partitions add up.
            if (later.Used() && later.start > p.start) {
                later.imageStart -= gap;
            }
        }
    }
    for (u32 j = 0; j < kPartitions; ++j) {
        const Partition& p = m_part[j];
        if (!p.Used()) {
            continue;
        }
        if (p.end > m_dev_blocks && p.end != kUnset) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, QmpPartitionOptions::kEndExceedsDevice);
        }
        m_api_p->EventLogPost((TextFormat("Partition#%d: ", static_cast<int>(j)) +
                               TextFormat("start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ", p.start,
                                          p.end, p.length, static_cast<int>(p.imageStart)) +
                               (p.noPadding ? "NO PADDING " : "") +
                               TextFormat("style = 0x%X, maxBB = #%d [IN BLOCK]\n", p.style, static_cast<int>(p.maxBB)))
                                  .c_str());
    }
    m_api_p->EventLogPost(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

    // Block 0 takes the BBMAP block's place in the program run: it must lie in a partition.
    if (FindPartition(0) == kNoPartition) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "Block 0 lies in no partition.");
    }
    // Goes through image blocks upwards. Blocks outside all partitions are taken out of the
    // program run.
    for (u32 block = 0; block < NumBlocksProgGet(); ++block) {
        const u32 j = FindPartition(block);
        if (j == kNoPartition) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
        } else if (m_part[j].BBMap()) {
            // Overwritten at each hit, so the highest such block remains when the loop ends.
            m_BBMAPblock = block;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(block));
            // These blocks must be programmed, because PageDataGet puts the bad-block table into
            // their first pages.
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, true);
        }
    }
    m_api_p->BlockOpMapCommit();

    if (!m_BadBlockInfo_p.TryTake(m_api_p, m_dev_blocks, 0)) {
        m_api_p->ExceptionThrow(EXC_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
    }
    if (m_dev_word_size == 2) {
        m_api_p->EventLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                              "remapping function under 16bit mode.\n");
    }
    m_BBTablepagesPerBlock = Geometry().PagesPerBlock();
    // Each table block carries a complete table, so the table's pages have to fit into one block.
    if (m_BBTablepagesPerBlock > m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, FlashBbt::kBitmapTooSmall);
    }
    const u32 mapPartition = BBMapPartition();
    // With 2 table pages per block and a length of 5, the scan has 10 pages, indexes 0 to 9.
    // Further style 2 or 3 partitions get tables written but are not scanned.
    m_BBTablepages = mapPartition == kNoPartition ? 0 : m_BBTablepagesPerBlock * m_part[mapPartition].length;
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_BBTablepagesPerBlock),
              static_cast<int>(m_BBTablepages));
    const int sectors = static_cast<int>(m_page_sz_bytes / FlashBbt::NFC_SECTOR_BYTES);
    const int markLocation = (sectors * static_cast<int>(FlashBbt::NFC_SECTOR_BYTES) - static_cast<int>(kMarkLocationBack) -
                              static_cast<int>(m_mainarea_sz_words)) /
                             static_cast<int>(m_dev_word_size);
    m_api_p->EventLogPost(
        TextFormat("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n", markLocation, static_cast<unsigned>(m_bbmarkmask))
            .c_str());
    // Cleared first so that a repeated Initialize doesn't keep the old answer. One used partition
    // of style 0 or 3, where blocks are not moved, is enough to set it.
    m_disturbBlank = false;
    for (const Partition& p : m_part) {
        m_disturbBlank = m_disturbBlank || (p.Used() && (p.style == STYLE_NONE || p.style == STYLE_BBMAP_NONE));
    }
}

// Takes an image block number, already exchanged if an exchange applies. The first matching
// partition in index order wins; kNoPartition means the block belongs to none.
u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const
{
    for (u32 j = 0; j < kPartitions; ++j) {
        const Partition& p = m_part[j];
        if (!p.Used()) {
            continue;
        }
        // A style-2 partition holds its data in its top length blocks; the others from their
        // image start.
        const u64 n = u64{block} + p.start - p.imageStart;
        // For style 2 with start 100, end 119 and length 16, n = 104 is the lowest block held: 104
        // + 16 = 120 exceeds 119, while 103 + 16 does not. For the other styles, image start 80
        // and length 16 hold blocks 80 to 95.
        const bool holds = p.style == STYLE_BBMAP_SKIP
                               ? n >= p.start && n <= p.end && n + p.length > p.end
                               : block >= p.imageStart && u64{block} < u64{p.imageStart} + p.length;
        if (holds) {
            return j;
        }
    }
    return kNoPartition;
}

u32 BBMgr_MixedStyleMPF::BBMapPartition() const
{
    for (u32 j = 0; j < kPartitions; ++j) {
        if (m_part[j].Used() && m_part[j].BBMap()) {
            return j;
        }
    }
    return kNoPartition;
}

// Other jobs, and calls with no job information, see the plain block order. Both partners of the
// pair must answer true, or one block would be handled twice and the other not at all.
bool BBMgr_MixedStyleMPF::ExchangeApplies(u32 block) const
{
    const u32* job = m_api_p->JobInfoGet();
    const bool programOrVerify =
        job != nullptr && (job[0] == AlgorithmTypes::JOB_OP_PROGRAM || job[0] == AlgorithmTypes::JOB_OP_VERIFY);
    return programOrVerify && m_BBMAPblock != kUnset && (block == 0 || block == m_BBMAPblock);
}

// A symmetric swap: with m_BBMAPblock 1023, block 0 becomes 1023, 1023 becomes 0 and 5 stays 5.
// Applying it twice gives the first number back.
u32 BBMgr_MixedStyleMPF::Exchanged(u32 block) const
{
    if (!ExchangeApplies(block)) {
        return block;
    }
    return block == 0 ? m_BBMAPblock : 0;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    // The exchange comes before the lookup, since the two blocks can lie in different partitions
    // with different styles.
    const u32 block = Exchanged(logical);
    const u32 j = FindPartition(block);
    if (j == kNoPartition) {
        BlockRangeRaise(__LINE__);
    }
    const Partition& p = m_part[j];
    // From image to device numbering: image block 85 with start 100 and image start 80 is device
    // block 105.
    const u32 n = block + p.start - p.imageStart;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // All DUTs start with the same block; styles 0 and 3 keep it, and for them PageDataGet
        // leaves out the DUTs where it is bad.
        physical[dut] = n;
    }
    switch (p.style) {
    case STYLE_NONE:
    case STYLE_BBMAP_NONE:
        return;
    case STYLE_SKIP:
        BlockNumTranslate_Skip(n, physical, p.start);
        return;
    case STYLE_BBMAP_SKIP:
        Skip_Rev(n, physical, p.end);
        return;
    default:
        // A style outside 0 to 3, including one unset by the style option, is refused here, when a
        // block of its partition is first translated.
        BlockRangeRaise(__LINE__);
    }
}

// Good blocks are numbered downwards from end, so the result is n lowered by the number of bad
// blocks passed on the way. With end 119 and bad blocks 118 and 116, n = 119 stays, 118 becomes
// 117 and 117 becomes 115.
void BBMgr_MixedStyleMPF::Skip_Rev(u32 n, u32 physical[MAX_SOCKET_NUM], u32 end)
{
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const BadBlkTable* list = m_bad_blk_list[dut];
        // Counts list entries in an inclusive range and gives 0 if the range is empty. It needs
        // each bad block to be listed once, as a repeated entry would move the result one block
        // too far.
        auto listedIn = [&](s64 first, s64 last) {
            u32 count = 0;
            for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
                const s64 b = list[k].bad_blk;
                count += b >= first && b <= last ? 1 : 0;
            }
            return count;
        };
        // Signed 64-bit, so running below block 0 shows as a negative number instead of wrapping
        // to a high block.
        s64 low = n;
        s64 candidate = s64{n} - listedIn(n, end);
        // Stepping down can pass more bad blocks, so just the newly crossed range is counted until
        // it holds none. In the example n = 117 first gives 116; block 116 is bad, which lowers it
        // to 115, and block 115 is good.
        for (u32 more = listedIn(candidate, low - 1); more != 0; more = listedIn(candidate, low - 1)) {
            low = candidate;
            candidate -= more;
        }
        // Below block 0 the DUT has no block left in the partition.
        physical[dut] = candidate < 0 ? NO_BLOCK : static_cast<u32>(candidate);
        // An inactive DUT may keep an unusable block number; for an active one it ends the
        // operation.
        if (physical[dut] >= m_dev_blocks && ((active >> dut) & 1u)) {
            BlockRangeRaise(__LINE__);
        }
    }
}

// Gets the image page first, then takes out DUTs whose fixed block is bad, and last writes the
// table over the first pages of style 2 and 3 blocks. The later steps depend on the null pointers
// set by the earlier one.
void BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                      ImagePageInfo& image)
{
    if (ExchangeApplies(block)) {
        mode = DATA_MODE_GANG;
        // From here on block is the partner, so the partition lookup and the table below agree
        // with what BlockNumTranslate addresses.
        block = Exchanged(block);
        void* into = m_PageBuf_p.Get();
        // Widened before multiplying, as byte offsets in large images exceed 32 bits.
        const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
        if (m_api_p->ImageDataRead(offset, &into, m_page_sz_bytes) < m_page_sz_bytes) {
            m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, "Image page of the BBMAP block not read.");
        }
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            data[dut] = static_cast<u8*>(into);
        }
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
    }
    const u32 j = FindPartition(block);
    if (j == kNoPartition) {
        BlockRangeRaise(__LINE__);
    }
    const Partition& p = m_part[j];
    const u32 n = block + p.start - p.imageStart;
    // These styles can't move data away from a bad block. A null pointer leaves that DUT out, and
    // the mode must become per-DUT because the DUTs no longer share one page.
    if (p.style == STYLE_NONE || p.style == STYLE_BBMAP_NONE) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            const BadBlkTable* list = m_bad_blk_list[dut];
            for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
                if (list[k].bad_blk == n) {
                    mode = DATA_MODE_PER_DUT;
                    data[dut] = nullptr;
                }
            }
        }
    }
    if (!p.BBMap() || page >= m_BBTablepagesPerBlock) {
        return;
    }
    mode = DATA_MODE_PER_DUT;
    // The device's last block carries the main copy; the other table blocks carry the mirror.
    const FlashBbt::TABLE_COPY_E copy = n == m_dev_blocks - 1 ? FlashBbt::TABLE_MAIN : FlashBbt::TABLE_MIRROR;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (data[dut] == nullptr) {
            continue;
        }
        // The table depends on the DUT's own bad blocks, and data[dut] may be a page shared by all
        // DUTs, so the page is built in a separate buffer.
        u8* table = m_DUTPage_p[dut];
        // The fields go in at the offsets of the exchanged byte stream.
        BBMgr_SwapEndian(data[dut], m_page_sz_bytes, table, 0);
        FlashBbt::MixedStyleTableBuild(table, Geometry(), page, copy, m_bad_blk_list[dut], m_bad_blk_listed[dut],
                                       m_code);
        // Returns the finished page to the byte order in which the image data arrived.
        BBMgr_SwapEndian(table, m_page_sz_bytes, nullptr, 0);
        data[dut] = table;
    }
}

// Checks the bad blocks of each DUT against the limit of each partition. True ends the run, either
// from the base check or because the operator interface gave 0 for an excess.
bool BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32 count[kPartitions] = {};
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            const u32 b = m_bad_blk_list[dut][k].bad_blk;
            for (u32 j = 0; j < kPartitions; ++j) {
                if (m_part[j].Used() && b >= m_part[j].start && b <= m_part[j].end) {
                    ++count[j];
                    // A block counts once, for the first partition whose device range contains it.
                    break;
                }
            }
        }
        for (u32 j = 0; j < kPartitions; ++j) {
            // The limit itself is still allowed: with maxBB 2, the third bad block triggers the
            // message.
            if (!m_part[j].Used() || count[j] <= m_part[j].maxBB) {
                continue;
            }
            m_api_p->EventLogPost(TextFormat("There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB "
                                             "allowed\n",
                                             static_cast<int>(count[j]), static_cast<int>(j), static_cast<int>(dut),
                                             static_cast<int>(m_part[j].maxBB))
                                      .c_str());
            // A nonzero answer accepts the excess and the check goes on with the remaining
            // partitions and DUTs.
            if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_BBSCAN, static_cast<u8>(1u << dut), 0, 1) == 0) {
                return true;
            }
        }
    }
    return false;
}

// Starts a new scan. Without this reset, pages decoded from earlier devices would count as read
// and their bad blocks would stay in the shared map.
int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark()
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_TablePageRead[dut] = -1;
        m_TablePagesDecoded[dut] = 0;
    }
    if (m_BadBlockInfo_p.Get() != nullptr) {
        std::memset(m_BadBlockInfo_p.Get(), 0, m_dev_blocks);
    }
    return 1;
}

// Turns a scan index into a device block and page, or returns 0 when the index is out of range.
// The early return also keeps the divisions from running when there are no table pages.
int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page)
{
    const u32 j = BBMapPartition();
    if (index < 0 || static_cast<u32>(index) >= m_BBTablepages || j == kNoPartition) {
        return 0;
    }
    const u32 q = static_cast<u32>(index);
    const u32 k = q / m_BBTablepagesPerBlock;
    page = static_cast<int>(q % m_BBTablepagesPerBlock);
    const Partition& p = m_part[j];
    // With 2 pages per block, index 5 is k = 2, page 1. In style 3 with start 1000 that is block
    // 1002; in style 2 with end 1023 and 8 table pages it is 1023 - 4 + 1 + 2 = 1022.
    block = static_cast<int>(p.style == STYLE_BBMAP_NONE ? p.start + k
                                                         : p.end - m_BBTablepages / m_BBTablepagesPerBlock + 1 + k);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, u16* data[MAX_SOCKET_NUM])
{
    if (index < 0 || static_cast<u32>(index) >= m_BBTablepages) {
        return 0;
    }
    // The page number within the table, the same for all table blocks, so a page that is
    // unreadable in one block can be supplied by another.
    const u32 p = static_cast<u32>(index) % m_BBTablepagesPerBlock;
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!((active >> dut) & 1u)) {
            continue;
        }
        u8* page = m_DUTPage_p[dut];
        std::memset(page, 0xFF, m_page_sz_bytes);
        FlashBbt::TableWordsToPage(data[dut], m_page_sz_words, m_dev_word_size, page);
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
        const FlashBbt::MIXED_STYLE_READ_E read = FlashBbt::MixedStyleTableDecode(
            page, Geometry(), p, m_code, static_cast<u8>(1u << dut), m_BadBlockInfo_p.Get());
        if (read == FlashBbt::MIXED_READ_SIGNATURE) {
            dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            // A failed page isn't counted and doesn't end the scan; the remaining DUTs are still
            // analyzed.
            continue;
        }
        if (read == FlashBbt::MIXED_READ_ECC) {
            dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            continue;
        }
        // A page counts only whole, and the pages only from page 0 on without a gap.
        m_TablePagesDecoded[dut] |= u64{1} << p;
        // If page 1 decodes before page 0, the bits are 10 binary and the run stays at -1; when
        // page 0 follows, the bits are 11 and the run jumps to 1.
        while (m_TablePageRead[dut] + 1 < static_cast<int>(m_BBTablepagesPerBlock) &&
               ((m_TablePagesDecoded[dut] >> (m_TablePageRead[dut] + 1)) & 1u)) {
            ++m_TablePageRead[dut];
        }
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* info)
{
    if (info == nullptr || m_BadBlockInfo_p.Get() == nullptr) {
        return false;
    }
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // With 2 pages per block, an active DUT needs a run that reaches page 1. One incomplete
        // DUT withholds the whole map, since the bytes are shared by all DUTs.
        if (((active >> dut) & 1u) && m_TablePageRead[dut] < static_cast<int>(m_BBTablepagesPerBlock) - 1) {
            return false;
        }
    }
    // The caller's buffer must have room for one byte per device block.
    std::memcpy(info, m_BadBlockInfo_p.Get(), m_dev_blocks);
    return true;
}
