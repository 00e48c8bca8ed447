// SPDX-License-Identifier: MIT
// The bridge that carries a call key: `window.__CASCO_INVOKE__(command, args)` posts each call
// over the `ipc` scheme, or as a script message where the page's content policy forbids that,
// and `window.__CASCO_RESOLVE__` settles a script message's call. One copy with each key, each
// given only to its pages (page_scripts.cpp). Slots: webview/page_contract.h, and KEY (the call
// key), KEY_METHOD (the same key as a request method), OURS_ONLY (true in our pages' copy), OS.
//
// Holds the call key. Everything it uses is taken at document start, before any page script
// runs, and the key only ever goes into objects without a prototype and into strings joined
// with `+`, which are handed to the captured fetch and postMessage alone: no getter, setter,
// toJSON or replaced built-in of the page is ever called with the key in reach.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '$INVOKE$')) return;
  // The engine gives our pages' copy by an address pattern that cannot see a user name or
  // password; our pages have neither, so that copy stands down and the other pages' follows.
  const shown = $OURS_ONLY$ ? new URL(document.URL) : null;
  if (shown && (shown.username !== '' || shown.password !== '')) return;
  const call = Function.prototype.call;
  const unbound = function (f) { return call.bind(f); };
  const send = window.fetch.bind(window);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers["$MESSAGE_HANDLER$"];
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
  const key = $KEY$;
  const keyMethod = $KEY_METHOD$;  // the same key, as a request method
  // The same key as character codes, for script messages: the shell reads it without
  // converting any of the message's text.
  const keyCodes = [];
  for (let i = 0; i < key.length; i++) keyCodes[i] = key.charCodeAt(i);
  // This document's own id, sent with every script message: an answer that arrives after
  // the view has moved on to another document is run there, and must settle nothing.
  const randomWords = crypto.getRandomValues(new Uint32Array($DOCUMENT_ID_WORDS$));
  let documentId = '';
  for (let i = 0; i < randomWords.length; i++) documentId += randomWords[i].toString($DOCUMENT_ID_RADIX$);
  let nextCall = 1;
  let useMessages = false;
  // A page whose content policy forbids fetching `ipc:` posts its calls as script messages;
  // the answer comes back through $RESOLVE$.
  function viaMessage(command, args) {
    if (!post) return reject('the page bridge is not available');
    return new PromiseOf(function (resolve, fail) {
      const callback = nextCall++;
      pendingSet(pending, callback, {__proto__: null, resolve: resolve, reject: fail});
      post([keyCodes, $MESSAGE_LINES$]);
    });
  }
  function viaRequest(command, args) {
    const headers = {__proto__: null, $ARGUMENTS_HEADER$: args};
    const request = send($BASE$ + command, {__proto__: null, method: keyMethod, headers: headers});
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
  defineProperty(window, '$RESOLVE$', {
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
  defineProperty(window, '$INVOKE$', {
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
  defineProperty(window, '$OS_GLOBAL$', {value: $OS$});
})();
