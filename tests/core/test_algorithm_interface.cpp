// The algorithm interface classes: defaults that report "not supported", support queries,
// type words and the base initialisation.
#include "support/HostFixture.h"

#include "DeviceModule.h"
#include "FlashAlg64.h"
#include "stdnand.h"

#include <functional>
#include <string>

namespace {

class ProbeAlg : public FlashAlg64 {
public:
    ProbeAlg() : FlashAlg64(&_parms, _pins, _sects, AlgorithmTypes::ALGO_TYPE_FLASH64) {}
    BusAddr Port(int i) const { return m_PortAddr[i]; }
};

class ProbeFlash : public FlashAlg {
public:
    ProbeFlash() : FlashAlg(&_parms, _pins, _sects) {}
};

class AlgorithmInterfaceTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        alg.ProgApiPtrSet(&sim.host);
        flash.ProgApiPtrSet(&sim.host);
    }
    ProbeAlg alg;
    ProbeFlash flash;
};

struct DefaultCase {
    const char* name;
    const char* file;
    u16 line;
    std::function<void(ProbeAlg&, ProbeFlash&)> call;
};

TEST_F(AlgorithmInterfaceTest, DefaultBodiesRaise33WithTheirFileAndLine)
{
    ImagePageInfo page{};
    const char* const fa = "..\\FlashAlg";
    const char* const fa64 = "..\\FlashAlg64";
    const DefaultCase cases[] = {
        {"FlashAlg::PowerUp", fa, 28, [](ProbeAlg&, ProbeFlash& f) { f.PowerUp(); }},
        {"FlashAlg::PowerDown", fa, 34, [](ProbeAlg&, ProbeFlash& f) { f.PowerDown(); }},
        {"FlashAlg::IDCheck", fa, 40, [](ProbeAlg&, ProbeFlash& f) { f.IDCheck(); }},
        {"FlashAlg::BlankCheck", fa, 47, [](ProbeAlg&, ProbeFlash& f) { f.BlankCheck(); }},
        {"FlashAlg::Erase", fa, 54, [](ProbeAlg&, ProbeFlash& f) { f.Erase(); }},
        {"FlashAlg::Program", fa, 61, [](ProbeAlg&, ProbeFlash& f) { f.Program(); }},
        {"FlashAlg::Protect", fa, 68, [](ProbeAlg&, ProbeFlash& f) { f.Protect(); }},
        {"FlashAlg::Verify", fa, 75, [](ProbeAlg&, ProbeFlash& f) { f.Verify(); }},
        {"FlashAlg::Read", fa, 82, [](ProbeAlg&, ProbeFlash& f) { f.Read(); }},
        {"FlashAlg::EraseBlock", fa, 90, [](ProbeAlg&, ProbeFlash& f) { f.EraseBlock(1); }},
        {"FlashAlg::ProgramBlock", fa, 98, [](ProbeAlg&, ProbeFlash& f) { f.ProgramBlock(1); }},
        {"FlashAlg::ProtectBlock", fa, 106, [](ProbeAlg&, ProbeFlash& f) { f.ProtectBlock(1); }},
        {"FlashAlg::Function1", fa, 115, [](ProbeAlg&, ProbeFlash& f) { f.Function1(nullptr, 0); }},
        {"FlashAlg::Op3", fa, 160, [](ProbeAlg&, ProbeFlash& f) { f.Op3(nullptr, 0); }},
        {"FlashAlg64::PowerUp", fa64, 27, [](ProbeAlg& a, ProbeFlash&) { a.PowerUp(); }},
        {"FlashAlg64::PowerDown", fa64, 33, [](ProbeAlg& a, ProbeFlash&) { a.PowerDown(); }},
        {"FlashAlg64::IDCheck", fa64, 39, [](ProbeAlg& a, ProbeFlash&) { a.IDCheck(); }},
        {"FlashAlg64::BlankCheck", fa64, 46, [](ProbeAlg& a, ProbeFlash&) { a.BlankCheck(); }},
        {"FlashAlg64::Erase", fa64, 53, [](ProbeAlg& a, ProbeFlash&) { a.Erase(); }},
        {"FlashAlg64::Program(page)", fa64, 60, [&page](ProbeAlg& a, ProbeFlash&) { a.Program(page); }},
        {"FlashAlg64::Protect", fa64, 67, [](ProbeAlg& a, ProbeFlash&) { a.Protect(); }},
        {"FlashAlg64::Verify(page)", fa64, 74, [&page](ProbeAlg& a, ProbeFlash&) { a.Verify(page); }},
        {"FlashAlg64::Read(page)", fa64, 81, [&page](ProbeAlg& a, ProbeFlash&) { a.Read(page); }},
        {"FlashAlg64::VerifySecProt", fa64, 90, [](ProbeAlg& a, ProbeFlash&) { a.VerifySecProt(); }},
        {"FlashAlg64::ReadSecProt", fa64, 96, [](ProbeAlg& a, ProbeFlash&) { a.ReadSecProt(); }},
        {"FlashAlg64::EraseBlock", fa64, 108, [](ProbeAlg& a, ProbeFlash&) { a.EraseBlock(1); }},
        {"FlashAlg64::ProgramBlock", fa64, 116, [](ProbeAlg& a, ProbeFlash&) { a.ProgramBlock(1); }},
        {"FlashAlg64::ProtectBlock", fa64, 124, [](ProbeAlg& a, ProbeFlash&) { a.ProtectBlock(1); }},
        {"FlashAlg64::Function1", fa64, 133, [](ProbeAlg& a, ProbeFlash&) { a.Function1(nullptr, 0); }},
        {"FlashAlg64::Op3", fa64, 178, [](ProbeAlg& a, ProbeFlash&) { a.Op3(nullptr, 0); }},
        // The parameterless forms keep the flash defaults in the whole object too.
        {"FlashAlg64 Program()", fa, 61, [](ProbeAlg& a, ProbeFlash&) { a.Program(); }},
        {"FlashAlg64 Read()", fa, 82, [](ProbeAlg& a, ProbeFlash&) { a.Read(); }},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HostException e = ExpectRaise([&] { c.call(alg, flash); });
        EXPECT_EQ(e.code, 33u);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.file, c.file);
        EXPECT_EQ(e.text, "");
    }
}

TEST_F(AlgorithmInterfaceTest, SupportQueriesAnswerOnlyTheBaseQuery)
{
    void* out = &alg;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_BASE, &out));
    EXPECT_EQ(out, nullptr);
    out = &alg;
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_KELVORY, nullptr));
}

TEST_F(AlgorithmInterfaceTest, TypeWordsAndSectorFigures)
{
    EXPECT_EQ(flash.AlgoTypeGet(), 2u);
    EXPECT_EQ(flash.APITypeGet(), PROG_API_TYPE_FLASH);
    EXPECT_EQ(flash.GetNumSectors(), 8192u);
    EXPECT_EQ(flash.GetDevSectors(), _sects);
    StdNand* nand = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand, nullptr);
    EXPECT_EQ(nand->TarvellAlgorithm::AlgoTypeGet(), 0x80000005u) << "the base returns the whole word";
    EXPECT_EQ(nand->AlgoTypeGet(), 5u) << "the engine drops the arena flag";
    TarvellAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(nand));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
}

TEST_F(AlgorithmInterfaceTest, BaseInitialisationStoresThePortsOnlyWithAHost)
{
    ProbeAlg lonely;
    ose::DebugOutputClear();
    lonely.TarvellAlgorithm::Initialize();
    for (int i = 0; i < TarvellAlgorithm::kPortAddrCount; ++i) {
        EXPECT_EQ(lonely.Port(i), 0u);
    }
    EXPECT_EQ(ose::DebugOutput(), "");

    alg.TarvellAlgorithm::Initialize();
    for (int pair = 0; pair < 3; ++pair) {
        EXPECT_EQ(alg.Port(2 * pair), sim.host.AuxAddrGet());
        EXPECT_EQ(alg.Port(2 * pair + 1), sim.host.GangSktBaseAddrGet());
    }
    EXPECT_EQ(alg.Port(6), sim.host.CompareAddrGet());
    EXPECT_EQ(alg.Port(7), sim.host.CompareMaskAddrGet());
    EXPECT_EQ(ose::DebugOutput(), "TarvellAlgorithm Initialized\n");
}

TEST_F(AlgorithmInterfaceTest, BasePowerUpAndDownSetTheThreeSupplies)
{
    alg.TarvellAlgorithm::PowerUp();
    alg.TarvellAlgorithm::PowerDown();
    const auto& calls = sim.host.SupplyCalls();
    ASSERT_EQ(calls.size(), 6u);
    const u16 levels[] = {180, 800, 160, 0, 0, 0};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].supply, static_cast<int>(i % 3 + 1));
        EXPECT_EQ(calls[i].level, levels[i]);
        EXPECT_EQ(calls[i].flag, 1u);
    }
}

} // namespace
