// SPDX-License-Identifier: MIT
#include "shell/bridge/page_bridge_impl.h"

#include <cstdio>

#include "shell/bridge/call_decoding.h"
#include "shell/bridge/gate.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/window_event_names.h"
#include "shell/commands/builtin_groups.h"
#include "shell/commands/small_groups.h"

namespace tavolo::shell::bridge {
namespace {

// Pages of any origin call over the `ipc` scheme; the call key and the gate decide, so the
// answer itself may be read by the calling page whatever its origin.
content::PageResponse answer(int status, std::string content_type, std::string body) {
  content::PageResponse response;
  response.status = status;
  response.content_type = std::move(content_type);
  response.headers = {{"Access-Control-Allow-Origin", "*"}};
  response.body = std::move(body);
  return response;
}

// Each refusal leaves as status 400 with its text as a plain body, while a result leaves as 200
// with JSON, so the status alone tells the two apart.
content::PageResponse refusal(std::string text) { return answer(400, "text/plain", std::move(text)); }

content::PageResponse preflight_answer() {
  // Starts from answer() so the origin header is already in the list; the headers below are added
  // to it and must not replace it.
  auto response = answer(204, "text/plain", "");
  response.headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
  // The call key travels in a header of its own, and a browser sends such a header across origins
  // only if the preflight answer names it.
  response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, " + std::string(kCallKeyHeader));
  // In seconds: the browser may reuse this answer for up to ten minutes before it asks again.
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

}  // namespace

// The listener callback keeps a reference to the app, so the app must outlive this bridge.
ShellPageBridge::ShellPageBridge(App& app, std::string os_name, std::string invoke_key)
    : app_(app),
      os_name_(std::move(os_name)),
      invoke_key_(std::move(invoke_key)),
      listeners_([&app](const std::string& webview_label, std::string script) {
        app.evaluate_in_webview(webview_label, std::move(script));
      }) {}

void ShellPageBridge::register_group(std::unique_ptr<commands::CommandGroup> group) {
  // The first group registered under a name wins; a later one with the same name is destroyed when
  // this call returns.
  if (find_group(group->name()) == nullptr) groups_.push_back(std::move(group));
}

// The bridge keeps ownership of the returned group. The pointer stays valid while more groups are
// added, because the vector holds owners and not the groups themselves.
commands::CommandGroup* ShellPageBridge::find_group(std::string_view name) const {
  for (const auto& group : groups_) {
    if (group->name() == name) return group.get();
  }
  return nullptr;
}

std::vector<std::string> ShellPageBridge::page_scripts(const std::string& window_label,
                                                       const std::string& webview_label) const {
  return shell_scripts(os_name_, invoke_key_, window_label, webview_label);
}

// Has three outcomes: no value when the call key did not match, an error holding the refusal text,
// or the JSON result. handle_call has to test the outer optional before the inner result.
std::optional<Result<nlohmann::json>> ShellPageBridge::run_call(const PageCall& call,
                                                               const webview::SchemeRequest& request) {
  // Comes first, so a call with a wrong key reaches neither the gate nor a group.
  if (!invoke_key_matches(call.invoke_key, invoke_key_)) {
    // Neither key is printed: the expected one is a secret, the given one may be close to it.
    std::fputs("page bridge: the call key did not match; the call was dropped\n", stderr);
    return std::nullopt;
  }
  commands::CallContext context;
  context.webview_label = request.webview_label;
  context.window = app_.window_of_webview(request.webview_label);
  // The label stays empty when the view has no window or the window has no label; the gate is
  // still asked and decides with that empty label.
  if (context.window) context.window_label = app_.window_label(*context.window).value_or("");

  const auto decision = decide(app_.context().permissions, [this](std::string_view name) { return find_group(name); },
                               GateCall{call.key, context.window_label, context.webview_label, request.page_address});
  if (const auto* refused = std::get_if<Refusal>(&decision)) return fail(refused->text);
  const auto& dispatch = std::get<Dispatch>(decision);
  // Reading a missing or mistyped argument can make the JSON library throw. That becomes a refusal
  // here; other exception types pass through to the caller.
  try {
    return dispatch.group->handle(dispatch.command, call.args, context);
  } catch (const nlohmann::json::exception& error) {
    return fail(std::string("invalid arguments: ") + error.what());
  }
}

void ShellPageBridge::handle_call(webview::SchemeRequest request, webview::SchemeResponder respond) {
  if (request.method == kMessageMethod) {
    // The request is answered at once with an empty 204, and the outcome follows later as a script
    // run in the view. Nothing further in this branch may call respond.
    respond(answer(204, "text/plain", ""));
    // A malformed or dropped message gets no answer: its callback number cannot be trusted.
    const auto message = decode_message_call(request.body);
    if (!message) return;
    const auto result = run_call(message->call, request);
    if (!result) return;
    // One dereference reaches the result inside the optional, the second its JSON value; a failed
    // result sends its message with the success flag false.
    const auto script = *result ? call_answer_script(message->callback, true, **result)
                                : call_answer_script(message->callback, false, result->error().message);
    app_.evaluate_in_webview(request.webview_label, script);
    return;
  }
  // Must precede decoding: a preflight only asks for permission and holds no call to decode.
  if (is_preflight(request)) return respond(preflight_answer());
  const auto call = decode_page_call(request);
  if (!call) return respond(refusal(call.error().message));
  const auto result = run_call(*call, request);
  if (!result) return respond(answer(403, "text/plain", "call dropped"));
  if (!*result) return respond(refusal(result->error().message));
  // Compact output. Invalid UTF-8 in a result is replaced, since the default handling would throw
  // here, outside the catch in run_call.
  respond(answer(200, "application/json", (*result)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void ShellPageBridge::on_window_event(const std::string& window_label, const WindowEvent& event) {
  listeners_.emit_to(EventTarget{EventTarget::Kind::AnyLabel, window_label}, window_event_name(event),
                     window_event_payload(event));
  // Forgetting comes after the emit, so listeners living in the destroyed window are still
  // included in this last delivery.
  if (std::holds_alternative<Destroyed>(event)) listeners_.forget_window(window_label);
}

// Only listeners aimed at this label as a window, or as a window with its view, count; one aimed
// at everything does not.
bool ShellPageBridge::has_close_listener(const std::string& window_label) const {
  return listeners_.listens_on_window(kCloseRequestedEvent, window_label);
}

// The bridge is built before the built-in groups because they are handed its listeners. The
// channel group comes last, so it is discarded if a built-in group already has its name.
std::unique_ptr<ShellPageBridge> make_page_bridge(App& app, std::string os_name, std::string invoke_key) {
  auto bridge = std::make_unique<ShellPageBridge>(app, std::move(os_name), std::move(invoke_key));
  for (auto& group : commands::make_builtin_command_groups(app, bridge->listeners()))
    bridge->register_group(std::move(group));
  bridge->register_group(commands::make_channel_data_commands());
  return bridge;
}

}  // namespace tavolo::shell::bridge
