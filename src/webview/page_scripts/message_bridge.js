// SPDX-License-Identifier: MIT
// Gives pages one frozen object, named like the script message handler, whose single function
// posts to that handler. Put into every page at document start by the engine's view builder.
// Slots: webview/page_contract.h.
Object.defineProperty(window,'$MESSAGE_HANDLER$',{value:Object.freeze({postMessage:function(message){window.webkit.messageHandlers.$MESSAGE_HANDLER$.postMessage(message);}})});
