/*
 * Runs the module's main process, which owns the one algorithm object and talks to the host by
 * signals. LmAlgInit creates the object, waits for the host services pointer, hands it to the
 * object and replies with the object's address. It then serves destruct requests in an endless
 * loop. If creation fails, the pointer request gets no reply, but destruct requests are still
 * answered.
 */
#include "lm_alg.h"

#include "DeviceModule.h"
#include "Signals.h"
#include "TarvellAlgorithm.h"
#include "stdnand.h"

namespace {
PROCESS lm_alg_main_pid = 0;

constexpr u32 kMainStackBytes = 4000;
constexpr u32 kMainPriority = 13;

// A count followed by that many signal numbers. With one number listed, a destruct request that
// arrives early stays queued for the loop in LmAlgInit.
const SIGSELECT kAlgPtrOnly[] = {1, ALG_PTR_SIG};
const SIGSELECT kAnySignal[] = {0};
} // namespace

const OsStaticProcess os_static_processes[] = {
    {"lm_alg_main", OS_PRI_PROC, lm_alg_main, kMainStackBytes, kMainPriority, 0, &lm_alg_main_pid},
};
const u32 os_static_process_count = sizeof os_static_processes / sizeof os_static_processes[0];

TarvellAlgorithm* AlgoCreate()
{
    StdNand* nand = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
    return nand != nullptr ? static_cast<FlashAlg*>(nand) : nullptr;
}

void lm_alg_main()
{
    LmAlgInit();
    stop(current_process());
}

void LmAlgInit()
{
    TarvellAlgorithm* alg = AlgoCreate();
    if (alg != nullptr) {
        union SIGNAL* request = receive(kAlgPtrOnly);
        if (request->sig_no == ALG_PTR_SIG) {
            dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
            // The host pointer is stored before the reply goes out, so the host does not learn the
            // object's address while the object still lacks its services.
            alg->ProgApiPtrSet(static_cast<ProgAPI*>(request->alg_ptr.ptr));
            union SIGNAL* reply = alloc(sizeof(AlgPtrSignal), ALG_PTR_SIG);
            reply->alg_ptr.ptr = alg;
            send(&reply, sender(&request));
            dbgprintf("LmAlgInit():  Sent ptr to TarvellAlgorithm.\n");
        } else {
            dbgprintf("LmAlgInit():  Received unknown signal.\n");
        }
        free_buf(&request);
    } else {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    }

    for (;;) {
        union SIGNAL* sig = receive(kAnySignal);
        if (sig->sig_no == ALG_DESTRUCT_SIG) {
            if (alg != nullptr) {
                TarvellAlgorithm::AlgorithmDestruct(alg);
                // Clearing the pointer turns a repeated destruct request into a plain
                // acknowledgement instead of a second destruction.
                alg = nullptr;
            }
            union SIGNAL* reply = alloc(sizeof(AlgDestructSignal), ALG_DESTRUCT_SIG);
            // The sender is taken from the request, so the reply has to go out before free_buf.
            send(&reply, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf(&sig);
    }
}
