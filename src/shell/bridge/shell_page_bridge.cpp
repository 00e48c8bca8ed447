// SPDX-License-Identifier: MIT
#include "shell/bridge/shell_page_bridge.h"

#include <glib.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "base/glib_owners.h"
#include "shell/bridge/call_decoding.h"
#include "shell/bridge/gate.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/window_event_names.h"
#include "shell/commands/builtin_groups.h"
#include "shell/commands/command_table.h"
#include "shell/z85.h"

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

// The channel-data group, through which large replies would reach pages. Replies always
// travel in the call's own answer, so no channel ever holds data.
class ChannelDataCommands : public commands::CommandTable {
 public:
  ChannelDataCommands() : CommandTable(std::string(webview::kChannelDataGroup)) {
    // Each fetch ends in an error, so a page asking for a channel gets a clear refusal and not an
    // unknown command.
    add("fetch", [](const commands::Json& args, const commands::CallContext&) -> Result<commands::Json> {
      // Either name is accepted. Arguments that are not an object contain neither, so they end
      // here as well.
      if (!args.contains("rid") && !args.contains("id"))
        return fail(std::string("argument 'rid' is missing"));
      // `rid` wins when both are given. dump() prints the value as JSON: the number 7 gives
      // "channel 7 does not exist", while the text "7" keeps its quotes.
      return fail("channel " + (args.contains("rid") ? args["rid"] : args["id"]).dump() + " does not exist");
    });
  }
};

content::PageResponse refusal(std::string text) { return answer(400, "text/plain", std::move(text)); }

content::PageResponse preflight_answer() {
  auto response = answer(204, "text/plain", "");
  // Every method: a call's method is its key, and the answer to a preflight names no key.
  response.headers.emplace_back("Access-Control-Allow-Methods", "*");
  // A browser sends the arguments header across origins only if it is named here.
  response.headers.emplace_back("Access-Control-Allow-Headers",
                                "Content-Type, " + std::string(webview::kCallArgumentsHeader));
  // Seconds: a browser may keep this answer for up to ten minutes.
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

// The key of pages that are not ours, derived one way from the InvokeKey (HMAC-SHA-256,
// 16 bytes, Z85), so that knowing it tells nothing about the InvokeKey.
std::string other_pages_key(const std::string& invoke_key) {
  // This text is the HMAC message and the InvokeKey is the HMAC key. The same InvokeKey always
  // yields the same derived key; changing the text changes it.
  constexpr std::string_view kPurpose = "call key of pages that are not ours";
  const GHmacPtr hmac(
      g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(invoke_key.data()), invoke_key.size()));
  g_hmac_update(hmac.get(), reinterpret_cast<const guchar*>(kPurpose.data()),
                static_cast<gssize>(kPurpose.size()));
  std::array<uint8_t, 32> digest{};
  // Both input and output: the buffer's size going in, the number of bytes written coming out.
  // SHA-256 fills all 32.
  gsize length = digest.size();
  g_hmac_get_digest(hmac.get(), digest.data(), &length);
  // Z85 turns 4 bytes into 5 characters and needs a multiple of 4, so the first 16 bytes of the
  // digest become 20 characters.
  return z85_encode(std::span<const uint8_t>(digest.data(), 16)).value_or("");
}

}  // namespace

// The listener callback refers to the app, which must therefore outlive the bridge. The writer for
// standard error starts no thread until its first line.
ShellPageBridge::ShellPageBridge(App& app, std::string os_name, const std::string& invoke_key)
    : app_(app),
      os_name_(std::move(os_name)),
      keys_{invoke_key, other_pages_key(invoke_key)},
      listeners_([&app](const std::string& webview_label, std::string script) {
        app.evaluate_in_webview(webview_label, std::move(script));
      }),
      stderr_lines_(STDERR_FILENO) {}

ShellPageBridge::~ShellPageBridge() {
  // The timer callback holds a bare pointer to this bridge, so a pending timer must go before the
  // bridge does. Zero means that none is pending.
  if (report_timer_ != 0) g_source_remove(report_timer_);
}

void ShellPageBridge::report_drop(const char* transport) {
  // A line that comes back is written now; otherwise a timer is armed so that the drop can still
  // be reported later. The writer's return value is ignored: with 16 lines already waiting, this
  // one is lost and the main thread is not held up.
  if (auto line = dropped_.on_drop(transport, DroppedCallReport::Clock::now()))
    stderr_lines_.write(std::move(*line));
  else
    arm_report_timer();
}

void ShellPageBridge::arm_report_timer() {
  const auto due = dropped_.due();
  // At most one timer is pending, and none is set when nothing is due.
  if (report_timer_ != 0 || !due) return;
  // Rounded up so the timer does not fire ahead of the due time: 1.2 ms left becomes 2 ms, where
  // truncating to 1 would wake too early.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - DroppedCallReport::Clock::now());
  // A due time already past gives a negative wait, which would turn into a huge unsigned delay;
  // clamping to 0 fires at the next chance.
  report_timer_ = g_timeout_add(
      static_cast<guint>(std::max<int64_t>(wait.count(), 0)),
      [](gpointer data) -> gboolean {
        auto* bridge = static_cast<ShellPageBridge*>(data);
        // Cleared first, because arm_report_timer does nothing while an id is set, and because
        // this source ends on return and the destructor must not remove its old id.
        bridge->report_timer_ = 0;
        if (auto line = bridge->dropped_.on_due(DroppedCallReport::Clock::now()))
          bridge->stderr_lines_.write(std::move(*line));
        // Sets a fresh timer if something is still due. Returning G_SOURCE_REMOVE ends only the
        // source now running, not the new one.
        bridge->arm_report_timer();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ShellPageBridge::register_group(std::unique_ptr<commands::CommandGroup> group) {
  // The first group under a name stays; a later namesake is destroyed on return.
  if (find_group(group->name()) == nullptr) groups_.push_back(std::move(group));
}

// The returned group remains owned by the bridge; null tells the gate that no such group exists.
commands::CommandGroup* ShellPageBridge::find_group(std::string_view name) const {
  for (const auto& group : groups_) {
    if (group->name() == name) return group.get();
  }
  return nullptr;
}

std::vector<webview::PageScript> ShellPageBridge::page_scripts(const std::string& window_label,
                                                               const std::string& webview_label) const {
  return shell_scripts(os_name_, keys_, window_label, webview_label);
}

// Tells which of the two keys a call carried, or nothing when it carried neither. handle_call
// passes the answer to run_call, which marks calls with the second key as remote for the gate.
auto ShellPageBridge::admit(std::optional<std::string_view> invoke_key) const -> std::optional<CallKey> {
  if (invoke_key_matches(invoke_key, keys_.local_pages)) return CallKey::OurPages;
  if (invoke_key_matches(invoke_key, keys_.other_pages)) return CallKey::OtherPages;
  return std::nullopt;
}

Result<nlohmann::json> ShellPageBridge::run_call(const CallEnvelope& call, CallKey key,
                                                 const webview::SchemeRequest& request) {
  commands::CallContext context;
  context.webview_label = request.webview_label;
  context.window = app_.window_of_webview(request.webview_label);
  // Without a window, or without a label for it, the label is left empty and the gate decides with
  // that.
  if (context.window) context.window_label = app_.window_label(*context.window).value_or("");

  // The gate comes before the arguments: a refused call is never decoded.
  const auto decision = decide(
      app_.context().permissions, [this](std::string_view name) { return find_group(name); },
      GateCall{call.key, context.window_label, context.webview_label, request.page_address,
               key == CallKey::OtherPages});
  // The text is copied into the error, so the refusal does not depend on the decision staying
  // alive.
  if (const auto* refused = std::get_if<Refusal>(&decision)) return fail(refused->text);
  // The size is known without reading: an oversized call, the exempt channel command's
  // included, is refused before a byte of it is decoded.
  TAVOLO_TRY(check_argument_size(call));
  const auto args = TAVOLO_TRY(decode_arguments(call.arguments));
  const auto& dispatch = std::get<Dispatch>(decision);
  // Turns JSON errors raised by a handler, such as a missing or mistyped argument, into a refusal;
  // other exceptions pass through.
  try {
    return dispatch.group->handle(dispatch.command, args, context);
  } catch (const nlohmann::json::exception& error) {
    return fail(std::string("invalid arguments: ") + error.what());
  }
}

// Script messages are acknowledged first and answered later by a script, while scheme requests get
// their result in the response itself. Both check the key before the envelope is decoded and then
// share run_call.
void ShellPageBridge::handle_call(webview::SchemeRequest request, webview::SchemeResponder respond) {
  if (request.transport == webview::CallTransport::ScriptMessage) {
    // This is the one response the request gets; the returns below must not respond again.
    respond(answer(204, "text/plain", ""));
    // A dropped or malformed message gets no answer: its callback number cannot be trusted.
    const auto key = admit(message_invoke_key(request));
    if (!key) return report_drop("message");
    // The message text is read only once the key has been admitted. Testing the reader first
    // avoids calling one that is not set.
    const std::string text = request.read_script_message ? request.read_script_message() : "";
    const auto message = decode_message_envelope(text);
    if (!message) return;
    const auto result = run_call(message->call, *key, request);
    const auto script =
        result ? call_answer_script(message->document, message->callback, true, *result)
               : call_answer_script(message->document, message->callback, false, result.error().message);
    // The view may show another page by now, so the script also carries the document that made the
    // call.
    app_.evaluate_in_webview(request.webview_label, script);
    return;
  }
  // Comes before the key check, so that a preflight is answered and not counted as a dropped call.
  if (is_preflight(request)) return respond(preflight_answer());
  const auto key = admit(request_invoke_key(request));
  if (!key) {
    report_drop("call");
    // Status 403 marks a call without a known key; refusals of admitted calls use 400.
    return respond(answer(403, "text/plain", "call dropped"));
  }
  // Only the envelope is decoded here; the arguments stay raw until run_call has passed the gate.
  const auto call = decode_request_envelope(request);
  if (!call) return respond(refusal(call.error().message));
  const auto result = run_call(*call, *key, request);
  if (!result) return respond(refusal(result.error().message));
  // Invalid UTF-8 is replaced, because the default handling would throw outside the catch in
  // run_call.
  respond(answer(200, "application/json",
                 result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void ShellPageBridge::on_window_event(const std::string& window_label, const WindowEvent& event) {
  // With AnyLabel, listeners aimed at this label in whatever kind get the event, as do those aimed
  // at everything.
  listeners_.emit_to(EventTarget{EventTarget::Kind::AnyLabel, window_label}, window_event_name(event),
                     window_event_payload(event));
  // Done after the emit, so the window's own listeners are still included in the delivery of its
  // end.
  if (std::holds_alternative<Destroyed>(event)) listeners_.forget_window(window_label);
}

bool ShellPageBridge::has_close_listener(const std::string& window_label) const {
  // Listeners aimed at everything do not count, although on_window_event would deliver the event
  // to them.
  return listeners_.listens_on_window(webview::kCloseRequestedEvent, window_label);
}

std::unique_ptr<ShellPageBridge> make_page_bridge(App& app, std::string os_name,
                                                  const std::string& invoke_key) {
  // Created first because the built-in groups take its listeners. Returning the owner moves only
  // the pointer, so the bridge and those listeners keep their address.
  auto bridge = std::make_unique<ShellPageBridge>(app, std::move(os_name), invoke_key);
  for (auto& group : commands::make_builtin_command_groups(app, bridge->listeners()))
    bridge->register_group(std::move(group));
  // Added last, so a built-in group with the same name would take precedence.
  bridge->register_group(std::make_unique<ChannelDataCommands>());
  return bridge;
}

}  // namespace tavolo::shell::bridge
