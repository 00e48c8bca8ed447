// SPDX-License-Identifier: MIT
// Where each thread of ours may grow its stack to, kept so that the fault handler can tell a
// stack overflow from any other fault and name the thread that overflowed. The record is
// per thread and read by the handler on the faulting thread itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavolo {

struct ThreadStack {
  uintptr_t low = 0;  // lowest usable address; 0 while unknown, which no fault takes for an overflow
  char name[16] = {};
};

// The calling thread's record. Async-signal-safe: a plain thread-local read.
const ThreadStack& this_thread_stack() noexcept;

// Sets the calling thread's record; the name is cut to 15 bytes.
void record_this_thread_stack(uintptr_t low, std::string_view name) noexcept;

// For a thread we start: records its stack from the thread's own attributes (glibc keeps
// them in the thread; only the process's main thread would need the memory map read) and
// gives it an alternate signal stack, without which the fault handler could not run on an
// overflowed stack at all. Make it first thing in the thread's function; it undoes both
// when the function ends.
class ThreadStackReport {
 public:
  explicit ThreadStackReport(std::string_view name) noexcept;
  ~ThreadStackReport();
  ThreadStackReport(const ThreadStackReport&) = delete;
  ThreadStackReport& operator=(const ThreadStackReport&) = delete;

  static constexpr std::size_t kAlternateStackSize = std::size_t{64} * 1024;

 private:
  void* alternate_stack_ = nullptr;
};

}  // namespace tavolo
