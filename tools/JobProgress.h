// The progress of one operation at a time on the runner's error stream: "program: block 48 of
// 64", rewritten in place on a terminal, or a line at each quarter done where carriage returns
// would pile up (a log file, a pipe).
#pragma once

#include "JobSpec.h"

#include <ostream>
#include <string>

class JobProgress {
public:
    JobProgress(std::ostream& err, ProgressStyle style) : m_err(err), m_style(style) {}

    void Begin(const std::string& name, u32 totalBlocks);
    // Blocks done so far (held to the total).
    void Update(u32 doneBlocks);
    // The operation ended: its last count shown, the line closed.
    void End();

private:
    void Show();

    std::ostream& m_err;
    ProgressStyle m_style;
    std::string m_name;
    u32 m_total = 0;
    u32 m_done = 0;
    u32 m_shown = 0;     // the count shown last
    bool m_anyShown = false;
    bool m_running = false;
};
