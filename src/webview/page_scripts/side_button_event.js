// SPDX-License-Identifier: MIT
// A press or release of the mouse's back or forward button, dispatched as a DOM MouseEvent on
// the element under the pointer. x, y, pageX, pageY, layerX and layerY cannot be given to the
// constructor; they are defined on the event so the page reads the pointer position in every
// one of them. Slots: the fields of webview::MouseEventFields (mouse_event_script.cpp).
(() => {
  const x = $X$, y = $Y$;
  const target = document.elementFromPoint(x, y);
  if (!target) return;
  const event = new MouseEvent($TYPE$, {
    button: $BUTTON$, buttons: $BUTTONS$, clientX: x, clientY: y,
    screenX: window.screenX + x, screenY: window.screenY + y, detail: $DETAIL$,
    bubbles: true, cancelable: true, composed: true, view: window,
    ctrlKey: $CTRL_KEY$, metaKey: $META_KEY$, shiftKey: $SHIFT_KEY$, altKey: $ALT_KEY$
  });
  for (const [name, value] of [["x", x], ["y", y], ["layerX", x], ["layerY", y], ["pageX", x], ["pageY", y]])
    Object.defineProperty(event, name, { value, enumerable: true });
  event.cancelBubble = false;
  target.dispatchEvent(event);
})();
