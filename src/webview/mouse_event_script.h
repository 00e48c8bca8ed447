// SPDX-License-Identifier: MIT
// The page script that turns a press or release of the mouse's back (8) or forward (9)
// button into a DOM MouseEvent on the element under the pointer. Pure: the caller reads
// the toolkit event into SideButtonEvent; side_buttons.cpp runs the script.
#pragma once

#include <cstdint>
#include <string>

namespace tavolo::webview {

struct SideButtonEvent {
  bool press = true;
  unsigned button = 8;  // toolkit button number: 8 back, 9 forward
  double x = 0;         // pointer position in the view
  double y = 0;
  unsigned click_count = 0;  // 0: the toolkit gave none
  bool primary_held = false, secondary_held = false, middle_held = false;
  bool back_held = false, forward_held = false;  // the view's side-button flags after this event
  bool control = false, super = false, shift = false, alt = false;
};

// The MouseEvent fields the script sets; coordinates as the page sees them.
struct MouseEventFields {
  std::string type;  // "mousedown" / "mouseup"
  int button = 0;    // 3 back, 4 forward
  int buttons = 0;   // 1 primary, 2 secondary, 4 middle, 8 back, 16 forward
  int32_t x = 0;
  int32_t y = 0;
  unsigned detail = 1;
  bool ctrl_key = false, meta_key = false, shift_key = false, alt_key = false;
};

// Truncates toward zero, saturating at the 32-bit range; NaN gives 0.
int32_t whole_coordinate(double value);

MouseEventFields mouse_event_fields(const SideButtonEvent& event);
std::string mouse_event_script(const MouseEventFields& fields);

}  // namespace tavolo::webview
