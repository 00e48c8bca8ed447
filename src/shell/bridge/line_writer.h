// SPDX-License-Identifier: MIT
// Writes whole lines to a file descriptor (standard error) from a thread of its own, so the
// main thread never waits on whoever reads it: a pipe that nobody drains blocks only that
// thread. A thread rather than a non-blocking descriptor, because O_NONBLOCK belongs to the
// open file description, which standard error shares with the parent and the engine's
// helpers; and a write of a line that fits in a pipe buffer is never split. At most
// kMaxQueuedLines lines wait; a line that does not fit is dropped, not waited for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace tavolo::shell::bridge {

class LineWriter {
 public:
  static constexpr size_t kMaxQueuedLines = 16;

  explicit LineWriter(int fd) : fd_(fd) {}
  // Never waits for the thread: it writes what is still queued if it can, and may be stuck
  // in write(2) until the process ends.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Any thread; never blocks on the descriptor. False when the line was dropped because
  // kMaxQueuedLines lines are still waiting.
  bool write(std::string line);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::string> lines;
    bool closed = false;
    bool thread_started = false;
  };
  static void drain(int fd, std::shared_ptr<Queue> queue);

  int fd_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace tavolo::shell::bridge
