/*
 * Runs OSE-style processes as threads that exchange signal buffers through per-process queues. One
 * lock guards the process table, the queues and the buffer count; the debug text has its own.
 * ModuleStart launches a startup process, which creates the static processes and waits for
 * LM_KILL_SIG; ModuleKill sends that signal and joins the thread once the processes have ended. A
 * buffer has one owner at a time: alloc gives it to the caller, send passes it to the target's
 * queue, and receive hands it to the process that must free or send it on.
 */
#include "OseKernel.h"

#include "hw/SimClock.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Thrown inside a module process to end its thread when the module is killed or stops itself.
struct ProcessEnded {};

struct BufferHeader {
    PROCESS sender;
    OSBUFSIZE size;
};
// Rounded up so that the signal behind the header keeps the strictest alignment: an 8-byte header
// with 16-byte alignment gives (8 + 15) / 16 * 16 = 16.
constexpr std::size_t kHeaderBytes = (sizeof(BufferHeader) + alignof(std::max_align_t) - 1) /
                                     alignof(std::max_align_t) * alignof(std::max_align_t);

// `sig` must come from alloc, since the header is found by stepping back a fixed distance from it.
BufferHeader* HeaderOf(union SIGNAL* sig)
{
    return reinterpret_cast<BufferHeader*>(reinterpret_cast<char*>(sig) - kHeaderBytes);
}

SIGSELECT SignalNumber(union SIGNAL* sig) { return *reinterpret_cast<SIGSELECT*>(sig); }

struct Process {
    PROCESS pid = 0;
    std::string name;
    std::deque<union SIGNAL*> queue;
    std::condition_variable arrived;
    // Set under the kernel lock. From then on receive ends the process once it has no acceptable
    // signal queued, and FindProcess passes it over.
    bool ending = false;
    bool module = false;
    std::thread thread;
};

struct Kernel {
    std::mutex lock;
    std::map<PROCESS, std::unique_ptr<Process>> processes;
    PROCESS nextPid = 0x10001;
    PROCESS startup = 0;
    std::thread startupThread;
    // Buffers allocated and not yet freed, whether queued or in a process's hands.
    long liveBuffers = 0;

    std::mutex dbgLock;
    std::string debug;
    bool echo = false;
};

Kernel& K()
{
    static Kernel kernel;
    return kernel;
}

// 0 until the thread has a process id; module threads get theirs in RunProcess, others in
// current_process.
thread_local PROCESS t_self = 0;

// The caller holds the kernel lock. The pointer outlives the lock until the process is erased,
// because the map owns each Process through a unique_ptr.
Process* FindLocked(PROCESS pid)
{
    auto it = K().processes.find(pid);
    return it == K().processes.end() ? nullptr : it->second.get();
}

PROCESS CreateLocked(const std::string& name, bool module)
{
    auto process = std::make_unique<Process>();
    process->pid = K().nextPid++;
    process->name = name;
    process->module = module;
    const PROCESS pid = process->pid;
    K().processes[pid] = std::move(process);
    return pid;
}

void RunProcess(PROCESS pid, void (*entry)())
{
    // Set before the entry runs, or the first kernel call would register this thread as a second
    // process named "host".
    t_self = pid;
    try {
        entry();
    } catch (const ProcessEnded&) {
    }
}

// Element 0 of the selector is the count of numbers after it: {2, 10, 20} accepts 10 and 20. A
// null selector or a count of 0 accepts every signal.
bool Accepts(const SIGSELECT* selector, SIGSELECT number)
{
    if (selector == nullptr || selector[0] == 0) {
        return true;
    }
    for (SIGSELECT i = 1; i <= selector[0]; ++i) {
        if (selector[i] == number) {
            return true;
        }
    }
    return false;
}

// Removes and returns the first queued signal the selector accepts; the others stay queued.
union SIGNAL* TakeFirstAccepted(Process& process, const SIGSELECT* selector)
{
    for (auto it = process.queue.begin(); it != process.queue.end(); ++it) {
        if (Accepts(selector, SignalNumber(*it))) {
            union SIGNAL* sig = *it;
            process.queue.erase(it);
            return sig;
        }
    }
    return nullptr;
}

void StartupMain()
{
    std::vector<PROCESS> started;
    {
        std::lock_guard<std::mutex> guard(K().lock);
        for (u32 i = 0; i < os_static_process_count; ++i) {
            const OsStaticProcess& desc = os_static_processes[i];
            const PROCESS pid = CreateLocked(desc.name, true);
            if (desc.pid_p != nullptr) {
                *desc.pid_p = pid;
            }
            started.push_back(pid);
        }
        // Threads start only after every pid has been created and stored, so an entry can use the
        // pid variables of the processes listed after its own.
        for (u32 i = 0; i < os_static_process_count; ++i) {
            Process* p = FindLocked(started[i]);
            p->thread = std::thread(RunProcess, started[i], os_static_processes[i].entry);
        }
    }
    static const SIGSELECT kKillOnly[] = {1, LM_KILL_SIG};
    // Other signals sent to the startup process stay queued; ModuleKill frees them.
    union SIGNAL* kill = receive(kKillOnly);
    free_buf(&kill);

    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(K().lock);
        for (PROCESS pid : started) {
            Process* p = FindLocked(pid);
            p->ending = true;
            p->arrived.notify_all();
            // The thread handles are moved out so that the joins below run without the lock: a
            // process waking in receive must take the lock again before it can end.
            threads.push_back(std::move(p->thread));
        }
    }
    for (auto& t : threads) {
        if (t.joinable()) {
            t.join();
        }
    }
    std::lock_guard<std::mutex> guard(K().lock);
    // The threads are gone, so nothing uses these Process objects any more; signals left unread
    // are freed and counted off first.
    for (PROCESS pid : started) {
        Process* p = FindLocked(pid);
        for (union SIGNAL* sig : p->queue) {
            --K().liveBuffers;
            std::free(HeaderOf(sig));
        }
        K().processes.erase(pid);
    }
}

} // namespace

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo)
{
    // Even a buffer asked for with size 0 has room for its signal number; the header keeps the
    // size as requested.
    const std::size_t bytes = size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size;
    void* raw = std::calloc(1, kHeaderBytes + bytes);
    if (raw == nullptr) {
        // Running out of memory ends the program, so callers never get a null buffer.
        std::abort();
    }
    auto* header = static_cast<BufferHeader*>(raw);
    header->sender = 0;
    header->size = size;
    auto* sig = reinterpret_cast<union SIGNAL*>(static_cast<char*>(raw) + kHeaderBytes);
    *reinterpret_cast<SIGSELECT*>(sig) = signo;
    std::lock_guard<std::mutex> guard(K().lock);
    ++K().liveBuffers;
    return sig;
}

// Clears the caller's pointer, so a second call through the same pointer does nothing.
void free_buf(union SIGNAL** sig)
{
    if (sig == nullptr || *sig == nullptr) {
        return;
    }
    std::free(HeaderOf(*sig));
    *sig = nullptr;
    std::lock_guard<std::mutex> guard(K().lock);
    --K().liveBuffers;
}

PROCESS current_process()
{
    if (t_self == 0) {
        // A thread of the platform (the host) gets a process id on its first kernel call.
        std::lock_guard<std::mutex> guard(K().lock);
        t_self = CreateLocked("host", false);
    }
    return t_self;
}

void send(union SIGNAL** sig, PROCESS to)
{
    if (sig == nullptr || *sig == nullptr) {
        return;
    }
    // current_process may take the kernel lock itself, and the mutex is not recursive, so the
    // sender is filled in before the lock is taken.
    HeaderOf(*sig)->sender = current_process();
    union SIGNAL* buffer = *sig;
    *sig = nullptr;
    std::unique_lock<std::mutex> guard(K().lock);
    Process* target = FindLocked(to);
    // A signal to an unknown pid is consumed all the same: the buffer is freed and the caller's
    // pointer is already null.
    if (target == nullptr) {
        --K().liveBuffers;
        guard.unlock();
        std::free(HeaderOf(buffer));
        return;
    }
    target->queue.push_back(buffer);
    target->arrived.notify_all();
}

// Takes the oldest acceptable signal, not the oldest of all: with 5, 7, 5 queued and the selector
// {1, 7}, it returns 7 and leaves both 5s in order.
union SIGNAL* receive(const SIGSELECT* selector)
{
    const PROCESS self = current_process();
    std::unique_lock<std::mutex> guard(K().lock);
    Process* me = FindLocked(self);
    for (;;) {
        if (union SIGNAL* sig = TakeFirstAccepted(*me, selector)) {
            return sig;
        }
        // Tested after the queue, so a process being ended still gets the acceptable signals that
        // were queued for it.
        if (me->ending) {
            throw ProcessEnded{};
        }
        // Waiting releases the lock so that senders can queue. A wake-up may come from a signal
        // the selector refuses, hence the loop.
        me->arrived.wait(guard);
    }
}

namespace ose {
union SIGNAL* ReceiveWithin(std::chrono::milliseconds timeout, const SIGSELECT* selector)
{
    const PROCESS self = current_process();
    // Fixed once, so wake-ups for refused signals do not lengthen the wait. It counts real time,
    // not the simulated clock.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> guard(K().lock);
    Process* me = FindLocked(self);
    for (;;) {
        if (union SIGNAL* sig = TakeFirstAccepted(*me, selector)) {
            return sig;
        }
        if (me->arrived.wait_until(guard, deadline) == std::cv_status::timeout) {
            return nullptr;
        }
    }
}
} // namespace ose

// The pid stamped by the latest send, or 0 for a buffer that was never sent.
PROCESS sender(union SIGNAL** sig) { return HeaderOf(*sig)->sender; }

void stop(PROCESS pid)
{
    if (pid == t_self) {
        std::lock_guard<std::mutex> guard(K().lock);
        Process* me = FindLocked(pid);
        if (me != nullptr && me->module) {
            me->ending = true;
        }
    }
    if (pid == t_self) {
        throw ProcessEnded{};
    }
}

void delay(OSTIME milliseconds) { SimClock::AdvanceMs(milliseconds); }

int dbgprintf(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Text past 2047 characters is cut from the log, while the returned length is that of the
    // whole text.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(K().dbgLock);
    K().debug += buffer;
    if (K().echo) {
        std::fputs(buffer, stderr);
    }
    return length;
}

namespace ose {

void ModuleStart()
{
    std::lock_guard<std::mutex> guard(K().lock);
    // A second start while the module runs does nothing; ModuleKill sets the pid back to 0, after
    // which a new start is possible.
    if (K().startup != 0) {
        return;
    }
    const PROCESS pid = CreateLocked("startup", true);
    K().startup = pid;
    K().startupThread = std::thread(RunProcess, pid, StartupMain);
}

void ModuleKill()
{
    PROCESS startup = 0;
    {
        std::lock_guard<std::mutex> guard(K().lock);
        startup = K().startup;
    }
    if (startup == 0) {
        return;
    }
    union SIGNAL* kill = alloc(sizeof(SIGSELECT), LM_KILL_SIG);
    send(&kill, startup);
    // Joined without the lock, which StartupMain needs to end and remove its processes.
    K().startupThread.join();
    std::lock_guard<std::mutex> guard(K().lock);
    Process* p = FindLocked(startup);
    if (p != nullptr) {
        for (union SIGNAL* sig : p->queue) {
            --K().liveBuffers;
            std::free(HeaderOf(sig));
        }
    }
    K().processes.erase(startup);
    // Cleared last, so ModuleRunning stays true until the clean-up is done.
    K().startup = 0;
}

bool ModuleRunning()
{
    std::lock_guard<std::mutex> guard(K().lock);
    return K().startup != 0;
}

// Of several processes with the same name, the one with the lowest pid is returned, as the map is
// ordered by pid; 0 means none was found.
PROCESS FindProcess(const std::string& name)
{
    std::lock_guard<std::mutex> guard(K().lock);
    for (const auto& [pid, process] : K().processes) {
        if (process->name == name && !process->ending) {
            return pid;
        }
    }
    return 0;
}

PROCESS StartupProcess()
{
    std::lock_guard<std::mutex> guard(K().lock);
    return K().startup;
}

std::size_t QueuedSignals(PROCESS pid)
{
    std::lock_guard<std::mutex> guard(K().lock);
    Process* p = FindLocked(pid);
    return p == nullptr ? 0 : p->queue.size();
}

long LiveBuffers()
{
    std::lock_guard<std::mutex> guard(K().lock);
    return K().liveBuffers;
}

std::string DebugOutput()
{
    std::lock_guard<std::mutex> guard(K().dbgLock);
    return K().debug;
}

void DebugOutputClear()
{
    std::lock_guard<std::mutex> guard(K().dbgLock);
    K().debug.clear();
}

void DebugEcho(bool on)
{
    std::lock_guard<std::mutex> guard(K().dbgLock);
    K().echo = on;
}

} // namespace ose
