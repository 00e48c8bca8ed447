// SPDX-License-Identifier: MIT
// Posted messages and the loop's turns.
#include "shell/run_loop.h"

namespace tavolo::shell {
namespace {

// Turns posted messages into calls on the thread that iterates the default context. post() appends
// under mutex_ and arms the source by setting its ready time to 0; the context then calls
// dispatch(), which finds the loop behind the source and drains the queue. g_source_new()
// allocates the whole struct, so the GSource must stay its first member for the casts to hold.
struct LoopSource {
  GSource source;
  RunLoop* loop;
};

}  // namespace

RunLoop::RunLoop() {
  static GSourceFuncs funcs = {nullptr, nullptr, &RunLoop::dispatch, nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&funcs, sizeof(LoopSource));
  reinterpret_cast<LoopSource*>(source)->loop = this;
  g_source_set_ready_time(source, -1);
  g_source_set_name(source, "tavolo posted messages");
  g_source_attach(source, g_main_context_default());
  source_.reset(source);
}

RunLoop::~RunLoop() { g_source_destroy(source_.get()); }

gboolean RunLoop::dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<LoopSource*>(source)->loop->drain();
  return G_SOURCE_CONTINUE;
}

Result<void> RunLoop::post(std::function<void()> message) {
  if (state_.load() == State::Ended) return fail("the event loop has ended");
  bool wake;
  {
    std::scoped_lock lock(mutex_);
    // Of three posts before a drain only the first arms the source; that one drain takes all
    // three.
    wake = pending_.empty();
    pending_.push_back(std::move(message));
  }
  // Locks the context and wakes a blocked iteration.
  if (wake) g_source_set_ready_time(source_.get(), 0);
  return {};
}

void RunLoop::drain() {
  // Disarm before the swap: a post that lands after the swap finds the queue empty and arms the
  // source again. Disarming last could wipe out that wake, and later posts, finding the queue
  // non-empty, would not repeat it.
  g_source_set_ready_time(source_.get(), -1);
  std::deque<std::function<void()>> batch;
  {
    std::scoped_lock lock(mutex_);
    batch.swap(pending_);
  }
  for (auto& message : batch) {
    if (exit_status_) return;  // no event is delivered once the loop is leaving
    message();                 // outside the lock: a message may post
  }
}

bool RunLoop::enter() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return false;
  g_main_context_push_thread_default(context);
  state_ = State::Running;
  return true;
}

int RunLoop::run(const Turn& turn) {
  while (!exit_status_) turn();
  return *exit_status_;
}

void RunLoop::request_exit(int status) {
  if (!exit_status_) exit_status_ = status;
}

void RunLoop::leave() {
  state_ = State::Ended;
  GMainContext* context = g_main_context_default();
  g_main_context_pop_thread_default(context);
  g_main_context_release(context);
}

}  // namespace tavolo::shell
