// SPDX-License-Identifier: MIT
#include "shell/bridge/page_scripts.h"

#include <initializer_list>
#include <utility>

namespace tavolo::shell::bridge {
namespace {

// ASCII-only JSON is a valid script literal, whatever the text holds.
std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace); }

// fetch and the helpers are taken at document start, before any page script could replace
// them and read the call key out of a request.
constexpr std::string_view kKeyBridge = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__CASCO_INVOKE__')) return;
  const send = window.fetch.bind(window);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@MESSAGE_HANDLER@];
  const post = handler ? handler.postMessage.bind(handler) : null;
  const encode = encodeURIComponent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const key = @KEY@;
  const pending = new Map();
  let nextCall = 1;
  let useMessages = false;
  // A page whose content policy forbids fetching `ipc:` posts its calls as script messages;
  // the answer comes back through __CASCO_RESOLVE__.
  function viaMessage(command, args) {
    if (!post) return Promise.reject('the page bridge is not available');
    return new Promise(function (resolve, reject) {
      const callback = nextCall++;
      pending.set(callback, {resolve: resolve, reject: reject});
      post(stringify({cmd: command, callback: callback, key: key, payload: args}));
    });
  }
  function viaRequest(command, args) {
    const headers = {'Content-Type': 'application/json'};
    headers[@HEADER@] = key;
    return send(@BASE@ + encode(command), {method: 'POST', body: stringify(args), headers: headers})
      .then(function (response) {
        return response.text().then(function (text) {
          if (!response.ok) throw text;
          return text.length ? parse(text) : null;
        });
      }, function () {
        useMessages = true;  // the request never left the page: blocked, not refused
        return viaMessage(command, args);
      });
  }
  Object.defineProperty(window, '__CASCO_RESOLVE__', {
    value: Object.freeze(function (callback, ok, value) {
      const call = pending.get(callback);
      if (!call) return;
      pending.delete(callback);
      (ok ? call.resolve : call.reject)(value);
    })
  });
  Object.defineProperty(window, '__CASCO_INVOKE__', {
    value: Object.freeze(function (command, args) {
      command = String(command);
      args = args === undefined ? {} : args;
      return useMessages ? viaMessage(command, args) : viaRequest(command, args);
    })
  });
  Object.defineProperty(window, '__CASCO_OS__', {value: @OS@});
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
std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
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

std::vector<std::string> shell_scripts(std::string_view os_name, std::string_view invoke_key,
                                       std::string_view window_label, std::string_view webview_label) {
  return {
      fill(kKeyBridge, {{"KEY", literal(invoke_key)},
                         {"HEADER", literal(kCallKeyHeader)},
                         {"BASE", literal(kCallBase)},
                         {"MESSAGE_HANDLER", literal(kMessageHandlerName)},
                         {"OS", literal(os_name)}}),
      fill(kIdentity, {{"WINDOW", literal(window_label)}, {"WEBVIEW", literal(webview_label)}}),
      std::string(kPageFunctions),
  };
}

std::string call_answer_script(uint64_t callback, bool ok, const nlohmann::json& value) {
  return "typeof window.__CASCO_RESOLVE__ === 'function' && window.__CASCO_RESOLVE__(" + std::to_string(callback) +
         (ok ? ", true, " : ", false, ") + value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

std::string event_delivery_script(const nlohmann::json& message) {
  return "typeof window.__CASCO_EVENT__ === 'function' && window.__CASCO_EVENT__(" +
         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace tavolo::shell::bridge
