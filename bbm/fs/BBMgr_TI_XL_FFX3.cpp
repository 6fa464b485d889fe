// "TI X-Loader and FFX3.0": two boot images at fixed places, each with the bad blocks of its own
// partition skipped, and above them a FlashFX Pro 3.0 file-system region whose bad blocks are
// replaced from a reserved area at the device top, described by two BMP pages whose map gives
// the bad blocks relative to the file-system start.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "DutHostBuffers.h"
#include "FlashFxBmp.h"
#include "FlashFxTopWalk.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_TI_XL_FFX3.cpp";

// These strings are the lookup keys handed to SpecialFeatureGet, so their exact spelling counts.
const char* const kOptFirstStart = "TI Parition: 1st Image Start Block";
const char* const kOptSecondStart = "TI Partition: 2nd Image Start Block";
const char* const kOptFsStart = "TI Partition: FS Image Start Block";
const char* const kOptFirstSize = "TI Partition: 1st Image Code Size (blocks)";
const char* const kOptSecondSize = "TI Partition: 2nd Image Code Size (blocks)";
// With these defaults image 1 fills logical blocks 0 to 51 and image 2 blocks 53 to 108, which
// leaves gaps of 1 block (52) and 56 blocks (109 to 164) to absorb bad blocks.
constexpr u32 kDefaultFirstStart = 0;
constexpr u32 kDefaultSecondStart = 53;
constexpr u32 kDefaultFsStart = 165;
constexpr u32 kDefaultFirstSize = 52;
constexpr u32 kDefaultSecondSize = 56;

const char* const kBadOrder = "Image 1 followed by 2 then File System";
const char* const kNoBootMapMemory = "No enough memory for the boot block maps";

// The BMP page's reserved count of the file-system region: 3 blocks of every 128.
constexpr u32 kFsReservedPer128 = 3;
constexpr u32 kFsReservedUnit = 128;
constexpr u32 kField16 = 0xFFFF;

// Equals four 0xFF bytes, the fill that m_boot_map_p is taken with, so a fresh map reads as
// unmapped throughout.
constexpr u32 kUnmapped = 0xFFFFFFFFu;
// Logical blocks between the images: entry 0, never programmed.
constexpr u32 kGapEntry = 0;

std::string BadValueText(const char* option) { return TextFormat("'%s' has bad value", option); }
} // namespace

// Initialize fixes the layout before any bad block is known. BadBlocksReadNotify then builds each
// DUT's boot map and BMP pages, from which BlockNumTranslate and PageDataGet serve, so neither has
// valid per-DUT data until it has run.
class BBMgr_TI_XL_FFX3 : public BadBlockMgr {
public:
    BBMgr_TI_XL_FFX3(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_TI_XL_FFX3>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    // The BMP copies are the last logical blocks of the programming pass. The read pass stops just
    // below them.
    u32 NumBlocksProgGet() override { return m_area.bmp_logical_blk + FlashFx::BMP_COPIES; }
    u32 NumBlocksReadGet() override { return m_area.bmp_logical_blk; }
    u32 NumWordsProgPerPageGet(u32 block, u32) override
    {
        return FlashFx::WordsProgPerPage(*this, block, m_area.bmp_logical_blk);
    }
    u32 NumWordsReadPerPageGet(u32, u32) override { return FlashFx::WordsReadPerPage(*this); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_TI_XL_FFX3() override;

    // Builds both BMP pages of every DUT; true = a socket failure left no socket.
    virtual bool BMPBufferGenerate();

    // The overload picks the width passed on, 16 or 32 bits, from the type of the value. A plain
    // int argument matches both equally well and does not compile, so callers need a u16 or u32.
    u16 InsertParityBit(u16 value, u32 mode, u32 bit)
    {
        return static_cast<u16>(FlashFx::InsertParityBitChecked(m_api_p, kFile, value, mode, bit, 16));
    }
    u32 InsertParityBit(u32 value, u32 mode, u32 bit)
    {
        return FlashFx::InsertParityBitChecked(m_api_p, kFile, value, mode, bit, 32);
    }
    // Fills each DUT's boot map for the logical blocks below the file-system start; true = a
    // socket failure left no socket.
    bool MapBlocks();
    static void SetSpareAreaValues(const u8* main, u8* spare) { FlashFx::SpareAreaValuesSet(main, spare); }

    FlashFx::Area m_area;  // the reserved area and the BMP logical blocks
    u32 m_page_buf_bytes = 0;
    u8* m_bmp_page_p[MAX_SOCKET_NUM][FlashFx::BMP_COPIES] = {};
    u8* m_blank_page_p = nullptr;
    // Set from the top walk in BMPBufferGenerate and used by BlockNumTranslate at and above the
    // file-system start.
    u32 m_bmp_phys_blk[MAX_SOCKET_NUM] = {};
    DutHostBuffers m_boot_map_p;  // per DUT one u32 physical block per device block
    u32 m_first_start = kDefaultFirstStart;
    u32 m_second_start = kDefaultSecondStart;
    u32 m_fs_start = kDefaultFsStart;
    u32 m_first_size = kDefaultFirstSize;
    u32 m_second_size = kDefaultSecondSize;
    // Blocks between the end of image 1 and the start of image 2, and below between image 2 and
    // the file system: the number of bad blocks each image can skip before it reaches the next
    // region.
    u32 m_padding1 = 0;
    u32 m_padding2 = 0;

private:
    // Valid only once Initialize has taken the buffer. The map is indexed by logical block, and
    // its entries below m_fs_start are the ones translated.
    u32* BootMap(u32 dut) const { return reinterpret_cast<u32*>(m_boot_map_p[dut]); }
    u32 OptionGet(const char* name, u32 value);
    bool IsBad(u32 dut, u32 block) const;
    // Maps `count` logical blocks from `logical` onto the good blocks from `physical` up; false
    // when the last one reaches `bound`.
    bool SkipRunMap(u32 dut, u32 logical, u32 count, u32 physical, u32 bound) const;
    bool DutFailOnce(u32 dut, const std::string& text);

    // One bit per DUT, so the u8 has room for eight. It lets later steps leave out a further
    // failure for a DUT that has already failed.
    u8 m_failed_duts = 0;  // DUTs failed at this power-up
};

BB_SCHEME_REGISTER("TI X-Loader and FFX3.0", kFile, 141, BBMgr_TI_XL_FFX3::Construct)

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3()
{
    dbgprintf("BBMgr_TI_XL_FFX3: dtor\n");
    FlashFx::PageBuffersRelease(m_bmp_page_p, m_blank_page_p);
    m_boot_map_p.Release();
}

u32 BBMgr_TI_XL_FFX3::OptionGet(const char* name, u32 value)
{
    // The default goes in by address and comes back unchanged unless SpecialFeatureGet overwrites
    // it.
    m_api_p->SpecialFeatureGet(name, &value);
    return value;
}

void BBMgr_TI_XL_FFX3::Initialize()
{
    BadBlockMgr::Initialize();
    m_first_start = OptionGet(kOptFirstStart, kDefaultFirstStart);
    m_second_start = OptionGet(kOptSecondStart, kDefaultSecondStart);
    m_fs_start = OptionGet(kOptFsStart, kDefaultFsStart);
    m_first_size = OptionGet(kOptFirstSize, kDefaultFirstSize);
    m_second_size = OptionGet(kOptSecondSize, kDefaultSecondSize);
    m_api_p->EventLogPost(TextFormat("1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_first_start),
                                     static_cast<int>(m_first_size))
                              .c_str());
    m_api_p->EventLogPost(TextFormat("2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_second_start),
                                     static_cast<int>(m_second_size))
                              .c_str());
    m_api_p->EventLogPost(TextFormat("FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start)).c_str());

    // The strict order must hold before the size checks: the block numbers are unsigned, and a
    // start above the next one would wrap the differences below to huge values that let any size
    // pass.
    if (!(m_first_start < m_second_start && m_second_start < m_fs_start)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadOrder);
        return;
    }
    // An image larger than the room up to the next start would overlap it.
    if (m_first_size > m_second_start - m_first_start) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, BadValueText(kOptFirstSize).c_str());
        return;
    }
    if (m_second_size > m_fs_start - m_second_start) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, BadValueText(kOptSecondSize).c_str());
        return;
    }
    // Neither subtraction can wrap after the two size checks. The defaults give 53 - 0 - 52 = 1
    // and 165 - 53 - 56 = 56.
    m_padding1 = m_second_start - m_first_start - m_first_size;
    m_padding2 = m_fs_start - m_second_start - m_second_size;

    m_boot_map_p.Take(m_api_p, m_dev_blocks * sizeof(u32), 0xFF, __LINE__, kFile, kNoBootMapMemory);
    // The gaps hold no image data and their map entries all name block 0, so programming them
    // would write gap data over that block. With the defaults this turns off block 52 and, in the
    // next loop, blocks 109 to 164.
    for (u32 block = m_first_start + m_first_size; block < m_second_start; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }
    for (u32 block = m_second_start + m_second_size; block < m_fs_start; ++block) {
        m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
    }

    // No list has been read yet, so the counts start at zero.
    std::fill(std::begin(m_bad_blk_listed), std::end(m_bad_blk_listed), 0u);
    m_page_buf_bytes = m_page_sz_bytes;
    FlashFx::PageBuffersTake(m_bmp_page_p, m_blank_page_p, m_page_buf_bytes);
    m_area = FlashFx::AreaSet(m_api_p, kFile, m_dev_blocks, m_img_blocks, m_blk_bad_max);
    // The file-system region holds at least the BMP blocks' logical places.
    if (m_fs_start > m_area.bmp_logical_blk) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, BadValueText(kOptFsStart).c_str());
    }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // The images and the file system use separate schemes: below the file-system start bad
        // blocks are skipped, above it they are replaced. MapBlocks fills every entry below
        // m_fs_start, whether from a run or as a gap.
        if (logical < m_fs_start) {
            const u32* map = BootMap(dut);
            physical[dut] = map[logical] != kUnmapped ? map[logical] : map[m_fs_start - 1];
        } else {
            physical[dut] = FlashFx::BlockTranslate(*this, m_area, m_bmp_phys_blk, dut, logical);
        }
    }
}

void BBMgr_TI_XL_FFX3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& image)
{
    FlashFx::PageDataGet(*this, m_area, m_bmp_page_p, m_blank_page_p, block, page, mode, data, image, kFile);
}

// Sets the DUT's bit and fails it each time it is called, without testing the bit itself. Callers
// that must not fail a DUT twice check m_failed_duts first.
bool BBMgr_TI_XL_FFX3::DutFailOnce(u32 dut, const std::string& text)
{
    m_failed_duts = static_cast<u8>(m_failed_duts | (1u << dut));
    return DutFail(dut, text.c_str());
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    // Cleared before the list check, which receives the mask, so that failures of an earlier
    // power-up do not suppress messages now.
    m_failed_duts = 0;
    if (BadBlockListsCheck(true, &m_failed_duts)) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const int socket = static_cast<int>(SocketNumChange(dut + 1));
        const u32 listed = m_bad_blk_listed[dut];
        // At most one message per DUT: the total count is tested first, then image 1, then image
        // 2. With the default padding of 1, bad blocks 10 and 20 already fail image 1.
        std::string text;
        if (listed > m_blk_bad_max) {
            text = TextFormat("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(listed),
                              socket, static_cast<int>(m_blk_bad_max));
        } else {
            u32 firstImage = 0;
            u32 secondImage = 0;
            for (u32 k = 0; k < listed; ++k) {
                const u32 block = m_bad_blk_list[dut][k].bad_blk;
                firstImage += block <= m_second_start ? 1 : 0;
                secondImage += block > m_second_start && block <= m_fs_start ? 1 : 0;
            }
            if (firstImage > m_padding1) {
                text = TextFormat(
                    "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(m_padding1), socket);
            } else if (secondImage > m_padding2) {
                text = TextFormat(
                    "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                    static_cast<int>(m_padding2), socket);
            }
        }
        if (!text.empty()) {
            // DutFailOnce stands first in the expression so that it still runs for this DUT when
            // an earlier one has set the result.
            noSocketLeft = DutFailOnce(dut, text) || noSocketLeft;
        }
    }
    if (noSocketLeft) {
        return true;
    }
    // Both steps must run even when the first reports that no socket is left, hence the stored
    // result and BMPBufferGenerate on the left of the operator.
    const bool mapsLeftNone = MapBlocks();
    return BMPBufferGenerate() || mapsLeftNone;
}

bool BBMgr_TI_XL_FFX3::IsBad(u32 dut, u32 block) const
{
    const BadBlkTable* list = m_bad_blk_list[dut];
    return std::any_of(list, list + m_bad_blk_listed[dut], [block](const BadBlkTable& e) { return e.bad_blk == block; });
}

// Each bad block shifts the rest of the run up by one. For 52 blocks from 0 with block 10 bad,
// logical 9 stays at 9, 10 goes to 11 and 51 to 52, which is below the bound 53. If block 20 is
// bad too, logical 51 lands on 53 and the run does not fit.
bool BBMgr_TI_XL_FFX3::SkipRunMap(u32 dut, u32 logical, u32 count, u32 physical, u32 bound) const
{
    u32* map = BootMap(dut);
    for (u32 k = 0; k < count; ++k) {
        while (IsBad(dut, physical)) {
            ++physical;
        }
        map[logical + k] = physical++;
    }
    // The physical numbers only rise, so testing the last one covers the run. An empty run, such
    // as the one before image 1 when it starts at block 0, has no last entry to read and fits.
    return count == 0 || map[logical + count - 1] < bound;
}

// Needs the bad-block lists of this power-up. The runs and gaps together cover every logical block
// below the file-system start and do not overlap, so no run overwrites the entries of another.
bool BBMgr_TI_XL_FFX3::MapBlocks()
{
    struct Run {
        u32 image;  // 0: the blocks before image 1
        u32 logical;
        u32 count;
        u32 bound;  // the next region's first block
    };
    const Run runs[] = {
        {0, 0, m_first_start, m_first_start},
        {1, m_first_start, m_first_size, m_second_start},
        {2, m_second_start, m_second_size, m_fs_start},
    };
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u32* map = BootMap(dut);
        // The whole map is reset first, since it may still hold the result of an earlier device.
        std::fill(map, map + m_dev_blocks, kUnmapped);
        std::fill(map + m_first_start + m_first_size, map + m_second_start, kGapEntry);
        std::fill(map + m_second_start + m_second_size, map + m_fs_start, kGapEntry);
        for (const Run& run : runs) {
            // A run pushed into the next region by its bad blocks would share blocks with it.
            if (!SkipRunMap(dut, run.logical, run.count, run.logical, run.bound) && !(m_failed_duts & (1u << dut))) {
                const std::string text =
                    TextFormat("Image %d does not fit below block %d on DUT%d \n", static_cast<int>(run.image),
                               static_cast<int>(run.bound), static_cast<int>(SocketNumChange(dut + 1)));
                noSocketLeft = DutFailOnce(dut, text) || noSocketLeft;
            }
        }
    }
    return noSocketLeft;
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate()
{
    const u32 entries = FlashFx::MapEntries(m_mainarea_sz_bytes);
    std::vector<u32> map(entries);
    const u32 fsBlocks = m_dev_blocks - m_fs_start;
    // Rounded down. On a device of 2048 blocks with the file system at 165 there are 1883 blocks,
    // 1883 * 3 / 128 gives 44 reserved, and the fields report 1839 usable ones. The walk below
    // takes its reserved size from m_area instead.
    const u32 fsReserved = fsBlocks * kFsReservedPer128 / kFsReservedUnit;
    const FlashFx::BmpFields fields{fsBlocks - fsReserved, (m_mainarea_sz_words * m_pages_per_blk) & kField16,
                                    fsReserved};
    const FlashFx::ReplacementRule rule{m_fs_start, true};
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 listed = m_bad_blk_listed[dut];
        const FlashFx::TopWalkResult walk =
            FlashFx::TopWalkMapBuild(m_bad_blk_list[dut], listed, m_dev_blocks, m_area.rba_num_blks, map.data(), entries, rule);
        m_bmp_phys_blk[dut] = walk.bmp_block;
        std::vector<std::string> failures =
            FlashFx::CapacityFailures(listed, dut, m_area.rba_num_blks, m_mainarea_sz_bytes);
        // The stray-block message is only added when no capacity message explains the misfit and
        // the DUT has not failed before.
        if (!walk.fits && failures.empty() && !(m_failed_duts & (1u << dut))) {
            failures.push_back(FlashFx::BelowReservedAreaText(walk.stray_block, dut));
        }
        for (const std::string& text : failures) {
            noSocketLeft = DutFailOnce(dut, text) || noSocketLeft;
        }
        // The one map vector serves all DUTs in turn, so both copies must be written before the
        // next walk reuses it. Pages are written for failed DUTs as well.
        for (u32 copy = 0; copy < FlashFx::BMP_COPIES; ++copy) {
            FlashFx::BmpPageWrite(m_bmp_page_p[dut][copy], m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size,
                                  fields, map.data(), copy);
        }
    }
    return noSocketLeft;
}
