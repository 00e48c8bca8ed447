// SPDX-License-Identifier: MIT
// The one way this program starts a thread: named, and with its stack recorded for the
// overflow report (ThreadStackReport) before its body runs, so that every thread of ours can
// be named when it overflows. Threads not ours (GLib's, the engine's) are not started here.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace tavolo {

class OwnThread {
 public:
  struct Options {
    std::size_t stack_size = 0;  // 0: the C library's default
  };

  // Starts `body` on a thread named `name` (cut to 15 bytes). Fails with the system's text
  // ("Resource temporarily unavailable (os error 11)") when no thread can be made.
  [[nodiscard]] static Result<OwnThread> start(std::string name, std::function<void()> body, Options options);
  [[nodiscard]] static Result<OwnThread> start(std::string name, std::function<void()> body) {
    return start(std::move(name), std::move(body), Options{});
  }

  OwnThread(OwnThread&& other) noexcept;
  OwnThread& operator=(OwnThread&&) = delete;
  OwnThread(const OwnThread&) = delete;
  OwnThread& operator=(const OwnThread&) = delete;
  ~OwnThread();  // joins a thread neither joined nor detached

  // Waits for the body to end.
  void join();
  // Lets the thread run on by itself; the process's end does not wait for it.
  void detach();

 private:
  explicit OwnThread(pthread_t thread) : thread_(thread), running_(true) {}
  pthread_t thread_{};
  bool running_ = false;  // neither joined nor detached yet
};

}  // namespace tavolo
