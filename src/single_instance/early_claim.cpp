// SPDX-License-Identifier: MIT
// Runs the name claim on a thread of its own and forwards calls once the plugin has a handler.
#include "single_instance/early_claim.h"

#include <mutex>
#include <system_error>

namespace tavolo::single_instance {

struct EarlyClaim::Forward {
  std::mutex mutex;
  CallHandler handler;
};

void EarlyClaim::start(std::string_view identifier, const std::string& address,
                       std::function<void()> on_first_copy) {
  auto names = service_names(identifier);
  if (!names) return;  // the plugin's own claim reports it
  forward_ = std::make_shared<Forward>();
  CallHandler forward = [target = forward_](std::vector<std::string> argv, std::string cwd) {
    std::scoped_lock lock(target->mutex);  // served one call at a time anyway
    if (target->handler) target->handler(std::move(argv), std::move(cwd));
  };
  try {
    outcome_ =
        std::async(std::launch::async, [address, names = std::move(*names), forward = std::move(forward),
                                        on_first_copy = std::move(on_first_copy)]() mutable {
          ClaimOutcome outcome = claim_name(address, names, std::move(forward));
          if (!std::holds_alternative<NameTaken>(outcome) && on_first_copy) on_first_copy();
          return outcome;
        });
  } catch (const std::system_error&) {
    forward_.reset();  // no thread: the plugin claims on the main thread
  }
}

ClaimOutcome EarlyClaim::finish(CallHandler handler) {
  ClaimOutcome outcome = outcome_.get();
  std::scoped_lock lock(forward_->mutex);
  forward_->handler = std::move(handler);
  return outcome;
}

}  // namespace tavolo::single_instance
