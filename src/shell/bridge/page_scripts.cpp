// SPDX-License-Identifier: MIT
#include "shell/bridge/page_scripts.h"

#include <initializer_list>
#include <utility>

namespace tavolo::shell::bridge {
namespace {

// ASCII-only JSON is a valid script literal, whatever the value holds.
std::string literal(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Holds the call key. Everything it uses is taken at document start, before any page script
// runs, and the key only ever goes into objects without a prototype and into strings joined
// with `+`, which are handed to the captured fetch and postMessage alone: no getter, setter,
// toJSON or replaced built-in of the page is ever called with the key in reach.
constexpr std::string_view kKeyBridge = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '@INVOKE@')) return;
  // The engine gives our pages' copy by an address pattern that cannot see a user name or
  // password; our pages have neither, so that copy stands down and the other pages' follows.
  const shown = @OURS_ONLY@ ? new URL(document.URL) : null;
  if (shown && (shown.username !== '' || shown.password !== '')) return;
  const call = Function.prototype.call;
  const unbound = function (f) { return call.bind(f); };
  const send = window.fetch.bind(window);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@MESSAGE_HANDLER@];
  const post = handler ? handler.postMessage.bind(handler) : null;
  const encode = encodeURIComponent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const PromiseOf = Promise;
  const reject = Promise.reject.bind(Promise);
  const then = unbound(Promise.prototype.then);
  const responseText = unbound(Response.prototype.text);
  const responseOk = unbound(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  const pending = new Map();
  const pendingGet = unbound(Map.prototype.get);
  const pendingSet = unbound(Map.prototype.set);
  const pendingDelete = unbound(Map.prototype.delete);
  const key = @KEY@;
  const keyMethod = @KEY_METHOD@;  // the same key, as a request method
  // The same key as character codes, for script messages: the shell reads it without
  // converting any of the message's text.
  const keyCodes = [];
  for (let i = 0; i < key.length; i++) keyCodes[i] = key.charCodeAt(i);
  // This document's own id, sent with every script message: an answer that arrives after
  // the view has moved on to another document is run there, and must settle nothing.
  const randomWords = crypto.getRandomValues(new Uint32Array(4));
  let documentId = '';
  for (let i = 0; i < randomWords.length; i++) documentId += randomWords[i].toString(36);
  let nextCall = 1;
  let useMessages = false;
  // A page whose content policy forbids fetching `ipc:` posts its calls as script messages;
  // the answer comes back through @RESOLVE@.
  function viaMessage(command, args) {
    if (!post) return reject('the page bridge is not available');
    return new PromiseOf(function (resolve, fail) {
      const callback = nextCall++;
      pendingSet(pending, callback, {__proto__: null, resolve: resolve, reject: fail});
      post([keyCodes, documentId + '\n' + callback + '\n' + command + '\n' + args]);
    });
  }
  function viaRequest(command, args) {
    const headers = {__proto__: null, @ARGUMENTS_HEADER@: args};
    const request = send(@BASE@ + command, {__proto__: null, method: keyMethod, headers: headers});
    return then(request, function (response) {
      return then(responseText(response), function (text) {
        if (!responseOk(response)) throw text;
        return text.length ? parse(text) : null;
      });
    }, function () {
      useMessages = true;  // the request never left the page: blocked, not refused
      return viaMessage(command, args);
    });
  }
  defineProperty(window, '@RESOLVE@', {
    value: freeze(function (callerDocument, callback, ok, value) {
      if (callerDocument !== documentId) return;
      const waiting = pendingGet(pending, callback);
      if (!waiting) return;
      pendingDelete(pending, callback);
      (ok ? waiting.resolve : waiting.reject)(value);
    })
  });
  // The command and its arguments are made text first; that may run the page's own code
  // (toJSON, getters of the arguments), but never with the key in reach.
  defineProperty(window, '@INVOKE@', {
    value: freeze(function (command, args) {
      let encodedCommand;
      let encodedArgs;
      try {
        encodedCommand = encode(toText(command));
        const text = stringify(args === undefined ? {} : args);
        encodedArgs = text === undefined ? '' : encode(text);
      } catch (error) {
        return reject(error);
      }
      return useMessages ? viaMessage(encodedCommand, encodedArgs) : viaRequest(encodedCommand, encodedArgs);
    })
  });
  defineProperty(window, '@OS_GLOBAL@', {value: @OS@});
})();
)JS";

constexpr std::string_view kIdentity = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '@LABELS@')) return;
  Object.defineProperty(window, '@LABELS@', {value: Object.freeze({window: @WINDOW@, webview: @WEBVIEW@})});
})();
)JS";

constexpr std::string_view kPageFunctions = R"JS((function () {
  'use strict';
  const call = window.@INVOKE@;
  const labels = window.@LABELS@;
  if (!call || !labels || Object.prototype.hasOwnProperty.call(window, '@INTERFACE@')) return;
  const handlers = new Map();
  let nextHandler = 1;
  function invoke(key, args) {
    return call(String(key), args === undefined ? {} : args);
  }
  function listen(event, handler, options) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const target = options && options.target !== undefined ? options.target : {kind: 'Window', label: labels.window};
    const handlerId = nextHandler++;
    handlers.set(handlerId, handler);
    return invoke('@LISTEN@', {event: event, target: target, handler: handlerId}).then(function (eventId) {
      return function unlisten() {
        handlers.delete(handlerId);
        return invoke('@UNLISTEN@', {event: event, eventId: eventId});
      };
    }, function (error) {
      handlers.delete(handlerId);
      throw error;
    });
  }
  Object.defineProperty(window, '@EVENT@', {
    value: Object.freeze(function (message) {
      const handler = handlers.get(message.handler);
      if (!handler) return;
      try {
        handler({event: message.event, id: message.id, payload: message.payload});
      } catch (error) {
        console.error(error);
      }
    })
  });
  Object.defineProperty(window, '@INTERFACE@', {value: Object.freeze({invoke: invoke, listen: listen}), enumerable: true});
})();
)JS";

// The page-visible names by slot: a call's as script literals; the globals and command keys as
// they are, inside the template's quotes (they are plain words: webview::is_plain_script_name).
constexpr std::pair<std::string_view, std::string_view> kCallNames[] = {
    {"ARGUMENTS_HEADER", webview::kCallArgumentsHeader},
    {"BASE", webview::kCallBase},
    {"MESSAGE_HANDLER", webview::kMessageHandlerName}};
constexpr std::pair<std::string_view, std::string_view> kScriptNames[] = {
    {"INVOKE", webview::kInvokeGlobal},
    {"RESOLVE", webview::kResolveGlobal},
    {"OS_GLOBAL", webview::kOsGlobal},
    {"LABELS", webview::kLabelsGlobal},
    {"INTERFACE", webview::kPageInterfaceGlobal},
    {"EVENT", webview::kEventGlobal},
    {"LISTEN", webview::kListenKey},
    {"UNLISTEN", webview::kUnlistenKey}};

// One pass over the template, so a value that happens to contain "@NAME@" stays as it is.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string>> given = {}) {
  std::vector<std::pair<std::string_view, std::string>> values(given);
  for (const auto& [name, value] : kCallNames) values.emplace_back(name, literal(value));
  for (const auto& [name, value] : kScriptNames) values.emplace_back(name, value);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    bool replaced = false;
    if (text[at] == '@') {
      for (const auto& [name, value] : values) {
        if (text.substr(at + 1).starts_with(name) && text.substr(at + 1 + name.size()).starts_with('@')) {
          out += value;
          at += name.size() + 2;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

}  // namespace

std::vector<webview::PageScript> shell_scripts(std::string_view os_name, const BridgeKeys& keys,
                                               std::string_view window_label,
                                               std::string_view webview_label) {
  const auto key_bridge = [&](std::string_view key, bool ours_only) {
    return fill(kKeyBridge, {{"KEY", literal(key)},
                             {"KEY_METHOD", literal(webview::call_method_of_key(key))},
                             {"OURS_ONLY", ours_only ? "true" : "false"},
                             {"OS", literal(os_name)}});
  };
  using Pages = webview::PageScript::Pages;
  return {
      // In this order: the other pages' copy stands down where ours has given the key.
      {key_bridge(keys.local_pages, true), Pages::LocalOnly},
      {key_bridge(keys.other_pages, false), Pages::All},
      {fill(kIdentity, {{"WINDOW", literal(window_label)}, {"WEBVIEW", literal(webview_label)}})},
      {fill(kPageFunctions)},
  };
}

std::string call_answer_script(std::string_view document, uint64_t callback, bool ok,
                               const nlohmann::json& value) {
  const std::string resolve = "window." + std::string(webview::kResolveGlobal);
  return "typeof " + resolve + " === 'function' && " + resolve + "(" + literal(document) + ", " +
         std::to_string(callback) + (ok ? ", true, " : ", false, ") + literal(value) + ");";
}

std::string event_delivery_script(const nlohmann::json& message) {
  const std::string deliver = "window." + std::string(webview::kEventGlobal);
  return "typeof " + deliver + " === 'function' && " + deliver + "(" + literal(message) + ");";
}

}  // namespace tavolo::shell::bridge
