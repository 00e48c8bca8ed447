// SPDX-License-Identifier: MIT
#include "shell/commands/app_commands.h"

#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

class AppCommands : public CommandTable {
 public:
  explicit AppCommands(const content::AppContext& context) : CommandTable("app") {
    const auto answer = [this](std::string command, Json value) {
      add(std::move(command),
          [value = std::move(value)](const Json&, const CallContext&) -> Result<Json> { return value; });
    };
    answer("name", context.product_name);
    answer("version", context.version_text);
    answer("identifier", context.identifier);
    answer("casco_version", std::string(kShellVersion));
    answer("bundle_type", std::string(context.package_type()));
    answer("supports_multiple_windows", true);
    // Run events (resume, exit requested, …) are never sent to pages by this program, so a
    // registration has nothing to keep.
    answer("register_listener", nullptr);
    answer("remove_listener", nullptr);
  }
};

}  // namespace

std::unique_ptr<CommandGroup> make_app_commands(const content::AppContext& context) {
  return std::make_unique<AppCommands>(context);
}

}  // namespace tavolo::shell::commands
