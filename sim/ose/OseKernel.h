// The simulated real-time kernel: processes are threads, each with a signal queue served by
// selective receive. The start-up stands for the platform's loader: it starts the module's static
// processes and ends the module on signal 252.
#pragma once

#include "platform/Ose.h"

#include <chrono>
#include <string>

namespace ose {

// Loads the module: starts the start-up process, which starts the static processes.
void ModuleStart();
// Sends signal 252 to the start-up process and waits until every module process has ended.
void ModuleKill();
bool ModuleRunning();

// The process id of a running process by name, 0 if there is none.
PROCESS FindProcess(const std::string& name);
PROCESS StartupProcess();

// The platform's receive with a time-out in wall time, for the host side of the protocol:
// null when nothing the selector accepts arrived in time.
union SIGNAL* ReceiveWithin(std::chrono::milliseconds timeout, const SIGSELECT* selector);

// Signals still queued for a process.
std::size_t QueuedSignals(PROCESS pid);
// Signal buffers allocated and not yet freed.
long LiveBuffers();

// Debug output: captured in order; echoed to stderr when asked.
std::string DebugOutput();
void DebugOutputClear();
void DebugEcho(bool on);

} // namespace ose
