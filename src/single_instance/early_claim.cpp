// SPDX-License-Identifier: MIT
// Runs the name claim on a thread of its own and forwards calls once the plugin has a handler.
#include "single_instance/early_claim.h"

#include <mutex>
#include <optional>
#include <utility>

#include "base/own_thread.h"
#include "desktop/bus_wait.h"

namespace tavolo::single_instance {

// Shared by the launch and the claim's thread, which may outlive everything else: it waits
// for as long as a silent bus stays silent.
struct EarlyClaim::Shared {
  std::mutex mutex;
  desktop::BusWaiter changed;  // the launch's wait on the claim's thread
  bool bus_settled = false;
  bool decided = false;  // the outcome below is there for finish() to take
  ClaimOutcome outcome;
  CallHandler handler;  // calls of the name, from finish() on
  bool finished = false;
  LateOutcome on_late;               // set by finish()
  std::optional<ClaimOutcome> late;  // a late outcome that came before finish()
};

namespace {

desktop::BusState found_on_bus(const ClaimOutcome& outcome) {
  if (const auto* none = std::get_if<BusUnavailable>(&outcome))
    return none->unanswered ? desktop::BusState::Slow : desktop::BusState::None;
  return desktop::BusState::Answering;
}

bool wait_on_claim(EarlyClaim::Shared& shared, const bool& flag) {
  return shared.changed.wait(
      [&shared, &flag] {
        std::scoped_lock lock(shared.mutex);
        return flag;
      },
      desktop::BusDeadline::never());  // each of the claim's own steps has its deadline
}

void run_claim(const std::shared_ptr<EarlyClaim::Shared>& shared, NameClaim& claim,
               const EarlyClaim::SettleBus& settle, const std::function<void()>& on_first_copy) {
  ClaimOutcome outcome = claim.try_within(desktop::kBusAnswerLimit);
  const desktop::BusState found = found_on_bus(outcome);
  auto* owner = std::get_if<std::unique_ptr<NameOwner>>(&outcome);
  if (settle) settle(found, owner != nullptr);
  if (owner) (*owner)->serve();
  {
    std::scoped_lock lock(shared->mutex);
    shared->bus_settled = true;
  }
  shared->changed.wake();
  if (!std::holds_alternative<NameTaken>(outcome) && on_first_copy) on_first_copy();
  {
    std::scoped_lock lock(shared->mutex);
    shared->outcome = std::move(outcome);
    shared->decided = true;
  }
  shared->changed.wake();
  if (found != desktop::BusState::Slow) return;

  // The window goes on without the bus; the claim goes on waiting for it, and a bus that was
  // only slow gets the name (or hands this copy over) as soon as it answers.
  ClaimOutcome late = claim.wait_without_limit();
  if (std::holds_alternative<BusUnavailable>(late)) return;
  if (auto* late_owner = std::get_if<std::unique_ptr<NameOwner>>(&late)) (*late_owner)->serve();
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

void EarlyClaim::start(std::string_view identifier, const std::string& address, SettleBus settle,
                       std::function<void()> on_first_copy) {
  auto names = service_names(identifier);
  if (!names) return;  // the plugin's own claim reports it
  auto shared = std::make_shared<Shared>();
  CallHandler forward = [shared](std::vector<std::string> argv, std::string cwd) {
    std::scoped_lock lock(shared->mutex);  // served one call at a time anyway
    if (shared->handler) shared->handler(std::move(argv), std::move(cwd));
  };
  auto thread = OwnThread::start(
      "name-claim", [shared, address, names = std::move(*names), forward = std::move(forward),
                     settle = std::move(settle), on_first_copy = std::move(on_first_copy)]() mutable {
        NameClaim claim(address, names, std::move(forward));
        run_claim(shared, claim, settle, on_first_copy);
      });
  if (!thread) return;  // no thread: the plugin claims on the main thread
  thread->detach();
  shared_ = std::move(shared);
}

void EarlyClaim::wait_for_bus() {
  if (shared_) wait_on_claim(*shared_, shared_->bus_settled);
}

ClaimOutcome EarlyClaim::finish(CallHandler handler, LateOutcome on_late) {
  wait_on_claim(*shared_, shared_->decided);
  std::unique_lock lock(shared_->mutex);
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
