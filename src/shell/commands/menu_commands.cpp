// SPDX-License-Identifier: MIT
// The `menu` group's table: each command reads its arguments and hands the work to the tree
// (menu_tree.h) or to the presenter (menu_presenter.h).
#include "shell/commands/menu_commands.h"

#include <algorithm>

#include "content/main_window.h"
#include "shell/commands/command_table.h"
#include "shell/commands/image_commands.h"
#include "shell/commands/menu_presenter.h"
#include "shell/commands/menu_tree.h"

namespace tavolo::shell::commands {
namespace {

using Node = std::shared_ptr<MenuNode>;

// The calling page's window keeps the nodes and holds the images.
class CallerMenus : public MenuNodeStore {
 public:
  // Both arguments are kept by reference, so a store must not outlive the command call it serves;
  // create and insert each make one on the stack.
  CallerMenus(WindowResources& resources, const CallContext& call) : resources_(resources), call_(call) {}
  // The resource lookup reads ids out of command arguments, so the bare id is wrapped in a one-key
  // object under the name passed as the argument name.
  Result<Node> item(ResourceId id) override {
    return resources_.get<MenuNode>(call_, Json{{"item", id}}, "item", "menu item");
  }
  Result<Pixbuf> image(ResourceId id) override {
    return ref_object(
        TAVOLO_TRY(resources_.get<ImageResource>(call_, Json{{"icon", id}}, "icon", "image"))->pixbuf());
  }
  Result<ResourceId> keep(Node node) override { return resources_.add(call_, std::move(node)); }

 private:
  WindowResources& resources_;
  const CallContext& call_;
};

// `expected` is a phrase that continues the sentence after a comma: a separator with id 7 gives
// "menu item 7 is of kind separator, not a menu or a submenu".
std::string kind_error(const MenuNode& node, const char* expected) {
  return "menu item " + std::to_string(node.rid) + " is of kind " + std::string(menu_kind_name(node.kind)) +
         ", " + expected;
}

// Accepts non-negative integers only: -1, 2.0 and "2" all fail. The upper bound is not checked
// here, because it depends on the menu; remove_at compares the position with the item count
// itself.
Result<size_t> position_arg(const Json& args) {
  // operator[] on a const Json is undefined for a missing key, so contains has to be tested first.
  if (!args.contains("position") || !args["position"].is_number_unsigned())
    return fail("argument 'position' must be a whole number");
  return args["position"].get<size_t>();
}

// No point is returned only when both coordinates are absent; if one is given, both are read.
// Values are clamped to a million either way, so x = 5e9 becomes 1e6 and the point still fits an
// int.
Result<std::optional<WindowPoint>> point_arg(const Json& args) {
  if (!args.contains("x") && !args.contains("y")) return std::nullopt;
  const double x = TAVOLO_TRY(number_arg(args, "x"));
  const double y = TAVOLO_TRY(number_arg(args, "y"));
  return WindowPoint{std::clamp(x, -1e6, 1e6), std::clamp(y, -1e6, 1e6)};
}

class MenuCommands : public CommandTable {
 public:
  // The handlers registered here capture `this`, so they are valid only while this object lives at
  // the same address.
  MenuCommands(std::shared_ptr<WindowResources> resources, bridge::PageListeners& listeners)
      : CommandTable("menu"), resources_(std::move(resources)), presenter_(resources_->app(), listeners) {
    add("new", [this](const Json& args, const CallContext& call) -> Result<Json> {
      // The whole description is decoded first, so a malformed one fails before any node is built
      // or kept.
      return create(call, TAVOLO_TRY(parse_menu_item(args)));
    });
    add("create_default", [this](const Json&, const CallContext& call) -> Result<Json> {
      return create(call, default_menu_layout());
    });
    add("append", [this](const Json& args, const CallContext& call) -> Result<Json> {
      return insert(call, args, std::nullopt);
    });
    add("prepend",
        [this](const Json& args, const CallContext& call) -> Result<Json> { return insert(call, args, 0); });
    add("insert", [this](const Json& args, const CallContext& call) -> Result<Json> {
      return insert(call, args, TAVOLO_TRY(position_arg(args)));
    });
    add("remove", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node menu = TAVOLO_TRY(container(call, args));
      const Node item = TAVOLO_TRY(node(call, args, "item", "menu item"));
      // Nodes are compared by pointer, so this finds the very node the page named, not one that
      // looks alike. Only direct children are searched: an item inside a submenu has to be removed
      // through that submenu's id.
      const auto found = std::ranges::find(menu->items, item);
      if (found == menu->items.end())
        return fail("item " + std::to_string(item->rid) + " is not in menu " + std::to_string(menu->rid));
      remove_menu_item(*menu, static_cast<size_t>(found - menu->items.begin()));
      return Json();
    });
    add("remove_at", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node menu = TAVOLO_TRY(container(call, args));
      const size_t position = TAVOLO_TRY(position_arg(args));
      // Valid positions run from 0 to size - 1, so an empty menu refuses every position.
      if (position >= menu->items.size())
        return fail("menu " + std::to_string(menu->rid) + " has " + std::to_string(menu->items.size()) +
                    " items");
      // The id is read before the removal, because afterwards the same position holds the next
      // item or lies past the end.
      const ResourceId removed = menu->items[position]->rid;
      remove_menu_item(*menu, position);
      return Json(removed);
    });
    add("get", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node menu = TAVOLO_TRY(container(call, args));
      const MenuNode* found = find_menu_item(*menu, TAVOLO_TRY(text_arg(args, "id")));
      // An id that matches nothing is answered with null, not with an error.
      return found ? Json(found->rid) : Json();
    });
    // Lists direct children only, in menu order. A page walks deeper by calling again with the
    // `rid` of an entry whose kind is submenu.
    add("items", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node menu = TAVOLO_TRY(container(call, args));
      Json list = Json::array();
      for (const auto& item : menu->items)
        list.push_back({{"rid", item->rid},
                        {"kind", menu_kind_name(item->kind)},
                        {"id", item->id},
                        {"text", item->text}});
      return list;
    });
    // The last argument decides which kinds a pair of commands accepts. Text and enabled go
    // through with_text, which refuses menus and separators; checked goes through check_item,
    // which takes check items alone.
    add_field("text", "set_text", "text", &MenuNode::text, text_arg, &MenuCommands::with_text);
    add_field("is_enabled", "set_enabled", "enabled", &MenuNode::enabled, bool_arg, &MenuCommands::with_text);
    add_field("is_checked", "set_checked", "checked", &MenuNode::checked, bool_arg,
              &MenuCommands::check_item);
    add("set_accelerator", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node item = TAVOLO_TRY(with_text(call, args));
      // with_text lets submenus through because they do have a text, so they are turned away
      // separately here.
      if (item->kind == MenuKind::Submenu) return fail("a submenu has no accelerator; its items do");
      const auto text = TAVOLO_TRY(optional_text_arg(args, "accelerator"));
      // Stays empty when no text is given, which clears the item's accelerator. A text that does
      // not parse returns before the assignment below, so the item keeps its old one.
      std::optional<Accelerator> accelerator;
      if (text) accelerator = TAVOLO_TRY(parse_accelerator(*text));
      item->accelerator = accelerator;
      return changed(*item);
    });
    add("set_icon", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node item = TAVOLO_TRY(with_text(call, args));
      // Starts empty, so a missing or null `icon` takes the picture off the item. An id that
      // cannot be resolved returns before the item is touched.
      Pixbuf icon;
      if (args.contains("icon") && !args["icon"].is_null())
        icon = ref_object(TAVOLO_TRY(resources_->get<ImageResource>(call, args, "icon", "image"))->pixbuf());
      item->icon = std::move(icon);
      return changed(*item);
    });
    add("popup", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node menu = TAVOLO_TRY(container(call, args));
      TAVOLO_TRY(presenter_.popup(*menu, call.window, TAVOLO_TRY(point_arg(args))));
      return Json();
    });
    add("set_as_window_menu", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto label = TAVOLO_TRY(optional_text_arg(args, "window"));
      // The `window` argument selects nothing: it may be left out, and when present it must match
      // the caller's own label. The menu is always set on the calling window.
      if (label && *label != call.window_label)
        return fail("a page can only set the menu of its own window, not of `" + *label + "`");
      return presenter_.set_window_menu(TAVOLO_TRY(node(call, args, "rid", "menu")), call.window);
    });
    add("set_as_app_menu", [this](const Json& args, const CallContext& call) -> Result<Json> {
      // This platform has no application menu apart from windows: it is the menu bar of the
      // application's window `main`, which must be the caller's.
      if (call.window_label != content::kMainLabel)
        return fail("only a page of the window `main` can set the application menu");
      return presenter_.set_window_menu(TAVOLO_TRY(node(call, args, "rid", "menu")), call.window);
    });
    for (const char* mac_only : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
      // Capturing the bare pointer is enough: it points to a string literal, which outlives the
      // loop and the handler.
      add(mac_only, [mac_only](const Json&, const CallContext&) -> Result<Json> {
        return fail(std::string(mac_only) + " is not supported on this platform: it exists only on macOS");
      });
    }
  }

 private:
  using Lookup = Result<Node> (MenuCommands::*)(const CallContext&, const Json&) const;

  // A field read by one command and set by another, on the items `lookup` accepts.
  template <typename T>
  void add_field(const char* get, const char* set, const char* name, T MenuItemState::* field,
                 Result<T> (*read)(const Json&, const char*), Lookup lookup) {
    // Everything but `this` is captured by copy: the member pointers, the reader and the names,
    // which must be string literals or live as long. Unary * binds tighter than .*, so the field
    // is read from the node that `lookup` returned.
    add(get, [=, this](const Json& args, const CallContext& call) -> Result<Json> {
      return Json(*TAVOLO_TRY((this->*lookup)(call, args)).*field);
    });
    // The item is looked up first and the value read second; if either fails, the field keeps its
    // old value and no display is told.
    add(set, [=, this](const Json& args, const CallContext& call) -> Result<Json> {
      const Node item = TAVOLO_TRY((this->*lookup)(call, args));
      (*item).*field = TAVOLO_TRY(read(args, name));
      return changed(*item);
    });
  }

  // Shared by `new` and `create_default`, which differ only in where the layout comes from. The
  // page gets just the top node's id and can list the children with `items`.
  Result<Json> create(const CallContext& call, const MenuItemLayout& layout) {
    CallerMenus store(*resources_, call);
    return Json(TAVOLO_TRY(build_menu(store, layout))->rid);
  }

  // Shared by append (no position), prepend (0) and insert (the page's position). The entries may
  // mix new descriptions with ids of items made earlier.
  Result<Json> insert(const CallContext& call, const Json& args, std::optional<size_t> position) {
    const Node menu = TAVOLO_TRY(container(call, args));
    if (!args.contains("items"))
      return fail("argument 'items' must be an array of item descriptions or item ids");
    // All entries are decoded before the menu is changed, so a malformed third entry does not
    // leave the first two inserted.
    const auto entries = TAVOLO_TRY(parse_menu_entries(args["items"]));
    CallerMenus store(*resources_, call);
    Json rids = Json::array();
    // The answer carries one id per inserted item, in the order returned, which is how the page
    // learns the ids of items it gave as descriptions.
    for (const auto& item : TAVOLO_TRY(insert_menu_items(store, menu, entries, position)))
      rids.push_back(item->rid);
    return rids;
  }

  // The lookup the three checks below build on. `name` is the argument that holds the id and
  // `what` describes the resource wanted; the kind of the node is not checked here.
  Result<Node> node(const CallContext& call, const Json& args, const char* name, const char* what) const {
    return resources_->get<MenuNode>(call, args, name, what);
  }
  // Accepts a Menu or a Submenu, so the list commands and popup work on both. set_as_window_menu
  // uses plain node instead and leaves the stricter test for Menu to the presenter.
  Result<Node> container(const CallContext& call, const Json& args) const {
    Node menu = TAVOLO_TRY(node(call, args, "rid", "menu"));
    if (!menu->has_items()) return fail(kind_error(*menu, "not a menu or a submenu"));
    return menu;
  }
  // Refuses Menu and Separator, the two kinds for which has_text is false; items, check items,
  // submenus and predefined items pass.
  Result<Node> with_text(const CallContext& call, const Json& args) const {
    Node item = TAVOLO_TRY(node(call, args, "rid", "menu item"));
    if (!item->has_text()) return fail(kind_error(*item, "which has no text, state, accelerator or icon"));
    return item;
  }
  Result<Node> check_item(const CallContext& call, const Json& args) const {
    Node item = TAVOLO_TRY(node(call, args, "rid", "menu item"));
    if (item->kind != MenuKind::Check)
      return fail("menu item " + std::to_string(item->rid) + " is not a check item");
    return item;
  }
  // Setters end here, after the field has been written: displays show the tree as it stands, so a
  // call made before the write would show the old value.
  static Result<Json> changed(MenuNode& node) {
    show_menu_change(node);
    return Json();
  }

  // Declared before presenter_ because members are initialised in this order and presenter_ is
  // built from resources_->app(). Swapping the two would read an empty pointer.
  std::shared_ptr<WindowResources> resources_;
  MenuPresenter presenter_;
};

}  // namespace

// The resources are shared with the group, but `listeners` is kept by reference and has to outlive
// it.
std::unique_ptr<CommandGroup> make_menu_commands(std::shared_ptr<WindowResources> resources,
                                                 bridge::PageListeners& listeners) {
  return std::make_unique<MenuCommands>(std::move(resources), listeners);
}

}  // namespace tavolo::shell::commands
