// SPDX-License-Identifier: MIT
// Side-button event → MouseEvent fields → page script.
#include "webview/mouse_event_script.h"

#include <cmath>
#include <limits>
#include <string>

namespace tavolo::webview {

int32_t whole_coordinate(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  if (value <= kMin) return std::numeric_limits<int32_t>::min();
  if (value >= kMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

MouseEventFields mouse_event_fields(const SideButtonEvent& event) {
  MouseEventFields fields;
  fields.type = event.press ? "mousedown" : "mouseup";
  fields.button = event.button == 9 ? 4 : 3;
  fields.buttons = (event.primary_held ? 1 : 0) | (event.secondary_held ? 2 : 0) |
                   (event.middle_held ? 4 : 0) | (event.back_held ? 8 : 0) | (event.forward_held ? 16 : 0);
  fields.x = whole_coordinate(event.x);
  fields.y = whole_coordinate(event.y);
  fields.detail = event.click_count == 0 ? 1 : event.click_count;
  fields.ctrl_key = event.control;
  fields.meta_key = event.super;
  fields.shift_key = event.shift;
  fields.alt_key = event.alt;
  return fields;
}

std::string mouse_event_script(const MouseEventFields& f) {
  const auto number = [](auto value) { return std::to_string(value); };
  const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  // x, y, pageX, pageY, layerX and layerY cannot be given to the constructor; they are
  // defined on the event so the page reads the pointer position in every one of them.
  return "(() => {"
         " const x = " +
         number(f.x) + ", y = " + number(f.y) +
         ";"
         " const target = document.elementFromPoint(x, y);"
         " if (!target) return;"
         " const event = new MouseEvent(\"" +
         f.type +
         "\", {"
         " button: " +
         number(f.button) + ", buttons: " + number(f.buttons) +
         ", clientX: x, clientY: y,"
         " screenX: window.screenX + x, screenY: window.screenY + y, detail: " +
         number(f.detail) +
         ","
         " bubbles: true, cancelable: true, composed: true, view: window,"
         " ctrlKey: " +
         flag(f.ctrl_key) + ", metaKey: " + flag(f.meta_key) + ", shiftKey: " + flag(f.shift_key) +
         ", altKey: " + flag(f.alt_key) +
         " });"
         " for (const [name, value] of [[\"x\", x], [\"y\", y], [\"layerX\", x], [\"layerY\", y],"
         " [\"pageX\", x], [\"pageY\", y]])"
         " Object.defineProperty(event, name, { value, enumerable: true });"
         " event.cancelBubble = false;"
         " target.dispatchEvent(event);"
         " })();";
}

}  // namespace tavolo::webview
