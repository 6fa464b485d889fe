// "MTK Android Nand Writer 6516": skip bad blocks, and program one more logical block, the
// re-mark block, onto the last block of every device: marker pages with a bad-block mark and,
// on its last page, the socket's bad-block list, from which the target re-marks its factory bad
// blocks.
#include "BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "ByteFields.h"
#include "DutHostBuffers.h"
#include "platform/Ose.h"

#include <cstring>
#include <vector>

namespace {
constexpr const char* kFile = "..\\BBMgr_MTK_Android_NAND_6516.cpp";
const char* const kOptMarkPosition = "BB: mark position";
const char* const kOptFill00 = "Fill00 to Initial BB";
const char* const kBadMarkPosition = "'BB: mark position' has bad value";
const char* const kNoMemory = "No enough memory for the re-mark block pages";

// The option's value that asks for the usual mark position.
constexpr u32 kMarkPositionDefaultSelect = 0x0FFFFFFFu;
constexpr u32 kMarkPositionDefault = 24;
constexpr u8 kMarkByte = 0x00;
constexpr u32 kListEntryBytes = 4;
} // namespace

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    BBMgr_MTK6516(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK6516>(params); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM]) override { BlockNumTranslate(logical, physical, 0); }
    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& image) override;
    bool BadBlocksReadNotify() override;
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_MTK6516() override;

    void BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start) override;

    static const char MARK[41];

private:
    // The re-mark block is told apart by the low 16 bits of its number.
    bool IsRemarkBlock(u32 logical) const { return static_cast<u16>(logical) == static_cast<u16>(m_remark_block); }
    bool IsMarkerPage(u32 page) const;
    void ListPageBuild(u32 dut);
    static void SwapBuff(u8* buffer, u32 length);

    u32 m_remark_block = 0;
    u32 m_mark_position = 0;
    bool m_bSetBBTable = false;
    u8 m_no_room_duts = 0;  // DUTs whose last image block would meet the re-mark block
    DutHostBuffers m_list_page;
    std::vector<u8> m_shared_page;  // marker and blank pages, one for all DUTs
};

const char BBMgr_MTK6516::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

BB_SCHEME_REGISTER("MTK Android Nand Writer 6516", kFile, 238, BBMgr_MTK6516::Construct)

BBMgr_MTK6516::~BBMgr_MTK6516()
{
    dbgprintf("BBMgr_MTK6516: dtor\n");
    m_list_page.Release();
}

void BBMgr_MTK6516::Initialize()
{
    BadBlockMgr::Initialize();
    u32 position = 0;
    if (m_api_p->SpecialFeatureGet(kOptMarkPosition, &position)) {
        m_mark_position = position == kMarkPositionDefaultSelect ? kMarkPositionDefault : position;
    }
    // The mark byte sits at spare byte 2 × position: it must lie inside the spare area.
    if (u64{m_mark_position} * 2 >= m_spare_sz_bytes) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, kFile, kBadMarkPosition);
    }
    m_list_page.Take(m_api_p, m_page_sz_bytes, 0x00, __LINE__, kFile, kNoMemory);
    m_shared_page.assign(m_page_sz_bytes, 0xFF);
    m_remark_block = NumBlocksProgGet() - 1;
    m_api_p->BlockOpMapSet(MAP_PROGRAM, m_remark_block, true);
    m_api_p->BlockOpMapCommit();
    dbgprintf("BBMgr_MTK6516::Initialize\n");
}

void BBMgr_MTK6516::BlockNumTranslate(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
{
    if (IsRemarkBlock(logical)) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            physical[dut] = m_dev_blocks - 1;
        }
        return;
    }
    SkipTranslateAnyDut(logical, physical, start, __LINE__, kFile, m_no_room_duts);
}

bool BBMgr_MTK6516::IsMarkerPage(u32 page) const
{
    return page == 0 || page == 1 || page + 2 == m_pages_per_blk || page + 4 == m_pages_per_blk;
}

void BBMgr_MTK6516::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& image)
{
    if (!IsRemarkBlock(block)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
        return;
    }
    if (page >= m_pages_per_blk) {
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, __LINE__, kFile, nullptr);
    }
    if (page + 1 == m_pages_per_blk) {
        mode = DATA_MODE_PER_DUT;
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            ListPageBuild(dut);
            data[dut] = m_list_page[dut];
        }
        return;
    }
    u8* shared = m_shared_page.data();
    std::memset(shared, 0xFF, m_page_sz_bytes);
    if (IsMarkerPage(page)) {
        std::memcpy(shared, MARK, sizeof(MARK));
        shared[m_mainarea_sz_bytes + 2 * m_mark_position] = kMarkByte;
        if (m_dev_word_size == 2) {
            SwapBuff(shared, sizeof(MARK));
        }
    }
    mode = DATA_MODE_GANG;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = shared;
    }
}

// The DUT's listed bad blocks, 32-bit, most significant byte first, behind them zeros.
void BBMgr_MTK6516::ListPageBuild(u32 dut)
{
    u8* page = m_list_page[dut];
    std::memset(page, 0x00, m_page_sz_bytes);
    if (!m_bSetBBTable) {
        return;
    }
    for (u32 k = 0; k < m_bad_blk_listed[dut] && kListEntryBytes * (k + 1) <= m_page_sz_bytes; ++k) {
        ByteFields::PutBE32(page + kListEntryBytes * k, m_bad_blk_list[dut][k].bad_blk);
    }
}

bool BBMgr_MTK6516::BadBlocksReadNotify()
{
    m_bSetBBTable = false;
    m_no_room_duts = 0;
    const bool noSocketLeft = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("MARK = %s\n", MARK);
    u32 fill00 = 0;
    m_api_p->SpecialFeatureGet(kOptFill00, &fill00);
    m_bSetBBTable = true;
    dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable ? 1 : 0);
    if (noSocketLeft) {
        return true;
    }
    // A socket with exactly the most bad blocks allowed would put its last image block on the
    // re-mark block: it is failed here instead.
    const u32 imageBlocks = m_remark_block;
    return imageBlocks != 0 && DutsWithoutRoomFail(imageBlocks - 1, m_dev_blocks - 1, m_no_room_duts);
}

void BBMgr_MTK6516::SwapBuff(u8* buffer, u32 length)
{
    for (u32 at = 0; at < length; at += 2) {
        const u8 first = buffer[at];
        buffer[at] = buffer[at + 1];
        buffer[at + 1] = first;
    }
}
