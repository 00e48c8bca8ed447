// SPDX-License-Identifier: MIT
// The page's interface, `window.casco`: invoke(key, args) and listen(event, handler[, {target}]),
// on top of the key bridge's invoke, and `window.__CASCO_EVENT__`, which hands one delivered
// event to its handler. Slots: webview/page_contract.h.
(function () {
  'use strict';
  const call = window.$INVOKE$;
  const labels = window.$LABELS$;
  if (!call || !labels || Object.prototype.hasOwnProperty.call(window, '$INTERFACE$')) return;
  const handlers = new Map();
  let nextHandler = 1;
  function invoke(key, args) {
    return call(String(key), args === undefined ? {} : args);
  }
  function listen(event, handler, options) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const target = options && options.target !== undefined ? options.target : {$TARGET_KIND_FIELD$: '$TARGET_KIND_WINDOW$', $TARGET_LABEL_FIELD$: labels.window};
    const handlerId = nextHandler++;
    handlers.set(handlerId, handler);
    return invoke('$LISTEN$', {$EVENT_ARGUMENT$: event, $TARGET_ARGUMENT$: target, $HANDLER_ARGUMENT$: handlerId}).then(function (eventId) {
      return function unlisten() {
        handlers.delete(handlerId);
        return invoke('$UNLISTEN$', {$EVENT_ARGUMENT$: event, $EVENT_ID_ARGUMENT$: eventId});
      };
    }, function (error) {
      handlers.delete(handlerId);
      throw error;
    });
  }
  Object.defineProperty(window, '$EVENT$', {
    value: Object.freeze(function (message) {
      const handler = handlers.get(message.$DELIVERY_HANDLER$);
      if (!handler) return;
      try {
        handler({event: message.$DELIVERY_EVENT$, id: message.$DELIVERY_ID$, payload: message.$DELIVERY_PAYLOAD$});
      } catch (error) {
        console.error(error);
      }
    })
  });
  Object.defineProperty(window, '$INTERFACE$', {value: Object.freeze({invoke: invoke, listen: listen}), enumerable: true});
})();
