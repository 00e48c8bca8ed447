// SPDX-License-Identifier: MIT
// Process preparation before any program logic: standard descriptors open, SIGPIPE ignored,
// a stack-overflow report for SIGSEGV/SIGBUS on the main thread's guard area, and the
// session bus address in the environment (so no library autolaunches a bus daemon).
#pragma once

#include <cstdint>

namespace tavolo::app {

void prepare_runtime();

// Records the main thread's stack bounds, which the overflow report needs. The C library reads
// them from the process's memory map, about a millisecond, so launch calls this only once a
// second copy has handed over; until then a fault is never taken for an overflow. Main thread.
void record_main_stack_bounds();

enum class FaultAction {
  ReportOverflow,  // print the overflow report and end the process
  DefaultAction,   // end the process as if no handler were installed (core dump where enabled)
};

// What the SIGSEGV/SIGBUS handler does with a fault. Only a fault the kernel raised for
// this process's own access (si_code > 0) within reach of the main stack's lowest address
// is an overflow; a signal another process sent (si_code <= 0: kill, tgkill, sigqueue)
// carries no fault address and always takes the default action, as does any other fault.
// `stack_low` is 0 when the main stack is unknown. Async-signal-safe.
FaultAction fault_action(int si_code, uintptr_t fault_address, uintptr_t stack_low);

}  // namespace tavolo::app
