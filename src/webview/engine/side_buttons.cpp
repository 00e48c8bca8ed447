// SPDX-License-Identifier: MIT
// Mouse buttons 8 (back) and 9 (forward) reach the page as DOM mouse events with button
// 3 and 4, and the engine's own back/forward navigation for them never runs. Every other
// button keeps its normal behaviour.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "webview/engine/owned_handler_data.h"
#include "webview/engine/side_buttons.h"
#include "webview/mouse_event_script.h"

namespace tavolo::webview {
namespace {

struct SideButtonFlags {
  bool back_held = false;
  bool forward_held = false;
};

// GTK queues the 2BUTTON_PRESS (or 3BUTTON_PRESS) of a multiple click right behind the
// press that completes it, so that press's one mousedown carries the toolkit's count.
unsigned click_count_of(GdkEventButton* event) {
  guint clicks = 1;
  gdk_event_get_click_count(reinterpret_cast<GdkEvent*>(event), &clicks);
  if (event->type != GDK_BUTTON_PRESS) return clicks;
  if (GdkEvent* next = gdk_event_peek()) {
    const bool completes = (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS) &&
                           next->button.button == event->button && next->button.time == event->time &&
                           next->button.window == event->window;
    if (completes) gdk_event_get_click_count(next, &clicks);
    gdk_event_free(next);
  }
  return clicks;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  if (event->button != 8 && event->button != 9) return FALSE;
  auto& flags = **static_cast<std::shared_ptr<SideButtonFlags>*>(data);
  const bool press = event->type != GDK_BUTTON_RELEASE;
  (event->button == 8 ? flags.back_held : flags.forward_held) = press;
  // GTK follows the second press of a double click with a 2BUTTON_PRESS (and a third with
  // 3BUTTON_PRESS); the page already got a mousedown for each real press, with its count.
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) return TRUE;

  SideButtonEvent side{
      .press = press,
      .button = event->button,
      .x = event->x,
      .y = event->y,
      .click_count = click_count_of(event),
      .primary_held = (event->state & GDK_BUTTON1_MASK) != 0,
      .secondary_held = (event->state & GDK_BUTTON3_MASK) != 0,
      .middle_held = (event->state & GDK_BUTTON2_MASK) != 0,
      .back_held = flags.back_held,
      .forward_held = flags.forward_held,
      .control = (event->state & GDK_CONTROL_MASK) != 0,
      .super = (event->state & GDK_SUPER_MASK) != 0,
      .shift = (event->state & GDK_SHIFT_MASK) != 0,
      .alt = (event->state & GDK_MOD1_MASK) != 0,
  };
  const std::string script = mouse_event_script(mouse_event_fields(side));
  // Started and forgotten: the result is not needed.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(widget), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return TRUE;
}

}  // namespace

void connect_side_buttons(WebKitWebView* view) {
  auto flags = std::make_shared<SideButtonFlags>();
  connect_with_owned_data(view, "button-press-event", G_CALLBACK(on_button), flags);
  connect_with_owned_data(view, "button-release-event", G_CALLBACK(on_button), flags);
}

}  // namespace tavolo::webview
