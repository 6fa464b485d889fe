// The NAND engine: the module's one algorithm object. It carries out every device operation on
// four sockets at once through the NAND hardware layer and hands each socket's bad blocks to the
// chosen bad-block scheme.
//
// The engine is split by concern:
//   stdnand.cpp         construction, options (Initialize) and destruction
//   stdnand_cmd.cpp     the NAND command layer (command and address cycles, busy waits, resets,
//                       block translation, DUT states, socket failures)
//   stdnand_power.cpp   power-up, ID check, power-down and the on-chip ECC switch
//   stdnand_bbscan.cpp  the factory bad-block scan and the marks the engine writes
//   stdnand_erase.cpp   erase and blank check
//   stdnand_program.cpp program, free-page skipping and the pre-programmed blocks
//   stdnand_verify.cpp  verify with its bit-error allowances, and read
#pragma once

#include "BadBlockMgr.h"
#include "DeviceTypes.h"
#include "FlashAlg64.h"
#include "NANDAPI.h"
#include "platform/RegPtr.h"

#include <new>

// The nine-word geometry record of the oldest constructor form.
struct StdNandParams {
    u32 dev_blocks;
    u32 img_blocks;
    u32 pages_per_blk;
    u32 blk_bad_max;
    u32 main_words;
    u32 spare_words;
    u32 ale_style;
    u32 read_timeout;
    u32 reset_timeout;
};

// One die of a multi-die device (32 bytes).
struct NandDieInfo {
    u32 id_word2;   // second expected ID word of the die
    u32 pin_ce;     // its chip-enable pin
    u32 first_blk;
    u32 last_blk;
    u32 reserved[4];
};
static_assert(sizeof(NandDieInfo) == 32, "NandDieInfo is a 32-byte record");

// One-time-programmable area description; this device has none.
struct NAND_OTP_Info;

// Writes back every data-cache line that covers the range (not called by the engine).
void _FLUSH_CACHE(u32 address, u32 length);

// The highest block the free-page analysis has looked at; one word for the module's life (0 at load).
extern u32 g_LastFreePageCheckBlock;

class StdNand : public FlashAlg64 {
public:
    static constexpr const char* kFile = "..\\stdnand";
    static constexpr int kMaxExtraIDs = 10;

    // ---- the five constructors and their arena factories ----
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
            bool use8BitBadBlockMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, u32 availBeg,
            u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd,
            bool use8BitBadBlockMarking);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, u64 availBeg, u64 imgBeg,
            u64 availSize, u64 availEnd, u64 imgEnd, bool use8BitBadBlockMarking);
    ~StdNand() override;

    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                              bool use8BitBadBlockMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd, u32 imgEnd,
                              bool use8BitBadBlockMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, u32 availBeg, u32 imgBeg, u32 availSize, u32 availEnd,
                              u32 imgEnd, bool use8BitBadBlockMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, u32 availBeg, u32 imgBeg, u32 availSize,
                              u32 availEnd, u32 imgEnd, bool use8BitBadBlockMarking);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                              AlgorithmTypes::ALGO_TYPE_E type, u64 availBeg, u64 imgBeg, u64 availSize,
                              u64 availEnd, u64 imgEnd, bool use8BitBadBlockMarking);

    // Placement into an arena block.
    static void* operator new(std::size_t, void* place) { return place; }
    // Gives the arena block back when a constructor raises.
    static void operator delete(void*, void*);
    // The object only ever lives in the arena: deleting it gives its block back.
    static void operator delete(void*);

    // ---- host operations ----
    void Initialize() override;
    u32 AlgoTypeGet() override;
    void PowerUp() override;
    void PowerDown() override;
    bool IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 Read(ImagePageInfo& info) override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    // ---- engine operations the later device operations and the schemes' callers build on ----
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(u32 logical, const u32* dieBlocks, u32 page);
    virtual int EraseBlock(u32 logical, const u32* dieBlocks, const u32* physical);
    virtual u32 ProgramBlock_Std(ImagePageInfo& info, u32 logical, const u32* dieBlocks);
    virtual u32 ProgramBlock_SM(ImagePageInfo& info, u32 logical, const u32* dieBlocks);
    virtual u32 VerifyBlock_Std(ImagePageInfo& info, u32 logical, const u32* dieBlocks);
    virtual u32 VerifyBlock_SM(ImagePageInfo& info, u32 logical, const u32* dieBlocks);
    virtual u32 PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    // One-time-programmable areas: only a device description with such areas reaches them.
    virtual u32 BlankCheckOTP();
    virtual u32 ProgramOTP(ImagePageInfo& info);
    virtual u32 VerifyOTP(ImagePageInfo& info);
    virtual u32 ReadOTP(ImagePageInfo& info);
    virtual int BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieIndex);
    virtual u8 MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data);
    virtual bool CheckDieExist(u32 die, const u32* dieIndex);
    virtual bool SwitchToDie(u32 die, const u32* dieIndex);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int index);

    // ---- NAND command layer ----
    int BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, u32 address, bool report);
    int BlkAddSet(u8 command, bool wait, u32 logical, const u32* dieBlocks, u32 page, int polls, bool rowOnly);
    int ResetDevice();
    int ResetDie();
    static u32 DeviceAddrCompute(u32 block, u32 page) { return page | block << 12; }
    void GenerateDevAddr(const u32* dieBlocks, u32 page, u32 out[5]);
    bool SetDutsState(u32 mask);
    void DisableAllDutsExcept(int dut, bool takenOut[MAX_SOCKET_NUM]);
    int PageProgramDut(int dut, u32 logical, const u32* dieBlocks, u32 page, const u8* data, u32 words);
    void PageProgramGang(const u8* data, u32 words);
    void PageProgramSet(u8* const data[MAX_SOCKET_NUM], u32 words);
    static u8 GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? static_cast<u8>(socket) : 0; }
    void GetDutsValue(u16 out[MAX_SOCKET_NUM]);
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const data[MAX_SOCKET_NUM]);

    // ---- power-up helpers ----
    bool IDCheckLoop(int count);
    void InitAPIParams(NAND_API_PARMS* out);
    void SetChipECC(u8 state);
    u8 QueryExpOnChipECCState(int block);

    // ---- factory bad-block scan and marks ----
    int BadBlockMemUpdate(u8* info);
    u16 SpecialBBmarkCompare(const u16* table);
    bool IsBlockBad(u32 dut, u32 block);
    void AddNewBadBlocksToTable(u8* info);
    // Raises 553 when the image data of a mark page carries a bad-block mark.
    void CheckImageBadBlkmark(u32 words, u8* const data[MAX_SOCKET_NUM], BadBlockMgr::DATA_MODE_E mode, u32 block,
                              u32 page, const u16* table);
    // First program after power-up: the new marks the scheme asked for, zero-filled and marked bad blocks.
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();

    // ---- erase and blank check ----
    u32 EraseFullDevice();
    u32 EraseUsingBBM();
    u32 BlankCheck_Std();
    u32 BlankCheck_SM();

    // ---- program ----
    u32 Program_Std(ImagePageInfo& info);
    u32 Program_SM(ImagePageInfo& info);
    int CheckBlockFreePages(ImagePageInfo& info, u32 block);
    bool SkipPageAsFree(u32 block, u32 page);
    int CheckPageFree(const u8* data, u32 block, u32 page, u16 words);

    // ---- verify and read ----
    u32 Verify_Std(ImagePageInfo& info);
    u32 Verify_SM(ImagePageInfo& info);
    u32 PageVerifyGang(u32 block, u32 page, const u8* data, u32 words);
    u32 PageVerifySet(u32 block, u32 page, u8* const data[MAX_SOCKET_NUM], u32 words);
    u16 ProcessVerifyBitFail(u32 block, u32 page, u16 mask, const int* counts);
    bool ReadDutOffDevice() const;
    void ReadErasedBlock(ImagePageInfo& info, u32 block);

    // ---- Kelvory streaming (stdnand_kelvory.cpp), OTP areas and protection (stdnand_otp.cpp) ----
    // Program or verify streamed from the host's mass storage through the FPGA's page RAM.
    virtual u32 PV_Kelvory(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    u32 Protect() override;
    u32 VerifySecProt() override;
    u32 ReadSecProt() override;
    // Positions the stream and sets up the fill accounting; the third count is left alone.
    int Kelvory_Seek(u64 position, int& fill, int& need, int& unused, u32& offset);
    // A one-page window over a host buffer of 0xDE for schemes that build their own page data.
    int CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& info);

protected:
    struct KelvoryStream {
        u64 start = 0;  // stream position of the operation's first page
        int fill = 0;
        int need = 0;
        int unused = 0;
        u32 offset = 0;
        u32 loadedSectors = 0;
        bool firstPass = false;
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_NONE;
        u32 failResult = 0;
        // The next page whose bytes the accounting has not counted yet.
        u32 block = 0;
        u32 page = 0;
    };
    static u64 KelvoryStreamPosition(const ImagePageInfo& info);
    void KelvoryNeed(KelvoryStream& stream, u32 bytes, const char* assertText);
    void KelvoryPageCount(KelvoryStream& stream, const char* assertText);
    void KelvoryStreamEnd(const KelvoryStream& stream);
    u32 KelvoryBlock(ImagePageInfo& info, KelvoryStream& stream, u32 block);
    void KelvoryBlockPass(KelvoryStream& stream, u32 block);
    u32 KelvoryPageResult(const KelvoryStream& stream, u32 block, u32 page, const char* failText);
    u32 KelvoryPerDutPage(KelvoryStream& stream, u32 block, const u32* dieBlocks, u32 page);
    void KelvoryTail(ImagePageInfo& info, KelvoryStream& stream, u32 end, const char* name);
    enum OTP_OP_E { OTP_PROGRAM, OTP_VERIFY, OTP_READ, OTP_BLANKCHECK };
    u32 OtpRun(OTP_OP_E op, ImagePageInfo* info);
    u32 OtpEntryRun(OTP_OP_E op, s32 entry, ImagePageInfo* info);
    bool SectorPlace(u32 sector, u64& firstWord, u64& words) const;
    u8* OtpWindow(const ImagePageInfo& info, u32 sector, u32 words);
    void OtpWordsRead(u8* window, u32 words);
    u32 OtpWordsCompare(AlgorithmTypes::DEV_OP_E op, u32 failResult, const u8* window, u32 words, u32 address);

protected:
    // Device-parameter flag bits the engine tests.
    struct Flags {
        static constexpr u32 kNandLargePage = 1u << 0;
        static constexpr u32 kNandLargePage2 = 1u << 4;  // also: 8-bit bursts with interrupts masked
        static constexpr u32 kNandAddrIrqMasked = 1u << 8;
        static constexpr u32 kNandCePulseAfterCmd = 1u << 16;
        static constexpr u32 kNandIdBeforeScanBlock = 1u << 17;
        static constexpr u32 kNandReadyBitGiven = 1u << 23;
        static constexpr u32 kNandProgStatusEachPage = 1u << 12;
        static constexpr u32 kResetBeforeProg = 1u << 0;
        static constexpr u32 kResetAfterIdRead = 1u << 1;
        static constexpr u32 kResetBeforeRead = 1u << 2;
        static constexpr u32 kResetOnceAfterErase = 1u << 3;
        static constexpr u32 kResetAfterVerifyBlock = 1u << 4;
        static constexpr u32 kResetFFBeforeDutState = 1u << 5;
        static constexpr u32 kResetSequenceWithCe = 1u << 6;
        static constexpr u32 kAlgoEraseThroughScheme = 1u << 0;
        static constexpr u32 kAlgoStatusBeforePoll = 1u << 1;  // also: a dummy READ ID first
        static constexpr u32 kAlgoCpuPathOnly = 1u << 2;
        static constexpr u32 kAlgoMarkFirstPage = 1u << 6;
        static constexpr u32 kAlgoMarkSecondLast = 1u << 5;
        static constexpr u32 kAlgoMarkLastPage = 1u << 4;
        static constexpr u32 kAlgoSubtractStartBlk = 1u << 12;
        static constexpr u32 kAlgoVerifyReadIrqMasked = 1u << 30;
        static constexpr u32 kAlgoSupply3First = 1u << 31;
    };

    // NAND command bytes.
    struct Cmd {
        static constexpr u8 kReadMainArray = 0x00;
        static constexpr u8 kReadConfirm = 0x30;
        static constexpr u8 kReadSpare = 0x50;
        static constexpr u8 kProgramSetup = 0x80;
        static constexpr u8 kProgramConfirm = 0x10;
        static constexpr u8 kEraseSetup = 0x60;
        static constexpr u8 kEraseConfirm = 0xD0;
        static constexpr u8 kReadStatus = 0x70;
        static constexpr u8 kReset = 0xFF;
        static constexpr u8 kReadId = 0x90;
        static constexpr u8 kSetFeatures = 0xEF;
        static constexpr u8 kGetFeatures = 0xEE;
        static constexpr u8 kIdAddress = 0x00;
        static constexpr u8 kFeatureAddress = 0x90;
    };

    // ---- bus-level helpers over the NAND hardware layer ----
    FlashProgAPI* Host() const { return static_cast<FlashProgAPI*>(m_flash_api_p); }
    void CommandSend(u8 command);
    void AddressSend(u8 byte);
    void DataWrite(u16 word) { *m_nand_api_p->m_GangPort_p = word; }
    u16 GangRead() { return *m_nand_api_p->m_GangPort_p; }
    void PerDutWordsWrite(const u16 words[MAX_SOCKET_NUM], bool addressCycle);
    void CeSet(bool high);
    void CePulse();
    void CompareDataSet(u16 value) { *m_CompareData_p = value; }
    void CompareMaskSet(u16 value) { *m_CompareMask_p = value; }
    u16 CompareMaskGet() { return *m_CompareMask_p; }
    // Sends the address cycles of the device's address mode: column, then each DUT's row.
    void AddressCyclesSend(u32 column, const u32* dieBlocks, u32 page, bool rowOnly);
    void ReadIdCommand();
    void EventLogPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A host memory block; the host refusing it raises 553 with the text given.
    u8* HostBufferTake(u32 bytes, const char* failText);
    void RaiseFormatted(u32 code, u16 line, const char* file, const char* format, const char* arg);
    u32 DieCount() const;
    bool LargePage() const;
    // Program, verify and blank check by the CPU: forced by the description or no sequencer.
    bool CpuPathOnly() const;
    bool HasOtpAreas() const { return m_OTPInfo_p != nullptr; }
    u32 BusBytes() const { return m_DataWidth / 8u; }
    u32 PagesVerified() const { return m_PagesPerBlk / m_VerifyInterval; }
    // Walks the scheme's program blocks that map 1 selects (asked at block + `mapBase`) for the
    // blank check, with the scheme's say on the DUTs: `check`(block, die blocks) answers nonzero
    // to end the walk with that result.
    template <typename Check>
    u32 BlankCheckWalk(u32 mapBase, Check&& check);
    // The block loop of erase, blank check and verify: blocks first to end - 1 that `map` selects
    // (asked at block + `mapBase`), a stop request giving RES_ABORT, each block translated and
    // handed to `visit`(block, physical, die blocks, die index), whose nonzero answer ends the loop.
    template <typename Visit>
    u32 ForEachSelectedBlock(u32 first, u32 end, u32 map, u32 mapBase, Visit&& visit);
    // Runs `step` for each die that the DUTs' die indexes name and that can be switched to; the
    // first nonzero answer ends the walk and is returned. The DUTs of the last translation that
    // have no block on the device sit it out; with none left, nothing runs and 0 is returned.
    template <typename Step>
    int ForEachDie(const u32* dieIndex, Step&& step);

    // ---- translations that leave the device ----
    // For the lifetime of one block's device work, the DUTs that the last translation sent at
    // or past the device end sit the block out: taken out of the operation, and left out by
    // partial pages and die switching, so that no such block reaches an address cycle.
    class OffDeviceSitOut {
    public:
        explicit OffDeviceSitOut(StdNand& nand);
        ~OffDeviceSitOut();
        OffDeviceSitOut(const OffDeviceSitOut&) = delete;
        OffDeviceSitOut& operator=(const OffDeviceSitOut&) = delete;
        // False: no active DUT has a block on the device; the block is passed over.
        bool AnyDutLeft() const { return m_anyLeft; }

    private:
        StdNand& m_nand;
        u8 m_taken = 0;
        bool m_anyLeft = true;
    };
    // Active DUTs whose block of the last translation lies on the device.
    u8 DutsOnDevice() const;

    // ---- erase, program and verify helpers ----
    // One page of the scheme's data and the DUTs that take part in it.
    struct PageData {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        bool partial = false;  // some DUTs sit the page out
    };
    // False when no DUT has data; a partial page takes the others out until PageDataRelease.
    bool PageDataTake(ImagePageInfo& info, u32 block, u32 page, PageData& out);
    void PageDataRelease(const PageData& page);
    void ImageMarkCheck(const PageData& data, u32 block, u32 page);
    // A page the program loops take: not skipped as free, with data from the scheme, its marks
    // checked; false = the page is passed over.
    bool PageToProgram(ImagePageInfo& info, u32 logical, u32 page, PageData& data);
    void PageProgramWrite(const PageData& data);
    enum class PageReadStyle { Blank, Verify, Read };
    // Read command, address and ready wait of one page: nonzero when it failed.
    int PageReadStart(u32 block, const u32* dieBlocks, u32 page, PageReadStyle style);
    void ProgStatusCompareSet();
    // Polls the status after 0x70: 0 when every active DUT is ready and passed, else the failing DUTs.
    u16 ProgStatusPoll();
    int ProgFailReport(u16 mask, u32 address);
    int CpuProgResult(u32 logical, u32 page);
    u32 ProgramLoop(ImagePageInfo& info, bool sequencer);
    u32 VerifyBlockEnd(ImagePageInfo& info) const;
    void ErrBitsForBlock(u32 block);
    u32 WordsCompared(u32 block, u32 words);
    int SmVerifyResultHandle(u32 block, u32 page);
    const u16* PageWordsLoad(const u8* data, u32 words);
    u32 ImageOffsetOfSector(u32 sector) const;
    u16 LastFreeSpaceBgnGet(u32 block) const;
    void LastFreeSpaceBgnSet(u32 block, u16 page);
    bool PageFreeBitGet(u32 block, u32 page) const;
    void PageFreeBitSet(u32 block, u32 page);

    // ---- option reading (stdnand.cpp) ----
    bool OptionGet(const char* name, u32* value);
    void ReadMarkOptions();
    void ReadRemainingOptions();
    void ReadyMaskSetUp();
    void MarkPageBufferSetUp();
    void FreePageTablesSetUp();
    void DieRecordsSetUp();
    void PreProgFlagsSetUp();
    void KelvoryDecide();
    void ExtraIdsRead();
    void SchemeSetUp();

    // ---- scan helpers (stdnand_bbscan.cpp) ----
    int DefaultScan(u8* info, bool& readTimedOut);
    int ScanBlockMark(u32 block, const u32* dieBlocks, u32 page, u16& marked);
    bool ScanIdCheck(u32 block, u32& hits);
    bool TableScan();
    bool PageCheckScan(u32& hits);
    int ScanPageRead(u32 block, const u32* dieBlocks, u32 page, bool table);
    void FillInitialBadBlock(u32 block, u16 bits);
    u32 ScanBufferBytes() const;
    u8* PageBufferTake(u8 fill, const char* failText);
    template <typename Visit>
    void ForEachBadBlock(Visit&& visit);

    // ---- power helpers (stdnand_power.cpp) ----
    void SchemeNotify();
    void PostSocketList(const char* head, u8 mask);
    void HardwareSetUp();
    void ReadIdStart();
    u16 IdWordsCompare(u16& expected);

    // Members, in the engine's order.
    BadBlockMgr* m_BadBlockMgr_p = nullptr;
    NANDHardwareAPI* m_nand_api_p = nullptr;
    u32 m_AleStyle = 0;
    u32 m_DevBlocks = 0;
    u32 m_ImgBlocks = 0;
    u32 m_BlkBadMax = 0;
    u64 m_DieAvailBeg = 0;
    u64 m_DieImgBeg = 0;
    u64 m_DevAvailSize = 0;
    u64 m_DieAvailEnd = 0;
    u64 m_DieImgEnd = 0;
    u32 m_BlkSelectBase = 0;
    NAND_OTP_Info* m_OTPInfo_p = nullptr;
    u32 m_PagesPerBlk = 0;
    u32 m_MainWords = 0;
    u32 m_SpareWords = 0;
    u32 m_PageWords = 0;
    u32 m_PageBytes = 0;
    u32 m_read_timeout = 0;
    u32 m_reset_timeout = 0;
    u32 m_FPGAWaitStates = 0;
    u32 m_ErrBitsPerPage = 0;
    u32 m_ErrBitsPerPageCfg = 0;
    s32 m_BlockErrBudget[MAX_SOCKET_NUM] = {};
    u32 m_pinCE = 0;
    u32 m_pinWE = 0;
    u32 m_pinRE = 0;
    u32 m_pinALE = 0;
    u32 m_pinCLE = 0;
    u32 m_pinSE = 0;
    const char* m_BBMOptionName = nullptr;
    u16 m_BusCompMask = 0;
    u16 m_ReadyMask = 0;
    u8 m_DataWidth = 0;
    u32 m_BadBlkmarkOffset = 0;
    u16 m_BBMarkCompMask = 0;
    u8 m_VerifyInterval = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bPerSocketCE = false;
    bool m_bCheckBBMarkInData = true;
    bool m_bBBMReady = false;
    bool m_bVerifyAfterProg = false;
    bool m_bResetBeforeProg = false;
    bool m_bResetBeforeRead = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bReadRan = false;
    bool m_bImageMarksDone = false;
    u8* m_PrimaryBadBlockInfo_p = nullptr;
    u8* m_SecondaryBadBlockInfo_p = nullptr;
    RegPtr<u16> m_DutReadReg_p[MAX_SOCKET_NUM];
    int m_MarkBadState = 2;
    int* m_NewBadCount_p = nullptr;
    u32** m_NewBadList_p = nullptr;
    u8* m_MarkPageBuf_p = nullptr;
    int m_MarkPageCount = 0;
    u8* m_FactoryBadBlockInfo_p = nullptr;
    u8 m_SwitchedOutMask = 0;
    NandDieInfo* m_DieInfo_p = nullptr;
    u8 m_FirstOpFlags = 0;
    u32 m_BBMType = 0;
    bool m_bFill00InitialBB = false;
    u8* m_pPageFreeStatus = nullptr;
    u8* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    u32 m_uSdelayBusyPoll = 0;
    int m_BBMarkStyle = 0;
    u32 m_BBDetection = 0;
    u8* m_PreProgDone_p = nullptr;
    u8 m_ChipECCState = 0xF0;
    bool m_bHardwareECC = false;
    bool m_bSkipSafetyIDCheck = false;
    u32 m_ExtraIDCount = 0;
    u16 m_ExtraID[kMaxExtraIDs] = {};
    // Start position of the previous streaming operation; all ones after power-up.
    u64 m_LastStreamPos = ~0ull;

    // Engine-side state that the members above do not carry.
    NandDieInfo m_DefaultDie = {};      // the one die record built when the description gives none
    u16 m_ExpectedIdWord2 = 0;          // second ID word of the current die
    u32 m_MarkPageCountCached = 0;      // mark pages per block, once computed
    RegPtr<u16> m_CompareData_p;
    RegPtr<u16> m_CompareMask_p;
    bool m_bCtorFailed = false;
    // A page the CPU programmed whose device status no one has read yet (sequencer builds read
    // the sequencer's result otherwise).
    bool m_bCpuProgStatusPending = false;
    u16* m_PageWords_p = nullptr;       // one page as device words, for the word compares
    // DUTs whose block from the last BlockNumTranslate lies at or past the device end (a
    // scheme's NO_BLOCK included): they have no block there.
    u8 m_OffDeviceDuts = 0;
    // The DUTs the current block's work may put back after a partial page or a die switch.
    u8 m_BlockDuts = 0xFF;

private:
    struct DieFigures {
        u64 availBeg;
        u64 imgBeg;
        u64 availSize;
        u64 availEnd;
        u64 imgEnd;
    };
    void InitFromPinRecord(const StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                           const DieFigures& figures, bool use8BitBadBlockMarking);
    void CtorInit();
    void PinsFromParams(const StdNandParamsPins* params);
    template <typename Record>
    void GeometryFrom(const Record* params);
    void GeometryFromParams(const StdNandParamsPins* params);
    void SEPinCheck();
    template <typename... Args>
    static StdNand* Place(Args... args);
};

template <typename Step>
int StdNand::ForEachDie(const u32* dieIndex, Step&& step)
{
    const OffDeviceSitOut sitOut(*this);
    if (!sitOut.AnyDutLeft()) {
        return 0;
    }
    for (u32 die = 0; die < DieCount(); ++die) {
        if (!CheckDieExist(die, dieIndex) || !SwitchToDie(die, dieIndex)) {
            continue;
        }
        if (const int result = step(); result != 0) {
            return result;
        }
    }
    return 0;
}

template <typename Visit>
u32 StdNand::ForEachSelectedBlock(u32 first, u32 end, u32 map, u32 mapBase, Visit&& visit)
{
    FlashProgAPI* host = Host();
    for (u32 block = first; block < end; ++block) {
        if (!host->BlockOpMapGet(map, block + mapBase)) {
            continue;
        }
        if (host->SysEvtChk() != 0) {
            return RES_ABORT;
        }
        u32 physical[MAX_SOCKET_NUM] = {};
        u32 dieBlocks[MAX_SOCKET_NUM];
        u32 dieIndex[MAX_SOCKET_NUM];
        BlockNumTranslate(block, physical, dieBlocks, dieIndex);
        if (const u32 result = visit(block, physical, dieBlocks, dieIndex); result != 0) {
            return result;
        }
    }
    return 0;
}
