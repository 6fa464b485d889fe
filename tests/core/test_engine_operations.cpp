// Erase, blank check, program and verify on the whole simulated programmer, driven through a
// probe scheme whose answers each test sets: the erase maps and styles, the verify level and the
// bit-error allowances, on-chip ECC per block, free-page skipping, the first-program tasks, pages
// per DUT with DUTs that have no data, and the pages the Kelvory path refuses.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

#include "skip/BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "hw/SimClock.h"

#include <functional>
#include <map>
#include <set>

namespace {

constexpr u32 kProbeSchemeId = 60002;
constexpr u32 kNoneSchemeId = 0;
constexpr u32 kImageBlocks = 8;
constexpr u32 kPages = 64;
constexpr u32 kMainWords = 1024;
constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = 2 * kPageWords;
constexpr u32 kBlockBytes = kPages * kPageBytes;
constexpr u32 kAllOnes = 0xFFFFFFFFu;

// How the probe hands out page data.
enum class Pages {
    Image,          // the window's own page, gang
    NextPage,       // the window's page after the right one, gang
    OwnBuffer,      // a copy of the right page in a buffer of the scheme's own, gang
    ShortWords,     // the right page, but only its main words to program
    UnknownMode,    // a data mode the engine does not know
    PerDut,         // the right page per DUT, none for the DUTs in `nullDuts`
    PerDutHalf,     // per DUT, the scheme writing only the first half of a page it is given to fill
};

struct PreProgEntry {
    u32 block;
    u32 physical;
};

struct OperationsProbeSettings {
    Pages pages = Pages::Image;
    u8 nullDuts = 0;
    bool bbmStyleErase = false;
    std::map<u32, int> eccState;  // by block; 0 elsewhere
    u32 errorBitsPerSector = kAllOnes;
    u32 blockBudget = kAllOnes;
    int fillZeros = 0;
    std::vector<PreProgEntry> preProg;
    std::array<std::vector<u32>, MAX_SOCKET_NUM> newBad;
    const std::vector<u8>* image = nullptr;  // the whole image, for pages the probe fills itself
    std::vector<u8> ownPage;
    std::function<void(u32 block, u32 page)> onPageData;
    int imageNotifies = 0;            // NewImageDataNotify calls
    int imageNotifiesAtRead = -1;     // ... when a read last asked for its first page
    bool disturbBlankCheck = false;
    std::set<u64> windowBytes;        // sizes of the windows PageDataGet was handed
};

class OperationsProbeScheme : public BBMgr_Skip {
public:
    static inline OperationsProbeSettings settings;

    OperationsProbeScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<OperationsProbeScheme>(params); }

    bool NeedBBMStyleErase() override { return settings.bbmStyleErase; }
    bool BBMDisturbBlankCheck() override { return settings.disturbBlankCheck; }
    int QueryExpOnChipECCState(int block) override
    {
        const auto it = settings.eccState.find(static_cast<u32>(block));
        return it != settings.eccState.end() ? it->second : 0;
    }
    u32 ErrorBitsAllowedPerSector(int) override { return settings.errorBitsPerSector; }
    u32 TotallyErrorBitsAllowedInBlock(int) override { return settings.blockBudget; }
    int FillBadBlocksWithZeros() override { return settings.fillZeros; }
    int GetNumBlocksPreProg() override { return static_cast<int>(settings.preProg.size()); }
    u32 GetPreProgBlock(u32 entry, u32* physical) override
    {
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            physical[dut] = settings.preProg[entry].physical;
        }
        return settings.preProg[entry].block;
    }
    int GetBlocksToMarkBad(int* counts, u32** blocks, u8* markData, int* markPages) override
    {
        return NewBadBlocksGive(settings.newBad, kMainWords, counts, blocks, markData, markPages);
    }
    void CleanUpGetBlocksToMarkBad(int* counts, u32** blocks) override { NewBadBlocksCleanUp(counts, blocks); }

    void NewImageDataNotify() override { ++settings.imageNotifies; }
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override
    {
        if (block == image.beg_blk && page == 0) {
            settings.imageNotifiesAtRead = settings.imageNotifies;
        }
        BBMgr_Skip::PageDataGetRead(block, page, data, image);
    }

    u32 NumWordsProgPerPageGet(u32 block, u32 page) override
    {
        return settings.pages == Pages::ShortWords ? kMainWords : BBMgr_Skip::NumWordsProgPerPageGet(block, page);
    }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], ImagePageInfo& image) override
    {
        if (settings.onPageData) {
            settings.onPageData(block, page);
        }
        settings.windowBytes.insert(static_cast<u64>(image.end_data_p - image.beg_data_p) + 1);
        if (block >= m_img_blocks) {
            // A pre-programmed block past the image: the engine's window holds its data.
            mode = DATA_MODE_GANG;
            data[0] = image.beg_data_p + u64{page} * m_page_sz_bytes;
            return;
        }
        PageDataGetBase(block, page, mode, data, image);
        switch (settings.pages) {
        case Pages::Image:
        case Pages::ShortWords:
            return;
        case Pages::NextPage:
            data[0] += m_page_sz_bytes;
            return;
        case Pages::OwnBuffer:
            settings.ownPage.assign(data[0], data[0] + m_page_sz_bytes);
            data[0] = settings.ownPage.data();
            return;
        case Pages::UnknownMode:
            mode = static_cast<DATA_MODE_E>(2);
            return;
        case Pages::PerDut:
        case Pages::PerDutHalf:
            break;
        }
        mode = DATA_MODE_PER_DUT;
        // A page handed to the scheme to fill gets the image's bytes (all, or the first half).
        if (settings.image != nullptr && image.xfer_mode == 1) {
            const u32 bytes = settings.pages == Pages::PerDutHalf ? m_page_sz_bytes / 2 : m_page_sz_bytes;
            const u64 offset = (u64{block} * m_pages_per_blk + page) * m_page_sz_bytes;
            std::memmove(data[0], settings.image->data() + offset, bytes);
        }
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            if (settings.nullDuts & (1u << dut)) {
                data[dut] = nullptr;
            }
        }
    }
};

BB_SCHEME_REGISTER("Operations probe", "..\\test_engine_operations.cpp", kProbeSchemeId,
                   OperationsProbeScheme::Construct);

struct Report {
    AlgorithmTypes::DEV_OP_E op;
    u8 duts;
    u32 address;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r)
{
    return out << "{op " << r.op << ", duts 0x" << std::hex << int{r.duts} << ", address 0x" << r.address << std::dec
               << "}";
}

class EngineOperations : public EngineFixture {
protected:
    EngineOperations() { m_params.img_blocks = kImageBlocks; }

    void SetUp() override
    {
        EngineFixture::SetUp();
        OperationsProbeScheme::settings = {};
        g_LastFreePageCheckBlock = 0;
        u32 state = 11;
        m_image.resize(kImageBlocks * kBlockBytes);
        for (u8& byte : m_image) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<u8>(state >> 16);
        }
        OperationsProbeScheme::settings.image = &m_image;
        HostSetUp();
    }

    void HostSetUp()
    {
        Host().OptionSet("Bad block handling type", kProbeSchemeId);
        Host().OptionSet("Check BB Marker In DataFile", 0);
        Host().ImageSet(m_image);
    }

    // A fresh programmer with another FPGA build (the probe's settings stay).
    void Restart(FpgaSettings fpga)
    {
        Destroy();
        SimProgrammerConfig config = SmallDevices();
        config.fpga = fpga;
        const std::map<std::string, u32> options = m_options;
        sim.reset();  // the bus goes with the old programmer
        sim = std::make_unique<SimProgrammer>(config);
        LM_Phapi::ResetForLoad();
        ose::DebugOutputClear();
        bDisable_Kelvory = 0;
        g_LastFreePageCheckBlock = 0;
        HostSetUp();
        for (const auto& [name, value] : options) {
            Host().OptionSet(name, value);
        }
    }
    void Option(const std::string& name, u32 value)
    {
        m_options[name] = value;
        Host().OptionSet(name, value);
    }

    StdNandProbe& Start()
    {
        CreateInitialized();
        nand->PowerUp();
        return *nand;
    }

    ImagePageInfo Window(u32 firstBlock, u32 blocks, u32 xferMode = 0)
    {
        return ImageWindowOver(m_image, kBlockBytes, firstBlock, blocks, xferMode);
    }
    u32 Program(u32 firstBlock, u32 blocks, u32 xferMode = 0)
    {
        ImagePageInfo info = Window(firstBlock, blocks, xferMode);
        return nand->Program(info);
    }
    u32 Verify(u32 firstBlock, u32 blocks, u32 xferMode = 0)
    {
        ImagePageInfo info = Window(firstBlock, blocks, xferMode);
        return nand->Verify(info);
    }

    // The image's page as device words.
    std::vector<u16> ImagePage(u32 block, u32 page) const
    {
        std::vector<u16> words(kPageWords);
        const u8* p = m_image.data() + (static_cast<u64>(block) * kPages + page) * kPageBytes;
        for (u32 k = 0; k < kPageWords; ++k) {
            words[k] = static_cast<u16>(p[2 * k] << 8 | p[2 * k + 1]);
        }
        return words;
    }
    // Bits of one word that read inverted from now on.
    void Flip(int dut, u32 block, u32 page, u32 column, u16 mask)
    {
        Dut(dut).Faults().readFlips[block * kPages + page].push_back({column, mask});
    }
    std::vector<Report> Reports() const
    {
        std::vector<Report> reports;
        for (const SimHost::MisCompareReport& r : sim->host.MisCompares()) {
            reports.push_back({r.op, r.dutMask, r.address});
        }
        return reports;
    }
    bool Traced(const std::string& text) const { return ose::DebugOutput().find(text) != std::string::npos; }

    OperationsProbeSettings& Probe() { return OperationsProbeScheme::settings; }
    // Lets a page written straight into the devices finish.
    void Settle() { SimClock::AdvanceMs(1); }
    // Every socket back, no faults and nothing reported, for the next case on the same engine.
    void NextCase()
    {
        for (int dut = 0; dut < 4; ++dut) {
            Dut(dut).Faults().readFlips.clear();
        }
        Host().ActiveDutsSet(0xF);
        Host().MisComparesClear();
        Host().EventLogClear();
        ose::DebugOutputClear();
    }

    std::vector<u8> m_image;
    std::map<std::string, u32> m_options;
};

constexpr AlgorithmTypes::DEV_OP_E kVerifyOp = AlgorithmTypes::DEV_OP_VERIFY;
constexpr AlgorithmTypes::DEV_OP_E kProgramOp = AlgorithmTypes::DEV_OP_PROGRAM;

// ---- erase ----

TEST_F(EngineOperations, EraseFollowsMapZeroBadBlocksAndTheSchemeStyle)
{
    // DUT 2 has block 1 bad; map 0 leaves out block 2 (inside the program count of 8) and block 20
    // (past it). What each case erases, as a DUT mask per physical block.
    constexpr u32 kProbed[] = {1, 2, 3, 20};
    struct Case {
        const char* name;
        u32 scheme;
        bool eraseThroughSchemeFlag;
        bool bbmStyleErase;
        const char* trace;
        std::array<u8, 4> erased;
    };
    const Case cases[] = {
        {"full device", kProbeSchemeId, false, false, "StdNand::EraseFullDevice()\n", {0xB, 0x0, 0xF, 0xF}},
        {"full device, None", kNoneSchemeId, false, false, "StdNand::EraseFullDevice()\n", {0xF, 0x0, 0xF, 0xF}},
        // Logical block 1 lies at physical 2 on DUT 2 and logical 2 (left out) at physical 3.
        {"algo_flags bit 0", kProbeSchemeId, true, false, "StdNand::EraseUsingBBM()\n", {0xB, 0x4, 0xB, 0x0}},
        {"NeedBBMStyleErase", kProbeSchemeId, false, true, "StdNand::EraseUsingBBM()\n", {0xB, 0x4, 0xB, 0x0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(FpgaSettings::Standard());
        Host().OptionSet("Bad block handling type", c.scheme);
        m_parms = _parms;
        if (c.eraseThroughSchemeFlag) {
            m_parms.algo_flags |= 1u;
        }
        Probe().bbmStyleErase = c.bbmStyleErase;
        Dut(2).FactoryBadBlocksSet({1});
        Host().BlockOpMapSet(0, 2, false);
        Host().BlockOpMapSet(0, 20, false);
        for (int dut = 0; dut < 4; ++dut) {
            for (u32 block : kProbed) {
                DevicePageWrite(dut, block, 5, {0x1234});
                Settle();
            }
        }
        Start();
        EXPECT_EQ(Traced("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n"),
                  c.scheme == kNoneSchemeId);
        EXPECT_EQ(nand->Erase(), RES_PASS);
        EXPECT_TRUE(Traced(c.trace));
        for (u32 k = 0; k < std::size(kProbed); ++k) {
            u8 erased = 0;
            for (int dut = 0; dut < 4; ++dut) {
                erased = static_cast<u8>(erased | (Dut(dut).Word(kProbed[k], 5, 0) == 0xFFFF ? 1u << dut : 0u));
            }
            EXPECT_EQ(erased, c.erased[k]) << "block " << kProbed[k];
        }
        EXPECT_EQ(Host().ActiveDuts(), 0xF) << "the DUTs taken out for a bad block are back";
        EXPECT_TRUE(Reports().empty());
    }
    m_parms = _parms;
}

// ---- verify level ----

TEST_F(EngineOperations, VerifyLevelCutsTheSequencerBlankCheckAndVerifyButNotTheCpuPaths)
{
    // "Verify Level" 50 gives an interval of 2, 10 one of 10 (the option's table is tested with
    // the options); the interval is set directly so that one engine serves each path.
    struct Case {
        const char* name;
        u8 interval;
        bool blankCheck;
        u32 page;
        bool found;
    };
    const std::vector<Case> sequencerCases = {
        {"blank check, 50: page 31", 2, true, 31, true},
        {"blank check, 50: page 32", 2, true, 32, false},
        {"verify, 10: page 5", 10, false, 5, true},
        {"verify, 10: page 6", 10, false, 6, false},
    };
    const std::vector<Case> cpuCases = {
        {"blank check, 10: page 63", 10, true, 63, true},
        {"verify, 10: page 63", 10, false, 63, true},
    };
    for (const bool sequencer : {true, false}) {
        Restart(sequencer ? FpgaSettings::Accelerated(6) : FpgaSettings::Standard());
        Start();
        ASSERT_EQ(Program(0, 1), RES_PASS);
        u32 blankBlock = 1;
        for (const Case& c : sequencer ? sequencerCases : cpuCases) {
            SCOPED_TRACE(std::string(sequencer ? "sequencer " : "CPU ") + c.name);
            nand->m_VerifyInterval = c.interval;
            u32 result = 0;
            if (c.blankCheck) {
                // Only the case's own block is blank-checked.
                for (u32 block = 0; block < kImageBlocks; ++block) {
                    Host().BlockOpMapSet(1, block, block == blankBlock);
                }
                DevicePageWrite(1, blankBlock, c.page, {0xFFFF, 0xFFFF, 0xFFFF, 0x0FFF});
                Settle();
                result = nand->BlankCheck();
                for (u32 block = 0; block < kImageBlocks; ++block) {
                    Host().BlockOpMapSet(1, block, true);
                }
            } else {
                Flip(1, 0, c.page, 3, 0x1000);
                result = Verify(0, 1);
            }
            EXPECT_EQ(result, RES_PASS);
            const AlgorithmTypes::DEV_OP_E op = c.blankCheck ? AlgorithmTypes::DEV_OP_BLANKCHECK : kVerifyOp;
            // The CPU blank check reports the word; verify and the sequencer report the page.
            const u32 block = c.blankCheck ? blankBlock : 0;
            const u32 address = (block << 12 | c.page) + (c.blankCheck && !sequencer ? 3u : 0u);
            const std::vector<Report> expected = c.found ? std::vector<Report>{{op, 0x2, address}} : std::vector<Report>{};
            EXPECT_EQ(Reports(), expected);
            blankBlock += c.blankCheck ? 1 : 0;
            NextCase();
        }
    }
}

// ---- bit-error allowances ----

TEST_F(EngineOperations, PageAllowanceIsTheSmallerOfTheOptionAndTheSchemes)
{
    // Each case flips bits of word 7 of its own page of block 0 on DUT 1.
    struct Case {
        const char* name;
        u32 option;  // "Error bits allowed in one page"
        u32 scheme;  // ErrorBitsAllowedPerSector
        u16 flips;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"3 / 1: one bit", 3, 1, 0x0001, false},
        {"3 / 1: two bits", 3, 1, 0x0003, true},
        {"3 / no limit: three bits", 3, kAllOnes, 0x0007, false},
        {"3 / no limit: four bits", 3, kAllOnes, 0x000F, true},
        {"3 / 0x80000000: three bits", 3, 0x80000000u, 0x0007, false},
        {"none / 5: one bit", 0, 5, 0x0001, true},
    };
    for (const bool sequencer : {false, true}) {
        Restart(sequencer ? FpgaSettings::Accelerated(6) : FpgaSettings::Standard());
        Start();
        ASSERT_EQ(Program(0, 1), RES_PASS);
        for (u32 page = 0; page < cases.size(); ++page) {
            const Case& c = cases[page];
            SCOPED_TRACE(std::string(sequencer ? "sequencer " : "CPU ") + c.name);
            nand->m_ErrBitsPerPageCfg = c.option;
            Probe().errorBitsPerSector = c.scheme;
            Flip(1, 0, page, 7, c.flips);
            EXPECT_EQ(Verify(0, 1), RES_PASS);
            const std::string bits = std::to_string(std::popcount(static_cast<unsigned>(c.flips)));
            const std::string at = "Verify blk 0 page " + std::to_string(page);
            const std::vector<Report> expected =
                c.fails ? std::vector<Report>{{kVerifyOp, 0x2, page}} : std::vector<Report>{};
            EXPECT_EQ(Reports(), expected);
            // The CPU compare counts only with an allowance; the sequencer always counts.
            EXPECT_EQ(Logged(at + " - fail Skt3 (" + bits + " bit-errors)"), c.fails && (c.option != 0 || sequencer));
            if (!sequencer && c.fails && c.option != 0) {
                EXPECT_TRUE(Logged("Dut#1 found ErrorBits#" + bits + " till byte#7 (in one page), block=#0, page=#" +
                                   std::to_string(page) + "\n"));
            }
            if (sequencer && !c.fails) {
                EXPECT_TRUE(Traced(at + " - pass Skt3 (" + bits + " bit-errors)"));
            }
            NextCase();
        }
    }
}

class EngineOperationsSequencer : public EngineOperations {
protected:
    void SetUp() override
    {
        EngineOperations::SetUp();
        Restart(FpgaSettings::Accelerated(6));
    }
};

TEST_F(EngineOperationsSequencer, BlockBudgetIsSpentPageByPageAndRenewedPerBlock)
{
    Option("Error bits allowed in one page", 3);
    Restart(FpgaSettings::Accelerated(6));
    Probe().blockBudget = 4;
    Start();
    ASSERT_EQ(Program(0, 2), RES_PASS);
    Flip(1, 0, 2, 40, 0x0700);
    Flip(1, 0, 5, 41, 0x0007);
    Flip(1, 1, 5, 41, 0x0007);  // the next block has its own budget
    EXPECT_EQ(Verify(0, 1), RES_PASS);
    EXPECT_TRUE(Traced("Verify blk 0 page 2 - pass Skt3 (3 bit-errors)"));
    EXPECT_TRUE(Logged("Verify blk 0 page 5 - fail Skt3 (3 bit-errors)"));
    EXPECT_TRUE(Logged("Verify blk 0 page 5 - fail Skt3 (3 bit-errors, only 1 bit-errors left allowed in this block)"));
    EXPECT_EQ(Reports(), (std::vector<Report>{{kVerifyOp, 0x2, 5}}));
    EXPECT_EQ(nand->m_BlockErrBudget[1], 0);
    EXPECT_EQ(nand->m_BlockErrBudget[0], 4);

    Host().ActiveDutsSet(0xF);
    Host().MisComparesClear();
    EXPECT_EQ(Verify(1, 1), RES_PASS);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(nand->m_BlockErrBudget[1], 1);
}

TEST_F(EngineOperationsSequencer, VerifyAfterProgrammingGoesToTheSequencerAndSkipsOnlyAVerifyOfItsOwn)
{
    Option("Verify After Programming", 1);
    Restart(FpgaSettings::Accelerated(6));
    Start();
    ASSERT_EQ(Program(0, 2), RES_PASS);
    EXPECT_NE(sim->fpga.Ctl(nand_hw::kSmConfig) & nand_hw::kSmCfgInterleavedVerify, 0u);
    Flip(1, 1, 2, 40, 0x0001);
    Host().JobOpSet(AlgorithmTypes::JOB_OP_VERIFY);
    EXPECT_EQ(Verify(0, 2), RES_PASS);
    EXPECT_TRUE(Traced("Verify After Programming - Skip separate Verify\n"));
    EXPECT_TRUE(Reports().empty());
    // A read job's verify is no verify of a program: it runs.
    NextCase();
    Host().JobOpSet(AlgorithmTypes::JOB_OP_READ_VERIFY);
    Flip(1, 1, 2, 40, 0x0001);
    EXPECT_EQ(Verify(0, 2), RES_PASS);
    EXPECT_FALSE(Traced("Skip separate Verify"));
    EXPECT_EQ(Reports(), (std::vector<Report>{{kVerifyOp, 0x2, 1u << 12 | 2}}));
}

// ---- read ----

TEST_F(EngineOperations, NewImageDataIsNotifiedAfterAReadThatPassed)
{
    Start();
    EXPECT_EQ(Probe().imageNotifies, 1) << "once when the engine initialises";
    ASSERT_EQ(Program(0, 2), RES_PASS);
    std::vector<u8> readBack(2 * kBlockBytes, 0xFF);
    ImagePageInfo info = ImageWindowOver(readBack, kBlockBytes, 0, 2, 0);
    EXPECT_EQ(nand->Read(info), RES_PASS);
    EXPECT_EQ(Probe().imageNotifiesAtRead, 1) << "not before the read";
    EXPECT_EQ(Probe().imageNotifies, 2);
    EXPECT_EQ(std::vector<u8>(readBack.begin(), readBack.begin() + kPageBytes),
              std::vector<u8>(m_image.begin(), m_image.begin() + kPageBytes));
    // A read that stops is no new image data.
    Host().StopAtPoll(1);
    EXPECT_EQ(nand->Read(info), RES_ABORT);
    Host().StopAtPoll(0);
    EXPECT_EQ(Probe().imageNotifies, 2);
}

TEST_F(EngineOperations, BlockBudgetOnTheCpuPathIsAConfigurationError)
{
    Probe().blockBudget = 4;
    Start();
    ASSERT_EQ(Program(0, 1), RES_PASS);
    const HostException e = ExpectRaise([&] { Verify(0, 1); });
    EXPECT_EQ(e.code, EXC_CONFIG_ERROR);
    EXPECT_EQ(e.text, "TotallyErrorBitsAllowedInBlock not supported on Moravel");
    EXPECT_TRUE(Traced("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n"));
}

// ---- on-chip ECC ----

TEST_F(EngineOperations, OnChipEccFollowsTheSchemePerBlockAndLeavesTheSpareUncompared)
{
    for (const bool sequencer : {false, true}) {
        SCOPED_TRACE(sequencer ? "sequencer" : "CPU");
        Restart(sequencer ? FpgaSettings::Accelerated(6) : FpgaSettings::Standard());
        Probe().eccState = {{1, 15}, {2, 5}};
        std::map<u32, u8> eccOn;  // DUTs with ECC on while the block's data is handed out
        Probe().onPageData = [&](u32 block, u32) {
            u8 mask = 0;
            for (int dut = 0; dut < 4; ++dut) {
                mask = static_cast<u8>(mask | (Dut(dut).EccOn() ? 1u << dut : 0u));
            }
            eccOn[block] = mask;
        };
        Start();
        ASSERT_EQ(Program(0, 4), RES_PASS);
        Probe().onPageData = nullptr;
        EXPECT_EQ(eccOn, (std::map<u32, u8>{{0, 0x0}, {1, 0xF}, {2, 0x5}, {3, 0x0}}));
        Flip(1, 0, 3, kMainWords + 6, 0x0100);  // spare word, ECC off: compared
        Flip(2, 1, 3, kMainWords + 6, 0x0100);  // spare word, ECC on: not compared
        Flip(3, 1, 4, kMainWords - 1, 0x0001);  // last main word, ECC on: compared
        EXPECT_EQ(Verify(0, 4), RES_PASS);
        EXPECT_EQ(Reports(), (std::vector<Report>{{kVerifyOp, 0x2, 3}, {kVerifyOp, 0x8, 1u << 12 | 4}}));
    }
}

// ---- free pages ----

TEST_F(EngineOperations, FreePagesAreSkippedAsTheOptionsSay)
{
    constexpr u32 kFreePages[] = {3, 60, 61, 62, 63};
    constexpr u32 kProbedPages[] = {2, 3, 59, 60, 63};
    struct Case {
        const char* name;
        const char* option;
        Pages pages;
        std::set<u32> skipped;
    };
    const Case cases[] = {
        {"neither", nullptr, Pages::Image, {}},
        {"Skip Free Pages", "Skip Free Pages", Pages::Image, {3, 60, 63}},
        {"Skip Last Free Space", "Skip Last Free Space", Pages::Image, {60, 63}},
        {"Skip Free Pages, per DUT", "Skip Free Pages", Pages::PerDut, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_options.erase("Skip Free Pages");
        m_options.erase("Skip Last Free Space");
        if (c.option != nullptr) {
            Option(c.option, 1);
        }
        for (u32 page : kFreePages) {
            std::memset(m_image.data() + u64{page} * kPageBytes, 0xFF, kPageBytes);
        }
        Restart(FpgaSettings::Standard());
        Probe().pages = c.pages;
        Start();
        ASSERT_EQ(Program(0, 1), RES_PASS);
        for (u32 page : kProbedPages) {
            EXPECT_EQ(Dut(0).ProgramCount(0, page), c.skipped.count(page) != 0 ? 0u : 1u) << "page " << page;
        }
        EXPECT_EQ(Verify(0, 1), RES_PASS);
        EXPECT_TRUE(Reports().empty());
    }
}

// ---- first-program tasks ----

TEST_F(EngineOperations, AFailedPreProgrammingLeavesTheFirstProgramTasksForTheNextProgram)
{
    // An entry past the image: its block (the device's last) is programmed with 0xFF and verified.
    Probe().preProg = {{kImageBlocks + 2, 30}};
    Start();
    Host().StopAtPoll(1);
    EXPECT_EQ(Program(0, 1), RES_ABORT);
    EXPECT_EQ(Dut(0).ProgramCount(30, 0), 0u);
    EXPECT_EQ(Dut(0).ProgramCount(0, 0), 0u);

    Host().StopAtPoll(0);
    ose::DebugOutputClear();
    EXPECT_EQ(Program(0, 1), RES_PASS);
    EXPECT_TRUE(Traced("STDNAND::PreProgVeriBlocks()\n"));
    EXPECT_EQ(Dut(0).ProgramCount(30, 0), 1u);
    EXPECT_EQ(Dut(0).ProgramCount(0, 0), 1u);

    ose::DebugOutputClear();
    EXPECT_EQ(Program(1, 1), RES_PASS);
    EXPECT_FALSE(Traced("STDNAND::PreProgVeriBlocks()\n"));
    EXPECT_EQ(Dut(0).ProgramCount(30, 0), 1u);
}

// The engine's own windows end, as the host's do, at the last byte of the buffer they cover: one
// block for a pre-programmed block, the two pages of the blank check's buffer.
TEST_F(EngineOperations, WindowsOfTheEngineEndAtTheLastByteOfTheirBuffers)
{
    Probe().preProg = {{2, 20}};
    Start();
    ASSERT_EQ(Program(0, 2), RES_PASS);
    EXPECT_EQ(Probe().windowBytes, (std::set<u64>{kBlockBytes, 2 * kBlockBytes}));
    Probe() = {};
    Probe().image = &m_image;
    Probe().disturbBlankCheck = true;
    Restart(FpgaSettings::Standard());
    Start();
    ASSERT_EQ(nand->BlankCheck(), RES_PASS);
    EXPECT_EQ(Probe().windowBytes, (std::set<u64>{2 * kPageBytes}));
}

TEST_F(EngineOperations, APreProgrammingThatFailsVerifyOnEverySocketIsRunAgain)
{
    Probe().preProg = {{kImageBlocks + 2, 30}};
    Start();
    for (int dut = 0; dut < 4; ++dut) {
        Flip(dut, 30, 0, 0, 0x8000);
    }
    EXPECT_EQ(Program(0, 1), RES_VERIFY_FAIL);
    // Reported at the entry's block: the device's last.
    EXPECT_EQ(Reports(), (std::vector<Report>{{kVerifyOp, 0xF, 31u << 12}}));
    for (int dut = 0; dut < 4; ++dut) {
        Dut(dut).Faults().readFlips.clear();
    }
    Host().ActiveDutsSet(0xF);
    ose::DebugOutputClear();
    EXPECT_EQ(Program(0, 1), RES_PASS);
    EXPECT_TRUE(Traced("STDNAND::PreProgVeriBlocks()\n"));
    EXPECT_EQ(Dut(0).ProgramCount(30, 0), 2u);
}

TEST_F(EngineOperations, PreProgrammedImageBlockLeavesTheMainProgramUntilTheNextPowerUp)
{
    Probe().preProg = {{2, 20}};
    Start();
    ASSERT_EQ(Program(0, 4), RES_PASS);
    EXPECT_EQ(Dut(1).PageGet(20, 7), ImagePage(2, 7));
    EXPECT_EQ(Dut(1).ProgramCount(2, 7), 0u) << "logical block 2 is the pre-programmed block's";
    EXPECT_EQ(Dut(1).PageGet(3, 7), ImagePage(3, 7));
    EXPECT_FALSE(Host().BlockOpMapGet(1, 2));
    nand->PreProgVeriBlocksFlagRestore();  // as the next power-up does
    EXPECT_TRUE(Host().BlockOpMapGet(1, 2));
}

TEST_F(EngineOperations, FirstProgramFillsBadBlocksWithZerosWhenTheOptionOrTheSchemeAsks)
{
    struct Case {
        u32 option;
        int scheme;
        bool filled;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}}) {
        SCOPED_TRACE("option " + std::to_string(c.option) + ", scheme " + std::to_string(c.scheme));
        Option("Fill bad block with zero", c.option);
        Restart(FpgaSettings::Standard());
        Probe().fillZeros = c.scheme;
        Dut(3).FactoryBadBlocksSet({5});
        Start();
        ASSERT_EQ(Program(0, 1), RES_PASS);
        EXPECT_EQ(Dut(3).Word(5, 1, 100), c.filled ? 0x0000 : 0xFFFF);
        EXPECT_EQ(Dut(2).Word(5, 1, 100), 0xFFFF);
        ASSERT_EQ(Program(1, 1), RES_PASS);
        EXPECT_EQ(Dut(3).ProgramCount(5, 1), c.filled ? 1u : 0u) << "once per power-up";
    }
}

TEST_F(EngineOperations, FirstProgramWritesTheNewBadBlocksOnce)
{
    Probe().newBad[1] = {6};
    Start();
    ASSERT_EQ(nand->m_MarkBadState, 0);
    ASSERT_EQ(Program(0, 1), RES_PASS);
    EXPECT_EQ(Dut(1).Word(6, 0, kMainWords), 0x0000);
    EXPECT_EQ(Dut(0).Word(6, 0, kMainWords), 0xFFFF);
    ASSERT_EQ(Program(1, 1), RES_PASS);
    EXPECT_EQ(Dut(1).ProgramCount(6, 0), 1u);
}

// "Skip_Inventec" (88) marks every page of each bad block with its target's pattern on the first
// program. The scheme takes only pages with 64 spare words, so the engine runs here on 16-bit
// devices with 2048 main words.
class EngineMarkBadBlock : public EngineFixture {
protected:
    static constexpr u32 kLargeMainWords = 2048;
    static constexpr u32 kLargePageWords = kLargeMainWords + 64;
    static constexpr u32 kLargeBlockBytes = kPages * 2 * kLargePageWords;

    static SimProgrammerConfig LargePages()
    {
        SimProgrammerConfig config = SmallDevices();
        config.geometry.mainWords = kLargeMainWords;
        config.geometry.spareWords = kLargePageWords - kLargeMainWords;
        return config;
    }
    EngineMarkBadBlock() : EngineFixture(LargePages())
    {
        m_params.main_words = kLargeMainWords;
        m_params.spare_words = kLargePageWords - kLargeMainWords;
        m_params.img_blocks = 2;
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_image.assign(2 * kLargeBlockBytes, 0x5A);
        Host().OptionSet("Bad block handling type", 88);
        Host().OptionSet("Check BB Marker In DataFile", 0);
        Host().ImageSet(m_image);
    }
    u32 Program(u32 block)
    {
        ImagePageInfo info = ImageWindowOver(m_image, kLargeBlockBytes, block, 1, 0);
        return nand->Program(info);
    }

    std::vector<u8> m_image;
};

TEST_F(EngineMarkBadBlock, FirstProgramWritesThePatternIntoEveryPageOfEachBadBlockOnItsDuts)
{
    // The pattern zeroes page bytes 2053, 2069, 2085 and 2101: spare bytes 5, 21, 37 and 53 of an
    // 8-bit 2048-byte page, but on a 16-bit page the low bytes of main words 1026, 1034, 1042 and
    // 1050 (word k is bytes 2k and 2k + 1, high byte first). The spare area keeps only the factory
    // mark (spare word 0 of page 0).
    constexpr u32 kMarkedWords[] = {1026, 1034, 1042, 1050};
    constexpr u32 kBad = 12;     // past the guarded blocks 0 to 9
    constexpr u32 kGuarded = 5;  // fails its socket at power-up
    Dut(1).FactoryBadBlocksSet({kBad}, NandDevice::FactoryMark::SingleWord);
    Dut(2).FactoryBadBlocksSet({kGuarded});
    CreateInitialized();
    nand->PowerUp();
    ASSERT_EQ(Host().ActiveDuts(), 0xB);
    ASSERT_EQ(Program(0), RES_PASS);

    std::vector<u16> expected(kLargePageWords, 0xFFFF);
    for (u32 word : kMarkedWords) {
        expected[word] = 0xFF00;
    }
    for (u32 page = 0; page < kPages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        expected[kLargeMainWords] = page == 0 ? 0x0000 : 0xFFFF;
        EXPECT_EQ(Dut(1).PageGet(kBad, page), expected);
        EXPECT_EQ(Dut(1).ProgramCount(kBad, page), 1u);
        EXPECT_EQ(Dut(0).ProgramCount(kBad, page), 0u) << "good on DUT 0";
        EXPECT_EQ(Dut(2).ProgramCount(kGuarded, page), 0u) << "the failed socket takes no further part";
    }
    ASSERT_EQ(Program(1), RES_PASS);
    EXPECT_EQ(Dut(1).ProgramCount(kBad, 63), 1u) << "once per power-up";
}

// ---- per-DUT pages ----

TEST_F(EngineOperations, PerDutPagesWithoutDataForADutAreSatOutByIt)
{
    for (const bool sequencer : {false, true}) {
        SCOPED_TRACE(sequencer ? "sequencer" : "CPU");
        Restart(sequencer ? FpgaSettings::Accelerated(6) : FpgaSettings::Standard());
        Probe().pages = Pages::PerDut;
        Probe().nullDuts = 0x4;
        Start();
        ASSERT_EQ(Program(0, 2), RES_PASS);
        EXPECT_EQ(Dut(2).ProgramCount(1, 9), 0u);
        EXPECT_EQ(Dut(3).PageGet(1, 9), ImagePage(1, 9));
        EXPECT_EQ(Host().ActiveDuts(), 0xF);
        Flip(2, 1, 9, 20, 0x0001);  // DUT 2 has no data: not compared
        Flip(0, 1, 9, 21, 0x0001);
        EXPECT_EQ(Verify(0, 2), RES_PASS);
        EXPECT_EQ(Reports(), (std::vector<Report>{{kVerifyOp, 0x1, (1u << 12 | 9) + 21}}));
        EXPECT_EQ(Host().ActiveDuts(), 0xE) << "DUT 2 is back, DUT 0 failed";

        // No data on any DUT: nothing programmed or compared.
        Probe().nullDuts = 0xF;
        Host().ActiveDutsSet(0xF);
        Host().MisComparesClear();
        ASSERT_EQ(Program(2, 1), RES_PASS);
        EXPECT_EQ(Dut(1).ProgramCount(2, 0), 0u);
        Flip(1, 2, 0, 0, 0x0001);
        EXPECT_EQ(Verify(2, 1), RES_PASS);
        EXPECT_TRUE(Reports().empty());
    }
}

TEST_F(EngineOperations, PerDutVerifyReportsEachFailingDutOnceAtItsOwnWord)
{
    struct Case {
        const char* name;
        u32 allowance;
        std::vector<Report> reports;
    };
    // DUT 0 reads two bits wrong in word 5 and one in word 30; DUT 1 one bit in word 20.
    const Case cases[] = {
        {"no allowance", 0, {{kVerifyOp, 0x1, 9 + 5}, {kVerifyOp, 0x2, 9 + 20}}},
        {"one bit allowed", 1, {{kVerifyOp, 0x1, 9 + 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Option("Error bits allowed in one page", c.allowance);
        Restart(FpgaSettings::Standard());
        Probe().pages = Pages::PerDut;
        Start();
        ASSERT_EQ(Program(0, 1), RES_PASS);
        Flip(0, 0, 9, 5, 0x0300);
        Flip(0, 0, 9, 30, 0x0001);
        Flip(1, 0, 9, 20, 0x0001);
        EXPECT_EQ(Verify(0, 1), RES_PASS);
        EXPECT_EQ(Reports(), c.reports);
        if (c.allowance != 0) {
            EXPECT_TRUE(Logged("Dut#0 found ErrorBits#2 till byte#5 (in one page), block=#0, page =#9\n"));
            EXPECT_FALSE(Logged("Dut#1 found ErrorBits#1 till byte#20 (in one page), block=#0, page =#9\n"));
        }
    }
}

// ---- Kelvory ----

class EngineOperationsKelvory : public EngineOperations {
protected:
    void SetUp() override
    {
        EngineOperations::SetUp();
        Restart(FpgaSettings::Kelvory(2));
    }
};

TEST_F(EngineOperationsKelvory, PagesThePathCannotStreamAreRefused)
{
    struct Case {
        const char* name;
        Pages pages;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        {"the next page", Pages::NextPage, EXC_OPERATION_ERROR, "buf_p != data_pp[0]"},
        {"a buffer of the scheme's", Pages::OwnBuffer, EXC_OPERATION_ERROR, "buf_p != data_pp[0]"},
        {"main words only", Pages::ShortWords, EXC_OPERATION_ERROR, "Kelvory des not support  partial page yet\n"},
        {"an unknown mode", Pages::UnknownMode, EXC_OPERATION_ERROR, ""},
        {"a half-filled page", Pages::PerDutHalf, EXC_CONFIG_ERROR, "Kelvory not compatible with this BBM\n"},
    };
    // Each refusal comes before any page reaches a device: one engine serves every case.
    Start();
    for (const Case& c : cases) {
        for (const AlgorithmTypes::DEV_OP_E op : {kProgramOp, kVerifyOp}) {
            SCOPED_TRACE(std::string(c.name) + (op == kProgramOp ? ", program" : ", verify"));
            Probe().pages = c.pages;
            ose::DebugOutputClear();
            ASSERT_TRUE(nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, nullptr));
            const HostException e = ExpectRaise([&] {
                op == kProgramOp ? Program(0, 1, XFER_MODE_MASS_STORAGE) : Verify(0, 1, XFER_MODE_MASS_STORAGE);
            });
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.text, c.text);
            EXPECT_EQ(Traced("This special BBM might can't run with Kelvory\n"), c.pages == Pages::NextPage ||
                                                                                  c.pages == Pages::OwnBuffer);
            EXPECT_EQ(Dut(0).ProgramCount(0, 0), 0u) << "nothing reached a device";
        }
    }
}

TEST_F(EngineOperationsKelvory, PerDutPagesTheSchemeFillsAreProgrammedAndVerified)
{
    Probe().pages = Pages::PerDut;
    Start();
    EXPECT_EQ(Program(0, 2, XFER_MODE_MASS_STORAGE), RES_PASS);
    EXPECT_TRUE(Traced("StdNand::Program_Kelvory() blk 0 to 1\n"));
    EXPECT_EQ(Dut(1).PageGet(1, 9), ImagePage(1, 9));
    Flip(3, 1, 9, 40, 0x0001);
    EXPECT_EQ(Verify(0, 2, XFER_MODE_MASS_STORAGE), RES_PASS);
    EXPECT_EQ(Reports(), (std::vector<Report>{{kVerifyOp, 0x8, (1u << 12 | 9) + 40}}));
}

TEST_F(EngineOperationsKelvory, APerDutPageThatFailsToProgramFailsItsSocket)
{
    Probe().pages = Pages::PerDut;
    Dut(1).Faults().programFailBlocks.insert(1);
    Start();
    EXPECT_EQ(Program(0, 3, XFER_MODE_MASS_STORAGE), RES_PASS);
    EXPECT_EQ(Reports(), (std::vector<Report>{{kProgramOp, 0x2, 1u << 12}}));
}

} // namespace
