// "MTK WCT/SE2/CS5 Style V310": images of the version-3.10 WCT/SE2/CS5 layout, whose whole plan
// is the IM file at the image's start (MtkImFile). Per socket: the highest free good block takes
// the re-mark page (logical block 0), boot images from block 0 and from the control list, code
// images from the control list with their replacements, FS data blocks from their regions' map
// entries with their groups' reserves; the boot-region layout, CBR, list, space, mapping table
// and FS map pages carry the socket's numbers, and every page goes to the device in 528-byte
// sectors, the changed ones with a fresh 4-bit BCH code. Later runs find the bad blocks by the
// mark word at byte 512 of page 0 (0xFFFF good, the re-mark value on the re-mark block).
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "LM_Phapi.h"
#include "MtkImFile.h"
#include "MtkV310Pages.h"
#include "TextFormat.h"
#include "partition/BBMgr_Qualcomm.h"
#include "platform/Ose.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Turns the plan read from the image into one block map per DUT, then serves pages that agree with
// that map. Initialize reads the plan, sizes the buffers from it and enables the images' blocks
// for programming. BadBlocksReadNotify fills the maps and page records of the active DUTs, which
// BlockNumTranslate and PageDataGet afterwards only read. NewDevicesNotify has to run between two
// sets of devices, because it clears the used flags and maps of the last set. The BB_ methods work
// on their own pair of mark tables and rebuild the bad-block information from the marks an earlier
// run left.
constexpr const char* kFile = "..\\BBMgr_MTK_WCT_V310.cpp";
const char* const kOptRmarkPattern = "MTK: Rmark pattern";
const char* const kOptRmarkBI = "MTK: Rmark pattern BI";
const char* const REMARK_PATTERN = "REMARKED BLOCK";
// Indexed by the mark query number: 0 is the mark of a good block, 1 the re-mark value used when
// the option does not set another.
constexpr u16 GOOD_BI[2] = {0xFFFF, 0x1234};
constexpr u32 BI_OFFSET[2] = {MtkV310Pages::BI_OFFSET, MtkV310Pages::BI_OFFSET};

const char* const kDummyProgrammed = "DummyBlk shouldn't be programmed!";
const char* const kWidth = "Unsupported data width";
const char* const kWidthFs = "Unsupported data width.\n";
const char* const kParameter = "Parament Error";
const char* const kAlgoLogic = "Algo logic error!.\n";
const char* const kBadValue = "'%s' has bad value";
const char* const kNotEnough = "Not enough blocks on SKT %d \n";
const char* const kNoMarkFound = "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n";
const char* const kNoMapMemory = "No enough memory for the V310 block maps";
const char* const kNoPageMemory = "No enough memory for the V310 page buffers";
const char* const kNoMarkMemory = "No enough memory for the V310 mark tables";

// The pages of the start block of boot image 0 and of code image 0 that carry numbers.
constexpr u32 kBrlytPage = 1;
constexpr u32 kCbrPage = 0;
constexpr u32 kListPage = 2;
constexpr u32 kSpacePage = 3;
// Has to match the two entries of GOOD_BI and BI_OFFSET, which the query index selects.
constexpr u32 kMarkQueries = 2;
constexpr u32 kMarkPage = 0;
constexpr u32 kMaxMark = 0xFFFF;
constexpr u8 kByteMask = 0xFF;
// In a compare mask a set bit means "not compared", so this value compares the low byte only.
constexpr u16 kHighByteIgnored = 0xFF00;
// An FS region's map data ends with one 16-bit slot per group.
constexpr u32 kGroupSlotBytes = 16;
// Eight 16-bit slots fill exactly the kGroupSlotBytes = 16 bytes at the end of the map data.
constexpr u32 kMaxGroups = 8;
// A region entry packs the physical block above an 8-bit group number: 0x01A502 is block 0x1A5 in
// group 2.
constexpr u32 kEntryBlockShift = 8;
constexpr u32 kEntryGroupMask = 0xFF;

int Socket(u32 dut) { return static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)); }
} // namespace

// Holds the plan of all DUTs at once, so pages can be asked for in any order once the plan is
// made. The maps are indexed by logical block, the used flags by physical block, and the page
// records by image number.
class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_im(*this, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WCT_V310>(params); }

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkQueryPage(int index, int block, int& page, u16* compareData, u16* compareMask) override;
    u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_MarkGetNumPages(int) override { return static_cast<int>(kMarkQueries); }
    bool BB_GetBadBlockInfo(u8* badBlockInfo) override;
    ~BBMgr_MTK_WCT_V310() override;

private:
    // A DUT's block plan ends early: a shortage (the DUT is failed) or no socket left.
    enum class PlanEnd { Done, Failed };

    [[noreturn]] void Fail(u16 line, const char* text) const;
    void OptionsRead();
    void ProgramMapSet();
    void BuffersTake();
    // The host buffer is raw bytes; this views it as m_dev_blocks u32 entries, logical block to
    // physical block.
    u32* PhyMap(u32 dut) const { return reinterpret_cast<u32*>(m_phy_map[dut]); }
    // Same indexing as PhyMap, but the value is the control-list position the block came from. For
    // boot image 0, which does not draw on the list, it is the physical block number.
    u32* IdxMap(u32 dut) const { return reinterpret_cast<u32*>(m_idx_map[dut]); }
    MtkV310Pages::PageRec* BootRec(u32 dut) const { return reinterpret_cast<MtkV310Pages::PageRec*>(m_boot_rec[dut]); }
    MtkV310Pages::PageRec* CodeRec(u32 dut) const { return reinterpret_cast<MtkV310Pages::PageRec*>(m_code_rec[dut]); }
    // Fails the DUT and returns false, so that a plan step can end with "return DutShort(...)".
    bool DutShort(u32 dut, bool& noSocketLeft);
    // Moves `c` to the next control-list entry whose block is free; false when the list ends.
    bool NextFreeEntry(u32 dut, u32& c) const;
    bool BadBlockOverNum(u32 dut, const MtkImImage& image, bool& noSocketLeft);
    bool MakeLastGoodBlockTable(u32 dut, bool& noSocketLeft);
    bool MakeBootRemapTable(u32 dut, bool& noSocketLeft);
    bool MakeCodeRemapTable(u32 dut, bool& noSocketLeft);
    bool MakeFSRemapTable(u32 dut, bool& noSocketLeft);
    bool RegionRemap(u32 dut, const MtkImRegion& region, u32 regionIndex);
    MtkV310Pages::Plan PlanOf(u32 dut) const;
    // The page's numbers patched in for one DUT (page in the target's order); false = not patched.
    bool PagePatch(u32 dut, u32 block, u32 page, u8* buffer) const;
    bool FsMapPagePatch(u32 dut, u32 block, u32 page, u8* buffer) const;
    void Release();

    MtkImFile m_im;
    std::string m_rmark_text = REMARK_PATTERN;
    u32 m_rmark_bi = GOOD_BI[1];
    DutHostBuffers m_phy_map;
    DutHostBuffers m_idx_map;
    DutHostBuffers m_used;  // 1 = a listed bad block or the re-mark block
    DutHostBuffers m_boot_rec;
    DutHostBuffers m_code_rec;
    DutHostBuffers m_sectors;    // each DUT's page in sector layout
    DutHostBuffers m_fsMapData;  // each DUT's map data of all FS regions
    DutHostBuffers m_fsRegenerated;  // per FS region: 1 = its map data changed on this DUT
    MtkHostBuffer m_page;    // the copy of the image page being patched
    // PageDataGet hands out this buffer itself, so its contents hold only until the next call.
    MtkHostBuffer m_common;  // the page every DUT gets when none is patched
    // One byte per block with one bit per DUT; a set bit means the block did not show the mark
    // 0xFFFF. m_bi_not_rmark is the same for the re-mark value.
    MtkHostBuffer m_bi_not_ffff;
    MtkHostBuffer m_bi_not_rmark;
    // These three hold control-list positions, not physical blocks. They are kept only to be
    // passed to the page patches through PlanOf.
    u32 m_last_boot_blk[MAX_SOCKET_NUM] = {};
    u32 m_first_code_blk[MAX_SOCKET_NUM] = {};
    u32 m_code_limit_blk[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER("MTK WCT/SE2/CS5 Style V310", kFile, 232, BBMgr_MTK_WCT_V310::Construct)

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() { Release(); }

void BBMgr_MTK_WCT_V310::Fail(u16 line, const char* text) const
{
    m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, kFile, text);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

// ---- initialisation ----

void BBMgr_MTK_WCT_V310::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    // Only the IM file's images are programmed.
    for (u32 block = 0; block < NumBlocksProgGet(); ++block) {
        // ProgramMapSet relies on this clearing: it takes a set bit for block 0 as proof that an
        // image covers that block.
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    // Has to come first: the buffer sizes and the program map are taken from the image, boot, code
    // and region counts read here.
    m_im.Read();
    BuffersTake();
    ProgramMapSet();
    OptionsRead();
}

void BBMgr_MTK_WCT_V310::BuffersTake()
{
    const u32 mapBytes = m_dev_blocks * sizeof(u32);
    // Filled with 0xFF so that a logical block no plan step reaches keeps an entry of all ones
    // instead of pointing at block 0.
    m_phy_map.Take(m_api_p, mapBytes, 0xFF, __LINE__, kFile, kNoMapMemory);
    m_idx_map.Take(m_api_p, mapBytes, 0xFF, __LINE__, kFile, kNoMapMemory);
    m_used.Take(m_api_p, m_dev_blocks, 0, __LINE__, kFile, kNoMapMemory);
    m_boot_rec.Take(m_api_p, m_im.BootCount() * sizeof(MtkV310Pages::PageRec), 0, __LINE__, kFile, kNoMapMemory);
    // An image without code partitions still takes room for one record, so the request is never
    // for zero bytes.
    const u32 codes = m_im.CodeCount() != 0 ? m_im.CodeCount() : 1;
    m_code_rec.Take(m_api_p, codes * sizeof(MtkV310Pages::PageRec), 0, __LINE__, kFile, kNoMapMemory);
    m_sectors.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoPageMemory);
    m_page.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoPageMemory);
    m_common.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoPageMemory);
    // Without FS images these two stay untaken. That is why NewDevicesNotify and FsMapPagePatch
    // test their pointers for null before using them.
    if (m_im.FsCount() != 0) {
        const u32 regions = m_im.RegionCount() != 0 ? m_im.RegionCount() : 1;
        m_fsMapData.Take(m_api_p, m_im.MapDataBytes() != 0 ? m_im.MapDataBytes() : 1, 0xFF, __LINE__, kFile,
                         kNoPageMemory);
        m_fsRegenerated.Take(m_api_p, regions, 0, __LINE__, kFile, kNoPageMemory);
    }
    m_bi_not_ffff.Take(m_api_p, m_dev_blocks, 0, __LINE__, kFile, kNoMarkMemory);
    m_bi_not_rmark.Take(m_api_p, m_dev_blocks, 0, __LINE__, kFile, kNoMarkMemory);
}

void BBMgr_MTK_WCT_V310::ProgramMapSet()
{
    // The ranges are logical blocks of the image. The physical block of each is settled later, per
    // DUT.
    auto enable = [&](const MtkImImage& image) {
        for (u32 k = 0; k < image.blocks; ++k) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, image.start + k, true);
        }
    };
    for (u32 j = 0; j < m_im.BootCount(); ++j) {
        enable(m_im.Boot(j));
    }
    for (u32 j = 0; j < m_im.CodeCount(); ++j) {
        enable(m_im.Code(j));
    }
    // Block 0 is the re-mark block of every DUT: no image may cover it.
    if (m_api_p->BlockOpMapGet(MAP_PROGRAM, 0)) {
        Fail(__LINE__, kDummyProgrammed);
    }
    m_api_p->BlockOpMapSet(MAP_PROGRAM, 0, true);
    m_api_p->BlockOpMapCommit();
}

void BBMgr_MTK_WCT_V310::OptionsRead()
{
    const char* text = nullptr;
    if (m_api_p->SpecialFeatureTextGet(kOptRmarkPattern, &text) && text != nullptr) {
        // The text lies before the mark word.
        if (std::strlen(text) > BI_OFFSET[1]) {
            Fail(__LINE__, TextFormat(kBadValue, kOptRmarkPattern).c_str());
        }
        // Copied into the object, so the pointer from the host is not needed after this call.
        m_rmark_text = text;
    }
    dbgprintf("MTK: Rmark pattern: %s\n", m_rmark_text.c_str());
    u32 value = GOOD_BI[1];
    if (m_api_p->SpecialFeatureGet(kOptRmarkBI, &value)) {
        // The mark is a single 16-bit word on the page, so a larger value could not be written or
        // compared.
        if (value > kMaxMark) {
            Fail(__LINE__, TextFormat(kBadValue, kOptRmarkBI).c_str());
        }
        m_rmark_bi = value;
    }
    dbgprintf("MTK: Rmark pattern BI: 0x%X\n", m_rmark_bi);
}

void BBMgr_MTK_WCT_V310::NewDevicesNotify()
{
    BBMgr_Qualcomm::NewDevicesNotify();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(m_phy_map[dut], 0xFF, m_phy_map.Bytes());
        std::memset(m_idx_map[dut], 0xFF, m_idx_map.Bytes());
        std::memset(m_sectors[dut], 0xFF, m_sectors.Bytes());
        // A flag left from the previous device would make a good block of the new one look used
        // and shift its whole plan.
        std::memset(m_used[dut], 0, m_used.Bytes());
        if (m_fsRegenerated[dut] != nullptr) {
            // Otherwise a region replaced on the last device would still count as changed, and its
            // map pages would be patched for a device that needs no patch.
            std::memset(m_fsRegenerated[dut], 0, m_fsRegenerated.Bytes());
        }
    }
}

// ---- the block plan ----

bool BBMgr_MTK_WCT_V310::DutShort(u32 dut, bool& noSocketLeft)
{
    // DutFail stands first so that it runs even when noSocketLeft is already true; the flag, once
    // set, stays set.
    noSocketLeft = DutFail(dut, TextFormat(kNotEnough, Socket(dut)).c_str()) || noSocketLeft;
    return false;
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify()
{
    // True means no socket is left, so there is nothing to plan.
    if (BBMgr_Qualcomm::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM && !noSocketLeft; ++dut) {
        if (!IsDutActive(dut)) {
            continue;
        }
        // A DUT short of blocks is failed and the others go on.
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            // Flags are 0 or 1 and nothing else, since BadBlockOverNum adds them up to count
            // blocks.
            m_used[dut][m_bad_blk_list[dut][k].bad_blk] = 1;
        }
        // The order matters. The re-mark block is taken first, so that no image gets the highest
        // good block. The boot step comes before the code step because the code images start at
        // the limit of the last boot record. A step that fails the DUT stops the steps behind it
        // through the && chain.
        if (MakeLastGoodBlockTable(dut, noSocketLeft) && MakeBootRemapTable(dut, noSocketLeft) &&
            MakeCodeRemapTable(dut, noSocketLeft)) {
            // The result is not needed here: a shortage has already failed the DUT and is carried
            // on in noSocketLeft.
            MakeFSRemapTable(dut, noSocketLeft);
        }
    }
    return noSocketLeft;
}

// Leaves `c` on the free entry without consuming it. The caller has to step past it, or the next
// block would get the same entry.
bool BBMgr_MTK_WCT_V310::NextFreeEntry(u32 dut, u32& c) const
{
    while (c < m_im.ControlSize() && m_used[dut][m_im.PhyBlkIdx(c)] != 0) {
        ++c;
    }
    return c < m_im.ControlSize();
}

// Searches downward from the device end and flags the block as used, which keeps the later steps
// off it. Example: with 1024 blocks and block 1023 bad, logical block 0 goes to 1022.
// BB_GetBadBlockInfo searches in the same direction to find the block again.
bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(u32 dut, bool& noSocketLeft)
{
    u8* used = m_used[dut];
    for (u32 block = m_dev_blocks; block > 0; --block) {
        if (used[block - 1] == 0) {
            used[block - 1] = 1;
            PhyMap(dut)[0] = block - 1;
            return true;
        }
    }
    return DutShort(dut, noSocketLeft);
}

// More used blocks inside the image's range than it allows.
bool BBMgr_MTK_WCT_V310::BadBlockOverNum(u32 dut, const MtkImImage& image, bool& noSocketLeft)
{
    u32 count = 0;
    for (u32 k = 0; k < image.blocks; ++k) {
        // The re-mark block is flagged as well, so it counts against the allowance when it lies in
        // this range.
        count += m_used[dut][image.start + k];
    }
    // An allowance of 0 means no limit, not that no bad block is permitted.
    if (image.allowance != 0 && count > image.allowance) {
        DutShort(dut, noSocketLeft);
        return true;
    }
    return false;
}

bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(u32 dut, bool& noSocketLeft)
{
    const u8* used = m_used[dut];
    const u32 pages = m_pages_per_blk;
    const u32 size = m_im.ControlSize();
    // Counts in two units: physical blocks while boot image 0 is laid, control-list positions for
    // the images after it. The record's limit carries it from one to the other.
    u32 c = 0;
    for (u32 j = 0; j < m_im.BootCount(); ++j) {
        const MtkImImage& image = m_im.Boot(j);
        if (BadBlockOverNum(dut, image, noSocketLeft)) {
            return false;
        }
        // Boot image 0 takes the first free blocks, the others the control list's.
        if (j > 0 && image.blocks != 0 && c >= size) {
            // The list is used up before any block of this image was placed, which does not depend
            // on this device's bad blocks. It is therefore reported against the image file and not
            // as a shortage on the DUT.
            m_im.FileError(__LINE__);
        }
        for (u32 k = 0; k < image.blocks; ++k) {
            u32 block = 0;
            if (j == 0) {
                // Example: with block 1 bad, a two-block image gets physical blocks 0 and 2, and
                // `c` ends at 3.
                while (c < m_dev_blocks && used[c] != 0) {
                    ++c;
                }
                if (c >= m_dev_blocks) {
                    return DutShort(dut, noSocketLeft);
                }
                block = c;
            } else if (!NextFreeEntry(dut, c)) {
                return DutShort(dut, noSocketLeft);
            } else {
                block = m_im.PhyBlkIdx(c);
            }
            PhyMap(dut)[image.start + k] = block;
            IdxMap(dut)[image.start + k] = c;
            ++c;
        }
        // One past the last position taken. For boot image 0 the physical block has to be looked
        // up in the control list first; if the list does not hold it, the block number plus one
        // stands.
        u32 end = c;
        if (j == 0 && image.blocks != 0) {
            const u32 last = PhyMap(dut)[image.start + image.blocks - 1];
            for (u32 p = 0; p < size; ++p) {
                if (m_im.PhyBlkIdx(p) == last) {
                    end = p + 1;
                    break;
                }
            }
        }
        // Boot image 0 is recorded from its own start block, a later image from the control-list
        // position of its first block. An empty image starts where the previous one ended, since
        // it has no map entry to read.
        const u32 firstBlock = j == 0 ? image.start : image.blocks != 0 ? IdxMap(dut)[image.start] : c;
        MtkV310Pages::PageRec& rec = BootRec(dut)[j];
        rec.first = firstBlock * pages;
        rec.last = end * pages - 1;
        // The limit of a boot record is one past its last page, while a code record's limit is the
        // last page itself. Example with 64 pages per block, start 1 and allowance 4: first is 64,
        // limit 64 + 256 = 320.
        rec.limit = image.allowance != 0 ? rec.first + image.allowance * pages : end * pages;
        // The next image starts behind the whole allowance, not behind the blocks really used: 320
        // / 64 gives position 5, even if this image took fewer.
        c = rec.limit / pages;
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(u32 dut, bool& noSocketLeft)
{
    const u8* used = m_used[dut];
    const u32 pages = m_pages_per_blk;
    const u32 size = m_im.ControlSize();
    // The boot limit is exclusive, so the division gives the first position open to code images
    // directly.
    u32 c = BootRec(dut)[m_im.BootCount() - 1].limit / pages;
    m_last_boot_blk[dut] = c - 1;
    m_first_code_blk[dut] = c;
    u32* phy = PhyMap(dut);
    u32* idx = IdxMap(dut);
    for (u32 j = 0; j < m_im.CodeCount(); ++j) {
        const MtkImImage& image = m_im.Code(j);
        if (BadBlockOverNum(dut, image, noSocketLeft)) {
            return false;
        }
        if (image.blocks != 0 && c >= size) {
            m_im.FileError(__LINE__);
        }
        // Code image 0 replaces a used block from the entries behind its own.
        u32 reserve = c + image.blocks;
        for (u32 k = 0; k < image.blocks; ++k) {
            u32 block = 0;
            if (j == 0) {
                if (c >= size) {
                    return DutShort(dut, noSocketLeft);
                }
                // Code image 0 keeps the position of each block: a used one is replaced on its own
                // and the blocks behind it do not shift. The later images skip used entries
                // instead.
                block = m_im.PhyBlkIdx(c);
                if (used[block] != 0) {
                    if (!NextFreeEntry(dut, reserve)) {
                        return DutShort(dut, noSocketLeft);
                    }
                    block = m_im.PhyBlkIdx(reserve++);
                }
            } else if (!NextFreeEntry(dut, c)) {
                return DutShort(dut, noSocketLeft);
            } else {
                block = m_im.PhyBlkIdx(c);
            }
            const u32 logical = image.start + k;
            phy[logical] = block;
            // For code image 0 this is the block's own position even when a reserve block replaced
            // it. With entry 11 used and 14 taken in its place, the map holds the block of entry
            // 14 and the index stays 11.
            idx[logical] = c;
            ++c;
            // A rotating image: each new block changes places with the start block's.
            if (image.Is(MtkImImage::ATTR_ROTATING) && k > 0) {
                // Example: blocks A, B, C end as C, A, B. After k = 1 the order is B, A, and after
                // k = 2 it is C, A, B, so the start block holds the last one taken.
                std::swap(phy[logical], phy[image.start]);
                // Swapped together with the block, so that the mapping pages built from the index
                // map describe the same order.
                std::swap(idx[logical], idx[image.start]);
            }
        }
        MtkV310Pages::PageRec& rec = CodeRec(dut)[j];
        // The previous limit is inclusive, so the next record starts one page later and the
        // records follow each other without a gap.
        rec.first = j == 0 ? m_first_code_blk[dut] * pages : CodeRec(dut)[j - 1].limit + 1;
        rec.limit = image.allowance != 0 ? rec.first + image.allowance * pages - 1 : c * pages - 1;
        // Image 0 ends behind the last reserve entry it took. With 64 pages per block, first
        // position 10, 4 blocks, allowance 8 and one replacement from entry 14: first is 640, last
        // 15 * 64 - 1 = 959, limit 1151.
        rec.last = (j == 0 ? reserve : c) * pages - 1;
        // The + 1 makes up for the inclusive limit: 1152 / 64 = 18, the first position behind the
        // allowance.
        c = (rec.limit + 1) / pages;
    }
    if (m_im.CodeCount() != 0) {
        const MtkImImage& image0 = m_im.Code(0);
        m_code_limit_blk[dut] =
            image0.allowance != 0 ? image0.allowance + m_first_code_blk[dut] - 1 : CodeRec(dut)[0].limit / pages;
    }
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(u32 dut, bool& noSocketLeft)
{
    if (m_im.FsCount() == 0) {
        return true;
    }
    dbgprintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", static_cast<int>(dut));
    if (m_dev_width != 8 && m_dev_width != 16) {
        Fail(__LINE__, kWidthFs);
    }
    // Each plan starts from the image's own map data, so replacements written for an earlier
    // device do not carry over.
    std::memcpy(m_fsMapData[dut], m_im.MapData(), m_im.MapDataBytes());
    for (u32 r = 0; r < m_im.RegionCount(); ++r) {
        if (!RegionRemap(dut, m_im.Region(r), r)) {
            return DutShort(dut, noSocketLeft);
        }
    }
    return true;
}

// One region's data blocks on their entries, a used one replaced from its group's reserve (and
// the map data told), then its map-data blocks on the highest free entries of group 0.
bool BBMgr_MTK_WCT_V310::RegionRemap(u32 dut, const MtkImRegion& region, u32 regionIndex)
{
    const u8* used = m_used[dut];
    // The buffer holds the map data of all regions one after another; mapDataAt is where this
    // region's part begins.
    u8* mapData = m_fsMapData[dut] + region.mapDataAt;
    auto block = [&](u32 k) { return m_im.Entry(region, k) >> kEntryBlockShift; };
    auto group = [&](u32 k) { return m_im.Entry(region, k) & kEntryGroupMask; };
    u32 cursor[kMaxGroups];
    for (u32& c : cursor) {
        // Each group has its own cursor, and all start at the same entry. Entries of the other
        // groups are skipped in the search below.
        c = region.reserveStart;
    }
    bool replaced = false;
    for (u32 k = 0; k < region.dataBlocks; ++k) {
        u32 physical = block(k);
        if (used[physical] != 0) {
            const u32 g = group(k);
            u32 c = cursor[g];
            // A replacement has to come from the same group as the block it replaces, so a region
            // can run short in one group while others still have free entries.
            while (c < region.entries && (group(c) != g || used[block(c)] != 0)) {
                ++c;
            }
            if (c >= region.entries) {
                return false;
            }
            physical = block(c);
            // The map data counts reserve entries within the group, and the division turns the
            // region-wide entry number into that count. Example: with 2 groups, entry 9 becomes
            // index 4.
            const u32 index = c / region.groups;
            // One 16-bit number per data block, low byte first: block k = 3 is at bytes 6 and 7.
            ByteFields::PutLE16(mapData + 2 * k, index);
            // The group's slot at the end of the map data gets the next index to use. After index
            // 4 in group 1 the value 5 goes to mapBytes + 2 - 16, that is, 14 bytes before the
            // end.
            ByteFields::PutLE16(mapData + region.mapBytes + 2 * g - kGroupSlotBytes, index + 1);
            cursor[g] = c + 1;
            replaced = true;
        }
        PhyMap(dut)[region.DataBlock(k)] = physical;
    }
    if (replaced) {
        // Only a region with a replacement is flagged; for the others the image's own map pages
        // are still true and are sent as they are.
        m_fsRegenerated[dut][regionIndex] = 1;
    }
    u32 c = region.entries;
    for (u32 m = 0; m < region.mapBlocks; ++m) {
        // Runs down from the end of the entries while the replacements ran up from the reserve
        // start. Stopping at cursor[0] keeps a map-data block off an entry that has already
        // replaced a data block.
        while (c > cursor[0] && (group(c - 1) != 0 || used[block(c - 1)] != 0)) {
            --c;
        }
        if (c <= cursor[0]) {
            return false;
        }
        // The decrement takes entry c - 1, which the loop has just found free, and leaves `c` so
        // that the next search starts below it.
        PhyMap(dut)[region.MapDataBlock(m)] = block(--c);
    }
    return true;
}

void BBMgr_MTK_WCT_V310::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // A number outside the device is caught before it can index the map.
        physical[dut] = logical < m_dev_blocks ? PhyMap(dut)[logical] : NO_BLOCK;
    }
    // Tested before the loop below overwrites the value; only DUT 0 is looked at for the trace.
    if (physical[0] == NO_BLOCK) {
        dbgprintf("unused %d blk has called\n", static_cast<int>(logical));
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (physical[dut] == NO_BLOCK) {
            // Callers get a block inside the device even for a logical block that has no place in
            // the plan.
            physical[dut] = m_dev_blocks - 1;
        }
    }
}

// ---- the pages ----

MtkV310Pages::Plan BBMgr_MTK_WCT_V310::PlanOf(u32 dut) const
{
    return {m_im,        BootRec(dut), CodeRec(dut), m_pages_per_blk, m_last_boot_blk[dut], m_first_code_blk[dut],
            m_code_limit_blk[dut]};
}

bool BBMgr_MTK_WCT_V310::PagePatch(u32 dut, u32 block, u32 page, u8* buffer) const
{
    const MtkImImage& boot0 = m_im.Boot(0);
    if (boot0.blocks != 0 && block == boot0.start && page == kBrlytPage) {
        MtkV310Pages::BrlytPatch(buffer, PlanOf(dut));
        return true;
    }
    if (m_im.CodeCount() == 0) {
        return false;
    }
    const MtkImImage& code0 = m_im.Code(0);
    // All pages of this start block are decided here, so code image 0 does not reach the mapping
    // loop, which starts at image 1.
    if (code0.blocks != 0 && block == code0.start) {
        switch (page) {
        case kCbrPage:
            MtkV310Pages::CbrPatch(buffer, PlanOf(dut));
            return true;
        case kListPage:
            MtkV310Pages::ListPatch(buffer, PlanOf(dut));
            return true;
        case kSpacePage:
            MtkV310Pages::SpacePatch(buffer, PlanOf(dut));
            return true;
        default:
            return false;
        }
    }
    for (u32 j = 1; j < m_im.CodeCount(); ++j) {
        const MtkImImage& image = m_im.Code(j);
        if (!image.HasMapping() || block != image.start || image.blocks == 0) {
            continue;
        }
        const bool fromPage1 = image.Is(MtkImImage::ATTR_TABLE_IN_PAGE1);
        // With the table in page 1, page 0 stays as the image has it and the table pages are
        // numbered from page 1: page 3 of the block is table page 2.
        if (fromPage1 && page == 0) {
            return false;
        }
        // The index map is passed and not the physical one: the tables are built from control-list
        // positions.
        return MtkV310Pages::MappingPatch(buffer, m_mainarea_sz_bytes, image, fromPage1 ? page - 1 : page, IdxMap(dut),
                                          m_dev_blocks);
    }
    return false;
}

// A page of an FS region's map data whose entries changed on this DUT.
bool BBMgr_MTK_WCT_V310::FsMapPagePatch(u32 dut, u32 block, u32 page, u8* buffer) const
{
    const u32 blockMain = m_pages_per_blk * m_mainarea_sz_bytes;
    for (u32 r = 0; r < m_im.RegionCount(); ++r) {
        const MtkImRegion& region = m_im.Region(r);
        if (block < region.MapDataBlock(0) || block >= region.MapDataBlock(region.mapBlocks)) {
            continue;
        }
        dbgprintf("PageDataGet disk %d region %d\n", 0, static_cast<int>(r));
        // Nothing was replaced in this region, so the page already in the image is right.
        if (m_fsRegenerated[dut] == nullptr || m_fsRegenerated[dut][r] == 0) {
            return false;
        }
        const u32 m = block - region.MapDataBlock(0);
        // Bytes of map data in this block: a full block, or the rest in the last one. Example with
        // 64 pages of 2048 bytes: 135168 bytes of map data leave 4096 in block m = 1, so pages 0
        // and 1 are patched and page 2 is not.
        const u32 bytes = region.mapBytes - m * blockMain < blockMain ? region.mapBytes - m * blockMain : blockMain;
        if (page >= (bytes + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes) {
            return false;
        }
        if (m_fsMapData[dut] == nullptr) {
            Fail(__LINE__, kAlgoLogic);
        }
        const u32 at = region.mapDataAt + (m * m_pages_per_blk + page) * m_mainarea_sz_bytes;
        // Replaces the main area only; the spare bytes of the image page remain in the buffer.
        std::memcpy(buffer, m_fsMapData[dut] + at, m_mainarea_sz_bytes);
        return true;
    }
    return false;
}

void BBMgr_MTK_WCT_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& image)
{
    BBMgr_Qualcomm::PageDataGet(block, page, mode, data, image);
    // Gang mode is assumed until a DUT needs a page of its own.
    mode = DATA_MODE_GANG;
    u8* common = m_common.Bytes();
    if (block == 0) {
        // The re-mark block: one page for every DUT.
        std::memset(common, 0xFF, m_page_sz_bytes);
        if (page == kMarkPage) {
            MtkV310Pages::RemarkPage(common, m_page_sz_bytes, m_rmark_text.data(), static_cast<u32>(m_rmark_text.size()),
                                     m_rmark_bi);
            BBMgr_SwapEndian(common, m_page_sz_bytes, nullptr, 0);
        }
        data[0] = common;
        return;
    }
    // The image page is read from data[0], so data[] must not be written before the loop over the
    // DUTs is done with it.
    const u8* imagePage = data[0];
    // A page that no rule patches keeps the image's spare bytes and codes, only re-laid.
    MtkV310Pages::ConvertFormat(imagePage, m_mainarea_sz_bytes, common);
    bool any = false;
    u8* out[MAX_SOCKET_NUM] = {};
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* buffer = m_page.Bytes();
        // A fresh copy for each DUT; otherwise the numbers patched in for the previous one would
        // stay in the page.
        std::memcpy(buffer, imagePage, m_page_sz_bytes);
        // The patches work on the page in the target's byte order, so it is swapped before them
        // and swapped back after the codes are in.
        BBMgr_SwapEndian(buffer, m_page_sz_bytes, nullptr, 0);
        const bool patched = PagePatch(dut, block, page, buffer);
        // Evaluated even when the first patch applied, as both write into the same buffer.
        const bool fsPatched = m_im.FsCount() != 0 && FsMapPagePatch(dut, block, page, buffer);
        if (!patched && !fsPatched) {
            out[dut] = common;
            continue;
        }
        // Each DUT needs its own output buffer because all pointers are handed out together;
        // m_page is only scratch and can be shared.
        u8* sectors = m_sectors[dut];
        MtkV310Pages::ConvertFormat(buffer, m_mainarea_sz_bytes, sectors);
        // Has to follow both the patch and the new layout, since the codes cover the sector data
        // as it is finally laid, and has to precede the swap back to device order.
        MtkV310Pages::SectorEccPut(sectors, m_mainarea_sz_bytes);
        BBMgr_SwapEndian(sectors, m_page_sz_bytes, nullptr, 0);
        out[dut] = sectors;
        any = true;
    }
    if (!any) {
        data[0] = common;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    // In this mode a DUT without a patch still gets a pointer, the common page, so no entry of
    // data[] is left unset.
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = out[dut];
    }
}

// ---- the page check of later runs ----

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int, int& page, u16* compareData, u16* compareMask)
{
    page = static_cast<int>(kMarkPage);
    // Query 0 asks for the mark of a good block, any other index for the re-mark value.
    const u16 mark = index == 0 ? GOOD_BI[0] : static_cast<u16>(m_rmark_bi);
    for (u32 k = 0; k < m_page_sz_words; ++k) {
        compareData[k] = 0xFFFF;
        compareMask[k] = 0xFFFF;  // not compared
    }
    if (m_dev_width == 16) {
        // On a 16-bit device the mark is one word: byte 512 is word 256.
        const u32 word = BI_OFFSET[index != 0 ? 1 : 0] / 2;
        compareData[word] = mark;
        compareMask[word] = 0;
    } else if (m_dev_width == 8) {
        const u32 at = BI_OFFSET[index != 0 ? 1 : 0];
        // On an 8-bit device each array element stands for one byte, so the mark takes two
        // elements, low byte first: 0x1234 puts 0x34 at 512 and 0x12 at 513.
        compareData[at] = mark & kByteMask;
        compareData[at + 1] = mark >> 8;
        compareMask[at] = kHighByteIgnored;
        compareMask[at + 1] = kHighByteIgnored;
    } else {
        Fail(__LINE__, kWidth);
    }
    return 0;
}

u16 BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, u16* result)
{
    // The block indexes the mark tables, which hold one byte for each device block.
    if (block < 0 || static_cast<u32>(block) >= m_dev_blocks) {
        Fail(__LINE__, kParameter);
    }
    const u32 at = BI_OFFSET[index != 0 ? 1 : 0];
    const u16 word = m_dev_width == 16 ? result[at / 2] : static_cast<u16>(result[at] & result[at + 1]);
    MtkHostBuffer& bits = index == 0 ? m_bi_not_ffff : m_bi_not_rmark;
    // The low byte is kept, one bit per DUT. BB_GetBadBlockInfo reads a clear bit as "this mark
    // was found".
    bits.Bytes()[block] = static_cast<u8>(word & kByteMask);
    return word;
}

// Returns true only when the re-mark block was found on each active socket. Otherwise badBlockInfo
// is left untouched and the caller gets false.
bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    u8* notFfff = m_bi_not_ffff.Bytes();
    const u8* notRmark = m_bi_not_rmark.Bytes();
    bool valid = true;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const int socket = Socket(dut);
        if (m_api_p->SocketStateGet(static_cast<u32>(socket)) != 1) {
            dbgprintf("Socket %d is not active !\n", socket);
            continue;
        }
        const u8 bit = static_cast<u8>(1u << dut);
        bool found = false;
        // From the top down: bad blocks, then the re-mark block; an unmarked block first means
        // a device that carries no re-mark block.
        for (u32 block = m_dev_blocks; block > 0 && !found && valid; --block) {
            if ((notRmark[block - 1] & bit) == 0) {
                // The re-mark block does not carry 0xFFFF and would pass for bad, so its bit is
                // cleared. Example: 1023 shows neither mark and stays bad, 1022 shows the re-mark
                // value and becomes good, and the blocks below keep what query 0 found.
                notFfff[block - 1] = static_cast<u8>(notFfff[block - 1] & ~bit);
                found = true;
            } else if ((notFfff[block - 1] & bit) == 0) {
                // The re-mark block is the highest good one, so a block with 0xFFFF above it
                // cannot occur on a marked device. This also ends the search on the sockets that
                // follow.
                valid = false;
            }
        }
        // Reached when each block down to 0 showed neither mark. Only this case is posted to the
        // event log; a device without a re-mark block just returns false.
        if (!found && valid) {
            m_api_p->EventLogPost(TextFormat(kNoMarkFound, socket).c_str());
            valid = false;
        }
    }
    if (valid) {
        std::memcpy(badBlockInfo, notFfff, m_dev_blocks);
    }
    return valid;
}

// Called from the destructor's body, while the members still exist. The two FS buffers are
// released here even when the image had no FS images and they were never taken.
void BBMgr_MTK_WCT_V310::Release()
{
    m_phy_map.Release();
    m_idx_map.Release();
    m_used.Release();
    m_boot_rec.Release();
    m_code_rec.Release();
    m_sectors.Release();
    m_fsMapData.Release();
    m_fsRegenerated.Release();
    m_page.Release();
    m_common.Release();
    m_bi_not_ffff.Release();
    m_bi_not_rmark.Release();
    m_im.Release();
}
