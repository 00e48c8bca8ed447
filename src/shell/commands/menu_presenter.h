// SPDX-License-Identifier: MIT
// Menus shown: each window's menu bar, popups, and what a chosen item does (a predefined one
// acts on its window, any other is told to the window's pages). Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "shell/bridge/page_listeners.h"
#include "shell/commands/menu_widgets.h"

namespace tavolo::shell::commands {

class MenuPresenter {
 public:
  MenuPresenter(App& app, bridge::PageListeners& listeners);

  // Shows the menu (of kind Menu) as the window's menu bar; the id of the one it replaced, or null.
  [[nodiscard]] Result<Json> set_window_menu(const std::shared_ptr<MenuNode>& menu,
                                             std::optional<WindowId> window);
  // Opens the menu or submenu at the window point, or at the pointer.
  [[nodiscard]] Result<void> popup(MenuNode& menu, std::optional<WindowId> window,
                                   std::optional<WindowPoint> at);

 private:
  class Activation;

  App& app_;
  std::shared_ptr<Activation> activation_;
  std::map<WindowId, std::weak_ptr<MenuNode>> bars_;
};

}  // namespace tavolo::shell::commands
