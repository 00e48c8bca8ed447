// SPDX-License-Identifier: MIT
// Takes GLib's shared session-bus connection within a time limit and keeps it from ending
// the process.
#include "desktop/shared_session_bus.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavolo::desktop {
namespace {

// Shared by the waiting caller and the thread that connects, which may outlive the wait.
struct Attempt {
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
  bool abandoned = false;
  GObjectPtr<GDBusConnection> connection;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
};

GObjectPtr<GDBusConnection> take_shared_connection(GCancellable* cancellable) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr));
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

}  // namespace

SharedSessionBus hold_shared_session_bus(std::chrono::milliseconds limit) {
  auto attempt = std::make_shared<Attempt>();
  try {
    std::thread([attempt] {
      pthread_setname_np(pthread_self(), "session-bus");
      auto bus = take_shared_connection(attempt->cancellable.get());
      std::scoped_lock lock(attempt->mutex);
      attempt->done = true;
      // A late connection nobody waits for is let go, and GLib forgets it with the last hold.
      if (!attempt->abandoned) attempt->connection = std::move(bus);
      attempt->settled.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {take_shared_connection(nullptr), false};  // no thread: as GLib itself would wait
  }
  std::unique_lock lock(attempt->mutex);
  if (attempt->settled.wait_for(lock, limit, [&attempt] { return attempt->done; }))
    return {std::move(attempt->connection), false};
  attempt->abandoned = true;
  g_cancellable_cancel(attempt->cancellable.get());
  return {nullptr, true};
}

}  // namespace tavolo::desktop
