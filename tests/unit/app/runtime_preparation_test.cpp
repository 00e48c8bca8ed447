// SPDX-License-Identifier: MIT
#include "app/runtime_preparation.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "base/thread_stack.h"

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

TEST(MainStackBounds, TopFromTheExecutableNameAndLowFromTheStackLimit) {
  constexpr uintptr_t kPage = 4096;
  constexpr uintptr_t kTop = 0x7ffd'1234'5000;
  struct TopCase {
    const char* name;
    uintptr_t execfn;
    size_t size;
    uintptr_t page;
    uintptr_t expected;
  };
  const TopCase tops[] = {
      // The name and the null pointer after it end exactly at the top.
      {"name ends the top page", kTop - 8 - 12, 12, kPage, kTop},
      {"name ends mid-page", kTop - 8 - 12 - 100, 12, kPage, kTop},
      {"name ends one byte past a page", kTop - 8 - 12 + 1, 12, kPage, kTop + kPage},
      {"large pages", 0x7ffd'1200'0000 - 8 - 20, 20, 64 * 1024, 0x7ffd'1200'0000},
      {"no name", 0, 12, kPage, 0},
      {"page size not a power of two", kTop - 20, 12, 3000, 0},
      {"page size 0", kTop - 20, 12, 0, 0},
      {"name wraps the address space", UINTPTR_MAX - 4, 12, kPage, 0},
  };
  for (const TopCase& c : tops) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(main_stack_top(c.execfn, c.size, c.page), c.expected);
  }

  struct LowCase {
    const char* name;
    uintptr_t top;
    rlim_t limit;
    uintptr_t expected;
  };
  const LowCase lows[] = {
      {"8 MiB", kTop, rlim_t{8} << 20, kTop - (uintptr_t{8} << 20)},
      {"limit cut to whole pages", kTop, (rlim_t{8} << 20) + 100, kTop - (uintptr_t{8} << 20)},
      {"unlimited", kTop, RLIM_INFINITY, 0},
      {"less than a page", kTop, 100, 0},
      {"limit reaches address 0", kTop, kTop, 0},
      {"limit beyond address 0", kTop, rlim_t{kTop} * 2, 0},
  };
  for (const LowCase& c : lows) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(main_stack_low(c.top, c.limit, kPage), c.expected);
  }
}

// The handler itself, in a child process each.
TEST(FaultHandlerDeathTest, MainStackBoundsFromProcessStartMatchTheMemoryMap) {
  EXPECT_EXIT(
      {
        prepare_runtime();
        pthread_attr_t attributes;  // the C library's answer, from /proc/self/maps
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0 ||
            pthread_attr_getstack(&attributes, &low, &size) != 0) {
          _exit(2);
        }
        const uintptr_t ours = this_thread_stack().low;
        std::fprintf(stderr, "ours %#lx, the map's %#lx\n", static_cast<unsigned long>(ours),
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(low)));
        _exit(ours != 0 && ours == reinterpret_cast<uintptr_t>(low) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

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

// From process start: nothing after prepare_runtime() is needed for the report, so an
// overflow inside the toolkit's start-up has it too.
TEST(FaultHandlerDeathTest, MainStackOverflowIsReportedFromProcessStart) {
  EXPECT_EXIT(
      {
        prepare_runtime();
        recurse(0);
      },
      ::testing::ExitedWithCode(134),
      "thread 'main' has overflowed its stack\nfatal runtime error: stack overflow");
}

TEST(FaultHandlerDeathTest, OverflowOnAThreadOfOursNamesTheThread) {
  EXPECT_EXIT(
      {
        prepare_runtime();
        std::thread worker([] {
          const ThreadStackReport report("construction");
          recurse(0);
        });
        worker.join();
        _exit(0);
      },
      ::testing::ExitedWithCode(134),
      "thread 'construction' has overflowed its stack\nfatal runtime error: stack overflow");
}

// A thread we did not start (the toolkit's, the engine's) has no record: its faults keep
// their default action rather than a report that could name the wrong thread.
TEST(FaultHandlerDeathTest, OverflowOnAThreadNotOursTakesTheDefaultAction) {
  EXPECT_EXIT(
      {
        prepare_runtime();
        std::thread worker([] { recurse(0); });
        worker.join();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "^$");
}

}  // namespace
}  // namespace tavolo::app
