// SPDX-License-Identifier: MIT
// Settles the pending call CALLBACK of the page DOCUMENT with the answer (OK true) or the
// refusal text (OK false), VALUE. Run in whatever document the view shows when it arrives.
// Slots: webview/page_contract.h, and those four.
typeof window.$RESOLVE$ === 'function' && window.$RESOLVE$($DOCUMENT$, $CALLBACK$, $OK$, $VALUE$);
