// The runner's result table: per operation the result code the module returned and, per socket,
// PASS or FAIL with the failing addresses the module reported to the host; then the job's verdict.
// An operation returns RES_PASS while other sockets remain after one failed: the sockets' cells
// and the verdict say which failed.
#pragma once

#include "AlgorithmTypes.h"
#include "host/SimHost.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

const char* ResultCodeName(u32 result);
const char* DevOpName(AlgorithmTypes::DEV_OP_E op);

class JobReport {
public:
    struct Row {
        std::string operation;
        u32 result = RES_PASS;
        u8 activeBefore = 0;  // DUT mask
        std::vector<SimHost::MisCompareReport> failures;
    };

    // Records one operation: its result, the DUTs active when it began and the failure reports
    // the host received while it ran.
    void Add(const std::string& operation, u32 result, u8 activeBefore,
             std::vector<SimHost::MisCompareReport> failures);

    // The module raised error `code` during `operation` ("powerup", "program", ...).
    void ModuleError(const std::string& operation, u32 code);

    // True when every operation passed, no socket failed and the module raised no error.
    bool AllPassed() const;
    void Print(std::ostream& out) const;
    // "job PASS", or "job FAIL: " with each failed socket and the operation where it failed
    // ("Skt2 powerup, Skt4 verify"), each operation that failed without a failed socket
    // ("program RES_ABORT") and the module's error ("module error 553 in powerup").
    std::string Verdict() const;
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    struct RaisedError {
        std::string operation;
        u32 code;
    };
    static u8 FailedDuts(const Row& row);

    std::vector<Row> m_rows;
    std::optional<RaisedError> m_moduleError;
};
