// SPDX-License-Identifier: MIT
// The menus pages build: a tree of nodes, each kept as a resource of the page's window, and
// the decoding of the page's item descriptions and accelerator texts. The toolkit widgets
// that show a menu are built from this tree (menu_widgets.h); the tree is the truth.
// Main thread only.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/commands/command_group.h"
#include "shell/commands/image_pixels.h"
#include "shell/resource_table.h"

namespace tavolo::shell::commands {

enum class MenuKind { Menu, Item, Check, Separator, Submenu, Predefined };
// What a predefined item does to the menu's window.
enum class MenuAction { CloseWindow, Minimize, Maximize, Fullscreen, Quit };

std::string_view menu_kind_name(MenuKind kind);

// No node is further below the top of its tree: a hostile page's tree stays cheap to show,
// walk and free.
inline constexpr int kMaxMenuDepth = 16;

struct Accelerator {
  guint key = 0;  // a GDK key value, lower case
  GdkModifierType modifiers = GdkModifierType(0);
  bool operator==(const Accelerator&) const = default;
};

// "Ctrl+Shift+N", "CmdOrCtrl+Q", "Alt+F4", "F11", or GTK's own "<Control>q".
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

class MenuNode;

// Something that shows a menu (a menu bar, a popup); it goes when the menu goes.
class MenuDisplay {
 public:
  virtual ~MenuDisplay() = default;
  // The menu changed: show it as it is now.
  virtual void refresh(const MenuNode& menu) = 0;
};

// What an item is and shows, as a description gives it and as a node keeps it.
struct MenuItemState {
  MenuKind kind = MenuKind::Item;
  std::string text;
  bool enabled = true;
  bool checked = false;  // Check only
  std::optional<Accelerator> accelerator;
  MenuAction action = MenuAction::CloseWindow;  // Predefined only
};

class MenuNode : public Resource, public std::enable_shared_from_this<MenuNode>, public MenuItemState {
 public:
  ResourceId rid = 0;                            // set once the node is kept
  std::string id;                                // the page's own name for the item, sent back on activation
  Pixbuf icon;                                   // may be empty
  std::vector<std::shared_ptr<MenuNode>> items;  // Menu and Submenu
  std::weak_ptr<MenuNode> parent;
  std::unique_ptr<MenuDisplay> bar;    // Menu only: the window's menu bar showing it
  std::unique_ptr<MenuDisplay> popup;  // Menu and Submenu: the last popup

  bool has_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  bool has_text() const { return kind != MenuKind::Menu && kind != MenuKind::Separator; }
  // The menu at the top of this node's tree, when there is one.
  std::shared_ptr<MenuNode> root();
};

// A page's description of one item, decoded. Children are descriptions or the ids of items
// the page made before.
struct MenuItemLayout;
struct MenuEntrySpec {
  std::optional<ResourceId> existing;
  std::shared_ptr<MenuItemLayout> layout;
};
struct MenuItemLayout : MenuItemState {
  std::optional<std::string> id;
  std::optional<ResourceId> icon;
  std::vector<MenuEntrySpec> items;
};

// {"kind": "menu" | "item" | "check" | "separator" | "submenu" | "predefined", "id", "text",
//  "enabled", "checked", "accelerator", "icon", "action", "items"}; docs/COMMANDS.md has them.
[[nodiscard]] Result<MenuItemLayout> parse_menu_item(const Json& description);
// A list of descriptions or item ids (the "items" argument).
[[nodiscard]] Result<std::vector<MenuEntrySpec>> parse_menu_entries(const Json& list);

}  // namespace tavolo::shell::commands
