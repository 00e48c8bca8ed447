// SPDX-License-Identifier: MIT
// How long, and how, this program waits for the session bus. A live bus answers within
// milliseconds even on a loaded machine; a stopped daemon, or a socket that takes connections
// and says nothing, never answers, and GDBus's connect and libdbus's handshake would wait for
// it without limit. So every wait on the bus counts down a BusDeadline, and waits in one of two
// ways, one per library, because their mechanics differ:
// - GDBus delivers its answers (an asynchronous connect or call) to a main context: BusWaiter
//   iterates a context of its own until the answer is there or the deadline has passed; a
//   thread of ours that does GLib's blocking work wakes the same context.
// - libdbus has no main context to deliver to, only its own blocking read/write and call,
//   which take the deadline's time left (portal_settings.h).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <optional>

#include "base/glib_owners.h"

namespace tavolo::desktop {

// How long a use of ours waits for each of the bus's answers (the connection, with its
// authentication and greeting; a call to the bus itself). The one limit of the whole program.
inline constexpr std::chrono::milliseconds kBusAnswerLimit{2000};

// A time by which the bus must have answered, or none (a wait that goes on for as long as the
// bus stays silent).
class BusDeadline {
 public:
  static BusDeadline after(std::chrono::milliseconds limit) { return BusDeadline(Clock::now() + limit); }
  static BusDeadline within_answer_limit() { return after(kBusAnswerLimit); }
  static BusDeadline never() { return BusDeadline(std::nullopt); }

  bool passed() const { return at_ && Clock::now() >= *at_; }
  // The time left in whole milliseconds (at least 1 until it has passed, then 0), for an API
  // that takes a time-out: INT_MAX without a deadline, which both GDBus (G_MAXINT) and libdbus
  // (DBUS_TIMEOUT_INFINITE) read as "no time-out".
  int timeout_ms() const;

 private:
  using Clock = std::chrono::steady_clock;
  explicit BusDeadline(std::optional<Clock::time_point> at) : at_(at) {}
  std::optional<Clock::time_point> at_;
};

// The GDBus side of every wait: a main context of the waiter's own, on which the answers it
// waits for are delivered. One thread waits; any thread may wake it.
class BusWaiter {
 public:
  BusWaiter() : context_(g_main_context_new()) {}
  ~BusWaiter() { g_main_context_unref(context_); }
  BusWaiter(const BusWaiter&) = delete;
  BusWaiter& operator=(const BusWaiter&) = delete;

  // Where GDBus delivers an asynchronous answer: push it as the thread-default context while
  // starting the operation. An answer still to come keeps the context alive by itself.
  GMainContext* context() const { return context_; }
  // Any thread: something done() reads has changed.
  void wake() const { g_main_context_wakeup(context_); }
  // Runs the context's answers until done() is true or the deadline passes; true once done.
  bool wait(const std::function<bool()>& done, BusDeadline deadline) const;

 private:
  GMainContext* context_;
};

// A method's reply, or its error; `timed_out` when the deadline passed without an answer.
struct BusReply {
  GVariantPtr value;
  GErrorPtr error;
  bool timed_out = false;
};

// Calls a method over `connection` and waits for its reply within `deadline` (GDBus's own
// time-out, so the call is never left pending). `parameters` is floating or nullptr;
// `reply_type` nullptr takes any reply.
BusReply call_within(GDBusConnection* connection, const char* destination, const char* path,
                     const char* interface, const char* method, GVariant* parameters,
                     const GVariantType* reply_type, BusDeadline deadline);

}  // namespace tavolo::desktop
