// SPDX-License-Identifier: MIT
// The first copy's side of the single-instance service: one session-bus connection that
// exports the ExecuteCallback object and owns the bus name, served by a bus worker thread
// of its own. claim_name() runs on the main thread and blocks for its bus exchanges;
// the handler runs on the worker thread, one call at a time, and must only post work.
#pragma once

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

  // Main thread. Gives the bus name back and waits for the bus's answer, whatever it is.
  void release_name();

 private:
  std::unique_ptr<State> state_;
};

// Another connection owns the name: hand over, on this same connection (already
// authenticated and greeted, its object withdrawn), which saves the second copy a new one.
struct NameTaken {
  GObjectPtr<GDBusConnection> connection;
};
struct BusUnavailable {};  // no bus, refused, or any other failure: run without the service

using ClaimOutcome = std::variant<std::unique_ptr<NameOwner>, NameTaken, BusUnavailable>;

// Connects to the bus at `address`, exports the object and requests the name with
// DO_NOT_QUEUE alone. Reports nothing on failure.
ClaimOutcome claim_name(const std::string& address, const ServiceNames& names, CallHandler handler);

}  // namespace tavolo::single_instance
