#include "BadBlockMgr.h"

#include "LM_Phapi.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
const char* const kFile = "..\\BadBlockMgr.cpp";

// Longest piece of text the event log takes as one line.
constexpr std::size_t kLogPiece = 85;
// Host info text that holds the image's user-data size in decimal.
constexpr u32 kInfoUserDataSize = 18;

const char* const kNotInitialized = "not intialized";

// "Bad Block Marker Offset" = 1 selects a scheme's mark position on pages of 2048 main words.
const char* const kOptMarkerOffset = "Bad Block Marker Offset";
constexpr u32 kMarkerOffsetSelect = 1;
constexpr u32 kMarkerOffsetMainWords = 2048;

// Names of the values of the option "Spare area".
const char* const kSpareAreaNames[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
const char* const kSpareAreaUnknown = "unkonw option";
} // namespace

const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 main_words,
                         u32 spare_words, FlashProgAPI* api_p, u8 dev_width, u32 die_avail_beg, u32 die_img_beg,
                         u32 die_avail_end, u32 die_img_end, u32 dev_avail_size, u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_beg(die_avail_beg),
      m_die_img_beg(die_img_beg),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_img_end(die_img_end),
      m_pages_per_blk(pages_per_blk),
      m_mainarea_sz_words(main_words),
      m_mainarea_sz_words2(main_words),
      m_spare_sz_words(spare_words),
      m_page_sz_words(main_words + spare_words),
      m_mainarea_sz_bytes(main_words * dev_width / 8),
      m_spare_sz_bytes(spare_words * dev_width / 8),
      m_page_sz_bytes2(dev_width / 8 * (main_words + spare_words)),
      m_page_sz_bytes(dev_width / 8 * (main_words + spare_words)),
      m_dev_word_size(dev_width / 8),
      m_dev_width(dev_width),
      m_spare_prog_enabled(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_init_done(0),
      m_api_p(api_p),
      m_bad_blk_list{},
      m_bad_blk_table_p(nullptr),
      m_bad_blk_listed{},
      m_bad_blk_found{},
      m_bb_mark_offset(bb_mark_offset),
      m_post_info_count(0)
{
}

BadBlockMgr::~BadBlockMgr()
{
    dbgprintf("BadBlockMgr: dtor\n");
    for (auto& list : m_bad_blk_list) {
        delete[] list;
        list = nullptr;
    }
    delete[] m_bad_blk_table_p;
    m_bad_blk_table_p = nullptr;
}

void BadBlockMgr::DeleteObj()
{
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E)
{
    void* place = LM_Phapi::AlignedBufGet(static_cast<u32>(size));
    if (place == nullptr) {
        throw std::bad_alloc();
    }
    return place;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(p); }
void BadBlockMgr::operator delete(void* p) { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::Raise(u32 code, u16 line, const char* text) const
{
    m_api_p->ExceptionThrow(code, line, kFile, text);
    std::abort();  // the host's raise unwinds; nothing may run on after it
}

bool BadBlockMgr::IsDutActive(u32 dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }

void BadBlockMgr::Initialize()
{
    u32 value = 0;
    m_needed_good_blk_start = m_api_p->SpecialFeatureGet(m_spec_func_needed_good_blk_start, &value) ? value : 0;
    value = 0;
    m_needed_good_blk_size = m_api_p->SpecialFeatureGet(m_spec_func_needed_good_blk_size, &value) ? value : 0;
    // Summed in 64 bits so that a huge size cannot wrap past the check.
    if (u64{m_needed_good_blk_start} + m_needed_good_blk_size > m_dev_blocks) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "NeededGoodBlock area exceeds device size.");
    }

    m_spare_prog_enabled = 1;

    u32 spareArea = 0;
    if (m_api_p->SpecialFeatureGet(m_spec_func_spare_area_type, &spareArea)) {
        const char* name = spareArea < std::size(kSpareAreaNames) ? kSpareAreaNames[spareArea] : kSpareAreaUnknown;
        m_api_p->EventLogPost((std::string("Spare Area settings = ") + name).c_str());
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM has other "
                  "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A scheme may initialise again after changing m_blk_bad_max: the lists follow the new size.
    for (auto& list : m_bad_blk_list) {
        delete[] list;
        list = new BadBlkTable[m_blk_bad_max + 1]();
    }
    delete[] m_bad_blk_table_p;
    m_bad_blk_table_p = new u32[m_blk_bad_max + 1]();
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        m_bad_blk_listed[dut] = 0;
        m_bad_blk_found[dut] = 0;
    }
    m_post_info_count = 0;
    m_init_done = 1;
    LM_Phapi::EnsureInitialized();
    LM_Phapi::m_BBMgr_p = this;
}

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32)
{
    return m_mainarea_sz_words + (m_spare_prog_enabled ? m_spare_sz_words : 0);
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) { return NumWordsProgPerPageGet(block, page); }

void BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                              ImagePageInfo& image)
{
    PageDataGetBase(block, page, mode, data, image);
}

void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* pages[MAX_SOCKET_NUM] = {};
    PageDataGetBase(block, page, mode, pages, image);
    data = pages[0];
}

void BadBlockMgr::PageDataGetBase(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& image)
{
    mode = DATA_MODE_GANG;
    const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
    if (offset >= u64{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes) {
        Raise(EXC_BLOCK_RANGE, __LINE__, nullptr);
    }
    if (block >= NumBlocksProgGet() && block >= NumBlocksReadGet()) {
        Raise(EXC_BLOCK_RANGE, __LINE__, nullptr);
    }
    if (page >= m_pages_per_blk) {
        Raise(EXC_BLOCK_RANGE, __LINE__, nullptr);
    }
    u8* page_p = ImageWindowPage(block, page, image);
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        data[dut] = page_p;
    }
}

u8* BadBlockMgr::ImageWindowPage(u32 block, u32 page, const ImagePageInfo& image)
{
    const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
    // The page's place in the host's window, from the low words; a page before the window
    // wraps to a large distance and fails the end check like a page past it.
    const u32 distance = static_cast<u32>(offset) - image.beg_data_offset;
    if (image.beg_data_p == nullptr || image.end_data_p < image.beg_data_p ||
        u64{distance} + m_page_sz_bytes > static_cast<u64>(image.end_data_p - image.beg_data_p) + 1) {
        Raise(EXC_BLOCK_RANGE, __LINE__, nullptr);
    }
    return image.beg_data_p + distance;
}

int BadBlockMgr::ReportBadBlock(u16 dutMask, u32 block)
{
    if (!m_init_done) {
        Raise(EXC_ASSERT, __LINE__, kNotInitialized);
    }
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        if (!(dutMask & (1u << dut))) {
            continue;
        }
        if (m_bad_blk_listed[dut] <= m_blk_bad_max) {
            m_bad_blk_list[dut][m_bad_blk_listed[dut]].bad_blk = block;
            ++m_bad_blk_listed[dut];
        }
        ++m_bad_blk_found[dut];
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }

void BadBlockMgr::NewDevicesNotify()
{
    if (!m_init_done) {
        Raise(EXC_ASSERT, __LINE__, kNotInitialized);
    }
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(static_cast<void*>(m_bad_blk_list[dut]), 0, sizeof(BadBlkTable) * (m_blk_bad_max + 1));
        m_bad_blk_listed[dut] = 0;
        m_bad_blk_found[dut] = 0;
    }
}

bool BadBlockMgr::DutFail(u32 dut, const char* text)
{
    m_api_p->EventLogPost(text);
    return m_api_p->MisCompare(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << dut), 0, 1) == 0;
}

bool BadBlockMgr::DutFailTooManyBadBlocks(u32 dut) { return DutFail(dut, TooManyBadBlocksText(dut).c_str()); }

bool BadBlockMgr::BadBlocksReadNotify() { return BadBlockListsCheck(true, nullptr); }

std::string BadBlockMgr::TooManyBadBlocksText(u32 dut) const
{
    return TextFormat("To many bad blocks on Skt%d, need:%d blocks", static_cast<int>(SocketNumChange(dut + 1)),
                      static_cast<int>(m_bad_blk_listed[dut] + 1));
}

bool BadBlockMgr::BadBlockListsCheck(bool blockZeroRule, u8* failedMask)
{
    bool noSocketLeft = false;
    const u64 areaEnd = u64{m_needed_good_blk_start} + m_needed_good_blk_size;
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        const u32 socket = SocketNumChange(dut + 1);
        std::string message;
        if (m_bad_blk_listed[dut] > m_blk_bad_max) {
            message = TooManyBadBlocksText(dut);
            m_bad_blk_listed[dut] = m_blk_bad_max;
        } else {
            for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
                const u32 block = m_bad_blk_list[dut][k].bad_blk;
                if (block == 0) {
                    if (blockZeroRule) {
                        message = TextFormat("Block 0 is bad on Skt%d", static_cast<int>(socket));
                    }
                } else if (block >= m_needed_good_blk_start && block < areaEnd) {
                    message = TextFormat("Bad block in Required good block area on Skt%d", static_cast<int>(socket));
                }
                if (!message.empty()) {
                    break;
                }
            }
        }
        if (message.empty()) {
            continue;
        }
        if (failedMask != nullptr) {
            *failedMask = static_cast<u8>(*failedMask | (1u << dut));
        }
        if (DutFail(dut, message.c_str())) {
            noSocketLeft = true;
        }
    }
    return noSocketLeft;
}

void BadBlockMgr::PostBadBlockInfo()
{
    ++m_post_info_count;
    u32 mostListed = 0;
    for (u32 listed : m_bad_blk_listed) {
        mostListed = listed > mostListed ? listed : mostListed;
    }
    const std::size_t bufLen = 8u * mostListed + 60u;
    std::vector<char> buffer(bufLen, '\0');
    char* msg = buffer.data();
    // Appends one piece; the room check also covers pieces longer than the six characters a
    // block number of this device needs.
    auto append = [&](const std::string& piece) {
        const std::size_t length = std::strlen(msg);
        if (length + 6 >= bufLen || length + piece.size() >= bufLen) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
            return;
        }
        std::memcpy(msg + length, piece.c_str(), piece.size() + 1);
    };
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        buffer.assign(bufLen, '\0');
        msg = buffer.data();
        std::snprintf(msg, bufLen, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(dut + 1)));
        if (!(active & (1u << dut))) {
            append("<disabled> ");
        } else {
            append(TextFormat("<%2d>", static_cast<int>(m_bad_blk_found[dut])));
            if (m_bad_blk_found[dut] > m_bad_blk_listed[dut]) {
                append(TextFormat(" found(only %2d listed)", static_cast<int>(m_bad_blk_listed[dut])));
            }
        }
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
            append(TextFormat(" %d,", static_cast<int>(m_bad_blk_list[dut][k].bad_blk)));
        }
        if (bufLen <= kLogPiece) {
            m_api_p->EventLogPost(msg);
        } else {
            MgrLogMsg(msg, static_cast<int>(bufLen));
        }
    }
}

void BadBlockMgr::MgrLogMsg(const char* text, int capacity)
{
    if (text == nullptr) {
        return;
    }
    if (text[0] == '\0' || capacity <= 0) {
        m_api_p->EventLogPost(text);
        return;
    }
    const std::size_t length = strnlen(text, static_cast<std::size_t>(capacity));
    std::size_t pos = 0;
    while (length - pos > kLogPiece) {
        std::size_t pieceLength = 1;  // without a comma the piece is one character
        for (std::size_t k = kLogPiece; k > 0; --k) {
            if (text[pos + k - 1] == ',') {
                pieceLength = k;
                break;
            }
        }
        m_api_p->EventLogPost(std::string(text + pos, pieceLength).c_str());
        pos += pieceLength;
    }
    m_api_p->EventLogPost(std::string(text + pos, length - pos).c_str());
}

int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) { return 2; }

void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}

u32 BadBlockMgr::SkipTranslateDut(u32 dut, u32 logical, u32 start) const
{
    return SkipTranslateList(m_bad_blk_list[dut], m_bad_blk_listed[dut], logical, start);
}

u32 BadBlockMgr::SkipTranslateList(const BadBlkTable* list, u32 listed, u32 logical, u32 start)
{
    u32 value = logical;
    u32 low = start;
    for (;;) {
        u32 count = 0;
        for (u32 k = 0; k < listed; ++k) {
            const u32 bad = list[k].bad_blk;
            count += (bad >= low && bad <= value) ? 1 : 0;
        }
        if (count == 0) {
            return value;
        }
        low = value + 1;
        value += count;
    }
}

u32 BadBlockMgr::MarkerOffsetOptionGet(u32 largePageOffset, const char* file)
{
    u32 select = 0;
    if (!m_api_p->SpecialFeatureGet(kOptMarkerOffset, &select) || select != kMarkerOffsetSelect) {
        return 0;
    }
    if (m_mainarea_sz_words != kMarkerOffsetMainWords) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, "Invalid setting for \"BB Marker Offset\"");
    }
    return largePageOffset;
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = SkipTranslateDut(dut, logical, start);
        if (physical[dut] >= m_dev_blocks && IsDutActive(dut)) {
            Raise(EXC_BLOCK_RANGE, __LINE__, nullptr);
        }
    }
}

void BadBlockMgr::SkipTranslateAnyDut(u32 logical, u32 physical[MAX_SOCKET_NUM], u32 start, u16 line,
                                      const char* file, u8 sparedDuts)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = SkipTranslateDut(dut, logical, start);
        if (physical[dut] < m_dev_blocks) {
            continue;
        }
        if (sparedDuts & (1u << dut)) {
            physical[dut] = NO_BLOCK;
            continue;
        }
        m_api_p->ExceptionThrow(EXC_BLOCK_RANGE, line, file, nullptr);
    }
}

u32 BadBlockMgr::SkipProgCount() const
{
    const u32 capacity = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < capacity ? m_img_blocks : capacity;
}

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 bytes, u8* dst, u8 width)
{
    if (dst == nullptr) {
        dst = src;
    }
    // Without a source there is nothing to read, in place or not.
    if (src == nullptr) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "wrong parameters 1\n");
    }
    if (width == 0) {
        width = static_cast<u8>(m_dev_word_size * 8);
    }
    if (bytes == 0) {
        bytes = m_page_sz_bytes;
    }
    u32 group = 0;
    switch (width) {
    case 8:
        if (dst != src) {
            std::memmove(dst, src, bytes);
        }
        return;
    case 16:
        group = 2;
        break;
    case 32:
        group = 4;
        break;
    default:
        Raise(EXC_OPERATION_ERROR, __LINE__, "wrong parameters 2\n");
    }
    if (bytes % group != 0) {
        Raise(EXC_OPERATION_ERROR, __LINE__, "wrong parameters A\n");
    }
    for (u32 at = 0; at < bytes; at += group) {
        u8 word[4];
        std::memcpy(word, src + at, group);
        for (u32 k = 0; k < group; ++k) {
            dst[at + k] = word[group - 1 - k];
        }
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 words, u8 width)
{
    if (width == 0) {
        width = static_cast<u8>(m_dev_word_size * 8);
    }
    if (words == 0) {
        words = m_mainarea_sz_words + m_spare_sz_words;
    }
    switch (width) {
    case 16:
        std::memmove(dst, src, std::size_t{words} * 2);
        return;
    case 8:
        // Byte k of an 8-bit device arrives as the low-order byte of big-endian word k.
        for (u32 k = 0; k < words; ++k) {
            dst[k] = src[2 * std::size_t{k} + 1];
        }
        return;
    default:
        Raise(EXC_OPERATION_ERROR, __LINE__, "BBTable_Flexmemcpy Error\n");
    }
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file)
{
    if (!m_api_p->SpecialFeatureGet(name, value)) {
        m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, line, file, TextFormat("Missing parameter: %s", name).c_str());
    }
    return true;
}

u32 BadBlockMgr::UserDataSizeGet()
{
    const char* sizeText = m_api_p->InfoTextGet(kInfoUserDataSize);
    return sizeText != nullptr ? static_cast<u32>(std::strtoul(sizeText, nullptr, 10)) : 0;
}

void BadBlockMgr::UserDataSizeCheck(u32 maxBytes)
{
    const u32 userSize = UserDataSizeGet();
    auto fail = [&](const char* what, u32 provided, u32 most) {
        Raise(EXC_USER_DATA_SIZE, __LINE__,
              TextFormat("%s (%d bytes provided, %d bytes max)", what, static_cast<int>(provided), static_cast<int>(most))
                  .c_str());
    };
    if (m_dev_avail_size == 0) {
        if (userSize > maxBytes) {
            fail("User data image size exceeds maximum available size", userSize, maxBytes);
        }
        return;
    }
    if (m_dev_avail_size < userSize) {
        fail("Whole user data image size exceeds whole maximum available size on the devic", userSize,
             m_dev_avail_size);
    }
    const u32 imageSpan = m_die_img_end - m_die_img_beg;
    const u32 availSpan = m_die_avail_end - m_die_avail_beg;
    if (imageSpan > availSpan) {
        fail("User data image size for the Die exceeds maximum available size on the Die", imageSpan, availSpan);
    } else if (availSpan > maxBytes) {
        fail("User data image size exceeds maximum available size on the Die for the requirement of the "
             "BadBlockScheme",
             availSpan, maxBytes);
    }
}

u32 BadBlockMgr::GetBadBlockTable(u32 dut, u32** table)
{
    if (table == nullptr) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (dut >= MAX_SOCKET_NUM) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    if (!m_init_done) {
        Raise(EXC_ASSERT, __LINE__, kNotInitialized);
    }
    std::memset(m_bad_blk_table_p, 0, sizeof(u32) * (m_blk_bad_max + 1));
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        m_bad_blk_table_p[k] = m_bad_blk_list[dut][k].bad_blk;
    }
    *table = m_bad_blk_table_p;
    return m_bad_blk_listed[dut];
}
