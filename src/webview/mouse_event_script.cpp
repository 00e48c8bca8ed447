// SPDX-License-Identifier: MIT
// Side-button event → MouseEvent fields → page script (page_scripts/side_button_event.js).
#include "webview/mouse_event_script.h"

#include <cmath>
#include <limits>
#include <string>

#include "webview/page_script_sources.h"
#include "webview/script_template.h"

namespace tavolo::webview {

// Turns a side-button event into page script text in two steps: the event is mapped to DOM field
// values, which then fill the slots of a script template. Coordinates are checked for NaN and
// range before the cast, because casting a double that does not fit int32_t is undefined.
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
  // One bit per held button: primary and back held together give 1 | 8 = 9.
  fields.buttons = (event.primary_held ? 1 : 0) | (event.secondary_held ? 2 : 0) |
                   (event.middle_held ? 4 : 0) | (event.back_held ? 8 : 0) | (event.forward_held ? 16 : 0);
  fields.x = whole_coordinate(event.x);
  fields.y = whole_coordinate(event.y);
  // A count of 0 means the toolkit gave none, and is sent as a single click.
  fields.detail = event.click_count == 0 ? 1 : event.click_count;
  fields.ctrl_key = event.control;
  fields.meta_key = event.super;
  fields.shift_key = event.shift;
  fields.alt_key = event.alt;
  return fields;
}

std::string mouse_event_script(const MouseEventFields& f) {
  static constexpr ScriptTemplate kScript(
      page_script_sources::kSideButtonEvent,
      std::to_array<std::string_view>(
          {"X", "Y", "TYPE", "BUTTON", "BUTTONS", "DETAIL", "CTRL_KEY", "META_KEY", "SHIFT_KEY", "ALT_KEY"}));
  const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  // Values follow the order of the slot names above. Only the type is text, so it alone goes
  // through script_literal.
  return kScript.render({std::to_string(f.x), std::to_string(f.y), script_literal(f.type),
                         std::to_string(f.button), std::to_string(f.buttons), std::to_string(f.detail),
                         flag(f.ctrl_key), flag(f.meta_key), flag(f.shift_key), flag(f.alt_key)});
}

}  // namespace tavolo::webview
