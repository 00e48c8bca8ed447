// SPDX-License-Identifier: MIT
// The first copy's side of the single-instance service: one session-bus connection that
// exports the ExecuteCallback object and owns the bus name, served by a bus worker thread
// of its own. claim_name() blocks for its bus exchanges, each bounded; the handler runs on
// the worker thread, one call at a time, and must only post work.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gio/gio.h>

#include "base/glib_owners.h"
#include "desktop/bus_wait.h"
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

  // Starts the bus worker, which serves the calls that have come and come from now on. A
  // claim's owner serves from this call on; claim_name()'s serves at once.
  void serve();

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

// How long the final exit waits for the bus to confirm the name is given back.
inline constexpr std::chrono::milliseconds kReleaseLimit{200};

using ClaimOutcome = std::variant<std::unique_ptr<NameOwner>, NameTaken, BusUnavailable>;

// Connects to the bus at `address`, exports the object and requests the name with
// DO_NOT_QUEUE alone, waiting at most `limit` for each answer (the connection, with its
// authentication and greeting, and the name request). An owner serves at once. Reports
// nothing on failure.
ClaimOutcome claim_name(const std::string& address, const ServiceNames& names, CallHandler handler,
                        std::chrono::milliseconds limit = desktop::kBusAnswerLimit);

// The same claim, for a caller that can wait on after the limit: a bus that took the
// connection and missed the limit may be stopped for good or only slow (a loaded login), and
// the two look alike until it answers. Used from one thread, which it blocks while it waits.
class NameClaim {
 public:
  NameClaim(std::string address, const ServiceNames& names, CallHandler handler);
  ~NameClaim();  // an attempt still waiting is cancelled
  NameClaim(const NameClaim&) = delete;
  NameClaim& operator=(const NameClaim&) = delete;

  // As claim_name(), but an owner serves only from its serve() on. A BusUnavailable{unanswered}
  // outcome keeps the attempt for the next call.
  ClaimOutcome try_within(std::chrono::milliseconds limit);
  // After an unanswered try_within(): the outcome once the bus answers, however late; it does
  // not return while the bus stays silent. BusUnavailable when the bus fails or refuses, or
  // when nothing was left waiting.
  ClaimOutcome wait_without_limit();

 private:
  struct Attempt;
  enum class Awaiting { Nothing, Connection, Name };
  std::unique_ptr<Attempt> attempt_;
  Awaiting awaiting_ = Awaiting::Nothing;
};

}  // namespace tavolo::single_instance
