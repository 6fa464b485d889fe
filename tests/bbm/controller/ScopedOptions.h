// Options set on the simulated host for one case of a table and cleared again after it.
#pragma once

#include "SimProgrammer.h"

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
