// SPDX-License-Identifier: MIT
#include "shell/commands/menu_tree.h"

#include <algorithm>
#include <string>

namespace tavolo::shell::commands {
namespace {

using Node = std::shared_ptr<MenuNode>;

// Builds menu trees and edits existing ones in two phases. Assembly first makes nodes from
// descriptions or takes existing ones from the store, checking each as it goes; keep() then
// registers the new ones. build() and entries() call each other, one for a node and one for its
// children, so nested descriptions are checked on the way down. An insertion changes the target's
// item list only after both phases succeed, and then asks the menu bar at the top of the tree, if
// any, to redraw.
std::unexpected<Failure> too_deep() {
  return fail("menus nest at most " + std::to_string(kMaxMenuDepth) + " deep");
}

int depth_of(const MenuNode& node) {
  int depth = 0;
  for (auto up = node.parent.lock(); up; up = up->parent.lock()) ++depth;
  return depth;
}

// Whether `item` is `node` or one of its ancestors.
bool is_at_or_above(const Node& node, const MenuNode* item) {
  for (Node up = node; up; up = up->parent.lock())
    if (up.get() == item) return true;
  return false;
}

// A tree being put together: new nodes get their ids only when all of it is valid, and
// items taken from elsewhere are given back on a failure. Parents are linked as nodes are
// made, so the depth and ancestry checks see the whole chain above a new node.
class Assembly {
 public:
  explicit Assembly(MenuNodeStore& store) : store_(store) {}
  ~Assembly() {
    // Runs on each early return; after keep() the list is empty, so nothing is unlinked.
    for (const auto& item : adopted_) item->parent.reset();  // undone unless kept
  }
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  Result<Node> build(const MenuItemLayout& layout, const Node& parent, int depth) {
    if (depth > kMaxMenuDepth) return too_deep();
    auto node = std::make_shared<MenuNode>();
    // Assigns only the MenuItemState part of the node; id, icon and items are filled in
    // separately.
    static_cast<MenuItemState&>(*node) = layout;
    // An empty id marks the node for keep(), which replaces it once the rid is known.
    node->id = layout.id.value_or("");
    node->parent = parent;
    if (layout.icon) node->icon = TAVOLO_TRY(store_.image(*layout.icon));
    // Recorded before its children are built, so keep() registers a parent ahead of its
    // descendants.
    created_.push_back(node);
    node->items = TAVOLO_TRY(entries(layout.items, node, depth + 1));
    return node;
  }

  // The entries as children of `parent`, at `depth` below the top of its tree.
  Result<std::vector<Node>> entries(const std::vector<MenuEntrySpec>& specs, const Node& parent, int depth) {
    std::vector<Node> built;
    for (const auto& entry : specs) {
      if (!entry.existing) {
        built.push_back(TAVOLO_TRY(build(*entry.layout, parent, depth)));
        continue;
      }
      Node item = TAVOLO_TRY(store_.item(*entry.existing));
      if (item->kind == MenuKind::Menu)
        return fail("a menu cannot be an item of another menu; use a submenu");
      // Linking happens at once below, so the same item listed twice in one call fails here the
      // second time.
      if (item->parent.lock()) return fail("item " + std::to_string(item->rid) + " is already in a menu");
      if (is_at_or_above(parent, item.get())) return fail("a submenu cannot contain itself");
      // The item brings its own levels along: placed at depth 3 with two levels below it, it
      // reaches depth 5, and that is what must fit the limit.
      if (depth + menu_height(*item) > kMaxMenuDepth) return too_deep();
      item->parent = parent;
      adopted_.push_back(item);
      built.push_back(std::move(item));
    }
    return built;
  }

  Result<void> keep() {
    for (const auto& node : created_) {
      node->rid = TAVOLO_TRY(store_.keep(node));
      // The default id is the rid in decimal, so it can only be set after the store has assigned
      // one.
      if (node->id.empty()) node->id = std::to_string(node->rid);
    }
    adopted_.clear();
    return {};
  }

 private:
  MenuNodeStore& store_;
  std::vector<Node> created_;
  std::vector<Node> adopted_;
};

}  // namespace

Result<Node> build_menu(MenuNodeStore& store, const MenuItemLayout& layout) {
  Assembly assembly(store);
  // The top node has no parent and depth 0, so its direct items are at depth 1.
  Node menu = TAVOLO_TRY(assembly.build(layout, nullptr, 0));
  TAVOLO_TRY(assembly.keep());
  return menu;
}

Result<std::vector<Node>> insert_menu_items(MenuNodeStore& store, const Node& menu,
                                            const std::vector<MenuEntrySpec>& entries,
                                            std::optional<size_t> position) {
  auto& items = menu->items;
  const size_t at = position.value_or(items.size());
  // A position equal to the size is valid and appends. Checking before the assembly starts means a
  // bad position links nothing.
  if (at > items.size())
    return fail("menu " + std::to_string(menu->rid) + " has " + std::to_string(items.size()) + " items");
  Assembly assembly(store);
  auto built = TAVOLO_TRY(assembly.entries(entries, menu, depth_of(*menu) + 1));
  TAVOLO_TRY(assembly.keep());
  // The new nodes already point to this menu as parent; this adds the owning side of the link.
  // They are copied, not moved, because the list is also returned.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), built.begin(), built.end());
  show_menu_change(*menu);
  return built;
}

// The position must be below the item count; it is not checked here. Clearing the parent is what
// lets entries() accept the item again later.
void remove_menu_item(MenuNode& menu, size_t position) {
  const auto item = menu.items.begin() + static_cast<std::ptrdiff_t>(position);
  (*item)->parent.reset();
  menu.items.erase(item);
  show_menu_change(menu);
}

// Depth first: a match inside an earlier submenu wins over a later sibling. The menu's own id is
// not compared, and the result is owned by the tree.
const MenuNode* find_menu_item(const MenuNode& menu, std::string_view id) {
  for (const auto& item : menu.items) {
    if (item->id == id) return item.get();
    if (const MenuNode* found = find_menu_item(*item, id)) return found;
  }
  return nullptr;
}

// A menu holding a submenu with one item has height 2.
int menu_height(const MenuNode& node) {
  int height = 0;
  for (const auto& item : node.items) height = std::max(height, 1 + menu_height(*item));
  return height;
}

void show_menu_change(MenuNode& node) {
  const auto root = node.root();
  if (root && root->bar) root->bar->refresh(*root);
}

MenuItemLayout default_menu_layout() {
  // The description a page would give; ids are given when the menu is kept.
  return parse_menu_item(Json::parse(R"({"kind": "menu", "items": [
      {"kind": "submenu", "text": "File", "items": [
          {"kind": "predefined", "text": "Close Window", "action": "close_window", "accelerator": "Ctrl+W"},
          {"kind": "separator"},
          {"kind": "predefined", "text": "Quit", "action": "quit", "accelerator": "Ctrl+Q"}]},
      {"kind": "submenu", "text": "View", "items": [
          {"kind": "predefined", "text": "Fullscreen", "action": "fullscreen", "accelerator": "F11"}]},
      {"kind": "submenu", "text": "Window", "items": [
          {"kind": "predefined", "text": "Minimize", "action": "minimize"},
          {"kind": "predefined", "text": "Maximize", "action": "maximize"}]}]})"))
      .value();
}

}  // namespace tavolo::shell::commands
