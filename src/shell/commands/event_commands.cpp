// SPDX-License-Identifier: MIT
#include "shell/commands/event_commands.h"

#include "shell/commands/command_table.h"
#include "webview/page_call_protocol.h"

namespace tavolo::shell::commands {
namespace {

// Lets pages register, remove and send events through the bridge's listener store, to which the
// group holds only a reference. Each command reads its arguments first, and the first bad one ends
// the call with its sentence before the store is touched. Listening and unlistening pass on the
// calling view's label; the two emits do not say who sent the event.
Result<std::string> event_arg(const Json& args) {
  auto event = text_arg(args, std::string(webview::kEventArgument).c_str());
  if (event && !bridge::is_valid_event_name(*event))
    return fail("event names use only letters, digits, '-', '/', ':' and '_'");
  return event;
}

// Only a number parsed as unsigned passes: 7 is taken, while -1, 7.0 and "7" are refused.
Result<uint64_t> id_arg(const Json& args, std::string_view argument) {
  const std::string name(argument);
  if (!args.is_object() || !args.contains(name) || !args[name].is_number_unsigned())
    return fail("argument '" + name + "' must be a whole number");
  return args[name].get<uint64_t>();
}

// A missing payload becomes null instead of an error, so an event can be sent by name alone.
Json payload_arg(const Json& args) {
  return args.is_object() ? args.value(std::string(webview::kPayloadArgument), Json()) : Json();
}

// Json::value throws on anything but an object; CommandTable::handle has refused such arguments
// before a handler runs. A missing target reaches the parser as null.
Result<bridge::EventTarget> target_arg(const Json& args) {
  return bridge::parse_event_target(args.value(std::string(webview::kTargetArgument), Json()));
}

class EventCommands : public CommandTable {
 public:
  explicit EventCommands(bridge::PageListeners& listeners) : CommandTable("event") {
    add("listen", [&listeners](const Json& args, const CallContext& call) -> Result<Json> {
      const auto event = TAVOLO_TRY(event_arg(args));
      const auto target = TAVOLO_TRY(target_arg(args));
      const auto handler = TAVOLO_TRY(id_arg(args, webview::kHandlerArgument));
      return Json(listeners.listen(event, target, call.window_label, call.webview_label, handler));
    });
    add("unlisten", [&listeners](const Json& args, const CallContext& call) -> Result<Json> {
      const auto event = TAVOLO_TRY(event_arg(args));
      const auto id = TAVOLO_TRY(id_arg(args, webview::kEventIdArgument));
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
      const auto target = TAVOLO_TRY(target_arg(args));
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
