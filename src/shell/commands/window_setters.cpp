// SPDX-License-Identifier: MIT
// The window's setters and actions: the shell has them, pages of this application are not
// granted them, so that it is the gate that refuses them.
#include "shell/commands/window_command_table.h"

namespace tavolo::shell::commands {
namespace {

// Registers the commands that change a window or act on it. Two tables cover the uniform cases,
// kActions for calls without arguments and kSwitches for calls with one boolean, and
// add_window_setters loops over both before adding the rest by hand. Arguments are checked before
// GTK is called, so a refused call leaves the window as it was.
struct WindowAction {
  const char* command;
  void (*act)(GtkWindow* window);
};

// GTK functions that already have the right signature are listed directly. Maximizing and
// minimizing are requests to the window manager, so a query made right afterwards may still read
// the old state.
const WindowAction kActions[] = {
    {"show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); }},
    {"hide", [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); }},
    {"maximize", gtk_window_maximize},
    {"unmaximize", gtk_window_unmaximize},
    {"toggle_maximize", toggle_maximize},
    {"minimize", gtk_window_iconify},
    {"unminimize", gtk_window_deiconify},
    {"set_focus", gtk_window_present},
    {"center", [](GtkWindow* w) { gtk_window_set_position(w, GTK_WIN_POS_CENTER); }},
    // close asks like the user's close button would; destroy skips the close request.
    {"close", gtk_window_close},
};

// Setters of one true/false argument "value".
struct WindowSwitch {
  const char* command;
  void (*set)(GtkWindow* window, bool on);
};

const WindowSwitch kSwitches[] = {
    {"set_resizable", [](GtkWindow* w, bool on) { gtk_window_set_resizable(w, on); }},
    {"set_always_on_top", [](GtkWindow* w, bool on) { gtk_window_set_keep_above(w, on); }},
    {"set_fullscreen", set_fullscreen},
};

}  // namespace

void add_window_setters(WindowCommandTable& table) {
  for (const auto& action : kActions) {
    table.on(action.command, [act = action.act](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      act(w);
      return Json();
    });
  }
  for (const auto& setting : kSwitches) {
    table.on(setting.command,
             [set = setting.set](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
               const auto on = TAVOLO_TRY(bool_arg(args, "value"));
               set(w, on);
               return Json();
             });
  }
  table.on("destroy", [](App& app, WindowId id, GtkWindow*, const Json&) -> Result<Json> {
    app.close_window(id);
    return Json();
  });
  table.on("set_title", [](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
    const auto title = TAVOLO_TRY(text_arg(args, "value"));
    // GTK keeps its own copy of the title, so the local string may go out of scope.
    gtk_window_set_title(w, title.c_str());
    return Json();
  });
  table.on("set_size", [](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
    const auto width = number_arg(args, "width");
    const auto height = number_arg(args, "height");
    if (!width || !height || *width < 1 || *height < 1)
      return fail("arguments 'width' and 'height' must be positive numbers");
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    // The page sends device pixels and GTK wants logical ones. The cast drops the fraction: a
    // width of 1001 at scale 2 becomes 500.
    gtk_window_resize(w, static_cast<int>(*width / scale), static_cast<int>(*height / scale));
    return Json();
  });
  table.on("set_position", [](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
    const auto x = number_arg(args, "x");
    const auto y = number_arg(args, "y");
    // Negative values are accepted, unlike in set_size, since they are valid coordinates. At scale
    // 2, x = -101 becomes -50, because the cast rounds toward zero.
    if (!x || !y) return fail("arguments 'x' and 'y' must be numbers");
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_move(w, static_cast<int>(*x / scale), static_cast<int>(*y / scale));
    return Json();
  });
}

}  // namespace tavolo::shell::commands
