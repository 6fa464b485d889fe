// The host's side of the module's signal protocol: load the module, hand it the services object
// with signal 3 and take the algorithm object back, destroy it with signal 4, end it with 252.
#pragma once

#include "ProgAPI.h"
#include "platform/Ose.h"

#include <chrono>

class TarvellAlgorithm;

class ModuleSession {
public:
    // Loads the module and starts its static processes. A fresh load starts from the module's
    // state at load; otherwise the facade keeps what the caller set up (to provoke failures).
    explicit ModuleSession(bool freshLoad = true);
    // Destroys the algorithm object if still held, then ends the module.
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    PROCESS AlgProcess() const { return m_alg; }

    // Signal 3 with the host; the algorithm object from the reply (null when none comes in time).
    TarvellAlgorithm* Connect(ProgAPI* host, std::chrono::milliseconds timeout = std::chrono::milliseconds{3000});
    // Sends a signal of its number alone.
    void SendSignal(SIGSELECT number);
    // The next signal for the host that `number` selects, null after the time-out.
    union SIGNAL* ReceiveReply(SIGSELECT number, std::chrono::milliseconds timeout);
    // Signal 4 and its reply.
    void Destroy();
    void Kill();

    TarvellAlgorithm* Algorithm() const { return m_algorithm; }

private:
    PROCESS m_alg = 0;
    TarvellAlgorithm* m_algorithm = nullptr;
    bool m_running = false;
};
