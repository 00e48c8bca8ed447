// SPDX-License-Identifier: MIT
// The plugin that ties the name claim, the hand-over and the activation to the shell.
#include "single_instance/single_instance.h"

#include <cstdlib>

#include "desktop/session_bus_address.h"
#include "shell/app.h"
#include "single_instance/activation.h"
#include "single_instance/hand_over.h"
#include "single_instance/name_owner.h"

namespace tavolo::single_instance {
namespace {

std::string no_answer_message(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "a Tavolo já aberta não respondeu em " + std::to_string(seconds) +
         " segundos; encerre-a e abra de novo";
}

// Requests for the name in one launch: the first, and again each time its owner turns out
// to have gone before it could be handed anything.
constexpr int kClaimAttempts = 3;

class SingleInstancePlugin final : public shell::Plugin {
 public:
  explicit SingleInstancePlugin(PluginOptions options) : options_(std::move(options)) {
    if (!options_.on_activation) options_.on_activation = activate_main_window;
    if (!options_.argument_vector) options_.argument_vector = own_argument_vector;
    if (!options_.working_directory) options_.working_directory = own_working_directory;
  }

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(shell::App& app) override {
    auto names = TAVOLO_TRY(service_names(app.context().identifier));
    const std::string address = desktop::session_bus_address();

    auto on_call = [&app, activation = options_.on_activation](std::vector<std::string> argv,
                                                               std::string cwd) {
      activation(app, std::move(argv), std::move(cwd));
    };
    auto outcome = options_.early_claim && options_.early_claim->started()
                       ? options_.early_claim->finish(on_call,
                                                      [this, &app, names](ClaimOutcome late) {
                                                        take_late_outcome(app, names, std::move(late));
                                                      })
                       : claim_name(address, names, on_call);
    for (int claims = 1;; ++claims) {
      auto* taken = std::get_if<NameTaken>(&outcome);
      if (!taken) break;
      // The refused connection carries the call: a second one would cost a connect,
      // authentication and greeting more.
      const HandOverOutcome handed =
          hand_over(std::move(taken->connection), names, options_.argument_vector(),
                    options_.working_directory(), options_.hand_over_limit);
      // The owner left between our request and the call (a copy closing as this one starts):
      // nobody was handed anything, so the name is asked for again rather than ending with
      // nothing shown.
      if (handed == HandOverOutcome::OwnerGone && claims < kClaimAttempts) {
        outcome = claim_name(address, names, on_call);
        continue;
      }
      // A copy we cannot reach holds the name: opening a window of our own would put two
      // copies on one web data directory, and the frozen one would still raise its window
      // when it wakes. So the user is told, and this launch ends with a failure status.
      if (handed == HandOverOutcome::NoAnswer) return fail(no_answer_message(options_.hand_over_limit));
      app.cleanup_before_exit();
      std::exit(0);
    }
    if (auto* owner = std::get_if<std::unique_ptr<NameOwner>>(&outcome)) owner_ = std::move(*owner);
    // Without a usable bus the program runs alone; that is not worth a message.
    return {};
  }

  void on_exit() override {
    if (owner_) owner_->release_name();
  }

 private:
  // A bus that was slow at launch has answered at last (on the claim's thread): the name is
  // ours, and the rest of the bus is taken up on the main thread; or another copy took it
  // meanwhile, and this one hands over and ends like any second launch, its window with it,
  // so that one copy runs on the web data.
  void take_late_outcome(shell::App& app, const ServiceNames& names, ClaimOutcome late) {
    if (auto* owner = std::get_if<std::unique_ptr<NameOwner>>(&late)) {
      auto held = std::make_shared<std::unique_ptr<NameOwner>>(std::move(*owner));
      (void)app.post([this, held] {
        owner_ = std::move(*held);
        if (options_.on_bus_answered_late) options_.on_bus_answered_late();
      });
      return;
    }
    auto* taken = std::get_if<NameTaken>(&late);
    if (!taken) return;
    const HandOverOutcome handed = hand_over(std::move(taken->connection), names, options_.argument_vector(),
                                             options_.working_directory(), options_.hand_over_limit);
    // An owner that does not answer, or has gone, leaves this copy running on its own.
    if (handed != HandOverOutcome::Done) return;
    (void)app.post([&app] {
      app.cleanup_before_exit();
      std::exit(0);
    });
  }

  PluginOptions options_;
  std::unique_ptr<NameOwner> owner_;  // the first copy's connection, kept for the process's life
};

}  // namespace

std::unique_ptr<shell::Plugin> make_plugin(PluginOptions options) {
  return std::make_unique<SingleInstancePlugin>(std::move(options));
}

}  // namespace tavolo::single_instance
