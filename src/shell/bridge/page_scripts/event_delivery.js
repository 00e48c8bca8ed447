// SPDX-License-Identifier: MIT
// Hands one event MESSAGE ({event, id, handler, payload}) to the page's listener; harmless in a
// page without the page functions. Slots: webview/page_contract.h, and MESSAGE.
typeof window.$EVENT$ === 'function' && window.$EVENT$($MESSAGE$);
