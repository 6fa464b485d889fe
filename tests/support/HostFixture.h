// A simulated programmer with the facade registered to its host: the state the module is in
// after signal 3, for tests that call the facade or a scheme directly.
#pragma once

#include "LM_Phapi.h"
#include "SimProgrammer.h"
#include "ose/OseKernel.h"

#include <gtest/gtest.h>

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LM_Phapi::ResetForLoad();
        ose::DebugOutputClear();
        LM_Phapi::LMRegisterAPI(&sim.host);
    }
    void TearDown() override
    {
        EXPECT_EQ(sim.host.MemLiveBlocks(), 0u) << "host memory leaked";
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u) << "arena blocks left taken";
        LM_Phapi::ResetForLoad();
    }

    SimProgrammer sim;
};

// Runs `call` and returns the error the host raised, failing the test when none was raised.
template <typename Call>
HostException ExpectRaise(Call&& call)
{
    try {
        call();
    } catch (const HostException& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return HostException(0, 0, "", "");
}
