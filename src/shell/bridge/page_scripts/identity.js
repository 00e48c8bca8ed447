// SPDX-License-Identifier: MIT
// The identity of the page's window and view: `window.__CASCO_LABELS__`, frozen.
// Slots: webview/page_contract.h, and WINDOW and WEBVIEW (the labels).
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '$LABELS$')) return;
  Object.defineProperty(window, '$LABELS$', {value: Object.freeze({window: $WINDOW$, webview: $WEBVIEW$})});
})();
