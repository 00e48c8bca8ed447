// SPDX-License-Identifier: MIT
// The first copy's side of the single-instance service: one session-bus connection that
// exports the ExecuteCallback object and owns the bus name, served by a bus worker thread
// of its own. claim_name() blocks for its bus exchanges, each bounded; the handler runs on
// the worker thread, one call at a time, and must only post work.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gio/gio.h>

#include "base/glib_owners.h"
#include "single_instance/service_names.h"

namespace tavolo::single_instance {

// Called once per accepted ExecuteCallback call with its argv and cwd; the caller gets
// its (empty) reply when the handler returns.
using CallHandler = std::function<void(std::vector<std::string> argv, std::string cwd)>;

class NameOwner {
 public:
  struct State;  // shared with the worker thread and GDBus; defined in name_owner.cpp
  explicit NameOwner(std::unique_ptr<State> state);
  ~NameOwner();  // stops the worker, withdraws the object and closes the connection
  NameOwner(const NameOwner&) = delete;
  NameOwner& operator=(const NameOwner&) = delete;

  // Main thread. Gives the bus name back and waits for the bus's answer, whatever it is, for
  // at most kReleaseLimit: a bus that has stopped answering must not hold the program's end,
  // and it frees the name anyway when the connection closes with the process.
  void release_name();

 private:
  std::unique_ptr<State> state_;
};

// Another connection owns the name: hand over, on this same connection (already
// authenticated and greeted, its object withdrawn), which saves the second copy a new one.
struct NameTaken {
  GObjectPtr<GDBusConnection> connection;
};
// No bus, refused, or any other failure: run without the service. `unanswered` when the bus
// took the connection but did not answer within the limit (a stopped daemon, a socket that
// accepts and never answers): anything else in the process that asks it would wait as well.
struct BusUnavailable {
  bool unanswered = false;
};

// How long the claim waits for each of the bus's answers: the connection (socket,
// authentication and greeting, for which GDBus itself has no limit) and the name request.
// A live bus answers within milliseconds, even on a loaded machine.
inline constexpr std::chrono::milliseconds kBusAnswerLimit{2000};
// How long the final exit waits for the bus to confirm the name is given back.
inline constexpr std::chrono::milliseconds kReleaseLimit{200};

using ClaimOutcome = std::variant<std::unique_ptr<NameOwner>, NameTaken, BusUnavailable>;

// Connects to the bus at `address`, exports the object and requests the name with
// DO_NOT_QUEUE alone, waiting at most `limit` for each answer. Reports nothing on failure.
ClaimOutcome claim_name(const std::string& address, const ServiceNames& names, CallHandler handler,
                        std::chrono::milliseconds limit = kBusAnswerLimit);

}  // namespace tavolo::single_instance
