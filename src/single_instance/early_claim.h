// SPDX-License-Identifier: MIT
// The name claim started before the toolkit is up: its bus round trips overlap the toolkit's
// start-up, and a copy that will open the window learns so early enough to start loading the
// engine while the launch goes on. start() runs on the main thread, the claim on a thread of
// its own; the plugin's initialisation takes the outcome and acts on it as before, so a
// second copy still hands over only after the toolkit has started.
//
// A bus that takes the connection but misses the answer limit holds the launch no longer:
// the launch goes on as a copy without a bus, and the claim's thread goes on waiting. A bus
// that was only slow then still decides, late, which copy runs: its outcome goes to the
// plugin's late handler. A bus that never answers keeps the thread waiting, harmlessly, until
// the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/session_bus.h"
#include "single_instance/name_owner.h"

namespace tavolo::single_instance {

class EarlyClaim {
 public:
  // What the claim found of the bus, handed to its owner (desktop::SessionBus::settle) on the
  // claim's thread before wait_for_bus() returns: Answering (the name is ours, or another
  // copy's), Slow (the bus took the connection and missed the limit) or None (no bus).
  using SettleBus = std::function<void(desktop::BusState found, bool name_is_ours)>;

  // The outcome of a claim that the bus answered only after the limit: the name is this copy's
  // (a NameOwner) or another copy's (NameTaken: hand over to it). Runs on the claim's thread,
  // or inside finish() when the answer came before it.
  using LateOutcome = std::function<void(ClaimOutcome)>;

  // Claims the name for `identifier` on the bus at `address`. Then, on the claim's thread and
  // in this order: `settle`; the bus worker, when the name is ours (so it starts after the
  // environment is settled); the end of wait_for_bus(); `on_first_copy`, as soon as this copy
  // is known to go on (the name is ours, or there is no usable bus), never for a copy that
  // must hand over. Without a valid name or a thread, nothing starts and the plugin claims by
  // itself.
  void start(std::string_view identifier, const std::string& address, SettleBus settle,
             std::function<void()> on_first_copy);
  bool started() const { return shared_ != nullptr; }

  // Waits until the claim knows whether the bus answers, and the bus is settled (each of the
  // bus's answers within its limit); returns at once when nothing was started.
  void wait_for_bus();

  // Waits for the outcome as of the limit; from then on the name's calls go to `handler`, and
  // a late outcome to `on_late`. Calls that arrive before are answered and dropped, like a
  // hand-over to any copy that is still starting.
  ClaimOutcome finish(CallHandler handler, LateOutcome on_late = {});

  struct Shared;  // with the claim's thread

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavolo::single_instance
