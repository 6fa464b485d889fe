// The runner's result table: per operation its result code and, per socket, PASS or FAIL with
// the failing addresses the module reported to the host.
#pragma once

#include "AlgorithmTypes.h"
#include "host/SimHost.h"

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

    // True when every operation passed and no socket failed.
    bool AllPassed() const;
    void Print(std::ostream& out) const;
    const std::vector<Row>& Rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};
