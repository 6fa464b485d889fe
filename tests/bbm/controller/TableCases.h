// Helpers for the tables of cases of the controller-scheme tests: options set on the simulated
// host for one case and cleared again after it, and the check of a refusal.
#pragma once

#include "SimProgrammer.h"
#include "support/HostFixture.h"

#include <string>
#include <utility>
#include <vector>

using OptionList = std::vector<std::pair<std::string, u32>>;

class ScopedOptions {
public:
    ScopedOptions(SimHost& host, const OptionList& options) : m_host(host), m_options(options)
    {
        for (const auto& [name, value] : m_options) {
            m_host.OptionSet(name, value);
        }
    }
    ~ScopedOptions()
    {
        for (const auto& option : m_options) {
            m_host.OptionClear(option.first);
        }
    }
    ScopedOptions(const ScopedOptions&) = delete;
    ScopedOptions& operator=(const ScopedOptions&) = delete;

private:
    SimHost& m_host;
    OptionList m_options;
};

// `call` raises 553 with `text`, reported from `file`.
template <typename Call>
void ExpectRefused(Call&& call, const std::string& text, const std::string& file)
{
    const HostException e = ExpectRaise(call);
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, text);
    EXPECT_EQ(e.file, file);
}
