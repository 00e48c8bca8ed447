// SPDX-License-Identifier: MIT
#include "shell/commands/event_commands.h"

#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

Result<std::string> event_arg(const Json& args) {
  auto event = text_arg(args, "event");
  if (event && !bridge::is_valid_event_name(*event))
    return fail("event names use only letters, digits, '-', '/', ':' and '_'");
  return event;
}

Result<uint64_t> id_arg(const Json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_number_unsigned())
    return fail(std::string("argument '") + name + "' must be a whole number");
  return args[name].get<uint64_t>();
}

Json payload_arg(const Json& args) { return args.is_object() ? args.value("payload", Json()) : Json(); }

class EventCommands : public CommandTable {
 public:
  explicit EventCommands(bridge::PageListeners& listeners) : CommandTable("event") {
    add("listen", [&listeners](const Json& args, const CallContext& call) -> Result<Json> {
      const auto event = TAVOLO_TRY(event_arg(args));
      const auto target = TAVOLO_TRY(bridge::parse_event_target(args.value("target", Json())));
      const auto handler = TAVOLO_TRY(id_arg(args, "handler"));
      return Json(listeners.listen(event, target, call.window_label, call.webview_label, handler));
    });
    add("unlisten", [&listeners](const Json& args, const CallContext& call) -> Result<Json> {
      const auto event = TAVOLO_TRY(event_arg(args));
      const auto id = TAVOLO_TRY(id_arg(args, "eventId"));
      listeners.unlisten(event, id, call.webview_label);
      return Json();
    });
    add("emit", [&listeners](const Json& args, const CallContext&) -> Result<Json> {
      const auto event = TAVOLO_TRY(event_arg(args));
      listeners.emit(event, payload_arg(args));
      return Json();
    });
    add("emit_to", [&listeners](const Json& args, const CallContext&) -> Result<Json> {
      const auto event = TAVOLO_TRY(event_arg(args));
      const auto target = TAVOLO_TRY(bridge::parse_event_target(args.value("target", Json())));
      listeners.emit_to(target, event, payload_arg(args));
      return Json();
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> make_event_commands(bridge::PageListeners& listeners) {
  return std::make_unique<EventCommands>(listeners);
}

}  // namespace tavolo::shell::commands
