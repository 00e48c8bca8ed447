// SPDX-License-Identifier: MIT
// Tells a page that it runs in the shell: a read-only `true` on window, in every page (top
// frame, document start), before the bridge's scripts. Slots: webview/page_contract.h.
Object.defineProperty(window,'$SHELL_MARKER$',{value:true,writable:false,enumerable:false,configurable:false});
