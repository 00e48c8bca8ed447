// SPDX-License-Identifier: MIT
// Every thread of ours starts named, with its stack recorded for the overflow report before
// its body runs, and the record matches the stack it really has (the size asked for, too).
#include "base/own_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "base/thread_stack.h"

namespace tavolo {
namespace {

// What a thread finds out about itself, kept so that the test can check it after the thread has
// ended. A zero `low` means that no stack was recorded.
struct Seen {
  std::string record_name;
  uintptr_t low = 0;
  uintptr_t here = 0;
  char system_name[16] = {};
};

// Must be called on the thread being examined, since both the stack record and pthread_self()
// answer for the caller.
Seen look_around() {
  Seen seen;
  seen.record_name = this_thread_stack().name;
  seen.low = this_thread_stack().low;
  // The address of a local stands in for the current stack position. Stacks grow downwards here,
  // so it must lie above the recorded bottom.
  const volatile char local = 0;
  seen.here = reinterpret_cast<uintptr_t>(const_cast<const char*>(&local));
  // Linux thread names take at most 16 bytes with the terminating null, so this buffer fits any of
  // them.
  pthread_getname_np(pthread_self(), seen.system_name, sizeof seen.system_name);
  return seen;
}

TEST(OwnThread, RecordsItsNameAndStackBeforeTheBodyRuns) {
  struct Case {
    const char* name;
    std::size_t stack_size;
    const char* expected_name;  // the system keeps 15 bytes
  };
  const Case cases[] = {
      {"name-claim", 0, "name-claim"},
      {"construction", std::size_t{8} << 20, "construction"},
      {"a-name-longer-than-fifteen", 0, "a-name-longer-t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    auto thread = OwnThread::start(c.name, [&seen] { seen = look_around(); }, {.stack_size = c.stack_size});
    ASSERT_TRUE(thread) << thread.error().message;
    // The body writes to `seen` by reference, so the join must come before the reads below.
    thread->join();
    EXPECT_STREQ(seen.system_name, c.expected_name);
    EXPECT_EQ(seen.record_name, c.expected_name);
    ASSERT_NE(seen.low, 0u) << "no stack recorded: an overflow would not be reported";
    EXPECT_LT(seen.low, seen.here) << "the recorded bottom lies below the running frame";
    if (c.stack_size != 0) {
      // The 64 KiB allowance covers what is already in use above this frame. For 8 MiB the
      // distance must be at least 8388608 - 65536 = 8323072 bytes.
      EXPECT_GE(seen.here - seen.low, c.stack_size - std::size_t{64} * 1024)
          << "the stack is as large as asked";
    }
  }
  EXPECT_EQ(this_thread_stack().low, 0u) << "the caller's own record is untouched";
}

TEST(OwnThread, ADetachedThreadRunsOnAndAnUnjoinedOneIsJoinedAtItsEnd) {
  std::atomic<int> ran = 0;
  {
    auto joined_at_end = OwnThread::start("joined", [&ran] { ++ran; });
    ASSERT_TRUE(joined_at_end);
  }
  EXPECT_EQ(ran.load(), 1) << "the owner's end waits for the body";
  std::atomic<bool> release = false;
  std::atomic<bool> done = false;
  // The body spins until `release` is set, so the thread is certainly still running when it is
  // detached. The final wait for `done` keeps the captured locals alive until the body has last
  // used them.
  auto detached = OwnThread::start("detached", [&] {
    while (!release) std::this_thread::yield();
    done = true;
  });
  ASSERT_TRUE(detached);
  detached->detach();
  release = true;
  while (!done) std::this_thread::yield();
}

}  // namespace
}  // namespace tavolo
