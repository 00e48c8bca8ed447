// SPDX-License-Identifier: MIT
#include "shell/bridge/line_writer.h"

#include <unistd.h>

#include <cerrno>

#include "base/own_thread.h"

namespace tavolo::shell::bridge {

LineWriter::~LineWriter() {
  {
    std::scoped_lock lock(queue_->mutex);
    queue_->closed = true;
  }
  queue_->ready.notify_one();
}

bool LineWriter::write(std::string line) {
  bool start = false;
  {
    std::scoped_lock lock(queue_->mutex);
    if (queue_->lines.size() >= kMaxQueuedLines) return false;
    queue_->lines.push_back(std::move(line));
    start = !queue_->thread_started;
    queue_->thread_started = true;
  }
  if (start) {
    // Started on the first line: most runs never write one. Detached, so that neither this
    // object's end nor the process's exit waits for a write nobody reads.
    if (auto thread = OwnThread::start("line-writer", [fd = fd_, queue = queue_] { drain(fd, queue); }))
      thread->detach();
  } else {
    queue_->ready.notify_one();
  }
  return true;
}

void LineWriter::drain(int fd, std::shared_ptr<Queue> queue) {
  for (;;) {
    std::string line;
    {
      std::unique_lock lock(queue->mutex);
      queue->ready.wait(lock, [&] { return queue->closed || !queue->lines.empty(); });
      if (queue->lines.empty()) return;  // closed, and nothing left to write
      line = std::move(queue->lines.front());
      queue->lines.pop_front();
    }
    size_t written = 0;
    while (written < line.size()) {
      const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a closed or broken descriptor: the line is lost, as stderr's would be
      written += static_cast<size_t>(n);
    }
  }
}

}  // namespace tavolo::shell::bridge
