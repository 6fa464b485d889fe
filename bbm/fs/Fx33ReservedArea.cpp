#include "Fx33ReservedArea.h"

#include "DbbmHeader.h"
#include "LM_Phapi.h"
#include "TextFormat.h"
#include "platform/Ose.h"

#include <cstring>
#include <string>

namespace {
const char* const kOptBadMax = "BB: max allowed";
const char* const kOptSerial = "Serial Number";
const char* const kBadMaxRefused = "'BB: max allowed' has bad value";
const char* const kImageRefused = "Image block count out of range for the dBBM header";
const char* const kNoMemory = "NO enough memory gotten\n";

const char* const kImageSizeWarning =
    "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please note the "
    "block#%dth within your data file have to be empty, otherwise this BBM CANNOT work properly!\n";
const char* const kTruncationNotice =
    "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved area!\n";
const char* const kLoadFromMasterNotice = "Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n";

const char* const kFirstSearchFailed = "FAILED to found m_HeaderPhyBlockNext at dut%d";
const char* const kSecondSearchFailed = "FAILED to found m_HeaderPhyBlock at dut%d";
// A replacement would fall below the reserved area: the header has no entry for it.
const char* const kNoReplacement = "Not enough good blocks in reserved area for replacements on Skt%d";

constexpr u32 kHeaderBlocks = 2;
constexpr u32 kPerKiloBase = 1024;

// From `start` down past the listed bad blocks, in passes over the list in list order, until a
// pass lowers nothing; false when a pass leaves the candidate at or below `failAtOrBelow`.
bool HeaderBlockSearch(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 start, s64 failAtOrBelow, u32& found)
{
    s64 candidate = start;
    for (;;) {
        bool lowered = false;
        for (u32 k = 0; k < listed; ++k) {
            if (s64{list[k].bad_blk} == candidate) {
                --candidate;
                lowered = true;
            }
        }
        if (!lowered) {
            break;
        }
        if (candidate <= failAtOrBelow) {
            return false;
        }
    }
    found = static_cast<u32>(candidate);
    return true;
}
} // namespace

Fx33ReservedArea::Fx33ReservedArea(const Fx33Variant& variant, u32 devBlocks)
    : m_variant(variant), m_devBlocks(devBlocks)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        HeaderBlocksReset(dut);
    }
}

void Fx33ReservedArea::HeaderBlocksReset(u32 dut)
{
    const u32 top = m_devBlocks - 1;
    m_HeaderPhyBlock[dut] = m_variant.headerOnHighest ? top : top - 1;
    m_HeaderPhyBlockNext[dut] = m_variant.headerOnHighest ? top - 1 : top;
}

void Fx33ReservedArea::BadMaxRead(BadBlockMgr& mgr, const char* file)
{
    const u32 devBlocks = mgr.m_dev_blocks;
    u32 badMax = static_cast<u32>(u64{devBlocks} * m_variant.badMaxPerKilo / kPerKiloBase);
    u32 value = 0;
    if (mgr.m_api_p->SpecialFeatureGet(kOptBadMax, &value) && value < devBlocks) {
        badMax = value;
    }
    // The two header blocks and the replacements must fit on the device.
    if (u64{badMax} + kHeaderBlocks > devBlocks) {
        mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kBadMaxRefused);
    }
    mgr.m_blk_bad_max = badMax;
    m_ReservedAreaBlocks = badMax + kHeaderBlocks;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", badMax, m_ReservedAreaBlocks);
}

void Fx33ReservedArea::SerialRead(BadBlockMgr& mgr)
{
    u32 value = 0;
    m_SerialNumber = mgr.m_api_p->SpecialFeatureGet(kOptSerial, &value) ? value : 0;
}

void Fx33ReservedArea::Prepare(BadBlockMgr& mgr, const char* file)
{
    FlashProgAPI* api = mgr.m_api_p;
    const u32 devBlocks = mgr.m_dev_blocks;
    const u32 imgBlocks = mgr.m_img_blocks;
    if (imgBlocks < m_variant.headerFromImageEnd || imgBlocks > devBlocks) {
        api->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kImageRefused);
    }

    m_HeaderSize = dbbm::HeaderBytes(m_ReservedAreaBlocks);
    const u32 headerBufBytes = m_HeaderSize + mgr.m_page_sz_bytes;
    // Kept from an earlier Initialize only while the sizes still fit.
    if (m_HeaderBuf_p.Bytes() != headerBufBytes) {
        m_HeaderBuf_p.Release();
    }
    m_HeaderBuf_p.Take(api, headerBufBytes, 0xFF, __LINE__, file, kNoMemory);
    m_PageBuf_p.Take(api, mgr.m_page_sz_bytes, 0xFF, __LINE__, file, kNoMemory);
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        std::memset(m_HeaderBuf_p[dut], 0xFF, headerBufBytes);
        std::memset(m_PageBuf_p[dut], 0xFF, mgr.m_page_sz_bytes);
    }

    const u32 headerLogical = HeaderLogical(mgr);
    const s64 reservedStart = s64{devBlocks} - m_ReservedAreaBlocks;
    if (imgBlocks < devBlocks) {
        api->EventLogPost(TextFormat(kImageSizeWarning, static_cast<int>(imgBlocks), static_cast<int>(devBlocks),
                                     static_cast<int>(headerLogical))
                              .c_str());
    }
    api->EventLogPost(
        TextFormat(kTruncationNotice, static_cast<int>(reservedStart), static_cast<int>(devBlocks - 1)).c_str());
    // No image block may be programmed where a replacement or a header block can land.
    for (s64 block = s64{devBlocks} - 1; block >= reservedStart; --block) {
        if (block < imgBlocks && block != headerLogical) {
            api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, static_cast<u32>(block), false);
        }
    }
    api->BlockOpMapSet(BadBlockMgr::MAP_PROGRAM, headerLogical, true);
    api->BlockOpMapCommit();
    api->EventLogPost(kLoadFromMasterNotice);
}

bool Fx33ReservedArea::DutsLayOut(BadBlockMgr& mgr, const DutFailFn& fail)
{
    const u16 active = ActiveDUTMaskGet();
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        HeaderBlocksReset(dut);
        // Until it is given another, every listed block stands for itself.
        for (u32 k = 0; k < mgr.m_bad_blk_listed[dut]; ++k) {
            mgr.m_bad_blk_list[dut][k].replace_blk = mgr.m_bad_blk_list[dut][k].bad_blk;
        }
        if (!((active >> dut) & 1u)) {
            continue;
        }
        std::string failure;
        if (const char* search = HeaderBlocksFind(mgr, dut); search != nullptr) {
            HeaderBlocksReset(dut);
            failure = TextFormat(search, static_cast<int>(dut));
        } else if (!ReplacementsAssign(mgr, dut)) {
            failure = TextFormat(kNoReplacement, static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)));
        }
        if (!failure.empty() && fail(dut, failure.c_str())) {
            return true;
        }
    }
    return false;
}

const char* Fx33ReservedArea::HeaderBlocksFind(const BadBlockMgr& mgr, u32 dut)
{
    const BadBlockMgr::BadBlkTable* list = mgr.m_bad_blk_list[dut];
    const u32 listed = mgr.m_bad_blk_listed[dut];
    const s64 areaFloor = s64{mgr.m_dev_blocks} - mgr.m_blk_bad_max;
    u32 highest = 0;
    u32 second = 0;
    if (!HeaderBlockSearch(list, listed, mgr.m_dev_blocks - 1, areaFloor, highest)) {
        return kFirstSearchFailed;
    }
    if (!HeaderBlockSearch(list, listed, highest - 1, areaFloor - 1, second)) {
        return kSecondSearchFailed;
    }
    m_HeaderPhyBlock[dut] = m_variant.headerOnHighest ? highest : second;
    m_HeaderPhyBlockNext[dut] = m_variant.headerOnHighest ? second : highest;
    return nullptr;
}

bool Fx33ReservedArea::ReplacementsAssign(BadBlockMgr& mgr, u32 dut) const
{
    BadBlockMgr::BadBlkTable* list = mgr.m_bad_blk_list[dut];
    const u32 listed = mgr.m_bad_blk_listed[dut];
    const s64 devBlocks = mgr.m_dev_blocks;
    const s64 topAreaFloor = devBlocks - mgr.m_blk_bad_max;
    const s64 reservedStart = devBlocks - m_ReservedAreaBlocks;
    const s64 header = m_HeaderPhyBlock[dut];
    const s64 named = m_HeaderPhyBlockNext[dut];
    s64 candidate = devBlocks;
    for (u32 k = 0; k < listed; ++k) {
        const s64 bad = list[k].bad_blk;
        if (bad > topAreaFloor) {
            continue;  // a bad block of the top area stands for itself
        }
        --candidate;
        for (s64 before = candidate + 1; before != candidate;) {
            before = candidate;
            candidate -= candidate == named ? 1 : 0;
            candidate -= candidate == header ? 1 : 0;
            for (u32 j = listed; j-- > 0;) {
                candidate -= s64{list[j].bad_blk} == candidate ? 1 : 0;
            }
        }
        if (candidate < reservedStart) {
            return false;
        }
        list[k].replace_blk = static_cast<u32>(candidate);
    }
    return true;
}

void Fx33ReservedArea::HeadersBuild(BadBlockMgr& mgr, const char* file)
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u8* header = m_HeaderBuf_p[dut];
        if (header == nullptr) {
            mgr.m_api_p->ExceptionThrow(EXC_OPERATION_ERROR, __LINE__, file, kNoMemory);
        }
        const dbbm::HeaderFields fields{m_SerialNumber,     mgr.m_pages_per_blk,  mgr.m_mainarea_sz_bytes,
                                        mgr.m_dev_blocks,   m_ReservedAreaBlocks, m_HeaderPhyBlock[dut],
                                        m_HeaderPhyBlockNext[dut]};
        dbbm::HeaderWrite(header, fields, mgr.m_bad_blk_list[dut], mgr.m_bad_blk_listed[dut]);
        mgr.BBMgr_SwapEndian(header, m_HeaderSize, nullptr, 0);
    }
}

void Fx33ReservedArea::Translate(const BadBlockMgr& mgr, u32 logical, u32 physical[MAX_SOCKET_NUM]) const
{
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        physical[dut] = logical;
    }
    if (logical == HeaderLogical(mgr)) {
        for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            physical[dut] = m_HeaderPhyBlock[dut];
        }
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                  static_cast<int>(physical[0]), static_cast<int>(physical[1]), static_cast<int>(physical[2]),
                  static_cast<int>(physical[3]));
        return;
    }
    for (u32 dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        for (u32 k = 0; k < mgr.m_bad_blk_listed[dut]; ++k) {
            if (mgr.m_bad_blk_list[dut][k].bad_blk == logical) {
                physical[dut] = mgr.m_bad_blk_list[dut][k].replace_blk;
                break;
            }
        }
    }
}

bool Fx33ReservedArea::IsHeaderPage(const BadBlockMgr& mgr, u32 block, u32 page) const
{
    return block == HeaderLogical(mgr) && mgr.m_mainarea_sz_bytes != 0 && page <= m_HeaderSize / mgr.m_mainarea_sz_bytes;
}

u8* Fx33ReservedArea::HeaderPageFill(const BadBlockMgr& mgr, u32 dut, u32 page, const u8* imagePage)
{
    u8* buffer = m_PageBuf_p[dut];
    std::memcpy(buffer, imagePage, mgr.m_page_sz_bytes);
    std::memcpy(buffer, m_HeaderBuf_p[dut] + page * mgr.m_mainarea_sz_bytes, mgr.m_mainarea_sz_bytes);
    return buffer;
}
