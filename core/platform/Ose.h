// The real-time kernel calls the module uses: signal buffers, selective receive, processes,
// delays and the debug output.
#pragma once

#include "platform/Types.h"

using SIGSELECT = u32;
using PROCESS = u32;
using OSBUFSIZE = u32;
using OSTIME = u32;

// Each user of signals defines union SIGNAL with its own signal records; the first member of
// every record is the signal number.
union SIGNAL;

// Allocates a signal buffer of `size` bytes carrying `signo`.
union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
// Sends the buffer to `to`; the caller's pointer is cleared.
void send(union SIGNAL** sig, PROCESS to);
// Waits for the first queued signal that `selector` accepts: selector[0] is the number of
// signal numbers that follow; 0 accepts any signal. Others stay queued.
union SIGNAL* receive(const SIGSELECT* selector);
PROCESS sender(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
void delay(OSTIME milliseconds);

int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum OsProcessKind : u32 {
    OS_PRI_PROC = 0,
};

// A static process that the platform's start-up creates and starts for the module.
struct OsStaticProcess {
    const char* name;
    OsProcessKind kind;
    void (*entry)();
    u32 stack_size;
    u32 priority;
    u32 time_slice;
    PROCESS* pid_p;
};

// The module's table of static processes, read by the platform's start-up.
extern const OsStaticProcess os_static_processes[];
extern const u32 os_static_process_count;

// Signal that ends the whole module, served by the platform's start-up.
constexpr SIGSELECT LM_KILL_SIG = 252;
