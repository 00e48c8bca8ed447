// SPDX-License-Identifier: MIT
// The run loop: turns of the toolkit's main loop on the main thread, and a first-in,
// first-out queue of messages that any thread may post. One GSource per loop wakes the
// default main context when the queue stops being empty. Thread rules: post() from any
// thread; everything else on the loop's thread.
#pragma once

#include <glib.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "base/glib_owners.h"
#include "base/result.h"

namespace tavolo::shell {

class RunLoop {
 public:
  // One turn of the loop; blocks until something happens. The program turns GTK's loop.
  using Turn = std::function<void()>;

  RunLoop();  // attaches the wake source to the default main context
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Queues the message in arrival order; it runs in a later turn of the loop, also when the
  // loop's own thread posts it, so a message never runs inside the code that posted it.
  // Fails once the loop has ended.
  [[nodiscard]] Result<void> post(std::function<void()> message);

  // Takes the default main context and makes it this thread's default; false when another
  // thread owns it.
  [[nodiscard]] bool enter();
  // Turns until an exit is requested; returns its status. Messages still queued then are dropped.
  int run(const Turn& turn);
  // Once set, the exit status is never changed back.
  void request_exit(int status);
  // Gives the main context back and marks the loop ended (later posts fail).
  void leave();

 private:
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  enum class State { NotStarted, Running, Ended };
  std::atomic<State> state_{State::NotStarted};
  std::optional<int> exit_status_;
  GSourcePtr source_;
};

}  // namespace tavolo::shell
