// SPDX-License-Identifier: MIT
// The process's session bus, with one owner: where it is, whether it answers (one state that
// the launch reads), what the process tree's environment says about it, and GLib's shared
// connection, held open. Every use of ours waits for it within kBusAnswerLimit (bus_wait.h).
//
// A bus that takes connections but does not answer in time is given up for the whole process
// tree: DBUS_SESSION_BUS_ADDRESS becomes kNoSessionBus, so that the toolkit's accessibility
// bridge, GLib's shared connection (whose handshake has no time limit at all), the portal and
// the engine's helper processes find no bus at once instead of waiting 25 s each, or for ever.
// A slow bus (a loaded login) and a stopped one look alike until the bus answers; one that
// answers late is taken up again.
//
// The environment is written safely by construction:
// - DBUS_SESSION_BUS_ADDRESS is put there by the launch before any thread starts
//   (export_session_bus_address), so every later write replaces the value of a variable that
//   exists: the C library swaps one pointer and keeps the old string, and a getenv on another
//   thread reads the old address or the new one.
// - The one write that may add a variable, AT_SPI_BUS_ADDRESS, is made by settle() alone, on
//   the claim's thread while the main thread waits for it, before the bus worker, the settings
//   backend, the engine's load and the toolkit start (EarlyClaim runs them after it). The only
//   other thread then is GLib's D-Bus worker, which only moves messages: it read what it
//   needed of the environment when the first connection started it.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <string>

#include "base/glib_owners.h"
#include "desktop/bus_wait.h"

namespace tavolo::desktop {

enum class BusState {
  Answering,  // it answered every use of ours so far
  Slow,       // it took a connection and missed the limit: given up for now, maybe for good
  None,       // nothing answers there at all (no bus, or it refused us), or nothing asked yet
};

class SessionBus {
 public:
  // The bus at session_bus_address(), as the launch put it into the environment.
  SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }
  BusState state() const { return state_.load(); }  // any thread

  // The claim's thread, once the name claim has the bus's first answer (`found`): when the name
  // is this copy's, takes GLib's shared connection and tells the toolkit's accessibility bridge
  // where its bus is (accessibility_bus.h), each within the limit; a bus that misses any of
  // them, or missed the claim's, is given up. A copy that hands over needs nothing more.
  void settle(BusState found, bool name_is_ours);

  // Main thread: a bus given up at launch has answered since (it was slow, not stopped) and the
  // name is this copy's. Points the process tree back at it and takes the shared connection;
  // false, with the bus given up again, when it misses the limit now.
  [[nodiscard]] bool take_up_late();

  // Main thread, before the run loop: the shared connection, where the launch has not taken it
  // (no claim thread, no bus at the claim) and the bus is not given up. It is kept for the
  // process's life: GLib hands every later caller (the toolkit application, the toolkit, the
  // engine) this same connection only while someone holds it.
  void hold_shared_connection();

 private:
  bool take_shared_connection();
  void give_up();

  const std::string address_;
  std::atomic<BusState> state_ = BusState::None;
  GObjectPtr<GDBusConnection> shared_;  // claim's thread until the launch's wait ends, then main
};

}  // namespace tavolo::desktop
