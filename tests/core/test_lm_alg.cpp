// The module's signal protocol with the host, seen from the host's side.
#include "LM_Phapi.h"
#include "Signals.h"
#include "TarvellAlgorithm.h"
#include "SimProgrammer.h"
#include "host/ModuleSession.h"
#include "ose/OseKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

// Drives the module the way a host does, through numbered signals: 3 passes the host pointer in
// and brings the algorithm object back, 4 asks for its destruction. Results are judged by the
// replies, the debug output and the count of arena buffers.
class ModuleProtocolTest : public ::testing::Test {
protected:
    void SetUp() override { ose::DebugOutputClear(); }
    void TearDown() override
    {
        // Nothing may stay queued for the host between tests.
        while (union SIGNAL* stale = ose::ReceiveWithin(0ms, kAny)) {
            free_buf(&stale);
        }
    }

    static bool Replied(ModuleSession& module, SIGSELECT number, std::chrono::milliseconds wait)
    {
        union SIGNAL* reply = module.ReceiveReply(number, wait);
        // Noted before the buffer is given back. A reply that was kept would show up in the live
        // buffer count that the first test checks.
        const bool got = reply != nullptr;
        free_buf(&reply);
        return got;
    }

    static std::string Debug() { return ose::DebugOutput(); }

    static constexpr SIGSELECT kAny[] = {0};
    // Silence can be shown only by waiting it out, so this time is short; an expected reply gets
    // the longer limit.
    static constexpr auto kNoReplyWait = 150ms;
    static constexpr auto kReplyWait = 3000ms;
    SimProgrammer sim;
};

TEST_F(ModuleProtocolTest, SignalThreeHandsOverTheAlgorithmObjectAndFourDestroysIt)
{
    {
        // The inner scope ends the session before the debug text and the live buffers are
        // examined, so its own buffers are gone by then.
        ModuleSession module;
        TarvellAlgorithm* alg = module.Connect(&sim.host);
        ASSERT_NE(alg, nullptr);
        EXPECT_EQ(alg->AlgoTypeGet(), 5u);
        EXPECT_EQ(LM_Phapi::m_flashapi_p, &sim.host);
        // The algorithm object occupies one arena buffer, and this falls to 0 when signal 4
        // destroys it.
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
        module.Destroy();
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u) << "the arena is empty after destruction";
    }
    const std::string debug = Debug();
    EXPECT_NE(debug.find("LmAlgInit():  Received ptr to ProgAPI\n"), std::string::npos);
    EXPECT_NE(debug.find("LmAlgInit():  Sent ptr to TarvellAlgorithm.\n"), std::string::npos);
    EXPECT_NE(debug.find("TarvellAlg Destruct: manual delete from LM_Phapi buffer\n"), std::string::npos);
    EXPECT_EQ(ose::LiveBuffers(), 0) << "every signal buffer was freed";
}

TEST_F(ModuleProtocolTest, SignalFourBeforeThreeStaysQueuedAndThenDestroysTheObject)
{
    ModuleSession module;
    module.SendSignal(ALG_DESTRUCT_SIG);
    EXPECT_FALSE(Replied(module, ALG_DESTRUCT_SIG, kNoReplyWait)) << "signal 4 waits for signal 3";
    ASSERT_NE(module.Connect(&sim.host), nullptr);
    // No second signal 4 is sent: the one queued earlier is taken up once signal 3 has been
    // served.
    EXPECT_TRUE(Replied(module, ALG_DESTRUCT_SIG, kReplyWait));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
}

TEST_F(ModuleProtocolTest, EverySignalFourIsAnsweredButOnlyTheFirstDestroys)
{
    ModuleSession module;
    ASSERT_NE(module.Connect(&sim.host), nullptr);
    module.SendSignal(ALG_DESTRUCT_SIG);
    module.SendSignal(ALG_DESTRUCT_SIG);
    EXPECT_TRUE(Replied(module, ALG_DESTRUCT_SIG, kReplyWait));
    EXPECT_TRUE(Replied(module, ALG_DESTRUCT_SIG, kReplyWait));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    const std::string debug = Debug();
    const auto first = debug.find("TarvellAlg Destruct");
    ASSERT_NE(first, std::string::npos);
    // Searching on from first + 1 proves that the trace occurs once, although two signals were
    // answered.
    EXPECT_EQ(debug.find("TarvellAlg Destruct", first + 1), std::string::npos);
}

TEST_F(ModuleProtocolTest, SecondSignalThreeAndUnknownSignalsAreTracedAndDropped)
{
    ModuleSession module;
    TarvellAlgorithm* alg = module.Connect(&sim.host);
    ASSERT_NE(alg, nullptr);
    // After the handover a further signal 3 is treated like the unknown 77: one trace line each
    // and no reply, which is why two such lines are looked for below.
    module.SendSignal(ALG_PTR_SIG);
    module.SendSignal(77);
    EXPECT_FALSE(Replied(module, ALG_PTR_SIG, kNoReplyWait));
    EXPECT_FALSE(Replied(module, 77, kNoReplyWait));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u) << "the object handed out is left as it was";
    module.Destroy();
    const std::string debug = Debug();
    const auto first = debug.find("LmAlgInit(): Received unknown signal\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(debug.find("LmAlgInit(): Received unknown signal\n", first + 1), std::string::npos);
}

TEST_F(ModuleProtocolTest, FailedBuildNeverAnswersSignalThreeButStillAnswersFour)
{
    // Starts from an empty arena so that the loop can take exactly the maximum number of blocks.
    // Tiny requests use up the block count, so building the object then fails with "too many
    // elements".
    LM_Phapi::ResetForLoad();
    for (u32 i = 0; i < LM_ARENA_MAX_BLOCKS; ++i) {
        ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    }
    {
        ModuleSession module(false);
        // Null is the expected result: without an object the module sends nothing back for signal
        // 3.
        EXPECT_EQ(module.Connect(&sim.host, kNoReplyWait), nullptr);
        module.SendSignal(ALG_DESTRUCT_SIG);
        EXPECT_TRUE(Replied(module, ALG_DESTRUCT_SIG, kReplyWait));
    }
    const std::string debug = Debug();
    EXPECT_NE(debug.find("Error at ..\\LM_Phapi line "), std::string::npos) << "no host yet: debug output only";
    EXPECT_NE(debug.find(": too many elements allocated\n"), std::string::npos);
    EXPECT_NE(debug.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
    EXPECT_NE(debug.find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
    EXPECT_EQ(sim.host.LastException(), std::nullopt);
    // The arena is static and full at this point; left so, it would make object creation fail in
    // later tests.
    LM_Phapi::ResetForLoad();
}

} // namespace
