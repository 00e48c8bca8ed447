// SPDX-License-Identifier: MIT
#include "shell/commands/channel_data_commands.h"

#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

Result<Json> no_such_id(const Json& args, const char* what) {
  if (!args.contains("rid") && !args.contains("id")) return fail(std::string("argument 'rid' is missing"));
  const Json id = args.contains("rid") ? args["rid"] : args["id"];
  return fail(std::string(what) + " " + id.dump() + " does not exist");
}

class ChannelDataCommands : public CommandTable {
 public:
  ChannelDataCommands() : CommandTable("casco_channel") {
    // Replies always travel in the call's own answer, so no channel ever holds data.
    add("fetch", [](const Json& args, const CallContext&) { return no_such_id(args, "channel"); });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> make_channel_data_commands() { return std::make_unique<ChannelDataCommands>(); }

}  // namespace tavolo::shell::commands
