// "MTK_MTD_MP" (ID 214) for HiFFS targets: the image lies block for block on the device; the
// top X + 2 blocks (X = the bad blocks allowed) are the reserved area, whose two lowest good
// blocks are the map blocks and whose blocks from the top down replace the bad blocks of the user
// area. Page 0 of each map block starts with the HiFFS map sector of the socket, one copy with
// flag 1 and one with flag 0. The image's blocks in the reserved area stay off in the program
// map, so that only replacements go there.
#include "BBSchemeRegistration.h"
#include "DutHostBuffers.h"
#include "HiffsMap.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <algorithm>

namespace {
constexpr const char* kFile = "..\\BBMgr_TD_HIFFS.cpp";
const char* const kNoMemory = "No enough memory for the HiFFS map pages";
const char* const kTooManyAllowedLog =
    "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n";
const char* const kTooManyAllowed = "Too many bad block allowed";
// The sector's 120 entries describe the reserved area only up to X = 118: beyond it the top
// blocks, the first replacements, would have no entry.
const char* const kTooManyForSector = "Too many bad block allowed for the 120 entries of the map sector";
const char* const kImageTooSmall = "Image blks too few for the BBM map blocks";
const char* const kMainAreaTooSmall = "Main area smaller than the map sector";
const char* const kMapBlocksNotice = "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and "
                                     "there should be empty in your data file\n";
const char* const kNoRoom = "Reserved block array too small, need:%d blocks on DUT%d \n";

constexpr u32 kMostAllowed = 120;
constexpr u32 kMapBlocks = 2;
constexpr u32 kReservedBeyondBad = kMapBlocks;  // reserved area: X + 2 blocks
constexpr u32 kMostReserved = hiffs::MAP_SECTOR_ENTRIES;
constexpr u32 kFlagCopy2 = 1;  // the sector of the lower map block
constexpr u32 kFlagCopy1 = 0;
} // namespace

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    BBMgr_TD_HIFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
    {
        dbgprintf("BBMgr_TD_HIFFS: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_TD_HIFFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_TD_HIFFS() override;

private:
    u32 ReservedBlocks() const { return m_blk_bad_max + kReservedBeyondBad; }
    void ProgramMapSet();
    // The map blocks, replacements and both map sectors of one DUT; false = no room for a
    // replacement.
    bool MapPagesBuild(u32 dut);

    u32 m_Map_LogBlk_1 = 0;
    u32 m_Map_LogBlk_2 = 0;
    u32 m_ReservedStart = 0;
    u32 m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};
    u32 m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};
    DutHostBuffers m_MapPage1_p;  // flag 0, for m_Map_LogBlk_1
    DutHostBuffers m_MapPage2_p;  // flag 1, for m_Map_LogBlk_2
};

BB_SCHEME_REGISTER("MTK_MTD_MP", kFile, 214, BBMgr_TD_HIFFS::Construct)

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS()
{
    dbgprintf("BBMgr_TD_HIFFS: dtor\n");
    m_MapPage1_p.Release();
    m_MapPage2_p.Release();
}

void BBMgr_TD_HIFFS::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
    m_MapPage1_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    m_MapPage2_p.Take(m_api_p, m_page_sz_bytes, 0xFF, __LINE__, kFile, kNoMemory);
    const u32 x = m_blk_bad_max;
    if (x > kMostAllowed) {
        m_api_p->EventLogPost(TextFormat(kTooManyAllowedLog, static_cast<int>(x)).c_str());
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kTooManyAllowed);
    }
    if (ReservedBlocks() > kMostReserved) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kTooManyForSector);
    }
    const u32 p = NumBlocksProgGet();
    if (p < ReservedBlocks()) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kImageTooSmall);
    }
    if (m_mainarea_sz_bytes < hiffs::MAP_SECTOR_BYTES) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kMainAreaTooSmall);
    }
    m_Map_LogBlk_1 = p - x - 1;
    m_Map_LogBlk_2 = p - x - 2;
    m_api_p->EventLogPost(
        TextFormat(kMapBlocksNotice, static_cast<int>(m_Map_LogBlk_1), static_cast<int>(m_Map_LogBlk_2)).c_str());
    m_ReservedStart = m_dev_blocks - ReservedBlocks();
    ProgramMapSet();
}

// On for both map blocks; off for every other image block that would land in the reserved area
// at its own number, where the replacements go.
void BBMgr_TD_HIFFS::ProgramMapSet()
{
    for (u32 block = m_ReservedStart; block < NumBlocksProgGet(); ++block) {
        if (block != m_Map_LogBlk_1 && block != m_Map_LogBlk_2) {
            m_api_p->BlockOpMapSet(MAP_PROGRAM, block, false);
        }
    }
    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_Map_LogBlk_1, true);
    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_Map_LogBlk_2, true);
    m_api_p->BlockOpMapCommit();
}

void BBMgr_TD_HIFFS::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM])
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (logical == m_Map_LogBlk_1) {
            physical[dut] = m_Map_PhyBlk_1[dut];
        } else if (logical == m_Map_LogBlk_2) {
            physical[dut] = m_Map_PhyBlk_2[dut];
        } else {
            physical[dut] = hiffs::ReplacementOf(m_bad_blk_list[dut], m_bad_blk_listed[dut], logical);
        }
    }
}

void BBMgr_TD_HIFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (page != 0 || (block != m_Map_LogBlk_1 && block != m_Map_LogBlk_2)) {
        return;
    }
    const DutHostBuffers& pages = block == m_Map_LogBlk_1 ? m_MapPage1_p : m_MapPage2_p;
    mode = DATA_MODE_PER_DUT;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = pages[dut];
    }
}

bool BBMgr_TD_HIFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) {
        return true;
    }
    bool noSocketLeft = false;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const bool room = MapPagesBuild(dut);
        if (IsDutActive(dut) && (m_Map_PhyBlk_1[dut] >= m_dev_blocks || m_Map_PhyBlk_2[dut] >= m_dev_blocks)) {
            m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
        }
        if (!room && IsDutActive(dut)) {
            const int socket = static_cast<int>(SocketNumChange(dut + 1));
            noSocketLeft = DutFail(dut, TextFormat(kNoRoom, static_cast<int>(m_bad_blk_listed[dut]), socket).c_str()) ||
                           noSocketLeft;
        }
    }
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
              m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
              m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
    return noSocketLeft;
}

bool BBMgr_TD_HIFFS::MapPagesBuild(u32 dut)
{
    u32 entries[kMostReserved];
    u32 mapBlocks[kMapBlocks];
    const hiffs::ReservedArea area{m_dev_blocks, m_ReservedStart, ReservedBlocks(), kMapBlocks, 0};
    const bool room = hiffs::ReservedTableBuild(area, m_bad_blk_list[dut], m_bad_blk_listed[dut], entries, mapBlocks);
    m_Map_PhyBlk_2[dut] = mapBlocks[0];
    m_Map_PhyBlk_1[dut] = mapBlocks[1];
    hiffs::MapSectorWrite(m_MapPage2_p[dut], kFlagCopy2, 0, entries, ReservedBlocks());
    hiffs::MapSectorWrite(m_MapPage1_p[dut], kFlagCopy1, 0, entries, ReservedBlocks());
    return room;
}
