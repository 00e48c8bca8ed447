// SPDX-License-Identifier: MIT
#include "shell/commands/menu_commands.h"

#include <algorithm>
#include <map>

#include "shell/commands/command_table.h"
#include "shell/commands/image_commands.h"
#include "shell/commands/menu_model.h"
#include "shell/commands/menu_widgets.h"

namespace tavolo::shell::commands {
namespace {

using Node = std::shared_ptr<MenuNode>;

// Runs a predefined item's action once the menu's own signal emission is over: closing the
// window from inside it would destroy the menu bar that is emitting.
void run_later(App& app, WindowId window, MenuAction action) {
  struct Later {
    App* app;
    WindowId window;
    MenuAction action;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto& later = *static_cast<Later*>(data);
        GtkWindow* gtk = later.app->gtk_window(later.window);
        if (gtk == nullptr) return G_SOURCE_REMOVE;
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk));
        const auto state = surface ? gdk_window_get_state(surface) : GdkWindowState(0);
        switch (later.action) {
          case MenuAction::CloseWindow:
            gtk_window_close(gtk);
            break;  // asks, like the close button
          case MenuAction::Minimize:
            gtk_window_iconify(gtk);
            break;
          case MenuAction::Maximize:
            if (gtk_window_is_maximized(gtk))
              gtk_window_unmaximize(gtk);
            else
              gtk_window_maximize(gtk);
            break;
          case MenuAction::Fullscreen:
            if (state & GDK_WINDOW_STATE_FULLSCREEN)
              gtk_window_unfullscreen(gtk);
            else
              gtk_window_fullscreen(gtk);
            break;
          case MenuAction::Quit:
            later.app->close_window(later.window);
            break;  // the last window: the process ends
        }
        return G_SOURCE_REMOVE;
      },
      new Later{&app, window, action}, [](gpointer data) { delete static_cast<Later*>(data); });
}

// Chosen items: a predefined one acts on its window, any other is told to the window's pages.
class MenuEvents : public MenuActivation {
 public:
  MenuEvents(App& app, bridge::PageListeners& listeners) : app_(app), listeners_(listeners) {}
  void activated(MenuNode& item, WindowId window) override {
    if (item.kind == MenuKind::Predefined) return run_later(app_, window, item.action);
    const auto label = app_.window_label(window);
    if (!label) return;
    Json payload{{"id", item.id}, {"rid", item.rid}};
    if (item.kind == MenuKind::Check) payload["checked"] = item.checked;
    listeners_.emit_to(bridge::EventTarget{bridge::EventTarget::Kind::AnyLabel, *label}, kMenuActivatedEvent,
                       payload);
  }

 private:
  App& app_;
  bridge::PageListeners& listeners_;
};

// A menu being built from descriptions: new nodes get their ids only when all of it is
// valid, and items taken from elsewhere are given back on a failure.
struct Assembly {
  std::vector<Node> created;
  std::vector<Node> adopted;
  ~Assembly() {
    for (const auto& item : adopted) item->parent.reset();  // undone unless committed
  }
  void commit() { adopted.clear(); }
};

bool is_within(const Node& container, const MenuNode* item) {
  for (Node node = container; node; node = node->parent.lock())
    if (node.get() == item) return true;
  return false;
}

Result<double> coordinate(const Json& args, const char* name) {
  const auto value = number_arg(args, name);
  if (!value) return value;
  return std::clamp(*value, -1e6, 1e6);
}

class MenuCommands : public CommandTable {
 public:
  MenuCommands(std::shared_ptr<WindowResources> resources, bridge::PageListeners& listeners)
      : CommandTable("menu"),
        owned_resources_(std::move(resources)),
        resources_(*owned_resources_),
        events_(std::make_shared<MenuEvents>(resources_.app(), listeners)) {
    add("new", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto layout = parse_menu_item(args);
      if (!layout) return std::unexpected(layout.error());
      return create(call, *layout);
    });
    add("create_default", [this](const Json&, const CallContext& call) -> Result<Json> {
      return create(call, default_menu_layout());
    });
    add("append", [this](const Json& args, const CallContext& call) -> Result<Json> {
      return insert_items(call, args, std::nullopt);
    });
    add("prepend", [this](const Json& args, const CallContext& call) -> Result<Json> {
      return insert_items(call, args, 0);
    });
    add("insert", [this](const Json& args, const CallContext& call) -> Result<Json> {
      if (!args.contains("position") || !args["position"].is_number_unsigned())
        return fail("argument 'position' must be a whole number");
      return insert_items(call, args, args["position"].get<size_t>());
    });
    add("remove", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto menu = container(call, args);
      if (!menu) return std::unexpected(menu.error());
      const auto item = resources_.get<MenuNode>(call, args, "item", "menu item");
      if (!item) return std::unexpected(item.error());
      auto& items = (*menu)->items;
      const auto found = std::ranges::find(items, *item);
      if (found == items.end())
        return fail("item " + std::to_string((*item)->rid) + " is not in menu " +
                    std::to_string((*menu)->rid));
      detach(*menu, found);
      return Json();
    });
    add("remove_at", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto menu = container(call, args);
      if (!menu) return std::unexpected(menu.error());
      if (!args.contains("position") || !args["position"].is_number_unsigned())
        return fail("argument 'position' must be a whole number");
      const auto position = args["position"].get<size_t>();
      auto& items = (*menu)->items;
      if (position >= items.size())
        return fail("menu " + std::to_string((*menu)->rid) + " has " + std::to_string(items.size()) +
                    " items");
      const ResourceId removed = items[position]->rid;
      detach(*menu, items.begin() + static_cast<std::ptrdiff_t>(position));
      return Json(removed);
    });
    add("get", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto menu = container(call, args);
      if (!menu) return std::unexpected(menu.error());
      const auto id = text_arg(args, "id");
      if (!id) return std::unexpected(id.error());
      const MenuNode* found = find_by_id(**menu, *id);
      return found ? Json(found->rid) : Json();
    });
    add("items", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto menu = container(call, args);
      if (!menu) return std::unexpected(menu.error());
      Json list = Json::array();
      for (const auto& item : (*menu)->items)
        list.push_back({{"rid", item->rid},
                        {"kind", menu_kind_name(item->kind)},
                        {"id", item->id},
                        {"text", item->text}});
      return list;
    });
    add("text", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = with_text(call, args);
      if (!item) return std::unexpected(item.error());
      return Json((*item)->text);
    });
    add("set_text", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = with_text(call, args);
      if (!item) return std::unexpected(item.error());
      const auto text = text_arg(args, "text");
      if (!text) return std::unexpected(text.error());
      (*item)->text = *text;
      return changed(*item);
    });
    add("is_enabled", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = with_text(call, args);
      if (!item) return std::unexpected(item.error());
      return Json((*item)->enabled);
    });
    add("set_enabled", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = with_text(call, args);
      if (!item) return std::unexpected(item.error());
      const auto enabled = bool_arg(args, "enabled");
      if (!enabled) return std::unexpected(enabled.error());
      (*item)->enabled = *enabled;
      return changed(*item);
    });
    add("is_checked", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = check_item(call, args);
      if (!item) return std::unexpected(item.error());
      return Json((*item)->checked);
    });
    add("set_checked", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = check_item(call, args);
      if (!item) return std::unexpected(item.error());
      const auto checked = bool_arg(args, "checked");
      if (!checked) return std::unexpected(checked.error());
      (*item)->checked = *checked;
      return changed(*item);
    });
    add("set_accelerator", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = with_text(call, args);
      if (!item) return std::unexpected(item.error());
      if ((*item)->kind == MenuKind::Submenu) return fail("a submenu has no accelerator; its items do");
      const auto text = optional_text_arg(args, "accelerator");
      if (!text) return std::unexpected(text.error());
      std::optional<Accelerator> accelerator;
      if (*text) {
        const auto parsed = parse_accelerator(**text);
        if (!parsed) return std::unexpected(parsed.error());
        accelerator = *parsed;
      }
      (*item)->accelerator = accelerator;
      return changed(*item);
    });
    add("set_icon", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto item = with_text(call, args);
      if (!item) return std::unexpected(item.error());
      Pixbuf icon;
      if (args.contains("icon") && !args["icon"].is_null()) {
        const auto image = resources_.get<ImageResource>(call, args, "icon", "image");
        if (!image) return std::unexpected(image.error());
        icon = ref_object((*image)->pixbuf());
      }
      (*item)->icon = std::move(icon);
      return changed(*item);
    });
    add("popup", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto menu = container(call, args);
      if (!menu) return std::unexpected(menu.error());
      std::optional<WindowPoint> at;
      if (args.contains("x") || args.contains("y")) {
        const auto x = coordinate(args, "x");
        if (!x) return std::unexpected(x.error());
        const auto y = coordinate(args, "y");
        if (!y) return std::unexpected(y.error());
        at = WindowPoint{*x, *y};
      }
      GtkWindow* gtk = call.window ? resources_.app().gtk_window(*call.window) : nullptr;
      if (gtk == nullptr) return fail("the window is gone");
      (*menu)->popup.reset();
      (*menu)->popup = show_popup(**menu, *call.window, gtk, at, events_);
      return Json();
    });
    add("set_as_window_menu", [this](const Json& args, const CallContext& call) -> Result<Json> {
      const auto label = optional_text_arg(args, "window");
      if (!label) return std::unexpected(label.error());
      if (*label && **label != call.window_label)
        return fail("a page can only set the menu of its own window, not of `" + **label + "`");
      return set_window_menu(call, args);
    });
    add("set_as_app_menu", [this](const Json& args, const CallContext& call) -> Result<Json> {
      // This platform has no application menu apart from windows: it is the menu bar of the
      // application's window `main`, which must be the caller's.
      if (call.window_label != "main")
        return fail("only a page of the window `main` can set the application menu");
      return set_window_menu(call, args);
    });
    for (const char* mac_only : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
      add(mac_only, [mac_only](const Json&, const CallContext&) -> Result<Json> {
        return fail(std::string(mac_only) + " is not supported on this platform: it exists only on macOS");
      });
    }
  }

 private:
  static MenuItemLayout default_menu_layout() {
    const auto item = [](MenuKind kind, std::string text, MenuAction action = MenuAction::CloseWindow,
                         std::optional<std::string_view> accelerator = std::nullopt) {
      MenuEntrySpec entry{std::nullopt, std::make_shared<MenuItemLayout>()};
      entry.layout->kind = kind;
      entry.layout->text = std::move(text);
      entry.layout->action = action;
      if (accelerator) entry.layout->accelerator = parse_accelerator(*accelerator).value();
      return entry;
    };
    const auto submenu = [](std::string text, std::vector<MenuEntrySpec> items) {
      MenuEntrySpec entry{std::nullopt, std::make_shared<MenuItemLayout>()};
      entry.layout->kind = MenuKind::Submenu;
      entry.layout->text = std::move(text);
      entry.layout->items = std::move(items);
      return entry;
    };
    MenuItemLayout menu;
    menu.kind = MenuKind::Menu;
    menu.items = {
        submenu("File", {item(MenuKind::Predefined, "Close Window", MenuAction::CloseWindow, "Ctrl+W"),
                         item(MenuKind::Separator, ""),
                         item(MenuKind::Predefined, "Quit", MenuAction::Quit, "Ctrl+Q")}),
        submenu("View", {item(MenuKind::Predefined, "Fullscreen", MenuAction::Fullscreen, "F11")}),
        submenu("Window", {item(MenuKind::Predefined, "Minimize", MenuAction::Minimize),
                           item(MenuKind::Predefined, "Maximize", MenuAction::Maximize)}),
    };
    return menu;
  }

  // The node of a description with its children; kept only by commit().
  Result<Node> build(const CallContext& call, const MenuItemLayout& layout, Assembly& assembly) {
    auto node = std::make_shared<MenuNode>();
    node->kind = layout.kind;
    node->id = layout.id.value_or("");
    node->text = layout.text;
    node->enabled = layout.enabled;
    node->checked = layout.checked;
    node->accelerator = layout.accelerator;
    node->action = layout.action;
    if (layout.icon) {
      const auto image = resources_.get<ImageResource>(call, Json{{"icon", *layout.icon}}, "icon", "image");
      if (!image) return std::unexpected(image.error());
      node->icon = ref_object((*image)->pixbuf());
    }
    assembly.created.push_back(node);
    const auto children = build_entries(call, node, layout.items, assembly);
    if (!children) return std::unexpected(children.error());
    node->items = *children;
    return node;
  }

  Result<std::vector<Node>> build_entries(const CallContext& call, const Node& parent,
                                          const std::vector<MenuEntrySpec>& entries, Assembly& assembly) {
    std::vector<Node> built;
    for (const auto& entry : entries) {
      Node child;
      if (entry.existing) {
        const auto item =
            resources_.get<MenuNode>(call, Json{{"item", *entry.existing}}, "item", "menu item");
        if (!item) return std::unexpected(item.error());
        child = *item;
        if (child->kind == MenuKind::Menu)
          return fail("a menu cannot be an item of another menu; use a submenu");
        if (child->parent.lock()) return fail("item " + std::to_string(child->rid) + " is already in a menu");
        if (is_within(parent, child.get())) return fail("a submenu cannot contain itself");
        assembly.adopted.push_back(child);
      } else {
        auto made = build(call, *entry.layout, assembly);
        if (!made) return std::unexpected(made.error());
        child = *made;
      }
      child->parent = parent;
      built.push_back(child);
    }
    return built;
  }

  Result<void> keep(const CallContext& call, Assembly& assembly) {
    for (const auto& node : assembly.created) {
      const auto rid = resources_.add(call, node);
      if (!rid) return std::unexpected(rid.error());
      node->rid = *rid;
      if (node->id.empty()) node->id = std::to_string(*rid);
    }
    assembly.commit();
    return {};
  }

  Result<Json> create(const CallContext& call, const MenuItemLayout& layout) {
    Assembly assembly;
    const auto node = build(call, layout, assembly);
    if (!node) return std::unexpected(node.error());
    if (const auto kept = keep(call, assembly); !kept) return std::unexpected(kept.error());
    return Json((*node)->rid);
  }

  Result<Json> insert_items(const CallContext& call, const Json& args, std::optional<size_t> position) {
    const auto menu = container(call, args);
    if (!menu) return std::unexpected(menu.error());
    if (!args.contains("items"))
      return fail("argument 'items' must be an array of item descriptions or item ids");
    const auto entries = parse_menu_entries(args["items"]);
    if (!entries) return std::unexpected(entries.error());
    auto& items = (*menu)->items;
    const size_t at = position.value_or(items.size());
    if (at > items.size())
      return fail("menu " + std::to_string((*menu)->rid) + " has " + std::to_string(items.size()) + " items");
    Assembly assembly;
    const auto built = build_entries(call, *menu, *entries, assembly);
    if (!built) return std::unexpected(built.error());
    if (const auto kept = keep(call, assembly); !kept) return std::unexpected(kept.error());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), built->begin(), built->end());
    Json rids = Json::array();
    for (const auto& item : *built) rids.push_back(item->rid);
    refresh(*menu);
    return rids;
  }

  void detach(const Node& menu, std::vector<Node>::iterator item) {
    (*item)->parent.reset();
    menu->items.erase(item);
    refresh(menu);
  }

  static const MenuNode* find_by_id(const MenuNode& menu, const std::string& id) {
    for (const auto& item : menu.items) {
      if (item->id == id) return item.get();
      if (const MenuNode* found = find_by_id(*item, id)) return found;
    }
    return nullptr;
  }

  Result<Node> container(const CallContext& call, const Json& args) {
    auto menu = resources_.get<MenuNode>(call, args, "rid", "menu");
    if (menu && !(*menu)->has_items())
      return fail("menu item " + std::to_string((*menu)->rid) + " is of kind " +
                  std::string(menu_kind_name((*menu)->kind)) + ", not a menu or a submenu");
    return menu;
  }
  Result<Node> with_text(const CallContext& call, const Json& args) {
    auto item = resources_.get<MenuNode>(call, args, "rid", "menu item");
    if (item && !(*item)->has_text())
      return fail("menu item " + std::to_string((*item)->rid) + " is of kind " +
                  std::string(menu_kind_name((*item)->kind)) +
                  ", which has no text, state, accelerator or icon");
    return item;
  }
  Result<Node> check_item(const CallContext& call, const Json& args) {
    auto item = resources_.get<MenuNode>(call, args, "rid", "menu item");
    if (item && (*item)->kind != MenuKind::Check)
      return fail("menu item " + std::to_string((*item)->rid) + " is not a check item");
    return item;
  }

  // A change of a node shows in the menu bar its menu is, if any.
  Result<Json> changed(const Node& node) {
    refresh(node);
    return Json();
  }
  static void refresh(const Node& node) {
    const auto root = node->root();
    if (root && root->bar) root->bar->refresh(*root);
  }

  Result<Json> set_window_menu(const CallContext& call, const Json& args) {
    const auto menu = resources_.get<MenuNode>(call, args, "rid", "menu");
    if (!menu) return std::unexpected(menu.error());
    if ((*menu)->kind != MenuKind::Menu)
      return fail("only a menu made with kind `menu` can be a window's menu bar");
    if (!call.window) return fail("the window is gone");
    const WindowId window = *call.window;
    GtkWindow* gtk = resources_.app().gtk_window(window);
    if (gtk == nullptr) return fail("the window is gone");
    Json previous;
    if (const auto old = bars_[window].lock(); old && old != *menu) {
      previous = old->rid;
      old->bar.reset();
    }
    (*menu)->bar.reset();
    (*menu)->bar = show_menu_bar(**menu, window, gtk, events_);
    bars_[window] = *menu;
    return previous;
  }

  std::shared_ptr<WindowResources> owned_resources_;
  WindowResources& resources_;
  std::shared_ptr<MenuEvents> events_;
  std::map<WindowId, std::weak_ptr<MenuNode>> bars_;  // each window's menu bar
};

}  // namespace

std::unique_ptr<CommandGroup> make_menu_commands(std::shared_ptr<WindowResources> resources,
                                                 bridge::PageListeners& listeners) {
  return std::make_unique<MenuCommands>(std::move(resources), listeners);
}

}  // namespace tavolo::shell::commands
