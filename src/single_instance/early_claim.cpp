// SPDX-License-Identifier: MIT
// Runs the name claim on a thread of its own and forwards calls once the plugin has a handler.
#include "single_instance/early_claim.h"

#include <pthread.h>

#include <mutex>
#include <system_error>

#include "base/thread_stack.h"

namespace tavolo::single_instance {

struct EarlyClaim::Forward {
  std::mutex mutex;
  CallHandler handler;
};

void EarlyClaim::start(std::string_view identifier, const std::string& address, Steps steps) {
  auto names = service_names(identifier);
  if (!names) return;  // the plugin's own claim reports it
  forward_ = std::make_shared<Forward>();
  CallHandler forward = [target = forward_](std::vector<std::string> argv, std::string cwd) {
    std::scoped_lock lock(target->mutex);  // served one call at a time anyway
    if (target->handler) target->handler(std::move(argv), std::move(cwd));
  };
  auto settled = std::make_shared<std::promise<void>>();
  try {
    bus_settled_ = settled->get_future();
    outcome_ =
        std::async(std::launch::async, [address, names = std::move(*names), forward = std::move(forward),
                                        settled, steps = std::move(steps)]() mutable {
          pthread_setname_np(pthread_self(), "name-claim");
          const ThreadStackReport overflow_report("name-claim");
          ClaimOutcome outcome = claim_name(address, names, std::move(forward));
          const auto* none = std::get_if<BusUnavailable>(&outcome);
          bool unanswered = none && none->unanswered;
          const bool owner = std::holds_alternative<std::unique_ptr<NameOwner>>(outcome);
          if (owner && steps.on_bus_answered && !steps.on_bus_answered()) unanswered = true;
          if (unanswered && steps.on_bus_unanswered) steps.on_bus_unanswered();
          settled->set_value();
          if (!std::holds_alternative<NameTaken>(outcome) && steps.on_first_copy) steps.on_first_copy();
          return outcome;
        });
  } catch (const std::system_error&) {
    forward_.reset();  // no thread: the plugin claims on the main thread
    bus_settled_ = {};
  }
}

void EarlyClaim::wait_for_bus() {
  if (bus_settled_.valid()) bus_settled_.wait();
}

ClaimOutcome EarlyClaim::finish(CallHandler handler) {
  ClaimOutcome outcome = outcome_.get();
  std::scoped_lock lock(forward_->mutex);
  forward_->handler = std::move(handler);
  return outcome;
}

}  // namespace tavolo::single_instance
