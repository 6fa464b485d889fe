// Signal records exchanged between the host and the module's process.
#pragma once

#include "platform/Ose.h"

class ProgAPI;
class TarvellAlgorithm;

constexpr SIGSELECT ALG_PTR_SIG = 3;
constexpr SIGSELECT ALG_DESTRUCT_SIG = 4;

// Signal 3 in: the host services object; out: the algorithm object.
struct AlgPtrSignal {
    SIGSELECT sig_no;
    void* ptr;
};

struct AlgDestructSignal {
    SIGSELECT sig_no;
};

union SIGNAL {
    SIGSELECT sig_no;
    AlgPtrSignal alg_ptr;
    AlgDestructSignal alg_destruct;
};
