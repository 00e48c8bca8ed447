// SPDX-License-Identifier: MIT
// Every name a page can see or send, and every field both sides of a page call read, in one
// place: the call scheme and its headers, the script message handler and its lines, the
// document id, the command keys and their arguments, the globals the shell's page scripts
// define, the events pages listen to and the message that delivers one. The engine registers
// the scheme and the handler; the shell's bridge writes the page side, reads the calls and
// emits the events. The page scripts (`page_scripts/*.js`) name these through the slots of
// webview/page_contract.h, never by their text. The shell's interface to pages is called
// "Casco": `window.casco`, the `casco://` events, the `Casco-*` headers.
//
// A call travels one of two ways:
//   - a request to kCallBase + percent-encoded command key whose method carries the call key
//     (call_method_of_key) and whose kCallArgumentsHeader the percent-encoded JSON arguments;
//     there is no body, because request bodies are never read (the engine's body accessor
//     crashes on Blob and FormData);
//   - for pages whose content policy forbids fetching `ipc:` addresses, a script message to
//     kMessageHandlerName: [key codes, text of the lines MessageLine names], the call
//     key as an array of its character codes. Numbers are read one by one and the array's
//     length first, so the key is known without converting any text, and the text is
//     converted only once the key has matched; a message of any other shape is dropped
//     untouched. (A byte array would not do: the engine hands it over as a plain object.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace tavolo::webview {

inline constexpr std::string_view kCallScheme = "ipc";
inline constexpr std::string_view kCallBase = "ipc://localhost/";
inline constexpr std::string_view kMessageHandlerName = "ipc";
inline constexpr std::string_view kCallArgumentsHeader = "Casco-Invoke-Arguments";

// The call key rides in the request method, which is known without reading a header: the
// engine converts a request's whole header list on the first look at any header, so a keyless
// call with a 32 MiB header is refused at no cost of ours. A method is an HTTP token, which
// the key's Z85 text is not: it travels as kCallMethodPrefix + the key's bytes in lowercase
// hex. The method is as secret as the key; the page never gets to see a request's method.
inline constexpr std::string_view kCallMethodPrefix = "CASCO-";
inline constexpr size_t kMaxCallKeyBytes = 64;

inline std::string call_method_of_key(std::string_view key) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string method(kCallMethodPrefix);
  for (const unsigned char byte : key) {
    method += kDigits[byte >> 4];
    method += kDigits[byte & 0xf];
  }
  return method;
}

// The key a call method carries; none for any other method, and for a key longer than
// kMaxCallKeyBytes (no key is that long).
inline std::optional<std::string> key_of_call_method(std::string_view method) {
  if (!method.starts_with(kCallMethodPrefix)) return std::nullopt;
  const std::string_view digits = method.substr(kCallMethodPrefix.size());
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 2 * kMaxCallKeyBytes) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string key;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = value(digits[i]);
    const int low = value(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key += static_cast<char>((high << 4) | low);
  }
  return key;
}

static_assert(kCallBase.starts_with(kCallScheme) && kCallBase.substr(kCallScheme.size()).starts_with("://"));

// A command key names a group's command: kCommandKeyPrefix + group + kCommandKeySeparator +
// command ("plugin:window|title"). The permission set spells its keys the same way.
inline constexpr std::string_view kCommandKeyPrefix = "plugin:";
inline constexpr char kCommandKeySeparator = '|';

constexpr bool is_command_key(std::string_view key, std::string_view group, std::string_view command) {
  return key.size() == kCommandKeyPrefix.size() + group.size() + 1 + command.size() &&
         key.starts_with(kCommandKeyPrefix) && key.substr(kCommandKeyPrefix.size(), group.size()) == group &&
         key[kCommandKeyPrefix.size() + group.size()] == kCommandKeySeparator && key.ends_with(command);
}

// The shell's internal command through which large replies would reach pages.
inline constexpr std::string_view kChannelDataGroup = "casco_channel";
inline constexpr std::string_view kChannelDataKey = "plugin:casco_channel|fetch";
static_assert(is_command_key(kChannelDataKey, kChannelDataGroup, "fetch"));

// The commands behind `window.casco.listen` and the function it resolves to.
inline constexpr std::string_view kListenKey = "plugin:event|listen";
inline constexpr std::string_view kUnlistenKey = "plugin:event|unlisten";
static_assert(is_command_key(kListenKey, "event", "listen") &&
              is_command_key(kUnlistenKey, "event", "unlisten"));

// The properties of `window` that the shell's page scripts define: the page's interface
// (`invoke`, `listen`), and the frozen functions and values behind it.
inline constexpr std::string_view kPageInterfaceGlobal = "casco";
inline constexpr std::string_view kInvokeGlobal = "__CASCO_INVOKE__";    // (command, args) → promise
inline constexpr std::string_view kResolveGlobal = "__CASCO_RESOLVE__";  // answers to script messages
inline constexpr std::string_view kEventGlobal = "__CASCO_EVENT__";      // hands one event to its handler
inline constexpr std::string_view kLabelsGlobal = "__CASCO_LABELS__";    // {window, webview}
inline constexpr std::string_view kOsGlobal = "__CASCO_OS__";            // the operating system's name
inline constexpr std::string_view kShellMarkerGlobal = "isCasco";        // true: the page runs in the shell

// The shell writes the globals and the command keys into its page scripts as they are, inside
// quotes and after `window.`: they must stay plain words that need no escaping there.
constexpr bool is_plain_script_name(std::string_view name, bool identifier) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word && (identifier || (c != ':' && c != '|'))) return false;
  }
  return true;
}
static_assert(is_plain_script_name(kPageInterfaceGlobal, true) && is_plain_script_name(kInvokeGlobal, true) &&
              is_plain_script_name(kResolveGlobal, true) && is_plain_script_name(kEventGlobal, true) &&
              is_plain_script_name(kLabelsGlobal, true) && is_plain_script_name(kOsGlobal, true) &&
              is_plain_script_name(kShellMarkerGlobal, true));
static_assert(is_plain_script_name(kListenKey, false) && is_plain_script_name(kUnlistenKey, false));
static_assert(!is_plain_script_name("a'b", false) && !is_plain_script_name("a:b", true) &&
              !is_plain_script_name("1a", true) && !is_plain_script_name("", false));

// The events the shell emits to pages.
inline constexpr std::string_view kCloseRequestedEvent = "casco://close-requested";
inline constexpr std::string_view kDestroyedEvent = "casco://destroyed";
inline constexpr std::string_view kFocusEvent = "casco://focus";
inline constexpr std::string_view kBlurEvent = "casco://blur";
inline constexpr std::string_view kMoveEvent = "casco://move";
inline constexpr std::string_view kResizeEvent = "casco://resize";
inline constexpr std::string_view kScaleChangeEvent = "casco://scale-change";
inline constexpr std::string_view kThemeChangedEvent = "casco://theme-changed";
inline constexpr std::string_view kDragEnterEvent = "casco://drag-enter";
inline constexpr std::string_view kDragOverEvent = "casco://drag-over";
inline constexpr std::string_view kDragDropEvent = "casco://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "casco://drag-leave";
inline constexpr std::string_view kMenuActivatedEvent = "casco://menu-activated";

// A script message's text: these lines, in this order, each ended by kMessageLineSeparator but
// the last. Each line is named as the key script holds it, which writes the message by joining
// these names (the MESSAGE_LINES slot of webview/page_contract.h).
enum class MessageLine : size_t { Document, Callback, Command, Arguments };
inline constexpr std::string_view kMessageLineNames[] = {"documentId", "callback", "command", "args"};
inline constexpr char kMessageLineSeparator = '\n';
inline constexpr size_t kMessageLineCount = std::size(kMessageLineNames);
static_assert(static_cast<size_t>(MessageLine::Arguments) + 1 == kMessageLineCount);

// A document's own id, which the key script makes once per document: kDocumentIdWords random
// 32-bit words, each written in base kDocumentIdRadix (digits, then a to z) and joined.
inline constexpr int kDocumentIdWords = 4;
inline constexpr int kDocumentIdRadix = 36;
inline constexpr size_t kMaxDocumentIdLength = 64;

constexpr int document_id_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return kDocumentIdRadix;  // no digit
}

constexpr bool is_document_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxDocumentIdLength) return false;
  for (const char c : id)
    if (document_id_digit(c) >= kDocumentIdRadix) return false;
  return true;
}

// The longest id the script can make fits the limit with room to spare.
constexpr size_t digits_of_largest_word() {
  size_t digits = 0;
  for (uint64_t rest = 0xffffffffu; rest > 0; rest /= kDocumentIdRadix) ++digits;
  return digits;
}
static_assert(kDocumentIdRadix >= 2 && kDocumentIdRadix <= 36);
static_assert(kDocumentIdWords * digits_of_largest_word() <= kMaxDocumentIdLength);
static_assert(is_document_id("1z141z3") && !is_document_id("A") && !is_document_id(""));

// The arguments of the `event` group's commands (kListenKey, kUnlistenKey, emit, emit_to).
inline constexpr std::string_view kEventArgument = "event";      // the event's name
inline constexpr std::string_view kTargetArgument = "target";    // an event target, below
inline constexpr std::string_view kHandlerArgument = "handler";  // the page's number for its handler
inline constexpr std::string_view kEventIdArgument = "eventId";  // what listen answered
inline constexpr std::string_view kPayloadArgument = "payload";

// An event target: a label, or an object {kind, label}.
inline constexpr std::string_view kTargetKindField = "kind";
inline constexpr std::string_view kTargetLabelField = "label";
inline constexpr std::string_view kTargetKindAny = "Any";
inline constexpr std::string_view kTargetKindAnyLabel = "AnyLabel";
inline constexpr std::string_view kTargetKindWindow = "Window";  // what listen aims at unless told
inline constexpr std::string_view kTargetKindWebview = "Webview";
inline constexpr std::string_view kTargetKindWebviewWindow = "WebviewWindow";

// The message that hands one event to the page's handler, through kEventGlobal.
inline constexpr std::string_view kDeliveryEventField = "event";
inline constexpr std::string_view kDeliveryIdField = "id";  // the listener's id
inline constexpr std::string_view kDeliveryHandlerField = "handler";
inline constexpr std::string_view kDeliveryPayloadField = "payload";

// How a call reached the shell.
enum class CallTransport {
  SchemeRequest,  // a request to the `ipc` scheme: method (the key), address and headers
  ScriptMessage,  // a script message: its key codes, then the rest of the call as text
};

}  // namespace tavolo::webview
