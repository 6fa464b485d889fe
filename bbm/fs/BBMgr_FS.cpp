// "File System style": the last blocks of every device form a reserved area; the image goes
// unchanged into the blocks below it, every bad block gets a replacement from the reserved area,
// and the list of (bad block, replacement) pairs goes into page 0 of block 0, behind the first
// eight bytes of the image's own page.
#include "BBSchemeRegistration.h"
#include "BadBlockMgr.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr const char* kFile = "..\\BBMgr_FS.cpp";

const char* const kNoMapMemory = "Allocation of FS map Failed.";
const char* const kNoPage0Memory = "Allocation of FS map page 0 Failed.";
const char* const kImageTooLarge = "Image blks exceed device blks";
const char* const kUbaOutside = "UBA area exceeds device size.";
const char* const kRbaOutside = "RBA area exceeds device size.";
const char* const kUbaInRba = "UBA start block is in RBA area.";

// The map page: the image's first 8 bytes, then (bad block, replacement) pairs of 16 bits.
constexpr u32 kMapBlock = 0;
constexpr u32 kMapPage = 0;
constexpr u32 kEntriesAt = 8;
constexpr u32 kEntryBytes = 4;
constexpr u32 kRequiredGoodBlocks = 1;

// Host flag 8: 16-bit values lie low byte first in the image.
constexpr u32 kHostFlagImageLowByteFirst = 8;
constexpr u16 kMisCompareBlockZero = 0;
} // namespace

class BBMgrFS : public BadBlockMgr {
public:
    BBMgrFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_dev_blocks - m_usRBABlkAmount); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    // The map is not substituted when reading back: the read holds the device's page.
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, image);
    }
    bool BadBlocksReadNotify() override;
    ~BBMgrFS() override;

    // Builds every DUT's replacements and map page; true = a socket failure left no socket.
    bool BMPBufferGenerate();

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_page_buf_bytes = 0;
    DutHostBuffers m_fs_map_page_p;
    DutHostBuffers m_fs_page0_p;

private:
    bool DutFailWith(u32 dut, const std::string& text, u16 data);
    // Gives each listed block its replacement; false, with the candidate, when one would pass
    // the device end.
    bool ReplacementsSet(u32 dut, u64& stray);
    void MapWrite(u32 dut);
};

BB_SCHEME_REGISTER("File System style", kFile, 11, BBMgrFS::Construct)

BBMgrFS::~BBMgrFS()
{
    dbgprintf("BBMgrFS: dtor\n");
    m_fs_map_page_p.Release();
    m_fs_page0_p.Release();
}

void BBMgrFS::Initialize()
{
    m_api_p->EventLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    m_page_buf_bytes = m_page_sz_bytes;
    BadBlockMgr::Initialize();
    m_fs_map_page_p.Take(m_api_p, m_page_buf_bytes, 0xFF, __LINE__, kFile, kNoMapMemory);
    m_fs_page0_p.Take(m_api_p, m_page_buf_bytes, 0xFF, __LINE__, kFile, kNoPage0Memory);
    // Block 0 holds the map: it must be good on every socket.
    m_needed_good_blk_start = kMapBlock;
    m_needed_good_blk_size = kRequiredGoodBlocks;
    std::fill(std::begin(m_bad_blk_listed), std::end(m_bad_blk_listed), 0u);

    m_usRBAStartNo = m_dev_blocks > m_usRBABlkAmount ? m_dev_blocks - m_usRBABlkAmount : 0;
    m_api_p->EventLogPost(TextFormat("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                                     static_cast<int>(m_usRBABlkAmount))
                              .c_str());
    m_api_p->EventLogPost(TextFormat("m_usUBAStartNo=%d", 0).c_str());
    const char* error = nullptr;
    if (m_img_blocks > m_dev_blocks) {
        error = kImageTooLarge;
    } else if (m_dev_blocks == 0) {
        error = kUbaOutside;
    } else if (u64{m_usRBAStartNo} + m_usRBABlkAmount > m_dev_blocks) {
        error = kRbaOutside;
    } else if (m_usRBAStartNo == 0) {
        error = kUbaInRba;
    }
    if (error != nullptr) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, error);
        return;
    }
    const u64 size = u64{m_page_sz_bytes} * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    const u32 capped = static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu));
    m_api_p->EventLogPost(TextFormat("Max user data size = %d bytes", static_cast<int>(capped)).c_str());
    UserDataSizeCheck(capped);
}

void BBMgrFS::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
        const BadBlkTable* list = m_bad_blk_list[dut];
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            if (list[k].bad_blk == logical) {
                physical[dut] = list[k].replace_blk;
                break;
            }
        }
    }
}

void BBMgrFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block != kMapBlock || page != kMapPage) {
        return;
    }
    const u8* imagePage = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* out = m_fs_page0_p[dut];
        std::memcpy(out, imagePage, m_page_buf_bytes);
        std::memcpy(out + kEntriesAt, m_fs_map_page_p[dut] + kEntriesAt, m_page_buf_bytes - kEntriesAt);
        data[dut] = out;
    }
}

bool BBMgrFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    return BMPBufferGenerate();
}

bool BBMgrFS::DutFailWith(u32 dut, const std::string& text, u16 data)
{
    m_api_p->EventLogPost(text.c_str());
    return m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, data) == 0;
}

bool BBMgrFS::BMPBufferGenerate()
{
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 listed = m_bad_blk_listed[dut];
        const int position = static_cast<int>(dut + 1);
        u8* map = m_fs_map_page_p[dut];
        std::memset(map + kEntriesAt, 0xFF, m_page_buf_bytes - kEntriesAt);
        if (listed > m_blk_bad_max) {
            noSocketLeft = DutFailWith(dut,
                                       TextFormat("Reserved block array too small, too many bad blocks, need:%d "
                                                  "blocks on DUT%d \n",
                                                  static_cast<int>(listed), position),
                                       1) ||
                           noSocketLeft;
            continue;
        }
        const BadBlkTable* list = m_bad_blk_list[dut];
        if (std::any_of(list, list + listed, [](const BadBlkTable& e) { return e.bad_blk == kMapBlock; })) {
            noSocketLeft =
                DutFailWith(dut, TextFormat("Block 0 for map table is bad on DUT%d.", position), kMisCompareBlockZero) ||
                noSocketLeft;
        }
        // The pairs must fit the page, spare area included.
        if (kEntriesAt + u64{kEntryBytes} * listed > m_page_buf_bytes) {
            noSocketLeft = DutFailWith(dut,
                                       TextFormat("FS map page too small for %d blocks on DUT%d.",
                                                  static_cast<int>(listed), position),
                                       1) ||
                           noSocketLeft;
            continue;
        }
        u64 stray = 0;
        if (!ReplacementsSet(dut, stray)) {
            // Bad blocks inside the reserved area pushed a replacement past the last block.
            noSocketLeft = DutFailWith(dut,
                                       TextFormat("Replacement block %d lies past the device end on DUT%d.",
                                                  static_cast<int>(stray), position),
                                       1) ||
                           noSocketLeft;
            continue;
        }
        MapWrite(dut);
    }
    return noSocketLeft;
}

bool BBMgrFS::ReplacementsSet(u32 dut, u64& stray)
{
    BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    for (u32 j = 0; j < listed; ++j) {
        list[j].replace_blk = NO_BLOCK;
    }
    u32 skipped = 0;
    for (u32 j = 0; j < listed; ++j) {
        u64 candidate = u64{m_usRBAStartNo} + j + skipped;
        for (u32 k = 0; k < listed; ++k) {
            if (list[k].bad_blk == candidate) {
                ++skipped;
                ++candidate;
            }
        }
        if (candidate >= m_dev_blocks) {
            stray = candidate;
            return false;
        }
        list[j].replace_blk = static_cast<u32>(candidate);
    }
    return true;
}

void BBMgrFS::MapWrite(u32 dut)
{
    const bool highFirst = m_dev_word_size == 2 && !m_api_p->HostFlagGet(kHostFlagImageLowByteFirst);
    auto put = [highFirst](u8* at, u32 value) {
        if (highFirst) {
            ByteFields::PutBE16(at, value);
        } else {
            ByteFields::PutLE16(at, value);
        }
    };
    const BadBlkTable* list = m_bad_blk_list[dut];
    u8* at = m_fs_map_page_p[dut] + kEntriesAt;
    for (u32 j = 0; j < m_bad_blk_listed[dut]; ++j, at += kEntryBytes) {
        put(at, list[j].bad_blk);
        put(at + 2, list[j].replace_blk);
    }
}
