/*
 * Collects one row per operation and turns the rows into a table and a one-line verdict. A row's
 * result code and its failure reports are separate evidence: the code speaks for the whole
 * operation, the reports' DUT masks for single sockets, and FailedDuts joins those masks for both
 * Verdict and Print. A module error is kept beside the rows and shows in the verdict, not in the
 * table. Sockets count from 1 and are mapped to mask bits by DutOfSocket.
 */
#include "JobReport.h"

#include "JobSpec.h"

#include <algorithm>
#include <cstdio>

namespace {
struct ResultName {
    u32 code;
    const char* name;
};
constexpr ResultName kResultNames[] = {
    {RES_PASS, "RES_PASS"},           {RES_ABORT, "RES_ABORT"},           {RES_TIMEOUT, "RES_TIMEOUT"},
    {RES_BLANK_FAIL, "RES_BLANK_FAIL"}, {RES_PROG_FAIL, "RES_PROG_FAIL"}, {RES_ERASE_FAIL, "RES_ERASE_FAIL"},
    {RES_VERIFY_FAIL, "RES_VERIFY_FAIL"}, {RES_READ_FAIL, "RES_READ_FAIL"},
};

struct OpName {
    AlgorithmTypes::DEV_OP_E op;
    const char* name;
};
constexpr OpName kDevOpNames[] = {
    {AlgorithmTypes::DEV_OP_IDCHECK, "DEV_OP_IDCHECK"},   {AlgorithmTypes::DEV_OP_BLANKCHECK, "DEV_OP_BLANKCHECK"},
    {AlgorithmTypes::DEV_OP_ERASE, "DEV_OP_ERASE"},       {AlgorithmTypes::DEV_OP_PROGRAM, "DEV_OP_PROGRAM"},
    {AlgorithmTypes::DEV_OP_VERIFY, "DEV_OP_VERIFY"},     {AlgorithmTypes::DEV_OP_READ, "DEV_OP_READ"},
    {AlgorithmTypes::DEV_OP_BBSCAN, "DEV_OP_BBSCAN"},     {AlgorithmTypes::DEV_OP_NONE, "DEV_OP_NONE"},
};

// An address holds the page in its low 12 bits and the block above them: 0x00005003 is block 5,
// page 3.
constexpr u32 kPageBits = 12;
constexpr u32 kPageMask = 0xFFF;
} // namespace

// The result is never null, so it can be passed to a %s format as it is; an unlisted code gets the
// fallback name.
const char* ResultCodeName(u32 result)
{
    for (const ResultName& r : kResultNames) {
        if (r.code == result) {
            return r.name;
        }
    }
    return "RES_UNKNOWN";
}

const char* DevOpName(AlgorithmTypes::DEV_OP_E op)
{
    for (const OpName& o : kDevOpNames) {
        if (o.op == op) {
            return o.name;
        }
    }
    return "DEV_OP_UNKNOWN";
}

void JobReport::Add(const std::string& operation, u32 result, u8 activeBefore,
                    std::vector<SimHost::MisCompareReport> failures)
{
    m_rows.push_back({operation, result, activeBefore, std::move(failures)});
}

void JobReport::ModuleError(const std::string& operation, u32 code) { m_moduleError = RaisedError{operation, code}; }

bool JobReport::AllPassed() const
{
    for (const Row& row : m_rows) {
        if (row.result != RES_PASS || !row.failures.empty()) {
            return false;
        }
    }
    return !m_moduleError;
}

u8 JobReport::FailedDuts(const Row& row)
{
    u8 failed = 0;
    for (const auto& f : row.failures) {
        failed |= f.dutMask;
    }
    return failed;
}

std::string JobReport::Verdict() const
{
    if (AllPassed()) {
        return "job PASS";
    }
    std::vector<std::string> parts;
    for (u32 socket = 1; socket <= 4; ++socket) {
        const u8 bit = static_cast<u8>(1u << DutOfSocket(socket));
        // Finds the earliest row in which the socket failed. Later failures of the same socket are
        // left out of the verdict, but Print still lists them.
        const auto first = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) { return FailedDuts(row) & bit; });
        if (first != m_rows.end()) {
            parts.push_back("Skt" + std::to_string(socket) + " " + first->operation);
        }
    }
    for (const Row& row : m_rows) {
        // Rows with failed DUTs are skipped because their sockets are named above; this adds the
        // operations for which the result code alone tells of a failure.
        if (row.result != RES_PASS && FailedDuts(row) == 0) {
            parts.push_back(row.operation + " " + ResultCodeName(row.result));
        }
    }
    if (m_moduleError) {
        parts.push_back("module error " + std::to_string(m_moduleError->code) + " in " + m_moduleError->operation);
    }
    std::string verdict = "job FAIL";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // The first part follows a colon and the others a comma, as in "job FAIL: Skt2 powerup,
        // program RES_ABORT".
        verdict += (k == 0 ? ": " : ", ") + parts[k];
    }
    return verdict;
}

void JobReport::Print(std::ostream& out) const
{
    char line[160];
    // The column widths here must match those of the row format below, or the cells no longer
    // stand under their headings.
    std::snprintf(line, sizeof line, "%-10s %-16s %-5s %-5s %-5s %-5s\n", "operation", "module returned", "Skt1",
                  "Skt2", "Skt3", "Skt4");
    out << line;
    for (const Row& row : m_rows) {
        const u8 failed = FailedDuts(row);
        const char* cell[4];
        for (u32 socket = 1; socket <= 4; ++socket) {
            const u8 bit = static_cast<u8>(1u << DutOfSocket(socket));
            // A reported failure wins over the active mask, and a dash marks a socket that was not
            // active when the operation began. The cells come from the reports, not from the
            // result code beside them.
            cell[socket - 1] = (failed & bit) ? "FAIL" : (row.activeBefore & bit) ? "PASS" : "-";
        }
        std::snprintf(line, sizeof line, "%-10s %-16s %-5s %-5s %-5s %-5s\n", row.operation.c_str(),
                      ResultCodeName(row.result), cell[0], cell[1], cell[2], cell[3]);
        out << line;
    }
    for (const Row& row : m_rows) {
        for (const auto& f : row.failures) {
            std::string sockets;
            for (u32 socket = 1; socket <= 4; ++socket) {
                if (f.dutMask & (1u << DutOfSocket(socket))) {
                    // Joins the sockets of one report without spaces, such as "Skt1,Skt3".
                    sockets += (sockets.empty() ? "Skt" : ",Skt") + std::to_string(socket);
                }
            }
            std::snprintf(line, sizeof line, "  %s %s: %s at block %u page %u (address 0x%08X, data 0x%04X)\n",
                          row.operation.c_str(), sockets.c_str(), DevOpName(f.op),
                          static_cast<unsigned>(f.address >> kPageBits), static_cast<unsigned>(f.address & kPageMask),
                          static_cast<unsigned>(f.address), static_cast<unsigned>(f.data));
            out << line;
        }
    }
}
