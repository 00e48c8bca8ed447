// SPDX-License-Identifier: MIT
// The session bus's owner: its state, the environment's bus address, and GLib's shared
// connection taken within the answer limit.
#include "desktop/session_bus.h"

#include <memory>
#include <mutex>

#include "base/own_thread.h"
#include "desktop/accessibility_bus.h"
#include "desktop/session_bus_address.h"

namespace tavolo::desktop {
namespace {

// GLib's shared connection (g_bus_get) raises SIGTERM in the process when the bus goes away:
// losing the bus must only end what uses it, not the program with its window.
GObjectPtr<GDBusConnection> connect_shared(GCancellable* cancellable) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr));
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

// Shared by the waiting caller and the thread that connects, which may outlive the wait.
struct SharedConnectionAttempt {
  std::mutex mutex;
  bool done = false;
  bool abandoned = false;
  GObjectPtr<GDBusConnection> connection;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  BusWaiter waiter;
};

}  // namespace

SessionBus::SessionBus() : address_(session_bus_address()) {}

// g_bus_get's handshake has no time limit, and no asynchronous form that can be left behind
// safely: its callback would hold the half-made connection, and GLib hand it to every later
// caller, until someone ran the context. So it runs on a thread of its own ("session-bus"),
// given the limit and then cancelled, and GLib forgets the half-made connection when the
// thread lets go of it; its greeting call, which GLib does not let be cancelled, ends on that
// thread within GLib's 25 s call limit.
bool SessionBus::take_shared_connection() {
  auto attempt = std::make_shared<SharedConnectionAttempt>();
  auto thread = OwnThread::start("session-bus", [attempt] {
    auto bus = connect_shared(attempt->cancellable.get());
    std::scoped_lock lock(attempt->mutex);
    attempt->done = true;
    // A late connection nobody waits for is let go, and GLib forgets it with the last hold.
    if (!attempt->abandoned) attempt->connection = std::move(bus);
    attempt->waiter.wake();
  });
  if (!thread) {
    shared_ = connect_shared(nullptr);  // no thread: as GLib itself would wait
    return true;
  }
  thread->detach();
  const bool answered = attempt->waiter.wait(
      [&attempt] {
        std::scoped_lock lock(attempt->mutex);
        return attempt->done;
      },
      BusDeadline::within_answer_limit());
  std::scoped_lock lock(attempt->mutex);
  if (answered) {
    shared_ = std::move(attempt->connection);
    return true;
  }
  attempt->abandoned = true;
  g_cancellable_cancel(attempt->cancellable.get());
  return false;
}

void SessionBus::give_up() {
  state_ = BusState::Slow;
  g_setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, TRUE);
}

void SessionBus::settle(BusState found, bool name_is_ours) {
  state_ = found;
  if (found == BusState::Slow) return give_up();
  if (found != BusState::Answering || !name_is_ours) return;
  if (!take_shared_connection() ||
      export_accessibility_bus_address(shared_.get()) == AccessibilityBus::Unanswered)
    give_up();
}

bool SessionBus::take_up_late() {
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
  if (!take_shared_connection()) {
    give_up();
    return false;
  }
  state_ = BusState::Answering;
  return true;
}

void SessionBus::hold_shared_connection() {
  if (shared_ || state_ == BusState::Slow) return;
  // The toolkit is up by now: the process tree keeps the bus's address either way.
  if (!take_shared_connection())
    state_ = BusState::Slow;
  else if (shared_)
    state_ = BusState::Answering;
}

}  // namespace tavolo::desktop
