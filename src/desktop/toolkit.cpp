// SPDX-License-Identifier: MIT
// GTK start-up and the toolkit application.
#include "desktop/toolkit.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tavolo::desktop {
namespace {

struct Backend {
  std::string_view name;
  const char* DisplayEnvironment::* display;  // the variable naming its display
  std::string_view variable;
};

// The backends this GTK was built with, in the order it tries them for "*".
constexpr auto kBackends = std::to_array<Backend>({
#ifdef GDK_WINDOWING_WAYLAND
    {"wayland", &DisplayEnvironment::wayland, "WAYLAND_DISPLAY"},
#endif
#ifdef GDK_WINDOWING_X11
    {"x11", &DisplayEnvironment::x11, "DISPLAY"},
#endif
#ifdef GDK_WINDOWING_BROADWAY
    {"broadway", &DisplayEnvironment::broadway, "BROADWAY_DISPLAY"},
#endif
});

// GTK's own reading of GDK_BACKEND: each entry of the comma list in turn, "*" for every backend
// built in; names it does not know are skipped ("help" lists them and then tries them all).
std::vector<const Backend*> backends_tried(const char* list, bool& any) {
  std::vector<const Backend*> tried;
  const auto add = [&tried](const Backend& backend) {
    if (std::ranges::find(tried, &backend) == tried.end()) tried.push_back(&backend);
  };
  std::string_view rest = list ? list : "*";
  if (rest == "help") rest = "*";
  any = false;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view entry = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (entry == "*") any = true;
    for (const auto& backend : kBackends)
      if (entry == "*" || entry == backend.name) add(backend);
  }
  return tried;
}

std::string joined(const std::vector<std::string>& parts, std::string_view last_separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? last_separator : ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string displays_tried(const DisplayEnvironment& environment) {
  std::string backend_note;
  if (environment.backends)
    backend_note = std::string("GDK_BACKEND=") + (*environment.backends ? environment.backends : "\"\"");
  bool any = false;
  const auto tried = backends_tried(environment.backends, any);
  if (tried.empty()) {
    std::vector<std::string> known;
    known.reserve(kBackends.size());
    for (const auto& backend : kBackends) known.emplace_back(backend.name);
    return "none (" + backend_note + " names no backend of the toolkit's: " + joined(known, ", ") + ")";
  }

  std::vector<std::string> named;
  std::vector<const Backend*> unset;
  for (const Backend* backend : tried) {
    const char* display = environment.*(backend->display);
    if (display && *display) {
      named.emplace_back(display);
    } else if (backend->name != "broadway" || !any) {
      // Broadway, a display in a web browser, is tried by "*" too; leave its variable unmentioned then.
      unset.push_back(backend);
    }
  }
  if (!named.empty()) {
    const std::string names = joined(named, " or ");
    return backend_note.empty() ? names : names + " (" + backend_note + ")";
  }
  // Named in a fixed order, X's first, whatever the order tried.
  std::vector<std::string> variables;
  for (const std::string_view variable : {"DISPLAY", "WAYLAND_DISPLAY", "BROADWAY_DISPLAY"})
    if (std::ranges::any_of(unset, [&](const Backend* backend) { return backend->variable == variable; }))
      variables.emplace_back(variable);
  const std::string why = joined(variables, " and ") + (variables.size() == 1 ? " is unset" : " are unset");
  return "none named (" + (backend_note.empty() ? why : backend_note + ", and " + why) + ")";
}

Result<GtkApplication*> init_toolkit() {
  // The window class follows the program name; fixing it keeps a renamed copy or a symlink
  // matching the desktop entry's StartupWMClass ("Tavolo").
  g_set_prgname("tavolo");
  if (!gtk_init_check(nullptr, nullptr)) {
    // gtk_init_check is silent where gtk_init would warn; the user still learns which display
    // failed. No arguments reach GTK, so no --display names one.
    const std::string tried = displays_tried({g_getenv("GDK_BACKEND"), g_getenv("WAYLAND_DISPLAY"),
                                              g_getenv("DISPLAY"), g_getenv("BROADWAY_DISPLAY")});
    g_log("Gtk", G_LOG_LEVEL_WARNING, "cannot open display: %s", tried.c_str());
    return fail("Failed to initialize GTK");
  }
  // Held for the life of the process; the run loop takes it again and gives its hold back at exit.
  if (!g_main_context_acquire(g_main_context_default())) {
    return fail("Failed to acquire ownership of main context, already acquired by another thread");
  }
  return gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
}

void load_settings_backend() {
  // GIO keeps the default backend for the life of the process; this reference is ours.
  g_object_unref(g_settings_backend_get_default());
}

}  // namespace tavolo::desktop
