#include "ModuleSession.h"

#include "LM_Phapi.h"
#include "Signals.h"
#include "ose/OseKernel.h"

#include <chrono>
#include <thread>

namespace {
// A module that never answers is given this long in wall time.
constexpr std::chrono::milliseconds kReplyTimeout{3000};

// The module's process registers at start; wait for it to appear.
PROCESS WaitForProcess(const char* name)
{
    for (int i = 0; i < 10000; ++i) {
        if (PROCESS pid = ose::FindProcess(name); pid != 0) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return 0;
}
} // namespace

ModuleSession::ModuleSession(bool freshLoad)
{
    if (freshLoad) {
        LM_Phapi::ResetForLoad();
    }
    ose::ModuleStart();
    m_running = true;
    m_alg = WaitForProcess("lm_alg_main");
}

ModuleSession::~ModuleSession()
{
    if (m_algorithm != nullptr) {
        Destroy();
    }
    Kill();
}

TarvellAlgorithm* ModuleSession::Connect(ProgAPI* host, std::chrono::milliseconds timeout)
{
    union SIGNAL* request = alloc(sizeof(AlgPtrSignal), ALG_PTR_SIG);
    request->alg_ptr.ptr = host;
    send(&request, m_alg);
    union SIGNAL* reply = ReceiveReply(ALG_PTR_SIG, timeout);
    if (reply == nullptr) {
        return nullptr;
    }
    m_algorithm = static_cast<TarvellAlgorithm*>(reply->alg_ptr.ptr);
    free_buf(&reply);
    return m_algorithm;
}

void ModuleSession::Destroy()
{
    union SIGNAL* request = alloc(sizeof(AlgDestructSignal), ALG_DESTRUCT_SIG);
    send(&request, m_alg);
    union SIGNAL* reply = ReceiveReply(ALG_DESTRUCT_SIG, kReplyTimeout);
    free_buf(&reply);
    m_algorithm = nullptr;
}

void ModuleSession::SendSignal(SIGSELECT number)
{
    union SIGNAL* sig = alloc(sizeof(SIGSELECT), number);
    send(&sig, m_alg);
}

union SIGNAL* ModuleSession::ReceiveReply(SIGSELECT number, std::chrono::milliseconds timeout)
{
    const SIGSELECT selector[] = {1, number};
    return ose::ReceiveWithin(timeout, selector);
}

void ModuleSession::Kill()
{
    if (m_running) {
        ose::ModuleKill();
        m_running = false;
    }
}
