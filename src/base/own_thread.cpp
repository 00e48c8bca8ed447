// SPDX-License-Identifier: MIT
// Starts our threads through pthreads, which alone lets the launch choose a stack size.
#include "base/own_thread.h"

#include <memory>
#include <utility>

#include "base/os_error.h"
#include "base/thread_stack.h"

namespace tavolo {
namespace {

// Carries a thread's name and body across pthread_create, which passes only one raw pointer. The
// creating side owns the block until creation succeeds; from then on run owns it and frees it when
// the body ends. The handle's running_ flag lets one join or detach reach pthreads, whichever
// comes first.
struct Start {
  std::string name;
  std::function<void()> body;
};

void* run(void* data) {
  const std::unique_ptr<Start> start(static_cast<Start*>(data));
  // Linux takes at most 15 bytes plus the NUL here and refuses a longer name outright, so it is
  // cut first.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  const ThreadStackReport overflow_report(start->name);
  start->body();
  return nullptr;
}

}  // namespace

Result<OwnThread> OwnThread::start(std::string name, std::function<void()> body, Options options) {
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return fail(os_error_text(error));
  if (options.stack_size != 0) error = pthread_attr_setstacksize(&attributes, options.stack_size);
  pthread_t thread{};
  // Passed with get(), not release(), so that a failed creation still frees the block on return.
  if (error == 0) error = pthread_create(&thread, &attributes, run, start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(os_error_text(error));
  static_cast<void>(start.release());  // the thread's own now
  return OwnThread(thread);
}

OwnThread::OwnThread(OwnThread&& other) noexcept
    : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}

OwnThread::~OwnThread() { join(); }

void OwnThread::join() {
  if (std::exchange(running_, false)) pthread_join(thread_, nullptr);
}

void OwnThread::detach() {
  if (std::exchange(running_, false)) pthread_detach(thread_);
}

}  // namespace tavolo
