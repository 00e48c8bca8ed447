// SPDX-License-Identifier: MIT
// Process preparation before any program logic: standard descriptors open, SIGPIPE ignored,
// a stack-overflow report for SIGSEGV/SIGBUS on the guard area of the main thread and of
// every thread of ours, and the session bus address in the environment (so no library
// autolaunches a bus daemon).
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>

namespace tavolo::app {

void prepare_runtime();

// The main stack's bounds come from process start, without the memory map the C library
// would read for them (about a millisecond). The kernel copies the executable's name to the
// very top of the stack, followed by one null pointer, and lets the stack grow until it spans
// RLIMIT_STACK. `execfn` and `execfn_size` (with its NUL) are the name's place; 0 when they
// cannot be the top (nothing, or a page size that is no power of two).
uintptr_t main_stack_top(uintptr_t execfn, size_t execfn_size, uintptr_t page_size);
// The lowest address the main stack can reach: `limit` (the soft limit, cut to whole pages)
// below `top`. 0, unknown, for an unlimited stack or a limit the address space cannot hold.
uintptr_t main_stack_low(uintptr_t top, rlim_t limit, uintptr_t page_size);

enum class FaultAction {
  ReportOverflow,  // print the overflow report and end the process
  DefaultAction,   // end the process as if no handler were installed (core dump where enabled)
};

// What the SIGSEGV/SIGBUS handler does with a fault. Only a fault the kernel raised for
// this process's own access (si_code > 0) within reach of the faulting thread's lowest stack
// address is an overflow; a signal another process sent (si_code <= 0: kill, tgkill, sigqueue)
// carries no fault address and always takes the default action, as does any other fault.
// `stack_low` is 0 when the thread's stack is unknown (a thread not of ours). Async-signal-safe.
FaultAction fault_action(int si_code, uintptr_t fault_address, uintptr_t stack_low);

}  // namespace tavolo::app
