// SPDX-License-Identifier: MIT
// The toolkit widgets that show a menu tree: a window's menu bar, with the accelerators bound
// in an accelerator group of that window, and popups at a point of the window. Activated
// items come back through MenuActivation. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/commands/menu_model.h"

namespace tavolo::shell::commands {

class MenuActivation {
 public:
  virtual ~MenuActivation() = default;
  // An item of a menu shown in that window was chosen (a check item has already toggled).
  virtual void activated(MenuNode& item, WindowId window) = 0;
};

struct WindowPoint {
  double x = 0;  // logical pixels from the window's top-left corner
  double y = 0;
};

// Puts the menu at the top of the window's content, above the web view.
std::unique_ptr<MenuDisplay> show_menu_bar(const MenuNode& menu, WindowId window, GtkWindow* gtk,
                                           std::weak_ptr<MenuActivation> activation);
// Opens the menu's items as a popup at the point, or at the pointer when there is none.
std::unique_ptr<MenuDisplay> show_popup(const MenuNode& menu, WindowId window, GtkWindow* gtk,
                                        std::optional<WindowPoint> at,
                                        std::weak_ptr<MenuActivation> activation);

}  // namespace tavolo::shell::commands
