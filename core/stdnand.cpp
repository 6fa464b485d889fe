// The engine object: construction, the options read at Initialize, destruction.
#include "stdnand.h"

#include "DeviceModule.h"
#include "LM_Phapi.h"
#include "StdNandOptions.h"
#include "platform/Cpu.h"
#include "platform/Ose.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#ifndef NANDALG_BUILD_DATE
// Fallback text for the debug line at the top of Initialize when the build does not define a date.
#define NANDALG_BUILD_DATE "unknown"
#endif

namespace {
// Socket adapters that drive a chip-enable line per socket (pins routed over A4-A9).
constexpr u32 kPerSocketCEAdapters[24] = {
    0x0301, 0x0302, 0x0303, 0x0304, 0x0305, 0x0306, 0x0307, 0x0308, 0x0309, 0x030A, 0x030B, 0x030C,
    0x0311, 0x0312, 0x0313, 0x0314, 0x0315, 0x0316, 0x0317, 0x0318, 0x0319, 0x031A, 0x031B, 0x031C,
};
// The K309 adapter takes its spare-enable line on A9 only.
constexpr u32 kAdapterK309 = 0x0309;

// Mark column and compare mask when the description does not override them.
constexpr u32 kMarkOverrideFlag = 1u << 15;
// The flag and the column share one word: an override of 0x8006 has bit 15 set and gives column 6,
// while 0x0006 is no override at all.
constexpr u32 kMarkOverrideColumnMask = 0x7FFF;
constexpr u32 kMarkColumn8Bit = 5;
constexpr u32 kMarkColumn16BitByteMark = 2;
constexpr u16 kBusCompMask8Bit = 0xFF00;

constexpr u32 kBusyPollCodeShift = 8;
constexpr u32 kBusyPollCodeMask = 0xF;
constexpr u32 kDieCountShift = 8;
constexpr u32 kDieCountMask = 0xF;
constexpr u32 kReadyBitShift = 20;
constexpr u32 kReadyBitMask = 7;
constexpr u16 kDefaultReadyMask = 0x40;

constexpr u32 kMaxErrorBitsPerPage = 14;
constexpr u32 kInfoTextAlgorithm = 19;
constexpr u32 kSmallPageMainWords = 1024;
constexpr u32 kMarkTableEndIndex = 32;
// Ends the small-page mark table early. The value is odd, so a loop over the codes must test for
// it before it tests for AND codes.
constexpr u16 kMarkCodeEnd = 15;
constexpr u32 kBlockOpMapProgram = 1;

// "Verify Level" percentages and the verify interval each gives.
struct VerifyLevel {
    u32 percent;
    u8 interval;
};
// The interval is 100 divided by the percentage, so 25 gives 4. These four percentages are the
// whole accepted set; ReadRemainingOptions raises an error for others rather than rounding.
constexpr VerifyLevel kVerifyLevels[] = {{10, 10}, {25, 4}, {50, 2}, {100, 1}};

bool AdapterHasPerSocketCE(u32 adapter)
{
    for (u32 a : kPerSocketCEAdapters) {
        if (a == adapter) {
            return true;
        }
    }
    return false;
}

// Busy-poll pre-delay code n of reset_flags bits 8-11, in microseconds.
u32 BusyPollDelayUs(u32 code)
{
    // For code n above 0 the result is 50 * 2^n - 50. Code 3 starts from 2 because it is odd, is
    // multiplied by 4 once, and gives 8 * 50 - 50 = 350; code 15 gives 1638350. Code 0 means no
    // delay.
    if (code == 0) {
        return 0;
    }
    u32 delay = (code & 1u) ? 2u : 1u;
    for (u32 i = 0; i < code / 2; ++i) {
        delay *= 4;
    }
    return delay * 50 - 50;
}

// Mark-table code for a compare mask: AND codes are odd, OR codes even.
u16 MarkCodeForMask(u16 mask, bool andCode)
{
    // Each mask has a pair of codes, the AND code one below the OR code: 0x00FF gives 5 or 6. A
    // mask outside the three cases returns 0, which the caller takes as "keep the code that is
    // there".
    u16 orCode = 0;
    switch (mask) {
    case 0x0000: orCode = 2; break;
    case 0xFF00: orCode = 4; break;
    case 0x00FF: orCode = 6; break;
    default: return 0;
    }
    return andCode ? static_cast<u16>(orCode - 1) : orCode;
}
} // namespace

// Processor version register: versions 0x50 and 0x20 have 16-byte data-cache lines.
constexpr int kSprProcessorVersion = 287;

// Flushes line by line over the address range. The line size depends on the processor version,
// which sits in the upper half of the version register.
void _FLUSH_CACHE(u32 address, u32 length)
{
    const u32 version = CpuSprRead(kSprProcessorVersion) >> 16;
    const u32 line = (version == 0x50 || version == 0x20) ? 16u : 32u;
    const u32 end = address + length;
    // The start is rounded down so that the first, partly covered line is flushed too. With
    // 16-byte lines, address 0x1005 and length 0x20 flush the lines at 0x1000, 0x1010 and 0x1020.
    for (u32 at = address & ~(line - 1); at < end; at += line) {
        CpuCacheFlush(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(at)), line);
    }
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

// The nine geometry and timing words both parameter records begin with.
template <typename Record>
void StdNand::GeometryFrom(const Record* params)
{
    // A template, so that one body serves both record types; it needs just the field names to
    // agree.
    m_DevBlocks = params->dev_blocks;
    m_ImgBlocks = params->img_blocks;
    m_PagesPerBlk = params->pages_per_blk;
    m_BlkBadMax = params->blk_bad_max;
    m_MainWords = params->main_words;
    m_SpareWords = params->spare_words;
    m_AleStyle = params->ale_style;
    m_read_timeout = params->read_timeout;
    m_reset_timeout = params->reset_timeout;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                 bool use8BitBadBlockMarking)
    : FlashAlg64(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_FLASH64)
{
    // The form without a pin record. Geometry, bus width and the marking choice must be set before
    // CtorInit, which derives the page size and the mark column from them.
    GeometryFrom(params);
    m_pinCE = PIN_CE;
    m_DataWidth = parms->bus_width;
    m_bUse8BitBadBlockMarking = use8BitBadBlockMarking;
    CtorInit();
    // CtorInit has just derived m_bPerSocketCE from the adapter number, so this choice cannot move
    // above it. It must also stay ahead of SEPinCheck, which judges the final m_pinSE.
    if (m_bPerSocketCE) {
        m_pinWE = PIN_A6;
        m_pinRE = PIN_A7;
        m_pinALE = PIN_A5;
        m_pinCLE = PIN_A4;
        m_pinSE = PIN_A9;
    }
    SEPinCheck();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 availBeg,
                 u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking)
    : StdNand(parms, pins, sectors, params, nullptr, nullptr, availBeg, imgBeg, availSize, availEnd, imgEnd,
              use8BitBadBlockMarking)
{
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd,
                 bool use8BitBadBlockMarking)
    : StdNand(parms, pins, sectors, params, otp, nullptr, availBeg, imgBeg, availSize, availEnd, imgEnd,
              use8BitBadBlockMarking)
{
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd,
                 u32 imgEnd, bool use8BitBadBlockMarking)
    : FlashAlg64(parms, pins, sectors, AlgorithmTypes::ALGO_TYPE_FLASH64)
{
    // Braces build the DieFigures in its declared order: available begin, image begin, available
    // size, available end, image end. The values are plain integers, so swapping two of them would
    // still compile.
    InitFromPinRecord(params, otp, dies, {availBeg, imgBeg, availSize, availEnd, imgEnd}, use8BitBadBlockMarking);
}

// The form for devices described by sector groups: it passes no sector table, lets the caller
// choose the algorithm type and takes the die figures as 64-bit values.
StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                 u64 availBeg, u64 imgBeg, u64 availSize, u64 availEnd, u64 imgEnd, bool use8BitBadBlockMarking)
    : FlashAlg64(parms, pins, nullptr, type, groups, parms64)
{
    InitFromPinRecord(params, otp, dies, {availBeg, imgBeg, availSize, availEnd, imgEnd}, use8BitBadBlockMarking);
}

// The forms with a pin record: geometry and pins from it, the die and user-area figures (available
// begin, image begin, whole available size, available end, image end), then the common set-up.
void StdNand::InitFromPinRecord(const StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                                const DieFigures& figures, bool use8BitBadBlockMarking)
{
    GeometryFromParams(params);
    PinsFromParams(params);
    m_DieAvailBeg = figures.availBeg;
    m_DieImgBeg = figures.imgBeg;
    m_DevAvailSize = figures.availSize;
    m_DieAvailEnd = figures.availEnd;
    m_DieImgEnd = figures.imgEnd;
    m_DataWidth = m_DevParms_p->bus_width;
    m_bUse8BitBadBlockMarking = use8BitBadBlockMarking;
    // CtorInit clears m_OTPInfo_p and m_DieInfo_p, so the caller's records are stored after it;
    // set earlier, they would be lost. The bus width and the marking choice are its inputs and
    // have to be in place already.
    CtorInit();
    m_OTPInfo_p = otp;
    m_DieInfo_p = dies;
    SEPinCheck();
}

void StdNand::GeometryFromParams(const StdNandParamsPins* params)
{
    // On top of the common geometry, a pin record names the option that SchemeSetUp passes to
    // BadBlockMgr::Construct to build the scheme.
    GeometryFrom(params);
    m_BBMOptionName = params->bbm_option_name;
    m_BlkSelectBase = params->blk_select_base;
    m_FPGAWaitStates = params->fpga_wait_states;
}

void StdNand::PinsFromParams(const StdNandParamsPins* params)
{
    m_pinCE = params->pin_ce;
    m_pinWE = params->pin_we;
    m_pinRE = params->pin_re;
    m_pinALE = params->pin_ale;
    m_pinCLE = params->pin_cle;
    m_pinSE = params->pin_se;
}

// Puts the object into its empty state and derives the mark column, the bus mask, the reset flags
// and the page size. It is shared by the constructors and expects m_MainWords, m_SpareWords,
// m_DataWidth and m_bUse8BitBadBlockMarking to be set.
void StdNand::CtorInit()
{
    dbgprintf("StdNand CtorInit\n");
    // Place builds the object in the LM_Phapi buffer. This flag makes AlgorithmDestruct run the
    // destructor and return that buffer instead of using delete.
    m_AlgoType |= AlgorithmTypes::ALGO_TYPE_IN_ALIGNED_BUF;

    // The null pointers matter beyond tidiness: Initialize creates the objects and takes the
    // buffers it finds null, and the destructor releases those that are not.
    m_BadBlockMgr_p = nullptr;
    m_nand_api_p = nullptr;
    m_OTPInfo_p = nullptr;
    m_ErrBitsPerPage = 0;
    m_ErrBitsPerPageCfg = 0;
    m_VerifyInterval = 1;
    m_bVerifyAfterProg = false;
    m_bReadRan = false;
    m_bImageMarksDone = false;
    m_bBBMReady = false;
    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_MarkPageBuf_p = nullptr;
    m_FactoryBadBlockInfo_p = nullptr;
    m_DieInfo_p = nullptr;
    m_BBMType = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_uSdelayBusyPoll = 0;
    m_BBMarkStyle = 0;
    m_BBDetection = 0;
    m_PreProgDone_p = nullptr;
    m_bHardwareECC = false;
    m_bSkipSafetyIDCheck = false;
    m_ExtraIDCount = 0;
    m_ChipECCState = 0xF0;

    // Mark column and the bus compare mask.
    const u32 override = m_DevParms_p->bb_mark_offset_ovr;
    // An override from the device description wins over the defaults. Without one, an 8-bit bus
    // uses column 5, a 16-bit bus with byte marking column 2, and a 16-bit bus with word marking
    // column 0.
    if (override & kMarkOverrideFlag) {
        m_BusCompMask = m_DataWidth == 8 ? kBusCompMask8Bit : 0;
        m_BadBlkmarkOffset = override & kMarkOverrideColumnMask;
    } else if (m_DataWidth == 8) {
        m_BusCompMask = kBusCompMask8Bit;
        m_BadBlkmarkOffset = kMarkColumn8Bit;
    } else if (m_bUse8BitBadBlockMarking) {
        m_BusCompMask = 0;
        m_BadBlkmarkOffset = kMarkColumn16BitByteMark;
    } else {
        m_BusCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }

    m_bResetBeforeProg = (m_DevParms_p->reset_flags & Flags::kResetBeforeProg) != 0;
    m_bResetBeforeRead = (m_DevParms_p->reset_flags & Flags::kResetBeforeRead) != 0;
    m_bPerSocketCE = AdapterHasPerSocketCE(m_DevParms_p->adapter_num);

    // One zeroed entry per socket. These two arrays come from new[], not from the host, because no
    // host is known yet; the destructor therefore releases them apart from the host blocks.
    m_NewBadCount_p = new int[MAX_SOCKET_NUM]();
    m_NewBadList_p = new u32*[MAX_SOCKET_NUM]();
    // A word is as wide as the bus. 1024 + 32 words on a 16-bit bus make 2112 bytes, and 2048 + 64
    // words on an 8-bit bus make 2112 bytes as well.
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * (m_DataWidth / 8u);
}

// Raised during construction, before any host is registered: then only the debug output sees it
// and the factory refuses the object, so that the host's signal 3 is never answered.
void StdNand::SEPinCheck()
{
    if (m_DevParms_p->adapter_num == kAdapterK309 && m_pinSE != PIN_A9) {
        // Set before the error is raised: if ExcErrorMsg returns, this flag is how Place learns
        // that the object must not be handed out.
        m_bCtorFailed = true;
        // A registered host unwinds the constructor: nothing of the object is destroyed then.
        delete[] m_NewBadCount_p;
        delete[] m_NewBadList_p;
        // When the raise returns instead of unwinding, Place still runs the destructor, and the
        // null pointers keep it from freeing the arrays twice.
        m_NewBadCount_p = nullptr;
        m_NewBadList_p = nullptr;
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "m_pinSE must be A9 on adapter K309");
    }
}

// Common path of the CreateObj forms: takes the aligned buffer, constructs the object in it and
// checks the outcome. The argument list picks the constructor, so each CreateObj must pass its
// arguments in the order of the matching one.
template <typename... Args>
StdNand* StdNand::Place(Args... args)
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    // No buffer means no object: null goes back through CreateObj to AlgoCreate, and the main
    // process then leaves the host's pointer request unanswered.
    if (place == nullptr) {
        return nullptr;
    }
    StdNand* nand = new (place) StdNand(args...);
    if (nand->m_bCtorFailed) {
        // The object is fully constructed here, so the normal destruction path applies; it also
        // gives the buffer back.
        TarvellAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(nand));
        return nullptr;
    }
    return nand;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                            bool use8BitBadBlockMarking)
{
    return Place(parms, pins, sectors, params, use8BitBadBlockMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd,
                            bool use8BitBadBlockMarking)
{
    return Place(parms, pins, sectors, params, availBeg, imgBeg, availSize, availEnd, imgEnd,
                 use8BitBadBlockMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd,
                            u32 imgEnd, bool use8BitBadBlockMarking)
{
    return Place(parms, pins, sectors, params, otp, availBeg, imgBeg, availSize, availEnd, imgEnd,
                 use8BitBadBlockMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 availBeg, u32 imgBeg, u32 availSize,
                            u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking)
{
    return Place(parms, pins, sectors, params, otp, dies, availBeg, imgBeg, availSize, availEnd, imgEnd,
                 use8BitBadBlockMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E type, u64 availBeg, u64 imgBeg, u64 availSize,
                            u64 availEnd, u64 imgEnd, bool use8BitBadBlockMarking)
{
    return Place(parms, pins, groups, params, otp, dies, parms64, type, availBeg, imgBeg, availSize, availEnd,
                 imgEnd, use8BitBadBlockMarking);
}

// The two-argument form matches the placement new in Place: the language calls it when the
// constructor is left by an exception, so the buffer is returned on that path too.
void StdNand::operator delete(void*, void*) { LM_Phapi::AlignedBufFree(); }
void StdNand::operator delete(void*) { LM_Phapi::AlignedBufFree(); }

// Cuts off the flag bits above the type number. Code that needs a flag, such as AlgorithmDestruct,
// has to look at m_AlgoType.
u32 StdNand::AlgoTypeGet() { return m_AlgoType & 0xFFFFu; }

// ---------------------------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------------------------

StdNand::~StdNand()
{
    dbgprintf("StdNand dtor\n");
    // The hardware layer and the scheme are deleted through their own DeleteObj, ahead of the host
    // blocks. m_OTPInfo_p and m_DieInfo_p are left alone, because they point to records of the
    // caller or to m_DefaultDie inside this object.
    if (m_nand_api_p != nullptr) {
        m_nand_api_p->DeleteObj();
        m_nand_api_p = nullptr;
    }
    if (m_BadBlockMgr_p != nullptr) {
        m_BadBlockMgr_p->DeleteObj();
        m_BadBlockMgr_p = nullptr;
    }
    // The host can still be null when the object goes before ProgApiPtrSet was called, for
    // instance after a failed construction. Blocks taken by HostBufferTake cannot exist then,
    // since they come from the host.
    FlashProgAPI* host = Host();
    for (u8** block : {&m_PrimaryBadBlockInfo_p, &m_SecondaryBadBlockInfo_p, &m_MarkPageBuf_p,
                       &m_pPageFreeStatus, &m_pBlockLastFreeSpaceBgnPage, &m_PreProgDone_p,
                       &m_FactoryBadBlockInfo_p}) {
        if (*block != nullptr && host != nullptr) {
            host->MemFree(*block);
        }
        *block = nullptr;
    }
    // These came from new[], so they are freed without the host. delete[] accepts null, which
    // covers the arrays that SEPinCheck has already released.
    delete[] m_NewBadCount_p;
    delete[] m_NewBadList_p;
    delete[] m_PageWords_p;
    m_NewBadCount_p = nullptr;
    m_NewBadList_p = nullptr;
    m_PageWords_p = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Initialize: options, the NAND hardware layer and the scheme
// ---------------------------------------------------------------------------------------------

bool StdNand::OptionGet(const char* name, u32* value) { return Host()->SpecialFeatureGet(name, value); }

void StdNand::EventLogPrintf(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters and stays terminated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Host()->EventLogPost(line);
}

// Puts one string into the message, which is cut to 159 characters, and raises it. The code, line
// and file are the caller's, so the error points to where the check failed.
void StdNand::RaiseFormatted(u32 code, u16 line, const char* file, const char* format, const char* arg)
{
    char text[160];
    std::snprintf(text, sizeof text, format, arg);
    ExcErrorMsg(code, line, file, text);
}

// Takes a block from the host and raises an error when there is none, which is why the callers use
// the result without a test. The reported line is the one in this method, so failText has to tell
// which buffer was wanted.
u8* StdNand::HostBufferTake(u32 bytes, const char* failText)
{
    u8* buffer = static_cast<u8*>(Host()->MemAlloc(bytes));
    if (buffer == nullptr) {
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, failText);
    }
    return buffer;
}

// Brings the engine up once the host is known, and may run again: buffers, hardware layer and
// scheme that already exist are kept, while options are read anew. The order carries dependencies:
// the mark options feed the scheme's parameters, and the remaining options ask the finished scheme
// for its style, block counts and pre-programming needs.
void StdNand::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", NANDALG_BUILD_DATE);
    FlashProgAPI* host = Host();

    // One byte for each device block, in this table and the next.
    if (m_PrimaryBadBlockInfo_p == nullptr) {
        m_PrimaryBadBlockInfo_p = HostBufferTake(m_DevBlocks, "No enough memory m_PrimaryBadBlockInfo_p");
    }
    if (m_SecondaryBadBlockInfo_p == nullptr) {
        m_SecondaryBadBlockInfo_p = HostBufferTake(m_DevBlocks, "No enough memory m_SecondaryBadBlockInfo_p");
    }

    // The base class fills m_PortAddr, so it has to run before the two compare handles are built
    // from slots 6 and 7.
    TarvellAlgorithm::Initialize();
    m_CompareData_p = RegPtr<u16>(m_PortAddr[6]);
    m_CompareMask_p = RegPtr<u16>(m_PortAddr[7]);
    if (m_nand_api_p == nullptr) {
        m_nand_api_p = NANDHardwareAPI::CreateObj();
    }
    // Runs on a repeated Initialize as well, even though the layer object itself is kept; a result
    // other than 0 is an error.
    if (m_nand_api_p->Initialize(host, m_bPerSocketCE) != 0) {
        ExcErrorMsg(EXC_CONFIG_ERROR, __LINE__, kFile, "NandAPI initialize failed");
    }

    ReadMarkOptions();

    // The code sits in bits 8 to 11: reset_flags of 0x0300 give code 3 and a delay of 350
    // microseconds.
    m_uSdelayBusyPoll = BusyPollDelayUs((m_DevParms_p->reset_flags >> kBusyPollCodeShift) & kBusyPollCodeMask);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    HardwareSetUp();

    SchemeSetUp();
    host->InfoTextGet(kInfoTextAlgorithm);
    ReadRemainingOptions();
}

// Applies the user's bad block limit, mark column and mark mask over the values from construction.
// The position comes before the mask because it may rebuild the small-page table, whose codes the
// mask step then adapts.
void StdNand::ReadMarkOptions()
{
    // These devices, with a 16-bit bus and fewer than 1024 main words, also have their marks
    // described by a table, which has to follow the two options.
    const bool smallPage16 = m_DataWidth == 16 && m_MainWords < kSmallPageMainWords;
    u32 value = 0;

    if (OptionGet(stdnand_opt::kBBMaxAllowed, &value) && value < m_DevBlocks) {
        m_BlkBadMax = value;
    }

    // The column counts from the start of the spare area, so a value outside it is ignored and the
    // column from CtorInit stays.
    if (OptionGet(stdnand_opt::kBBMarkPosition, &value) && value < m_SpareWords) {
        m_BadBlkmarkOffset = value;
        if (smallPage16) {
            // The table is reduced to one mark. Position 5 leaves code 2, the OR code for mask 0,
            // at index 5 and the end code at index 32, with zeros between them.
            std::memset(default_BBmark_16bitsmallpage, 0, sizeof default_BBmark_16bitsmallpage);
            default_BBmark_16bitsmallpage[value] = 2;
            default_BBmark_16bitsmallpage[kMarkTableEndIndex] = kMarkCodeEnd;
        }
    }

    // The bus mask is the default. The option replaces it just on a bus wider than 8 bits with
    // word marking, and a value of 0xFFFF counts as not set.
    m_BBMarkCompMask = m_BusCompMask;
    if (OptionGet(stdnand_opt::kBBMarkMask, &value) && value != 0xFFFF && m_DataWidth > 8 &&
        !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(value);
        if (smallPage16) {
            for (u16& code : default_BBmark_16bitsmallpage) {
                // This test has to come first: 15 is odd and would otherwise be rewritten as an
                // AND code, leaving the table without its end.
                if (code == kMarkCodeEnd) {
                    break;
                }
                if (code != 0) {
                    // The new code keeps the AND or OR kind of the old one. For mask 0x00FF, code
                    // 1 becomes 5 and code 2 becomes 6; for a mask without a code, such as 0x0F0F,
                    // the entry stays as it was.
                    const u16 replaced = MarkCodeForMask(m_BBMarkCompMask, (code & 1u) != 0);
                    if (replaced != 0) {
                        code = replaced;
                    }
                }
            }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
              static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);
}

// Builds the bad block scheme from the geometry, the die figures and the option name in the pin
// record. A scheme left from an earlier Initialize is kept as it is, so a bad block limit changed
// since then does not reach it.
void StdNand::SchemeSetUp()
{
    BadBlockMgr::GetAllBBSchemes();
    if (m_BadBlockMgr_p != nullptr) {
        return;
    }
    BadBlockMgr::BB_SCHEME_PARAMS params = {};
    params.dev_blocks = m_DevBlocks;
    params.img_blocks = m_ImgBlocks;
    params.pages_per_blk = m_PagesPerBlk;
    params.blk_bad_max = m_BlkBadMax;
    params.main_words = m_MainWords;
    params.spare_words = m_SpareWords;
    params.api_p = Host();
    params.dev_width = m_DataWidth;
    params.die_avail_beg = static_cast<u32>(m_DieAvailBeg);
    params.die_img_beg = static_cast<u32>(m_DieImgBeg);
    params.die_avail_end = static_cast<u32>(m_DieAvailEnd);
    params.die_img_end = static_cast<u32>(m_DieImgEnd);
    params.dev_avail_size = static_cast<u32>(m_DevAvailSize);
    m_BadBlockMgr_p = BadBlockMgr::Construct(&params, m_BBMOptionName);
    if (m_BadBlockMgr_p == nullptr) {
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Initialization failed");
        return;
    }
    // A nonzero column from the scheme wins over both the default and the user's mark position
    // option; 0 leaves the column as it was.
    const u32 offset = m_BadBlockMgr_p->GetBadBlockMarkOffset();
    if (offset != 0) {
        m_BadBlkmarkOffset = offset & 0xFFu;
    }
    m_BadBlockMgr_p->Initialize();
    m_BadBlockMgr_p->NewImageDataNotify();
    // Set last, after the scheme is initialized and told of the new image, so an error raised on
    // the way leaves the flag false.
    m_bBBMReady = true;
}

// Reads the options that need the scheme or the hardware layer. For most of them value is loaded
// with the default first, so an option the host does not hold leaves that default in force. The
// reload before each query is needed because the variable is shared and would otherwise carry over
// the previous answer.
void StdNand::ReadRemainingOptions()
{
    FlashProgAPI* host = Host();
    u32 value = 0;

    // On by default: checking marks in the data file stops just when the user sets 0.
    value = 1;
    OptionGet(stdnand_opt::kCheckBBMarkInData, &value);
    m_bCheckBBMarkInData = value != 0;

    value = 0;
    const bool errorBitsGiven = OptionGet(stdnand_opt::kErrorBitsPerPage, &value);
    if (value > kMaxErrorBitsPerPage) {
        ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Error bits allowed in one page exceeds maximum of 16");
    }
    m_ErrBitsPerPage = value;
    m_ErrBitsPerPageCfg = value;
    if (errorBitsGiven) {
        EventLogPrintf("Error bits allowed in one page=%d", static_cast<int>(value));
    }

    value = 0;
    OptionGet(stdnand_opt::kForceOTPBlankCheck, &value);
    m_bForceOTPBlankCheck = value != 0;
    if (m_bForceOTPBlankCheck) {
        dbgprintf("Force OTP Blank Check Enabled \n");
    }

    value = 1;
    OptionGet(stdnand_opt::kBBHandlingType, &value);
    m_BBMType = value;
    if (m_BBMType == 0) {
        dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    }

    value = 0;
    OptionGet(stdnand_opt::kFill00InitialBB, &value);
    // Cleared before the job check, so the error for a job other than programming leaves the
    // feature off.
    m_bFill00InitialBB = false;
    if (value != 0) {
        if (host->JobTypeGet() != AlgorithmTypes::JOB_TYPE_PROGRAM) {
            ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile,
                        "\"Fill00 to Initial BB\" can only be used in Program Job");
        }
        m_bFill00InitialBB = true;
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
    ReadyMaskSetUp();

    // The verify options are posted and checked when the user gave them; absent, the defaults
    // (no verify while programming, every page verified) stand. With verify while programming,
    // the sequencer compares each page as it programs it and a verify of its own is skipped.
    m_bVerifyAfterProg = false;
    // Here the return value decides instead of a preset default, since value may still hold an
    // earlier option's answer. The setting is logged before it is checked, so a rejected value
    // shows up in the log too.
    if (OptionGet(stdnand_opt::kVerifyAfterProg, &value)) {
        EventLogPrintf("%s=%d", stdnand_opt::kVerifyAfterProg, static_cast<int>(value));
        if (value > 1) {
            RaiseFormatted(EXC_OPERATION_ERROR, __LINE__, kFile, "Unexpected setting for %s",
                           stdnand_opt::kVerifyAfterProg);
        }
        m_bVerifyAfterProg = value == 1;
    }

    // An interval of 1, which is every page, stands unless the option names one of the listed
    // percentages.
    m_VerifyInterval = 1;
    if (OptionGet(stdnand_opt::kVerifyLevel, &value)) {
        EventLogPrintf("%s=%d", stdnand_opt::kVerifyLevel, static_cast<int>(value));
        bool levelKnown = false;
        for (const VerifyLevel& level : kVerifyLevels) {
            if (level.percent == value) {
                m_VerifyInterval = level.interval;
                levelKnown = true;
            }
        }
        if (!levelKnown) {
            RaiseFormatted(EXC_OPERATION_ERROR, __LINE__, kFile, "Unexpected setting for %s",
                           stdnand_opt::kVerifyLevel);
        }
    }
    MarkPageBufferSetUp();

    value = 0;
    OptionGet(stdnand_opt::kSkipFreePages, &value);
    m_bSkipFreePages = value != 0;
    if (m_bSkipFreePages) {
        dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    }
    value = 0;
    OptionGet(stdnand_opt::kSkipLastFreeSpace, &value);
    m_bSkipLastFreeSpace = value != 0;
    if (m_bSkipLastFreeSpace) {
        dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                  "programming\n");
    }
    // Needs both skip flags, so it follows the two reads above.
    FreePageTablesSetUp();

    value = 0;
    OptionGet(stdnand_opt::kBBDetection, &value);
    m_BBDetection = value;
    // Style 0 applies unless detection is switched on; then the style comes from the scheme, and
    // two warnings are logged because this is meant for parts that are being programmed again.
    m_BBMarkStyle = 0;
    if (m_BBDetection != 0) {
        m_BBMarkStyle = m_BadBlockMgr_p->BB_QueryStyle();
        host->EventLogPost("WARNNING! Use BBM specified BB mark style, this should normally only be for "
                           "RE-PROGRAMMING!\n");
        host->EventLogPost("Please NOT put on programmed chips and blank chips together!\n");
        // Indexed by the mark style, so the order of the lines must follow the scheme's BBMARK
        // values, and the range check below has to come before the lookup.
        static const char* const kStyleLines[] = {
            "BBM Use BBMARK_DEFAULT BB mark style\n",
            "BBM Use BBMARK_PAGECHECK BB mark style\n",
            "BBM Use BBMARK_TABLE BB mark style\n",
        };
        if (m_BBMarkStyle < 0 || m_BBMarkStyle > BadBlockMgr::BBMARK_TABLE) {
            ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Error: Unknown BB MARK STYLE");
        }
        host->EventLogPost(kStyleLines[m_BBMarkStyle]);
    }
    DieRecordsSetUp();
    PreProgFlagsSetUp();
    host->EventLogPost("While an addressed error report, The address is formatted as:\n");
    // Block 5, page 3 is therefore reported as 0x5003.
    host->EventLogPost("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    value = 0;
    OptionGet(stdnand_opt::kSkipSafetyIDCheck, &value);
    m_bSkipSafetyIDCheck = value != 0;
    if (m_bSkipSafetyIDCheck) {
        host->EventLogPost("safety ID check(what is designed to make sure the chip is properly working while "
                           "detect BB) had been forcely closed, NOT recommend!\n");
    }

    value = 0;
    OptionGet(stdnand_opt::kHardwareECC, &value);
    m_bHardwareECC = value == 1;
    // Follows the skip options and the scheme set-up because it weighs both.
    KelvoryDecide();

    ExtraIdsRead();
}

// Prepares the status polling: one read register for each socket and the mask of the bit that
// shows the device is ready.
void StdNand::ReadyMaskSetUp()
{
    FlashProgAPI* host = Host();
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        // The host numbers these registers consecutively from 13, so socket 2 uses register 15.
        m_DutReadReg_p[dut] = RegPtr<u16>(host->RegisterAddrGet(13 + static_cast<u32>(dut)));
    }
    const u32 flags = m_DevParms_p->nand_flags;
    // The bit number comes from bits 20 to 22 of nand_flags, but just when the flag says it was
    // given: 5 yields mask 0x20. Otherwise bit 6, mask 0x40, is used.
    m_ReadyMask = (flags & Flags::kNandReadyBitGiven)
                      ? static_cast<u16>(1u << ((flags >> kReadyBitShift) & kReadyBitMask))
                      : kDefaultReadyMask;
    dbgprintf("Ready Bit status is 0x%X\n", m_ReadyMask);
}

// A second Initialize keeps the buffer the first one took (its size follows the geometry).
void StdNand::MarkPageBufferSetUp()
{
    if (m_MarkPageBuf_p == nullptr) {
        m_MarkPageBuf_p = HostBufferTake(m_PageBytes, "No enough memory m_MarkPageBuf_p");
    }
    // Runs on each Initialize, also when the buffer is reused, so old page contents do not remain
    // in it.
    std::memset(m_MarkPageBuf_p, 0xFF, m_PageBytes);
}

// Takes the tables for skipping free pages. Either option brings in both tables, and with neither
// of them on no host memory is used. The contents are set just when a table is first taken; a
// repeated Initialize does not clear them.
void StdNand::FreePageTablesSetUp()
{
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) {
        return;
    }
    if (m_pPageFreeStatus == nullptr) {
        // One bit for each image page: 1024 blocks of 64 pages need 8192 bytes.
        const u32 bytes = m_ImgBlocks * m_PagesPerBlk / 8;
        m_pPageFreeStatus = HostBufferTake(bytes, "No enough space for m_pPageFreeStatus");
        std::memset(m_pPageFreeStatus, 0, bytes);
    }
    if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
        // Two bytes for each image block; the 0xFF fill makes each entry read 0xFFFF.
        const u32 bytes = m_ImgBlocks * 2;
        m_pBlockLastFreeSpaceBgnPage = HostBufferTake(bytes, "No enough space for m_pBlockLastFreeSpaceBgnPage");
        std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, bytes);
    }
}

// Bits 8 to 11 of algo_flags hold the die count less one, so 0 means a single die, 0x300 means 4,
// and the largest count is 16.
u32 StdNand::DieCount() const { return ((m_DevParms_p->algo_flags >> kDieCountShift) & kDieCountMask) + 1; }

bool StdNand::LargePage() const
{
    return (m_DevParms_p->nand_flags & (Flags::kNandLargePage | Flags::kNandLargePage2)) != 0;
}

bool StdNand::CpuPathOnly() const
{
    // True when the description demands it or when the hardware layer reports no speed-up
    // installed. The second test uses m_nand_api_p, so unless the flag is set this must be called
    // after Initialize has created the layer.
    return (m_DevParms_p->algo_flags & Flags::kAlgoCpuPathOnly) != 0 || !m_nand_api_p->SpeedUpInstalled();
}

void StdNand::DieRecordsSetUp()
{
    const u32 algoFlags = m_DevParms_p->algo_flags;
    // A table passed by the caller is kept. The second test catches a repeated Initialize, where
    // the pointer already refers to m_DefaultDie and the record has to be rebuilt from the present
    // parameters.
    if (m_DieInfo_p == nullptr || m_DieInfo_p == &m_DefaultDie) {
        // The default record describes one die only, so a device with more dies cannot do without
        // a table from the caller.
        if (DieCount() > 1) {
            ExcErrorMsg(EXC_OPERATION_ERROR, __LINE__, kFile, "Error: No die info while die numbers > 1");
        }
        // A single die selected by the ordinary chip-enable pin, spanning blocks 0 to m_DevBlocks
        // - 1.
        m_DefaultDie = {m_DevParms_p->id_word2, m_pinCE, 0, m_DevBlocks - 1, {}};
        m_DieInfo_p = &m_DefaultDie;
    }
    // Taken from the first die's record, low 16 bits.
    m_ExpectedIdWord2 = static_cast<u16>(m_DieInfo_p[0].id_word2);
    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(DieCount()));
    if (algoFlags & Flags::kAlgoSubtractStartBlk) {
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    }
    if (algoFlags & Flags::kAlgoCpuPathOnly) {
        dbgprintf("Force Moravel II to use std mode\n");
    }
    if (m_PageBytes % 4 != 0) {
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    }
    if (m_BadBlockMgr_p->BBMDisturbBlankCheck()) {
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");
    }
}

// Provides zeroed flags for the blocks that the scheme wants programmed ahead of the image. With a
// count of 0 or less nothing is taken.
void StdNand::PreProgFlagsSetUp()
{
    const int count = m_BadBlockMgr_p->GetNumBlocksPreProg();
    if (count <= 0) {
        return;
    }
    // The block is replaced on a repeated Initialize instead of reused, because its size follows
    // the scheme's count. The pointer is cleared before the new request: if that raises an error,
    // the destructor must not free the old block again.
    if (m_PreProgDone_p != nullptr) {
        Host()->MemFree(m_PreProgDone_p);
        m_PreProgDone_p = nullptr;
    }
    const u32 bytes = static_cast<u32>(count) + 5;
    m_PreProgDone_p = HostBufferTake(bytes, "No enough memory m_PreProgDone_p");
    std::memset(m_PreProgDone_p, 0, bytes);
    dbgprintf("#%d blocks needs to be pre-programmed!\n", count);
}

// Collects the reasons for switching Kelvory off: the skip options, on-chip ECC, several dies and
// the user's own option. There is no early return, so the log names each reason that applies. The
// flag is only set here and not cleared, so a repeated Initialize does not switch Kelvory back on.
void StdNand::KelvoryDecide()
{
    FlashProgAPI* host = Host();
    u32 value = 0;
    OptionGet(stdnand_opt::kDisableKelvory, &value);

    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_Kelvory = 1;
        host->EventLogPost("Disable Kelvory as Skip Free Pages enabled.\n");
    }
    const u32 progBlocks = m_BadBlockMgr_p->NumBlocksProgGet();
    for (u32 block = 0; block < progBlocks; ++block) {
        // Just the blocks that the host has marked for programming count, and the first one that
        // expects on-chip ECC settles it.
        if (host->BlockOpMapGet(kBlockOpMapProgram, block) && QueryExpOnChipECCState(static_cast<int>(block)) != 0) {
            bDisable_Kelvory = 1;
            host->EventLogPost("Disable Kelvory as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (DieCount() > 1) {
        bDisable_Kelvory = 1;
        host->EventLogPost("Disable Kelvory as Multi-Dies not supported yet\n");
    }
    if (value != 0) {
        bDisable_Kelvory = 1;
        host->EventLogPost("Disable Kelvory as special feature disabled it\n");
    }
    if (bDisable_Kelvory == 0) {
        host->EventLogPost("WARNNING: Kelvory can't fully support checking BB mark within data file\n");
        host->EventLogPost("Kelvory can be disabled via speical feature [Disable Kelvory]\n");
    }
}

void StdNand::ExtraIdsRead()
{
    u32 count = 0;
    OptionGet(stdnand_opt::kExtraIDCount, &count);
    // A count of 0 or above kMaxExtraIDs switches the check off instead of being cut to the
    // maximum.
    m_ExtraIDCount = (count >= 1 && count <= kMaxExtraIDs) ? count : 0;
    if (m_ExtraIDCount == 0) {
        return;
    }
    // 32 characters cover the opening text and 8 each ID, whose longest form, "_0xFFFF", takes 7.
    char line[32 + kMaxExtraIDs * 8];
    int length = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(m_ExtraIDCount));
    for (u32 n = 1; n <= m_ExtraIDCount; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, stdnand_opt::kExtraIDValue, static_cast<int>(n));
        // An ID whose value the host does not supply keeps 0xFFFF.
        u32 word = 0xFFFF;
        OptionGet(name, &word);
        // Option names count from 1 and the array from 0; the low 16 bits of the value are kept.
        m_ExtraID[n - 1] = static_cast<u16>(word);
        length += std::snprintf(line + length, sizeof line - static_cast<u32>(length), "_0x%X", m_ExtraID[n - 1]);
    }
    Host()->EventLogPost(line);
}
