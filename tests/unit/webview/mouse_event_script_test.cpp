// SPDX-License-Identifier: MIT
// Side buttons as DOM mouse events: the field mapping, and the generated script run in a
// bare JavaScriptCore context whose document records what was dispatched where.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <cmath>
#include <limits>

#include "base/glib_owners.h"
#include "webview/mouse_event_script.h"

namespace tavolo::webview {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SideButtonEvent, CoordinatesBecomeWholeNumbers) {
  struct Case {
    double in;
    int32_t out;
  };
  // Fractions are cut toward zero, so 12.9 gives 12 and -12.9 gives -12. NaN becomes 0, and values
  // beyond the int32_t range stop at its ends. The two rows ending in .5 lie just outside the
  // range and are exact as doubles, so they test the boundary itself.
  const Case cases[] = {
      {0.0, 0},      {12.9, 12},        {-12.9, -12},       {std::nan(""), 0},    {1e12, kMax},
      {-1e12, kMin}, {kInfinity, kMax}, {-kInfinity, kMin}, {2147483647.5, kMax}, {-2147483648.5, kMin}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(whole_coordinate(c.in), c.out);
  }
}

TEST(SideButtonEvent, FieldMapping) {
  struct Case {
    const char* name;
    SideButtonEvent in;
    const char* type;
    int button;
    int buttons;
    unsigned detail;
  };
  // Toolkit buttons 8 and 9 become DOM buttons 3 and 4. The buttons mask is built from the held
  // flags: primary 1, secondary 2, middle 4, back 8, forward 16. So back and forward held give 8 +
  // 16 = 24, the three ordinary buttons give 1 + 2 + 4 = 7, and secondary with back gives 2 + 8 =
  // 10. A release leaves its own button's flag unset, which is why the back release expects 0.
  const Case cases[] = {
      {"back press", {.press = true, .button = 8, .click_count = 1, .back_held = true}, "mousedown", 3, 8, 1},
      {"back release", {.press = false, .button = 8}, "mouseup", 3, 0, 1},
      {"forward press, back still held",
       {.press = true, .button = 9, .click_count = 2, .back_held = true, .forward_held = true},
       "mousedown",
       4,
       24,
       2},
      {"forward release with primary, secondary and middle held",
       {.press = false, .button = 9, .primary_held = true, .secondary_held = true, .middle_held = true},
       "mouseup",
       4,
       7,
       1},
      {"secondary only",
       {.press = true, .button = 8, .secondary_held = true, .back_held = true},
       "mousedown",
       3,
       10,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = mouse_event_fields(c.in);
    EXPECT_EQ(f.type, c.type);
    EXPECT_EQ(f.button, c.button);
    EXPECT_EQ(f.buttons, c.buttons);
    EXPECT_EQ(f.detail, c.detail);
  }
  // Super is the key that maps to metaKey. It is off here while the other three are on, and on by
  // itself in the last check, so a swapped flag would show.
  const auto modifiers = mouse_event_fields({.control = true, .super = false, .shift = true, .alt = true});
  EXPECT_TRUE(modifiers.ctrl_key);
  EXPECT_FALSE(modifiers.meta_key);
  EXPECT_TRUE(modifiers.shift_key);
  EXPECT_TRUE(modifiers.alt_key);
  EXPECT_TRUE(mouse_event_fields({.super = true}).meta_key);
}

// A stand-in page: MouseEvent keeps its init dictionary, elementFromPoint remembers where
// it was asked and hands out a target that records the dispatched event.
constexpr const char* kPage = R"(
  var window = { screenX: 100, screenY: 40 };
  class MouseEvent { constructor(type, init) { this.type = type; Object.assign(this, init); } }
  var asked = null, dispatched = null;
  var document = { elementFromPoint(x, y) { asked = [x, y]; return { dispatchEvent(e) { dispatched = e; return true; } }; } };
)";

std::string run_in_page(const std::string& script, const char* read_back) {
  GObjectPtr<JSCContext> context(jsc_context_new());
  GObjectPtr<JSCValue> setup(jsc_context_evaluate(context.get(), kPage, -1));
  GObjectPtr<JSCValue> ran(jsc_context_evaluate(context.get(), script.c_str(), -1));
  // A script that throws returns the exception's text in place of the result, so the caller's
  // comparison fails and prints the reason.
  if (JSCException* error = jsc_context_get_exception(context.get()))
    return std::string("exception: ") + jsc_exception_get_message(error);
  GObjectPtr<JSCValue> result(jsc_context_evaluate(context.get(), read_back, -1));
  GMallocPtr<char> text(jsc_value_to_string(result.get()));
  return text.get();
}

TEST(SideButtonScript, DispatchesEveryFieldAtThePointer) {
  // The inputs are chosen to pass through the conversions above: x 30.7 becomes 30, y NaN becomes
  // 0, and primary with forward held gives 1 + 16 = 17.
  const auto fields = mouse_event_fields({.press = true,
                                          .button = 9,
                                          .x = 30.7,
                                          .y = std::nan(""),
                                          .click_count = 1,
                                          .primary_held = true,
                                          .forward_held = true,
                                          .control = true,
                                          .alt = true});
  // Packing the values into one JSON string lets a single comparison cover them all. A property
  // the script never set would appear as null in the array. The view is compared with window
  // inside the page, so only true or false has to be serialized.
  const std::string read_back =
      "JSON.stringify([asked, dispatched.type, dispatched.button, dispatched.buttons,"
      " dispatched.x, dispatched.y, dispatched.clientX, dispatched.clientY, dispatched.layerX, "
      "dispatched.layerY,"
      " dispatched.pageX, dispatched.pageY, dispatched.screenX, dispatched.screenY, dispatched.detail,"
      " dispatched.bubbles, dispatched.cancelable, dispatched.composed, dispatched.cancelBubble,"
      " dispatched.view === window, dispatched.ctrlKey, dispatched.metaKey, dispatched.shiftKey, "
      "dispatched.altKey])";
  EXPECT_EQ(run_in_page(mouse_event_script(fields), read_back.c_str()),
            "[[30,0],\"mousedown\",4,17,30,0,30,0,30,0,30,0,130,40,1,true,true,true,false,true,true,false,"
            "false,true]");
}

TEST(SideButtonScript, NothingUnderThePointerIsNoError) {
  const std::string script = mouse_event_script(mouse_event_fields({.press = false, .button = 8}));
  // The override goes in front of the script in the same evaluation, so it replaces the page's
  // elementFromPoint before the script asks for a target.
  const std::string page_without_element = "document.elementFromPoint = () => null;" + script;
  // The recorded event is still its initial null, which String() turns into "null". A script that
  // used the missing element would return the exception text instead.
  EXPECT_EQ(run_in_page(page_without_element, "String(dispatched)"), "null");
}

}  // namespace
}  // namespace tavolo::webview
