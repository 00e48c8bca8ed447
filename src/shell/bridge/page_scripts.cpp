// SPDX-License-Identifier: MIT
#include "shell/bridge/page_scripts.h"

#include <initializer_list>
#include <utility>

namespace tavolo::shell::bridge {
namespace {

// ASCII-only JSON is a valid script literal, whatever the text holds.
std::string literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Holds the call key. Everything it uses is taken at document start, before any page script
// runs, and the key only ever goes into objects without a prototype and into strings joined
// with `+`, which are handed to the captured fetch and postMessage alone: no getter, setter,
// toJSON or replaced built-in of the page is ever called with the key in reach.
constexpr std::string_view kKeyBridge = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__CASCO_INVOKE__')) return;
  // The engine gives our pages' copy by an address pattern that cannot see a user name or
  // password; our pages have neither, so that copy stands down and the other pages' follows.
  const shown = @OURS_ONLY@ ? new URL(document.URL) : null;
  if (shown && (shown.username !== '' || shown.password !== '')) return;
  const call = Function.prototype.call;
  const method = function (f) { return call.bind(f); };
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
  const then = method(Promise.prototype.then);
  const responseText = method(Response.prototype.text);
  const responseOk = method(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  const pending = new Map();
  const pendingGet = method(Map.prototype.get);
  const pendingSet = method(Map.prototype.set);
  const pendingDelete = method(Map.prototype.delete);
  const key = @KEY@;
  // This document's own id, sent with every script message: an answer that arrives after
  // the view has moved on to another document is run there, and must settle nothing.
  const randomWords = crypto.getRandomValues(new Uint32Array(4));
  let documentId = '';
  for (let i = 0; i < randomWords.length; i++) documentId += randomWords[i].toString(36);
  let nextCall = 1;
  let useMessages = false;
  // A page whose content policy forbids fetching `ipc:` posts its calls as script messages;
  // the answer comes back through __CASCO_RESOLVE__.
  function viaMessage(command, args) {
    if (!post) return reject('the page bridge is not available');
    return new PromiseOf(function (resolve, fail) {
      const callback = nextCall++;
      pendingSet(pending, callback, {__proto__: null, resolve: resolve, reject: fail});
      post(key + '\n' + documentId + '\n' + callback + '\n' + command + '\n' + args);
    });
  }
  function viaRequest(command, args) {
    const headers = {__proto__: null, @KEY_HEADER@: key, @ARGUMENTS_HEADER@: args};
    const request = send(@BASE@ + command, {__proto__: null, method: 'POST', headers: headers});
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
  defineProperty(window, '__CASCO_RESOLVE__', {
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
  defineProperty(window, '__CASCO_INVOKE__', {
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
  defineProperty(window, '__CASCO_OS__', {value: @OS@});
})();
)JS";

constexpr std::string_view kIdentity = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__CASCO_LABELS__')) return;
  Object.defineProperty(window, '__CASCO_LABELS__', {value: Object.freeze({window: @WINDOW@, webview: @WEBVIEW@})});
})();
)JS";

constexpr std::string_view kPageFunctions = R"JS((function () {
  'use strict';
  const call = window.__CASCO_INVOKE__;
  const labels = window.__CASCO_LABELS__;
  if (!call || !labels || Object.prototype.hasOwnProperty.call(window, 'casco')) return;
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
    return invoke('plugin:event|listen', {event: event, target: target, handler: handlerId}).then(function (eventId) {
      return function unlisten() {
        handlers.delete(handlerId);
        return invoke('plugin:event|unlisten', {event: event, eventId: eventId});
      };
    }, function (error) {
      handlers.delete(handlerId);
      throw error;
    });
  }
  Object.defineProperty(window, '__CASCO_EVENT__', {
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
  Object.defineProperty(window, 'casco', {value: Object.freeze({invoke: invoke, listen: listen}), enumerable: true});
})();
)JS";

// One pass over the template, so a value that happens to contain "@NAME@" stays as it is.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string>> values) {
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
                             {"OURS_ONLY", ours_only ? "true" : "false"},
                             {"KEY_HEADER", literal(webview::kCallKeyHeader)},
                             {"ARGUMENTS_HEADER", literal(webview::kCallArgumentsHeader)},
                             {"BASE", literal(webview::kCallBase)},
                             {"MESSAGE_HANDLER", literal(webview::kMessageHandlerName)},
                             {"OS", literal(os_name)}});
  };
  using Pages = webview::PageScript::Pages;
  return {
      // In this order: the other pages' copy stands down where ours has given the key.
      {key_bridge(keys.local_pages, true), Pages::LocalOnly},
      {key_bridge(keys.other_pages, false), Pages::All},
      {fill(kIdentity, {{"WINDOW", literal(window_label)}, {"WEBVIEW", literal(webview_label)}})},
      {std::string(kPageFunctions)},
  };
}

std::string call_answer_script(std::string_view document, uint64_t callback, bool ok,
                               const nlohmann::json& value) {
  return "typeof window.__CASCO_RESOLVE__ === 'function' && window.__CASCO_RESOLVE__(" + literal(document) +
         ", " + std::to_string(callback) + (ok ? ", true, " : ", false, ") +
         value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

std::string event_delivery_script(const nlohmann::json& message) {
  return "typeof window.__CASCO_EVENT__ === 'function' && window.__CASCO_EVENT__(" +
         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace tavolo::shell::bridge
