// SPDX-License-Identifier: MIT
// Runs the name claim on a thread of its own and forwards calls once the plugin has a handler.
#include "single_instance/early_claim.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/thread_stack.h"

namespace tavolo::single_instance {

// Shared by the launch and the claim's thread, which may outlive everything else: it waits
// for as long as a silent bus stays silent.
struct EarlyClaim::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool bus_settled = false;
  bool decided = false;  // the outcome below is there for finish() to take
  ClaimOutcome outcome;
  CallHandler handler;  // calls of the name, from finish() on
  bool finished = false;
  LateOutcome on_late;               // set by finish()
  std::optional<ClaimOutcome> late;  // a late outcome that came before finish()
};

namespace {

void run_claim(const std::shared_ptr<EarlyClaim::Shared>& shared, NameClaim& claim,
               EarlyClaim::Steps& steps) {
  ClaimOutcome outcome = claim.try_within(kBusAnswerLimit);
  const auto* none = std::get_if<BusUnavailable>(&outcome);
  const bool slow = none && none->unanswered;
  bool unanswered = slow;
  const bool owner = std::holds_alternative<std::unique_ptr<NameOwner>>(outcome);
  if (owner && steps.on_bus_answered && !steps.on_bus_answered()) unanswered = true;
  if (unanswered && steps.on_bus_unanswered) steps.on_bus_unanswered();
  {
    std::scoped_lock lock(shared->mutex);
    shared->bus_settled = true;
  }
  shared->changed.notify_all();
  if (!std::holds_alternative<NameTaken>(outcome) && steps.on_first_copy) steps.on_first_copy();
  {
    std::scoped_lock lock(shared->mutex);
    shared->outcome = std::move(outcome);
    shared->decided = true;
  }
  shared->changed.notify_all();
  if (!slow) return;

  // The window goes on without the bus; the claim goes on waiting for it, and a bus that was
  // only slow gets the name (or hands this copy over) as soon as it answers.
  ClaimOutcome late = claim.wait_without_limit();
  if (std::holds_alternative<BusUnavailable>(late)) return;
  EarlyClaim::LateOutcome on_late;
  {
    std::scoped_lock lock(shared->mutex);
    if (!shared->finished) {
      shared->late = std::move(late);
      return;
    }
    on_late = shared->on_late;
  }
  if (on_late) on_late(std::move(late));
}

}  // namespace

void EarlyClaim::start(std::string_view identifier, const std::string& address, Steps steps) {
  auto names = service_names(identifier);
  if (!names) return;  // the plugin's own claim reports it
  auto shared = std::make_shared<Shared>();
  CallHandler forward = [shared](std::vector<std::string> argv, std::string cwd) {
    std::scoped_lock lock(shared->mutex);  // served one call at a time anyway
    if (shared->handler) shared->handler(std::move(argv), std::move(cwd));
  };
  try {
    std::thread([shared, address, names = std::move(*names), forward = std::move(forward),
                 steps = std::move(steps)]() mutable {
      pthread_setname_np(pthread_self(), "name-claim");
      const ThreadStackReport overflow_report("name-claim");
      NameClaim claim(address, names, std::move(forward));
      run_claim(shared, claim, steps);
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: the plugin claims on the main thread
  }
  shared_ = std::move(shared);
}

void EarlyClaim::wait_for_bus() {
  if (!shared_) return;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->bus_settled; });
}

ClaimOutcome EarlyClaim::finish(CallHandler handler, LateOutcome on_late) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [this] { return shared_->decided; });
  ClaimOutcome outcome = std::move(shared_->outcome);
  shared_->handler = std::move(handler);
  shared_->on_late = std::move(on_late);
  shared_->finished = true;
  std::optional<ClaimOutcome> late = std::exchange(shared_->late, std::nullopt);
  const LateOutcome deliver = late ? shared_->on_late : nullptr;
  lock.unlock();
  if (late && deliver) deliver(std::move(*late));
  return outcome;
}

}  // namespace tavolo::single_instance
