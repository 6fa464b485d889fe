#include "JobProgress.h"

#include <algorithm>

namespace {
// On a terminal the line is rewritten at most this many times an operation.
constexpr u32 kTerminalSteps = 200;
constexpr u32 kQuarters = 4;
} // namespace

void JobProgress::Begin(const std::string& name, u32 totalBlocks)
{
    m_name = name;
    m_total = totalBlocks;
    m_done = 0;
    m_shown = 0;
    m_anyShown = false;
    m_running = true;
}

void JobProgress::Update(u32 doneBlocks)
{
    if (!m_running || m_total == 0) {
        return;
    }
    m_done = std::min(doneBlocks, m_total);
    if (m_anyShown && m_done == m_shown) {
        return;
    }
    // The step of the count that shows next: a quarter in lines, a small fraction on a terminal.
    const u32 steps = m_style == ProgressStyle::Terminal ? kTerminalSteps : kQuarters;
    const u64 reached = static_cast<u64>(m_done) * steps / m_total;
    const u64 shown = m_anyShown ? static_cast<u64>(m_shown) * steps / m_total : 0;
    if (reached > shown || m_done == m_total) {
        Show();
    }
}

void JobProgress::End()
{
    if (!m_running) {
        return;
    }
    if (!m_anyShown || m_done != m_shown) {
        Show();
    }
    if (m_style == ProgressStyle::Terminal) {
        m_err << "\n" << std::flush;
    }
    m_running = false;
}

void JobProgress::Show()
{
    m_shown = m_done;
    m_anyShown = true;
    switch (m_style) {
    case ProgressStyle::None:
        return;
    case ProgressStyle::Lines:
        m_err << m_name << ": block " << m_done << " of " << m_total << "\n" << std::flush;
        return;
    case ProgressStyle::Terminal:
        m_err << "\r" << m_name << ": block " << m_done << " of " << m_total << std::flush;
        return;
    }
}
