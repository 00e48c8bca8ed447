// SPDX-License-Identifier: MIT
#include "shell/commands/menu_presenter.h"

#include "shell/commands/menu_commands.h"
#include "shell/commands/window_actions.h"
#include "webview/page_call_protocol.h"

namespace tavolo::shell::commands {
namespace {

// Runs from a posted task, so the window may have closed since the item was chosen; then there is
// nothing to act on.
void act(App& app, WindowId window, MenuAction action) {
  GtkWindow* gtk = app.gtk_window(window);
  if (gtk == nullptr) return;
  switch (action) {
    case MenuAction::CloseWindow:
      return gtk_window_close(gtk);  // asks, like the close button
    case MenuAction::Minimize:
      return gtk_window_iconify(gtk);
    case MenuAction::Maximize:
      return toggle_maximize(gtk);
    case MenuAction::Fullscreen:
      return toggle_fullscreen(gtk);
    case MenuAction::Quit:
      return app.close_window(window);  // the last window: the process ends
  }
}

}  // namespace

class MenuPresenter::Activation : public MenuActivation {
 public:
  Activation(App& app, bridge::PageListeners& listeners) : app_(app), listeners_(listeners) {}
  // A predefined item acts on its window and sends no event; any other kind sends the event and
  // does nothing else. The posted task copies the window id and the action instead of holding the
  // item, which may be gone when it runs.
  void activated(MenuNode& item, WindowId window) override {
    if (item.kind == MenuKind::Predefined) {
      // Once the menu's own signal emission is over: closing the window from inside it
      // would destroy the menu bar that is emitting.
      (void)app_.post([&app = app_, window, action = item.action] { act(app, window, action); });
      return;
    }
    // A window without a label has no pages to address, so the activation is dropped.
    const auto label = app_.window_label(window);
    if (!label) return;
    Json payload{{"id", item.id}, {"rid", item.rid}};
    // Only check items carry this key; it is the state the node holds at the time of this call.
    if (item.kind == MenuKind::Check) payload["checked"] = item.checked;
    listeners_.emit_to(bridge::EventTarget{bridge::EventTarget::Kind::AnyLabel, *label},
                       webview::kMenuActivatedEvent, payload);
  }

 private:
  App& app_;
  bridge::PageListeners& listeners_;
};

MenuPresenter::MenuPresenter(App& app, bridge::PageListeners& listeners)
    : app_(app), activation_(std::make_shared<Activation>(app, listeners)) {}

// Replacing menu 4 with menu 9 destroys the bar of 4 and answers 4, while the nodes of 4 remain
// usable. Setting the same menu again rebuilds its bar and answers null.
Result<Json> MenuPresenter::set_window_menu(const std::shared_ptr<MenuNode>& menu,
                                            std::optional<WindowId> window) {
  if (menu->kind != MenuKind::Menu)
    return fail("only a menu made with kind `menu` can be a window's menu bar");
  GtkWindow* gtk = window ? app_.gtk_window(*window) : nullptr;
  if (gtk == nullptr) return fail("the window is gone");
  Json previous;
  // The map holds weak pointers, so a menu that has since been freed locks to null, took its bar
  // with it, and counts as no previous menu.
  if (const auto old = bars_[*window].lock(); old && old != menu) {
    previous = old->rid;
    old->bar.reset();
  }
  // Reset first so that the old bar is gone before the new one is built; plain assignment would
  // destroy it only afterwards.
  menu->bar.reset();
  menu->bar = show_menu_bar(*menu, *window, gtk, activation_);
  bars_[*window] = menu;
  return previous;
}

Result<void> MenuPresenter::popup(MenuNode& menu, std::optional<WindowId> window,
                                  std::optional<WindowPoint> at) {
  GtkWindow* gtk = window ? app_.gtk_window(*window) : nullptr;
  if (gtk == nullptr) return fail("the window is gone");
  // A node keeps one popup. The earlier one is destroyed before the next is built, and the new one
  // stays in the node after this call returns, until it is replaced or the node goes.
  menu.popup.reset();
  menu.popup = show_popup(menu, *window, gtk, at, activation_);
  return {};
}

}  // namespace tavolo::shell::commands
