// The engine object: construction, the options Initialize reads, destruction.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

#include "Signals.h"
#include "lm_alg.h"

namespace {

class EngineOptions : public EngineFixture {};

TEST_F(EngineOptions, DefaultsPostTheirLinesAndBuildTheScheme)
{
    StdNandProbe& engine = CreateInitialized();
    EXPECT_TRUE(Logged("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_FALSE(Logged("Verify Level=1"));
    EXPECT_TRUE(Logged("While an addressed error report, The address is formatted as:\n"));
    EXPECT_TRUE(Logged("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"));
    EXPECT_TRUE(Logged("WARNNING: Kelvory can't fully support checking BB mark within data file\n"));
    EXPECT_TRUE(Logged("Kelvory can be disabled via speical feature [Disable Kelvory]\n"));
    EXPECT_FALSE(Logged("BBM Use BBMARK_DEFAULT BB mark style\n"));
    EXPECT_EQ(engine.m_BBMarkStyle, 0);
    EXPECT_EQ(engine.m_VerifyInterval, 1);
    EXPECT_TRUE(engine.m_bCheckBBMarkInData);
    EXPECT_FALSE(engine.m_bVerifyAfterProg);
    EXPECT_EQ(engine.m_ReadyMask, 0x40);
    // This device: mark column 0 from the description's override, 16-bit bus compares all bits.
    EXPECT_EQ(engine.m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(engine.m_BBMarkCompMask, 0);
    EXPECT_EQ(engine.AlgoTypeGet(), 5u);
    // The mark page buffer is all 0xFF.
    for (u32 i = 0; i < 2112; ++i) {
        ASSERT_EQ(engine.m_MarkPageBuf_p[i], 0xFF) << i;
    }
}

TEST_F(EngineOptions, EveryEngineOptionIsAskedByItsExactName)
{
    CreateInitialized();
    const char* const names[] = {
        "BB: max allowed", "BB: mark position", "BB: mark mask", "Check BB Marker In DataFile",
        "Error bits allowed in one page", "Force OTP Blank Check", "Bad block handling type", "Fill00 to Initial BB",
        "Verify After Programming", "Verify Level", "Skip Free Pages", "Skip Last Free Space", "bad block detection",
        "forcely close safety ID check", "Hardware ECC", "Disable Kelvory", "extra ID: check extra IDs",
    };
    for (const char* name : names) {
        EXPECT_EQ(Host().OptionsAsked().count(name), 1u) << name;
    }
}

TEST_F(EngineOptions, OptionValuesTakeEffect)
{
    SimHost& host = Host();
    host.OptionSet("BB: max allowed", kBlocks);  // equal to the device blocks: ignored
    host.OptionSet("Verify Level", 25);
    host.OptionSet("Verify After Programming", 1);
    host.OptionSet("Error bits allowed in one page", 14);
    host.OptionSet("forcely close safety ID check", 1);
    host.OptionSet("extra ID: check extra IDs", 2);
    host.OptionSet("extra ID: 1th ID value", 0x51);
    StdNandProbe& engine = CreateInitialized();
    EXPECT_EQ(engine.m_BlkBadMax, kBlocks / 4);
    EXPECT_EQ(engine.m_VerifyInterval, 4);
    EXPECT_TRUE(Logged("Verify After Programming=1"));
    EXPECT_TRUE(Logged("Verify Level=25"));
    EXPECT_TRUE(Logged("Error bits allowed in one page=14"));
    EXPECT_TRUE(engine.m_bVerifyAfterProg);
    EXPECT_EQ(engine.m_ErrBitsPerPage, 14u);
    EXPECT_TRUE(engine.m_bSkipSafetyIDCheck);
    EXPECT_TRUE(Logged("safety ID check(what is designed to make sure the chip is properly working while detect BB) "
                       "had been forcely closed, NOT recommend!\n"));
    ASSERT_EQ(engine.m_ExtraIDCount, 2u);
    EXPECT_EQ(engine.m_ExtraID[0], 0x51);
    EXPECT_EQ(engine.m_ExtraID[1], 0xFFFF);
    EXPECT_TRUE(Logged("check #2 extra IDs: _0x51_0xFFFF"));
}

TEST_F(EngineOptions, LimitsOfMaxBadBlocksAndExtraIds)
{
    Host().OptionSet("BB: max allowed", kBlocks - 1);
    Host().OptionSet("extra ID: check extra IDs", 11);
    StdNandProbe& engine = CreateInitialized();
    EXPECT_EQ(engine.m_BlkBadMax, kBlocks - 1);
    EXPECT_EQ(engine.m_ExtraIDCount, 0u);
}

struct RefusedOption {
    const char* name;
    u32 value;
    u32 code;
    const char* text;
};

class EngineRefusedOptions : public EngineFixture, public ::testing::WithParamInterface<RefusedOption> {};

TEST_P(EngineRefusedOptions, RaiseWithTheirTextAndLeakNothing)
{
    const RefusedOption& c = GetParam();
    Host().OptionSet(c.name, c.value);
    Create();
    const HostException e = ExpectRaise([&] { nand->Initialize(); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineRefusedOptions,
    ::testing::Values(RefusedOption{"Verify Level", 30, 553, "Unexpected setting for Verify Level"},
                      RefusedOption{"Verify After Programming", 2, 553, "Unexpected setting for Verify After Programming"},
                      RefusedOption{"Error bits allowed in one page", 15, 553,
                                    "Error bits allowed in one page exceeds maximum of 16"},
                      RefusedOption{"Bad block handling type", 5, 553, "Unsupported Bad block handling type ID=0x 5"}));

TEST_F(EngineOptions, FillZeroToInitialBadBlocksOnlyInAProgramJob)
{
    Host().OptionSet("Fill00 to Initial BB", 1);
    Host().JobTypeSet(2);
    Create();
    const HostException e = ExpectRaise([&] { nand->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "\"Fill00 to Initial BB\" can only be used in Program Job");

    Host().JobTypeSet(AlgorithmTypes::JOB_TYPE_PROGRAM);
    nand->Initialize();
    EXPECT_TRUE(nand->m_bFill00InitialBB);
}

TEST_F(EngineOptions, BadBlockDetectionPostsTheSchemeStyle)
{
    Host().OptionSet("bad block detection", 2);
    StdNandProbe& engine = CreateInitialized();
    EXPECT_EQ(engine.m_BBDetection, 2u);
    EXPECT_TRUE(Logged("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n"));
    EXPECT_TRUE(Logged("Please NOT put on programmed chips and blank chips together!\n"));
    EXPECT_TRUE(Logged("BBM Use BBMARK_DEFAULT BB mark style\n"));
}

TEST_F(EngineOptions, KelvoryDisabledByOptionsAndStaysDisabled)
{
    Host().OptionSet("Disable Kelvory", 1);
    Host().OptionSet("Skip Free Pages", 1);
    CreateInitialized();
    EXPECT_TRUE(Logged("Disable Kelvory as Skip Free Pages enabled.\n"));
    EXPECT_TRUE(Logged("Disable Kelvory as special feature disabled it\n"));
    EXPECT_FALSE(Logged("WARNNING: Kelvory can't fully support checking BB mark within data file\n"));
    EXPECT_EQ(bDisable_Kelvory, 1);

    // On-chip ECC expected on any programmed block (Hardware ECC forces it) disables it too.
    Host().EventLogClear();
    Host().OptionClear("Disable Kelvory");
    Host().OptionClear("Skip Free Pages");
    Host().OptionSet("Hardware ECC", 1);
    nand->Initialize();
    EXPECT_TRUE(Logged("Disable Kelvory as On-Chip ECC enabled.\n"));
}

TEST_F(EngineOptions, SecondInitializeKeepsWhatTheFirstTook)
{
    CreateInitialized();
    const u32 blocks = Host().MemLiveBlocks();
    const u32 arena = LM_Phapi::AlignedBufCount();
    BadBlockMgr* scheme = nand->m_BadBlockMgr_p;
    Host().OptionSet("Verify Level", 50);
    nand->Initialize();
    EXPECT_EQ(Host().MemLiveBlocks(), blocks);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), arena);
    EXPECT_EQ(nand->m_BadBlockMgr_p, scheme);
    EXPECT_EQ(nand->m_VerifyInterval, 2);
}

TEST_F(EngineOptions, RefusedHostMemoryRaisesAndLeaksNothing)
{
    Create();
    Host().MemAllocFailAfter(1);
    const HostException e = ExpectRaise([&] { nand->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "No enough memory m_SecondaryBadBlockInfo_p");
}

TEST_F(EngineOptions, BusyPollDelayFromTheResetFlags)
{
    // Code n in bits 8-11: (n odd ? 2 : 1) x 4^(n/2) x 50 - 50 microseconds.
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 50}, {2, 150}, {3, 350}, {4, 750}, {5, 1550}};
    Create();
    for (const auto& [code, us] : cases) {
        m_parms.reset_flags = code << 8;
        nand->Initialize();
        EXPECT_EQ(nand->m_uSdelayBusyPoll, us) << "code " << code;
    }
}

TEST_F(EngineOptions, MarkPositionAndMaskRewriteTheSmallPageTable)
{
    // A 16-bit small-page device: 256 main words, 8 spare words.
    m_params.main_words = 256;
    m_params.spare_words = 8;
    Host().OptionSet("BB: mark position", 3);
    Host().OptionSet("BB: mark mask", 0x00FF);
    StdNandProbe& engine = CreateInitialized();
    EXPECT_EQ(engine.m_BadBlkmarkOffset, 3u);
    EXPECT_EQ(engine.m_BBMarkCompMask, 0x00FF);
    u16 expected[DEFAULT_BBMARK_CODES] = {};
    expected[3] = 6;  // an OR code on the high byte
    expected[32] = 15;
    for (u32 i = 0; i < DEFAULT_BBMARK_CODES; ++i) {
        EXPECT_EQ(default_BBmark_16bitsmallpage[i], expected[i]) << i;
    }
}

// ---- the module's own factory ----

class EngineFactory : public HostFixture {};

TEST_F(EngineFactory, AlgoCreateHandsOutTheEngineInTheArena)
{
    TarvellAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    auto* engine = dynamic_cast<StdNand*>(alg);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    EXPECT_NE(ose::DebugOutput().find("StdNand CtorInit\n"), std::string::npos);
    TarvellAlgorithm::AlgorithmDestruct(alg);
    EXPECT_NE(ose::DebugOutput().find("StdNand dtor\n"), std::string::npos);
}

TEST_F(EngineFactory, AdapterK309WithoutSpareEnableOnA9IsRefused)
{
    DEVPARMS parms = _parms;
    parms.adapter_num = 0x0309;
    StdNandParamsPins params = alg_params;
    params.pin_se = 0;
    const HostException e =
        ExpectRaise([&] { StdNand::CreateObj(&parms, _pins, _sects, &params, 0, 0, 0, 0, 0, false); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "m_pinSE must be A9 on adapter K309");

    // Before a host is registered the factory refuses the object instead.
    LM_Phapi::ResetForLoad();
    EXPECT_EQ(StdNand::CreateObj(&parms, _pins, _sects, &params, 0, 0, 0, 0, 0, false), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);

    // The oldest form routes the pins of a per-socket CE adapter itself, SE on A9 included.
    StdNandParams nine = {64, 64, 64, 8, 1024, 32, 3, 30, 500};
    StdNand* engine = StdNand::CreateObj(&parms, _pins, _sects, &nine, false);
    ASSERT_NE(engine, nullptr);
    TarvellAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(engine));
}

} // namespace
