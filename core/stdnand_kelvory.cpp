// The Kelvory streaming path: program and verify with the image pages streamed from the host's
// mass storage into the FPGA's page RAM. The stream is accounted in bytes: what the mass storage
// has loaded (fill), what the pages handled so far require (need) and the page RAM offset of
// the next page.
#include "stdnand.h"

#include "DeviceModule.h"
#include "LM_Phapi.h"
#include "platform/Ose.h"

#include <cstring>

namespace {
// Commands of the host's mass-storage control.
constexpr u32 kMsQuery = 1;
constexpr u32 kMsReport = 2;
constexpr u32 kMsSeek = 3;
constexpr u64 kMsStreamMode = 1;
// After a seek the current page RAM half holds this much of the stream.
constexpr int kMsPreloadBytes = 8192;
constexpr int kMsSectorBytes = 512;
constexpr int kMsPagesAfterStream = 16;

// The pseudo page's fill, and how many filler bytes at either end mean the scheme left it.
constexpr u8 kPseudoFill = 0xDE;
constexpr u32 kPseudoHeadAllowed = 7;
constexpr u32 kPseudoTailAllowed = 8;
constexpr u32 kPseudoHostFields[5] = {0, 1, 1, 1, 0};
constexpr u32 kPseudoXferMode = 1;

u32 FillerRun(const u8* bytes, u32 count, bool fromEnd)
{
    u32 run = 0;
    while (run < count && bytes[fromEnd ? count - 1 - run : run] == kPseudoFill) {
        ++run;
    }
    return run;
}
} // namespace

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    switch (query) {
    case AlgorithmTypes::ALG_SUPPORT_BASE:
        return true;
    case AlgorithmTypes::ALG_SUPPORT_KELVORY:
        if (m_nand_api_p == nullptr) {
            ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, nullptr);
            return false;
        }
        return m_nand_api_p->IsKelvorySupported() && bDisable_Kelvory == 0;
    default:
        return false;
    }
}

// The stream position of a window: its own, or its image offset.
u64 StdNand::KelvoryStreamPosition(const ImagePageInfo& info)
{
    if (info.ms_position != MS_POSITION_FROM_OFFSET) {
        return info.ms_position;
    }
    return static_cast<u64>(info.beg_data_offset_hi) << 32 | info.beg_data_offset;
}

int StdNand::Kelvory_Seek(u64 position, int& fill, int& need, int&, u32& offset)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    FlashProgAPI* host = Host();
    api.SD_MassStorageWaitDone();
    u64 mode = 0;
    u64 current = 0;
    u64 extra = 0;
    host->MassStorageControl(kMsQuery, &mode, &current, &extra);
    if (mode != kMsStreamMode) {
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, nullptr);
    }
    if (current != position) {
        dbgprintf("StdNand::PV_Kelvory: runnning Seek\n");
        mode = kMsStreamMode;
        current = position;
        extra = 0;
        if (!host->MassStorageControl(kMsSeek, &mode, &current, &extra)) {
            ExcErrorMsg(EXC_SEEK_ERROR, __LINE__, kFile, nullptr);
        }
    }
    const int half = api.Kelvory_MassStorageGetCurrentBRAMBuffer() == 1 ? kMsPreloadBytes : 0;
    fill = kMsPreloadBytes + half;
    need = half;
    offset = static_cast<u32>(half);
    api.SD_MassStorageWaitDone();
    api.Kelvory_MassStorageSetAddrWrapMode(true);
    api.Kelvory_MassStorageSetBRAMAddr(static_cast<u32>(fill));
    return 1;
}

// Counts `bytes` more of the stream as needed and has the mass storage load what is missing.
void StdNand::KelvoryNeed(KelvoryStream& stream, u32 bytes, const char* assertText)
{
    stream.need += static_cast<int>(bytes);
    if (stream.need <= stream.fill) {
        return;
    }
    const int sectors = (stream.need - stream.fill + kMsSectorBytes - 1) / kMsSectorBytes;
    if (sectors <= 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, assertText);
    }
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SD_MassStorageLoad(sectors);
    stream.fill += sectors * kMsSectorBytes;
    stream.loadedSectors += static_cast<u32>(sectors);
}

// Ends the stream's use by this operation and tells the host where the stream now stands.
void StdNand::KelvoryStreamEnd(const KelvoryStream& stream)
{
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SD_MassStorageWaitDone();
    api.Kelvory_MassStorageSetAddrWrapMode(false);
    api.SD_MassStorageSetNumPages(kMsPagesAfterStream);
    api.SM_ResetSwitchMask();
    m_LastStreamPos = stream.start;
    if (stream.loadedSectors != 0) {
        u64 mode = kMsStreamMode;
        u64 position = stream.start + static_cast<u64>(stream.loadedSectors) * kMsSectorBytes;
        u64 extra = 0;
        Host()->MassStorageControl(kMsReport, &mode, &position, &extra);
    }
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page)
{
    u8* buffer = static_cast<u8*>(Host()->MemAlloc(m_PageBytes));
    if (buffer == nullptr) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: impi.beg_data_p != NULL");
    }
    std::memset(buffer, kPseudoFill, m_PageBytes);
    const u64 offset = (static_cast<u64>(block) * m_PagesPerBlk + static_cast<u32>(page)) * m_PageBytes;
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<unsigned>(offset));
    info.beg_data_p = buffer;
    info.end_data_p = buffer + m_PageBytes - 1;
    info.beg_data_offset = static_cast<u32>(offset);
    info.beg_data_offset_hi = static_cast<u32>(offset >> 32);
    info.beg_blk = static_cast<u32>(block);
    info.num_blks = 1;
    std::memcpy(info.host_fields, kPseudoHostFields, sizeof info.host_fields);
    info.xfer_mode = kPseudoXferMode;
    info.ms_position = offset;
    return 1;
}

// The buffer goes back before a page the scheme left unfilled is refused.
void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info)
{
    u8* buffer = info.beg_data_p;
    if (buffer == nullptr) {
        return;
    }
    const bool filled = FillerRun(buffer, m_PageBytes, false) <= kPseudoHeadAllowed &&
                        FillerRun(buffer, m_PageBytes, true) <= kPseudoTailAllowed;
    Host()->MemFree(buffer);
    info.beg_data_p = nullptr;
    info.end_data_p = nullptr;
    if (!filled) {
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "Kelvory not compatible with this BBM\n");
    }
}
