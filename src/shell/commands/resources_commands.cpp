// SPDX-License-Identifier: MIT
#include "shell/commands/resources_commands.h"

#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

// Offers one command, close, which hands the call and its arguments to the shared WindowResources
// object and answers null on success.
class ResourcesCommands : public CommandTable {
 public:
  explicit ResourcesCommands(std::shared_ptr<WindowResources> resources)
      : CommandTable("resources"), resources_(std::move(resources)) {
    // The handler reaches resources_ through this, so it must not run after the group is
    // destroyed. A failed close is returned as the answer.
    add("close", [this](const Json& args, const CallContext& call) -> Result<Json> {
      TAVOLO_TRY(resources_->close(call, args));
      return Json();
    });
  }

 private:
  std::shared_ptr<WindowResources> resources_;
};

}  // namespace

std::unique_ptr<CommandGroup> make_resources_commands(std::shared_ptr<WindowResources> resources) {
  return std::make_unique<ResourcesCommands>(std::move(resources));
}

}  // namespace tavolo::shell::commands
