// SPDX-License-Identifier: MIT
// Editing a page's menu trees: nodes built from descriptions, items made before taken in,
// items inserted and removed, found by id. However a tree is put together (descriptions,
// ids, appends into a deep submenu, an item into its own descendant), no node is more than
// kMaxMenuDepth below the top of its tree and no node is its own ancestor. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/commands/menu_model.h"

namespace tavolo::shell::commands {

// Where the caller's nodes are kept and its images found.
class MenuNodeStore {
 public:
  virtual ~MenuNodeStore() = default;
  [[nodiscard]] virtual Result<std::shared_ptr<MenuNode>> item(ResourceId id) = 0;
  [[nodiscard]] virtual Result<Pixbuf> image(ResourceId id) = 0;
  [[nodiscard]] virtual Result<ResourceId> keep(std::shared_ptr<MenuNode> node) = 0;
};

// A tree of its own from a description; all of it kept, or nothing.
[[nodiscard]] Result<std::shared_ptr<MenuNode>> build_menu(MenuNodeStore& store,
                                                           const MenuItemLayout& layout);
// Puts the entries into a menu or submenu at `position` (the end when absent); all or none.
[[nodiscard]] Result<std::vector<std::shared_ptr<MenuNode>>> insert_menu_items(
    MenuNodeStore& store, const std::shared_ptr<MenuNode>& menu, const std::vector<MenuEntrySpec>& entries,
    std::optional<size_t> position);
// Takes the item at `position` out of the menu; it stays kept, free to be put elsewhere.
void remove_menu_item(MenuNode& menu, size_t position);

// The first item with that id anywhere below the menu.
const MenuNode* find_menu_item(const MenuNode& menu, std::string_view id);
// The levels below the node: 0 for an item or an empty submenu.
int menu_height(const MenuNode& node);
// A change of a node shows in the menu bar its tree is, if any.
void show_menu_change(MenuNode& node);

// The File, View and Window menus of `menu|create_default`.
MenuItemLayout default_menu_layout();

}  // namespace tavolo::shell::commands
