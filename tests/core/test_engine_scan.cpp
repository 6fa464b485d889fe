// The factory bad-block scan in its three styles, the special mark tables, and the marks the
// engine writes: through the whole simulated programmer with a probe scheme that asks for each
// style and records what the engine hands it.
#include "support/EngineFixture.h"
#include "support/HostFixture.h"

#include "skip/BBMgr_Skip.h"
#include "BBSchemeRegistration.h"
#include "hw/SimClock.h"

#include <array>

namespace {

// The registration below and the option set in SetUp share this number; that is how the engine
// comes to build the probe scheme.
constexpr u32 kProbeSchemeId = 60001;
// The page has 1024 main words, 0 to 1023, so the spare area starts here; in a byte image that is
// offset 2 * 1024 = 2048.
constexpr u32 kSpareWord0 = 1024;  // page word index of spare word 0

// What the probe scheme answers; each test sets it.
struct ScanProbeSettings {
    int style = BadBlockMgr::BBMARK_DEFAULT;
    // When false, the scheme refuses to hand over its findings, which drives the engine into its
    // error or fallback path.
    bool giveInfo = true;
    const u16* specialTable = nullptr;
    // Must be the block the table test writes its page into, since the engine reads the table from
    // there.
    u32 tableBlock = 5;
    // New bad blocks handed to the engine at power-up (GetBlocksToMarkBad answers 0).
    std::array<std::vector<u32>, MAX_SOCKET_NUM> newBad;
};

// A skip scheme whose detection style, table and answers each test sets.
class ScanProbeScheme : public BBMgr_Skip {
public:
    // Static because the engine constructs the scheme itself, so a test has no object to configure
    // beforehand. The values outlive the scheme and each test, hence the reset in SetUp.
    static inline ScanProbeSettings settings;
    // Copies of the first four words the engine delivered per DUT, kept so a test can compare them
    // after power-up. An empty vector means that the table style was not used.
    static inline std::array<std::vector<u16>, MAX_SOCKET_NUM> tableWords;

    // m_found holds one byte per block with a bit per DUT, the same form as the engine's own
    // table, so it can be copied across unchanged.
    ScanProbeScheme(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_found(dev_blocks, 0) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<ScanProbeScheme>(params); }

    int BB_QueryStyle() override { return settings.style; }
    bool HasSpecialBBmark() override { return settings.specialTable != nullptr; }
    const u16* GetSpecialBBmark() override { return settings.specialTable; }

    // Table style: one table page; word 0 of each DUT's copy names one of its bad blocks.
    int BB_TableGetNumPages() override { return 1; }
    int BB_TableQueryPage(int, int& block, int& page) override
    {
        block = static_cast<int>(settings.tableBlock);
        page = 0;
        return 0;
    }
    int BB_TableAnalyzeResult(int, u16* words[MAX_SOCKET_NUM]) override
    {
        for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
            tableWords[dut].assign(words[dut], words[dut] + 4);
            // The bound keeps a word that names no block of this device, such as an erased 0xFFFF,
            // from indexing past m_found.
            if (words[dut][0] < m_dev_blocks) {
                // ORed because several DUTs may name the same block. Word 11 from DUT 1 sets bit 1
                // of entry 11, giving 0x2.
                m_found[words[dut][0]] = static_cast<u8>(m_found[words[dut][0]] | (1u << dut));
            }
        }
        return 1;
    }

    // Page-check style: page 0, spare word 0 compared against 0xFFFF.
    int BB_MarkGetNumPages(int) override { return 1; }
    // A set mask bit excludes that bit from the comparison. With 0x0000 at word 1024 and 0xFFFF
    // elsewhere, a mark in spare word 0 counts and main data does not.
    int BB_MarkQueryPage(int, int, int& page, u16* data, u16* mask) override
    {
        page = 0;
        for (u32 k = 0; k < m_page_sz_words; ++k) {
            data[k] = 0xFFFF;
            mask[k] = k == kSpareWord0 ? 0x0000 : 0xFFFF;
        }
        return 0;
    }
    u16 BB_MarkAnalyzePageResult(int, int block, u16* results) override
    {
        // The result word carries one bit per DUT whose comparison failed, so block 20 marked on
        // DUTs 0 and 2 yields 0x5. Plain assignment is enough because one page is checked per
        // block.
        const u8 duts = static_cast<u8>(results[kSpareWord0] & 0xF);
        m_found[static_cast<u32>(block)] = duts;
        return duts;
    }
    // Fills info with one byte per block, so the buffer must hold m_dev_blocks bytes. Returning
    // false leaves it untouched and tells the engine that the scheme has no result.
    bool BB_GetBadBlockInfo(u8* info) override
    {
        if (!settings.giveInfo) {
            return false;
        }
        std::memcpy(info, m_found.data(), m_dev_blocks);
        return true;
    }

    int GetBlocksToMarkBad(int* counts, u32** blocks, u8* markData, int* markPages) override
    {
        return NewBadBlocksGive(settings.newBad, kSpareWord0, counts, blocks, markData, markPages);
    }
    void CleanUpGetBlocksToMarkBad(int* counts, u32** blocks) override { NewBadBlocksCleanUp(counts, blocks); }

private:
    std::vector<u8> m_found;
};

BB_SCHEME_REGISTER("Scan probe", "..\\test_engine_scan.cpp", kProbeSchemeId, ScanProbeScheme::Construct);

class EngineScan : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Settings and captured words are static, so what one test leaves behind would steer the
        // next one without this reset.
        ScanProbeScheme::settings = {};
        for (auto& words : ScanProbeScheme::tableWords) {
            words.clear();
        }
        // Set before a test calls CreateInitialized, because the engine picks its scheme from this
        // option.
        Host().OptionSet("Bad block handling type", kProbeSchemeId);
    }
    // Call before CreateInitialized, which already settles the style. The scheme's style counts
    // only with detection on: with 1 a refusal fails the scan, with 2 the engine falls back to the
    // default style.
    void UseStyle(int style, u32 detection = 1)
    {
        ScanProbeScheme::settings.style = style;
        Host().OptionSet("bad block detection", detection);
    }
    // Copies the half-open range from..to, so Info(0, 8) covers blocks 0 to 7.
    std::vector<u8> Info(u32 from, u32 to)
    {
        return std::vector<u8>(nand->m_PrimaryBadBlockInfo_p + from, nand->m_PrimaryBadBlockInfo_p + to);
    }
    // Moves simulated time on after pages were written straight to a device, so the engine does
    // not meet that operation still in progress.
    void Settle() { SimClock::AdvanceMs(1); }
};

TEST_F(EngineScan, DefaultStyleFindsMarksOnBothMarkPagesAndNotOnInactiveDuts)
{
    Dut(0).FactoryBadBlocksSet({2, 6});
    Dut(1).FactoryBadBlockWordSet(6, 1);
    Dut(2).FactoryBadBlocksSet({6});
    Dut(3).FactoryBadBlocksSet({4});
    Host().ActiveDutsSet(0x7);
    CreateInitialized();
    nand->PowerUp();
    // Block 6 is marked on DUTs 0, 1 and 2, on DUT 1 through the second mark page alone, giving
    // 0x1 | 0x2 | 0x4 = 0x7. Block 4 stays 0 because its mark sits on the inactive DUT 3.
    EXPECT_EQ(Info(0, 8), (std::vector<u8>{0, 0, 0x1, 0, 0, 0, 0x7, 0}));
    nand->PowerDown();
}

TEST_F(EngineScan, TableStyleReadsEveryWordOfTheTablePageOnEachDut)
{
    for (int dut = 0; dut < 4; ++dut) {
        const u16 named = static_cast<u16>(10 + dut);
        std::vector<u16> words(1056, 0xFFFF);
        // Each word differs by position and by DUT, so swapped sockets or a shifted read would
        // show up in the comparison below.
        words[0] = named;
        words[1] = static_cast<u16>(0x1100 + dut);
        words[2] = static_cast<u16>(0x2200 + dut);
        words[3] = static_cast<u16>(0x3300 + dut);
        DevicePageWrite(dut, 5, 0, words);
    }
    Settle();
    Dut(0).FactoryBadBlockSet(3);  // a factory mark the scheme's table does not name
    UseStyle(BadBlockMgr::BBMARK_TABLE);
    CreateInitialized();
    EXPECT_TRUE(Logged("BBM Use BBMARK_TABLE BB mark style\n"));
    nand->PowerUp();
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(ScanProbeScheme::tableWords[dut],
                  (std::vector<u16>{u16(10 + dut), u16(0x1100 + dut), u16(0x2200 + dut), u16(0x3300 + dut)}))
            << "DUT " << dut;
    }
    // Blocks 10 to 13 each carry the bit of the DUT that named them. Block 3 stays 0, which shows
    // that the table replaces the mark scan and does not add to it.
    EXPECT_EQ(Info(0, 16), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1, 0x2, 0x4, 0x8, 0, 0}));
    EXPECT_TRUE(Logged("Skt4 bad blocks= < 1> 10,"));
    EXPECT_TRUE(Logged("Skt1 bad blocks= < 1> 13,"));
}

TEST_F(EngineScan, PageCheckStyleComparesTheWordsTheSchemeNames)
{
    Dut(0).FactoryBadBlocksSet({1, 20});
    Dut(2).FactoryBadBlocksSet({20});
    Dut(3).FactoryBadBlockWordSet(7, 1);  // page 1: this scheme checks page 0 only
    UseStyle(BadBlockMgr::BBMARK_PAGECHECK);
    CreateInitialized();
    nand->PowerUp();
    std::vector<u8> expected(kBlocks, 0);
    expected[1] = 0x1;
    // Marked on DUTs 0 and 2: 0x1 | 0x4. Block 7 keeps its 0 because its mark is on page 1, which
    // this scheme does not ask for.
    expected[20] = 0x5;
    EXPECT_EQ(Info(0, kBlocks), expected);
}

TEST_F(EngineScan, SchemeStyleWithoutInfoFailsTheScanOrFallsBackToTheDefault)
{
    Dut(1).FactoryBadBlocksSet({9});
    ScanProbeScheme::settings.giveInfo = false;
    // Detection 1 has no fallback: the refused info ends in an exception and a scan miscompare on
    // all four sockets.
    UseStyle(BadBlockMgr::BBMARK_PAGECHECK, 1);
    CreateInitialized();
    const HostException e = ExpectRaise([&] { nand->PowerUp(); });
    EXPECT_EQ(e.text, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(Logged("BB mark style As error met\n"));
    ASSERT_FALSE(Host().MisCompares().empty());
    EXPECT_EQ(Host().MisCompares().back().op, AlgorithmTypes::DEV_OP_BBSCAN);
    EXPECT_EQ(Host().MisCompares().back().dutMask, 0xF);

    // The failed scan was reported against mask 0xF, so every socket is put back before the second
    // attempt.
    Host().ActiveDutsSet(0xF);
    Host().OptionSet("bad block detection", 2);
    nand->Initialize();
    nand->PowerUp();
    EXPECT_TRUE(Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[9], 0x2);
    nand->PowerDown();
}

TEST_F(EngineScan, DetectionOffNeverUsesTheSchemeStyle)
{
    Dut(0).FactoryBadBlocksSet({4});
    // Assigned directly and not through UseStyle, which would also switch detection on. The table
    // style is offered here and must be ignored.
    ScanProbeScheme::settings.style = BadBlockMgr::BBMARK_TABLE;
    CreateInitialized();
    nand->PowerUp();
    EXPECT_EQ(nand->m_BBMarkStyle, 0);
    EXPECT_TRUE(ScanProbeScheme::tableWords[0].empty());
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[4], 0x1);
    nand->PowerDown();
}

TEST_F(EngineScan, SpecialMarkTableTestsTheWordsItNames)
{
    // Skip spare word 0, OR-test spare word 1.
    static const u16 table[] = {0, 2, 15};
    ScanProbeScheme::settings.specialTable = table;
    // A single-word mark leaves spare word 1 erased; a mark reaching into that word would be
    // found, and block 4 would no longer prove the skip.
    Dut(0).FactoryBadBlocksSet({4}, NandDevice::FactoryMark::SingleWord);  // spare word 0: not tested
    std::vector<u16> words(1056, 0xFFFF);
    // One cleared bit is enough to fail the test of this word, so block 6 becomes bad on DUT 1,
    // value 0x2.
    words[kSpareWord0 + 1] = 0xFFFE;
    DevicePageWrite(1, 6, 0, words);
    Settle();
    CreateInitialized();
    nand->PowerUp();
    EXPECT_EQ(Info(0, 8), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0x2, 0}));
}

TEST_F(EngineScan, InvertedSpecialFlagReportsOnlyActiveSockets)
{
    static const u16 table[] = {1, 15};
    ScanProbeScheme::settings.specialTable = table;
    // Turns the sense round: a word equal to the flag value means bad, where otherwise a word that
    // differs from erased does.
    Host().OptionSet("Bad Block Flag Type", 1);
    Host().OptionSet("Special BB flag", 0x0000);
    Dut(0).FactoryBadBlocksSet({3});  // spare word 0 = 0x0000: the flag
    Host().ActiveDutsSet(0x7);        // DUT 3 is out: its word never differs, yet it is not bad
    CreateInitialized();
    nand->PowerUp();
    std::vector<u8> expected(kBlocks, 0);
    expected[3] = 0x1;
    EXPECT_EQ(Info(0, kBlocks), expected);

    // With the inverted type still set but no flag value, there is nothing to compare with, so the
    // compare must raise.
    Host().OptionClear("Special BB flag");
    const HostException e = ExpectRaise([&] { nand->SpecialBBmarkCompare(table); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Cannot find Special BB mark");
}

TEST_F(EngineScan, FillZeroToInitialBadBlocksProgramsTheirMarkPages)
{
    Host().OptionSet("Fill00 to Initial BB", 1);
    Dut(2).FactoryBadBlocksSet({3});
    CreateInitialized();
    nand->PowerUp();
    // Both mark pages are filled whole, from word 0 to the last word, 1055. The same block on DUT
    // 1 is good there and stays erased.
    for (u32 page : {0u, 1u}) {
        for (u32 column : {0u, 500u, 1055u}) {
            EXPECT_EQ(Dut(2).Word(3, page, column), 0x0000) << page << "/" << column;
            EXPECT_EQ(Dut(1).Word(3, page, column), 0xFFFF);
        }
    }
    // The fill must stop after the two mark pages and must not reach the neighbouring block.
    EXPECT_EQ(Dut(2).Word(3, 2, 0), 0xFFFF);
    EXPECT_EQ(Dut(2).ProgramCount(4, 0), 0u);
}

TEST_F(EngineScan, NewBadBlocksAreAddedAndWrittenButNotOverFactoryMarks)
{
    Dut(0).FactoryBadBlocksSet({3});
    // Block 3 on DUT 0 is factory bad and also named as new, so its mark must be left alone; block
    // 7 on DUT 1 is really new.
    ScanProbeScheme::settings.newBad[0] = {3};
    ScanProbeScheme::settings.newBad[1] = {7};
    CreateInitialized();
    nand->PowerUp();
    EXPECT_EQ(nand->m_MarkBadState, 0);
    // The new block is in the table straight after power-up, before its mark is written by
    // WriteNewBadBlocks below.
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[7], 0x2);
    EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p[3], 0x1);
    EXPECT_TRUE(Logged("Skt3 bad blocks= < 1> 7,"));

    // What the first program after power-up does.
    nand->WriteNewBadBlocks();
    EXPECT_EQ(Dut(1).ProgramCount(7, 0), 1u);
    EXPECT_EQ(Dut(1).Word(7, 0, kSpareWord0), 0x0000);
    EXPECT_EQ(Dut(1).Word(7, 0, 0), 0xFFFF);
    EXPECT_EQ(Dut(0).ProgramCount(3, 0), 0u);
    EXPECT_EQ(Dut(0).ProgramCount(7, 0), 0u);

    // The mark now on the device matches what power-up recorded: nothing inconsistent.
    nand->PowerDown();
    EXPECT_TRUE(Host().MisCompares().empty());
    EXPECT_EQ(ScanProbeScheme::settings.newBad[1].size(), 1u);
}

TEST_F(EngineScan, PowerUpTwiceWithAFactoryCopyIsALeak)
{
    // A new bad block makes the engine keep a copy of the factory table. A second PowerUp with no
    // PowerDown between finds that copy still held and refuses to go on.
    ScanProbeScheme::settings.newBad[1] = {7};
    CreateInitialized();
    nand->PowerUp();
    const HostException e = ExpectRaise([&] { nand->PowerUp(); });
    EXPECT_EQ(e.text, "Memory Leak Detected");
}

TEST_F(EngineScan, FillAndMarkOfBadBlocks)
{
    Dut(3).FactoryBadBlocksSet({5});
    CreateInitialized();
    nand->PowerUp();
    // Zeroes the two mark pages of the bad block on the socket that has it; page 2 and the same
    // block on DUT 2 stay erased.
    nand->FillBadBlock();
    EXPECT_EQ(Dut(3).Word(5, 0, 100), 0x0000);
    EXPECT_EQ(Dut(3).Word(5, 1, 100), 0x0000);
    EXPECT_EQ(Dut(3).Word(5, 2, 100), 0xFFFF);
    EXPECT_EQ(Dut(2).Word(5, 0, 100), 0xFFFF);

    // This device has 1024 main words: the 2048-word pattern cannot be written.
    const HostException e = ExpectRaise([&] { nand->MarkBadBlock(); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "MarkBadBlock() can only run with large page device!");

    // Valid block numbers run from 0 to kBlocks - 1, so kBlocks is the first one to be refused.
    const HostException range = ExpectRaise([&] { nand->IsBlockBad(0, kBlocks); });
    EXPECT_EQ(range.code, 32u);
    EXPECT_EQ(range.text, "assert failed: nBlockNum<m_DevBlocks");
}

// ---- bad-block marks carried by the image ----

class EngineImageMarks : public EngineScan {
protected:
    // 2112 bytes are 1056 words: 1024 main and 32 spare.
    std::vector<u8> ErasedPage() { return std::vector<u8>(2112, 0xFF); }
};

TEST_F(EngineImageMarks, PerDutPagesAllErasedPass)
{
    CreateInitialized();
    std::vector<u8> a = ErasedPage(), b = ErasedPage();
    // A null entry is a socket without data and is passed over. DUTs 0 and 3 share one buffer.
    u8* data[4] = {a.data(), nullptr, b.data(), a.data()};
    static const u16 table[] = {1, 0, 15};
    nand->CheckImageBadBlkmark(1056, data, BadBlockMgr::DATA_MODE_PER_DUT, 4, 0, table);
    nand->CheckImageBadBlkmark(1056, data, BadBlockMgr::DATA_MODE_PER_DUT, 4, 0, nullptr);
    // Only main words programmed: the spare area is not looked at.
    a[2 * kSpareWord0] = 0;
    nand->CheckImageBadBlkmark(1024, data, BadBlockMgr::DATA_MODE_GANG, 4, 0, nullptr);
}

TEST_F(EngineImageMarks, AMarkInTheImageRaises)
{
    CreateInitialized();
    std::vector<u8> page = ErasedPage();
    // Image words are stored high byte first, so byte 2 * 1024 + 1 is the low half: 0xFF followed
    // by 0xFE reads as 0xFFFE.
    page[2 * kSpareWord0 + 1] = 0xFE;  // spare word 0 = 0xFFFE: bit 0 cleared
    u8* data[4] = {page.data(), nullptr, nullptr, nullptr};
    static const u16 table[] = {2, 15};
    HostException e = ExpectRaise(
        [&] { nand->CheckImageBadBlkmark(1056, data, BadBlockMgr::DATA_MODE_GANG, 4, 1, table); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Datafile has invalid bad block mark: blk=4, page=1 BBmark != NULL i =  0\n");

    u8* perDut[4] = {nullptr, nullptr, page.data(), nullptr};
    e = ExpectRaise([&] { nand->CheckImageBadBlkmark(1056, perDut, BadBlockMgr::DATA_MODE_PER_DUT, 4, 1, table); });
    // In per-DUT mode the message adds the socket, here the plain array index 2 and not the
    // downward numbering of the power-up log.
    EXPECT_EQ(e.text, "Datafile has invalid bad block mark: blk=4, page=1 skt=2 BBmark != NULL i =  0\n");

    // Without a table the exception text lists the marking settings instead, and the block and
    // page go to the log.
    e = ExpectRaise([&] { nand->CheckImageBadBlkmark(1056, data, BadBlockMgr::DATA_MODE_GANG, 4, 1, nullptr); });
    EXPECT_EQ(e.text, "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, "
                      "m_BadBlkmarkOffset = 0\n");
    EXPECT_TRUE(Logged("Datafile has invalid bad block mark: blk=4, page=1\n"));
}

} // namespace
