// SPDX-License-Identifier: MIT
#include "app/runtime_preparation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

namespace tavolo::app {
namespace {

TEST(FaultAction, OnlyOwnFaultsNearTheMainStackGuardAreOverflows) {
  constexpr uintptr_t kLow = 0x7ffd'0000'0000;
  struct Case {
    const char* name;
    int si_code;
    uintptr_t address;
    uintptr_t stack_low;
    FaultAction expected;
  };
  const Case cases[] = {
      {"own fault just below the stack", SEGV_MAPERR, kLow - 8, kLow, FaultAction::ReportOverflow},
      {"own fault at the far end of the guard reach", SEGV_MAPERR, kLow - uintptr_t{64} * 1024, kLow,
       FaultAction::ReportOverflow},
      {"own fault in the stack's lowest page", SEGV_ACCERR, kLow + 4095, kLow, FaultAction::ReportOverflow},
      {"own bus error near the guard", BUS_ADRERR, kLow - 16, kLow, FaultAction::ReportOverflow},
      {"own fault beyond the guard reach", SEGV_MAPERR, kLow - uintptr_t{64} * 1024 - 1, kLow,
       FaultAction::DefaultAction},
      {"own fault inside the stack", SEGV_ACCERR, kLow + 4096, kLow, FaultAction::DefaultAction},
      {"null dereference", SEGV_MAPERR, 0, kLow, FaultAction::DefaultAction},
      {"main stack unknown", SEGV_MAPERR, kLow - 8, 0, FaultAction::DefaultAction},
      {"kernel-raised without an address", SI_KERNEL, 0, kLow, FaultAction::DefaultAction},
      // Sent by another process: whatever the union holds where a fault address would be.
      {"kill", SI_USER, kLow - 8, kLow, FaultAction::DefaultAction},
      {"tgkill", SI_TKILL, kLow - 8, kLow, FaultAction::DefaultAction},
      {"sigqueue", SI_QUEUE, kLow - 8, kLow, FaultAction::DefaultAction},
      {"timer", SI_TIMER, kLow - 8, kLow, FaultAction::DefaultAction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fault_action(c.si_code, c.address, c.stack_low), c.expected);
  }
}

// The handler itself, in a child process each.
TEST(FaultHandlerDeathTest, SignalSentFromOutsideEndsTheProcessWithItsDefaultAction) {
  for (const int signal : {SIGSEGV, SIGBUS}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          prepare_runtime();
          kill(getpid(), signal);
          sleep(5);  // the old handler returned here and the process went on
          _exit(0);
        },
        ::testing::KilledBySignal(signal), "^$");
  }
}

[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: only keeps the recursion from looking endless to the compiler
  return recurse(depth + 1) + frame[0];
}

TEST(FaultHandlerDeathTest, MainStackOverflowKeepsItsReport) {
  EXPECT_EXIT(
      {
        prepare_runtime();
        record_main_stack_bounds();
        recurse(0);
      },
      ::testing::ExitedWithCode(134),
      "thread 'main' has overflowed its stack\nfatal runtime error: stack overflow");
}

}  // namespace
}  // namespace tavolo::app
